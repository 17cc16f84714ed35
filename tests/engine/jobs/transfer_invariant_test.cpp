// Nothing lost, nothing twice: for every import mode, ending and target, the rows read are
// the rows the target holds as written, plus the rows of the error data, plus the rows
// filtered, stopped at or not found; and the counters say exactly that. Then the error data's
// round trip through the .err file and a run that sends them again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/environment/environment.h"
#include "engine/environment/log.h"
#include "engine/environment/log_list.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_error_keeper.h"
#include "engine/jobs/dblink_run.h"
#include "persistence/kl_string_list.h"
#include "tests/engine/jobs/jobs_test_util.h"
#include "tests/engine/jobs/transfer_test_support.h"

namespace {

// The ways a run can end. Each enumerator is also an index into EndingNames, so the two lists must
// stay in the same order.
enum TEnding { enEndOfData, enStopCondition, enStopRequest, enMaxErrors, enRefusedRow };
// Indexed by TEnding inside CaseName, so the SCOPED_TRACE of a failing case names its ending.
const char* const EndingNames[] = {"end of data", "stop condition", "stop request", "MaxErrors",
                                   "refused row"};

constexpr int SourceCount = 100;
constexpr int TargetCount = 50;  // rows 1..50 in the target before the update modes
// Must match the filter "Src.ID <> 13" set in MakeLink, which is the only thing that skips this
// row.
constexpr int FilteredRow = 13;
// Must match the stop expression "Src.ID = 60" in MakeLink. The stop row counts as browsed but is
// neither written nor kept.
constexpr int StopRow = 60;
// The hook set in the test calls RequestStop when the moved-row count reaches this value, so the
// run browses exactly 40 rows.
constexpr int StopRequestRow = 40;
// For a direct target this row fails in the mapping because its K is 0. For a cached target its
// NAME is "refuse" instead and its K stays 1.
constexpr int RefusedRow = 25;

// One combination of import mode, ending and target kind. The first test runs 30 of them.
struct TCase {
  TImportMode Mode;
  TEnding Ending;
  // True uses a TTestCachedDataSet target and false a TTestMemDataSet target.
  bool Cached;
};

std::string CaseName(const TCase& Case) {
  // Indexed by the TImportMode value, so this order has to follow that enum's order.
  static const char* const Modes[] = {"append", "update", "append-update", "delete", "copy"};
  return std::string(Modes[Case.Mode]) + ", " + EndingNames[Case.Ending] + ", " +
         (Case.Cached ? "cached" : "direct");
}

// Whether source row Id fails in the row loop (its mapping divides by zero).
bool FailsInRow(const TCase& Case, int Id) {
  // Every seventh row gets K = 0, so Div(100, Src.K) fails on rows 7, 14 and 21. With MaxErrors 3
  // the run ends at row 21.
  if (Case.Ending == enMaxErrors) return Id % 7 == 0;
  // Only the direct target fails the refused row in the mapping. The cached target is given the
  // NAME "refuse" instead, so its row survives the mapping.
  return Case.Ending == enRefusedRow && !Case.Cached && Id == RefusedRow;
}

class TransferInvariantTest : public ::testing::Test {
 protected:
  // The hook is cleared so a lambda left by an earlier test, which may reference a destroyed run,
  // cannot fire.
  void SetUp() override {
    RegisterTransferTestClasses();
    TestTables().clear();
    TTestMemDataSet::Hook() = nullptr;
  }
  // The hook may capture a TDBLinkRun by reference, so it must not outlive the test.
  void TearDown() override { TTestMemDataSet::Hook() = nullptr; }

  THomeScope Home;
};

// The target is keyed on ID and applies every 10 rows. The filter and stop expressions are fixed
// here and have to match FilteredRow and StopRow.
std::shared_ptr<TDBLink> MakeLink(const TCase& Case, TDBLinkNotify& Notify) {
  auto Link = std::make_shared<TDBLink>();
  Link->SetName("Inv");
  auto Source = std::make_shared<TTestMemDataSet>();
  Source->SetName("Src");
  Source->SetTableName("src");
  Link->SetSourceDataSet(Source);
  std::shared_ptr<TXFCustomDataSet> Target;
  if (Case.Cached) {
    Target = std::make_shared<TTestCachedDataSet>();
  } else {
    Target = std::make_shared<TTestMemDataSet>();
  }
  Target->SetName("Dst");
  Target->SetTableName("dst");
  Target->SetDatasetKeys("ID");
  Target->SetPostRecords(10);
  Link->SetDestDataSet(Target);
  Link->SetImportMode(Case.Mode);
  Link->SetFilterExp("Src.ID <> 13");
  if (Case.Ending == enStopCondition) Link->SetStopExp("Src.ID = 60");
  // Any ending other than enMaxErrors sets 0. The refused-row cases then browse all 100 rows, so 0
  // puts no limit on errors.
  Link->SetMaxErrors(Case.Ending == enMaxErrors ? 3 : 0);
  Link->GetMappings().Add("ID=Src.ID");
  Link->GetMappings().Add("NAME=Src.NAME");
  // A K of 0 makes this mapping fail. That is how a row is made to fail in the row loop.
  Link->GetMappings().Add("CODE=Div(100, Src.K)");
  // The link keeps only a pointer to Notify, so the keeper has to live as long as the link runs.
  Link->SetNotify(&Notify);
  return Link;
}

// Reads a .err file back into a memory table so its rows can be counted and checked against the
// statistics.
std::shared_ptr<TMemoryTable> LoadErrFile(const std::string& FileName) {
  auto Table = std::make_shared<TMemoryTable>();
  Table->LoadFromFile(FileName);
  return Table;
}

TEST_F(TransferInvariantTest, RowsReadAreWrittenOrKeptOrSkipped) {
  std::vector<TCase> Cases;
  // Five endings, each with five direct modes plus one cached append, give 30 cases.
  for (const TEnding Ending :
       {enEndOfData, enStopCondition, enStopRequest, enMaxErrors, enRefusedRow}) {
    for (const TImportMode Mode : {imAppend, imUpdate, imAppendUpdate, imDelete, imCopy})
      Cases.push_back({Mode, Ending, false});
    Cases.push_back({imAppend, Ending, true});
  }
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(CaseName(Case));
    // Clearing the tables keeps one case's target rows from carrying into the next.
    TestTables().clear();
    std::vector<std::vector<TFieldValue>> SourceRows;
    for (int Id = 1; Id <= SourceCount; ++Id) {
      // Only the cached target is refused through its NAME. The direct target is refused through K
      // in FailsInRow.
      const bool Refuse = Case.Ending == enRefusedRow && Case.Cached && Id == RefusedRow;
      SourceRows.push_back({TFieldValue::FromInteger(Id),
                            TFieldValue::FromText(Refuse ? "refuse" : "s" + std::to_string(Id)),
                            TFieldValue::FromInteger(FailsInRow(Case, Id) ? 0 : 1)});
    }
    TestTables()["src"] =
        MakeTable({{"ID", ftInteger}, {"NAME", ftString}, {"K", ftInteger}}, SourceRows);
    std::vector<std::vector<TFieldValue>> TargetRows;
    // Update, append-update and delete need rows 1..50 already in the target. Append and copy
    // start with an empty target.
    const bool Prefilled = Case.Mode != imAppend && Case.Mode != imCopy;
    for (int Id = 1; Prefilled && Id <= TargetCount; ++Id)
      TargetRows.push_back(
          {TFieldValue::FromInteger(Id), TFieldValue::FromText("old"), TFieldValue::FromInteger(0)});
    TestTables()["dst"] =
        MakeTable({{"ID", ftInteger}, {"NAME", ftString}, {"CODE", ftInteger}}, TargetRows);

    TDBLinkErrorKeeper Keeper;
    auto Link = MakeLink(Case, Keeper);
    // The .err file is removed so the count taken after the run holds only this case's failed
    // rows.
    std::filesystem::remove(Link->GetErrorDataFileName());
    TDBLinkRun Run(*Link);
    if (Case.Ending == enStopRequest) {
      // The hook gets the number of source rows moved so far. At 40 it asks the run to stop, which
      // makes Read 40.
      TTestMemDataSet::Hook() = [&](int64_t Moved) {
        if (Moved == StopRequestRow) Run.RequestStop();
      };
    } else {
      // This resets the lambda left by an earlier case, which still refers to that case's
      // destroyed Run.
      TTestMemDataSet::Hook() = nullptr;
    }
    Run.Execute();

    // What should have happened to each row read.
    const int Read = Case.Ending == enStopCondition ? StopRow
                     : Case.Ending == enStopRequest ? StopRequestRow
                     : Case.Ending == enMaxErrors   ? 21
                                                    : SourceCount;
    // Read mirrors where the run must end; for example, enMaxErrors ends at 21, the third failing
    // row. Update with end of data and 100 rows gives 51 skipped (row 13 and rows 51..100), 0
    // errors and 49 written.
    int ExpectWritten = 0, ExpectErrors = 0, ExpectSkipped = 0;
    for (int Id = 1; Id <= Read; ++Id) {
      const bool Refused = Case.Ending == enRefusedRow && Id == RefusedRow;
      // The filtered row and the stop row are browsed, but neither is written nor kept as an
      // error.
      if (Id == FilteredRow || (Case.Ending == enStopCondition && Id == StopRow)) {
        ++ExpectSkipped;
      } else if (FailsInRow(Case, Id) || Refused) {
        ++ExpectErrors;
      } else if ((Case.Mode == imUpdate || Case.Mode == imDelete) && Id > TargetCount) {
        ++ExpectSkipped;  // no such key: nothing to do, no error
      } else {
        ++ExpectWritten;
      }
    }

    // The target's own count of what was written.
    TMemoryTable& Dst = *TestTables()["dst"];
    // The filter is cleared so the count below sees every row in the table.
    Dst.SetFiltered(false);
    int Written = 0;
    // Delete writes by removing rows. Of the 50 prefilled rows, those still present were not
    // deleted.
    if (Case.Mode == imDelete) {
      Written = TargetCount - static_cast<int>(Dst.RecordCount());
    } else {
      // rfind with position 0 tests for the "s" prefix. Neither "old" nor "refuse" matches.
      for (Dst.First(); !Dst.Eof(); Dst.Next()) Written += Dst.AsText(1).rfind("s", 0) == 0;
    }
    auto Errors = LoadErrFile(Link->GetErrorDataFileName());
    const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();

    EXPECT_EQ(Stat.Browsed, Read);
    EXPECT_EQ(Written, ExpectWritten);
    EXPECT_EQ(Errors->RecordCount(), ExpectErrors);
    // Every written row is counted in exactly one of Added, Updated and Deleted.
    EXPECT_EQ(Stat.Added + Stat.Updated + Stat.Deleted, Written);
    EXPECT_EQ(Stat.Errors, Errors->RecordCount());
    // This is the invariant itself: each browsed row is written, kept as an error or skipped, and
    // none is counted twice.
    EXPECT_EQ(Stat.Browsed, Written + Stat.Errors + ExpectSkipped);
    // Any kept row makes the run jsError. Without errors, a stop condition or a stop request gives
    // jsStop.
    const TJobStatus Expected = ExpectErrors > 0 ? jsError
                                : Case.Ending == enEndOfData || Case.Ending == enRefusedRow
                                    ? jsOk
                                    : jsStop;
    EXPECT_EQ(Link->GetStatus(), Expected);
    // The rows kept are the rows that failed, not their neighbours.
    for (Errors->First(); !Errors->Eof(); Errors->Next()) {
      // Column 0 of the error data is the source ID.
      const int Id = static_cast<int>(Errors->AsInteger(0));
      EXPECT_TRUE(FailsInRow(Case, Id) || Id == RefusedRow) << Id;
    }
  }
}

TEST_F(TransferInvariantTest, ErrorDataRoundTripSendsTheCorrectedRowsAgain) {
  // Cached append with no filter: row 25 is refused by its NAME and row 7 fails in the mapping
  // because its K is 0.
  const TCase Case{imAppend, enRefusedRow, true};
  std::vector<std::vector<TFieldValue>> SourceRows;
  for (int Id = 1; Id <= 30; ++Id)
    SourceRows.push_back({TFieldValue::FromInteger(Id),
                          TFieldValue::FromText(Id == RefusedRow ? "refuse" : "s"),
                          TFieldValue::FromInteger(Id == 7 ? 0 : 1)});
  TestTables()["src"] =
      MakeTable({{"ID", ftInteger}, {"NAME", ftString}, {"K", ftInteger}}, SourceRows);
  TestTables()["dst"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}, {"CODE", ftInteger}});
  TDBLinkErrorKeeper Keeper;
  auto Link = MakeLink(Case, Keeper);
  // Clearing the filter lets row 13 through, so 30 rows become 28 written plus 2 kept.
  Link->SetFilterExp("");
  const std::string File = Link->GetErrorDataFileName();
  {
    TDBLinkRun Run(*Link);
    Run.Execute();
  }
  EXPECT_EQ(Link->GetStatus(), jsError);
  EXPECT_EQ(TestTables()["dst"]->RecordCount(), 28);
  ASSERT_EQ(LoadErrFile(File)->RecordCount(), 2);

  // An sdtError run without the error data loaded reads the file; the rows fail again and
  // stay in it.
  Link->SetSourceDataType(sdtError);
  {
    TDBLinkRun Run(*Link);
    Run.Execute();
  }
  // The values are Browsed, Added, Deleted, Updated, Errors. Both rows are read from the file and
  // fail again for the same reasons.
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{2, 0, 0, 0, 2}));

  // The rerun rewrites the file with the two rows, so they are not doubled.
  ASSERT_EQ(LoadErrFile(File)->RecordCount(), 2);

  // Corrected in memory (as the error-data window does), then sent again.
  ASSERT_TRUE(Link->LoadErrorData(File));
  TMemoryTable& Errors = Link->GetErrorData();
  for (Errors.First(); !Errors.Eof(); Errors.Next()) {
    Errors.Edit();
    // "fixed" is no longer refused by the cached target, and K = 1 lets Div(100, Src.K) succeed.
    Errors.SetValue(1, TFieldValue::FromText("fixed"));
    Errors.SetValue(2, TFieldValue::FromInteger(1));
    Errors.Post();
  }
  {
    TDBLinkRun Run(*Link);
    Run.Execute();
  }
  EXPECT_EQ(Link->GetStatus(), jsOk);
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{2, 2, 0, 0, 0}));
  EXPECT_EQ(TestTables()["dst"]->RecordCount(), 30);
  ASSERT_TRUE(std::filesystem::exists(File));
  // A run without errors leaves the file in place but with zero rows.
  EXPECT_EQ(LoadErrFile(File)->RecordCount(), 0);
}

// Without loaded error data and without a file, an sdtError run has no source. It must end in
// jsError and must not create the file.
TEST_F(TransferInvariantTest, AnErrorRunWithoutErrorDataFailsAndKeepsNoFile) {
  TestTables()["src"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}, {"K", ftInteger}});
  TestTables()["dst"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}, {"CODE", ftInteger}});
  TDBLinkErrorKeeper Keeper;
  auto Link = MakeLink({imAppend, enEndOfData, false}, Keeper);
  Link->SetSourceDataType(sdtError);
  const std::string File = Link->GetErrorDataFileName();
  std::filesystem::remove(File);
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatus(), jsError);
  EXPECT_FALSE(std::filesystem::exists(File));
}

TEST_F(TransferInvariantTest, AnUnreadableErrorFileIsKept) {
  TestTables()["src"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}, {"K", ftInteger}});
  TestTables()["dst"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}, {"CODE", ftInteger}});
  TDBLinkErrorKeeper Keeper;
  auto Link = MakeLink({imAppend, enEndOfData, false}, Keeper);
  Link->SetSourceDataType(sdtError);
  const std::string File = Link->GetErrorDataFileName();
  // fopen creates no folders, so the folder of the .err file is made first.
  if (const auto Folder = std::filesystem::path(File).parent_path(); !Folder.empty())
    std::filesystem::create_directories(Folder);
  {
    std::FILE* F = std::fopen(File.c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::fputs("not a table", F);
    std::fclose(F);
  }
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatus(), jsError);
  // 11 is the length of "not a table", so the unreadable file is left exactly as written.
  EXPECT_EQ(std::filesystem::file_size(File), 11u);
}

}  // namespace
