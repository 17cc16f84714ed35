// The DBLink run: import modes, conditions, counters, failed rows and the error data, the
// apply rule, the speed sample, event expressions and the messages, the export row loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/exports/export_targets.h"
#include "engine/datasets/text_dataset.h"
#include "engine/environment/env_options.h"
#include "engine/environment/environment.h"
#include "engine/environment/log_list.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_error_keeper.h"
#include "engine/jobs/dblink_run.h"
#include "engine/jobs/ui_dispatcher.h"
#include "persistence/kl_string_list.h"
#include "tests/engine/jobs/jobs_test_util.h"
#include "tests/engine/jobs/transfer_test_support.h"

namespace {

// Short constructors that keep the row tables below readable.
TFieldValue I(int64_t V) {
  return TFieldValue::FromInteger(V);
}
TFieldValue T(std::string V) {
  return TFieldValue::FromText(std::move(V));
}

// Records what the run reports and keeps failed rows like a front end.
class TRecorder : public TDBLinkErrorKeeper {
 public:
  void OnStatus(TDBLink& Link, TJobStatus Status) override {
    Statuses.push_back(Status);
    // Records Browsed at each status change. The start-condition test uses this to see that
    // jsRunning came when row 10 was browsed.
    BrowsedAtStatus.push_back(Link.GetStatistic().Browsed);
  }
  void OnError(TDBLink& Link, const std::string& Message, TAbortMode& Mode,
               TRecordSet* Source) override {
    Errors.push_back(Message);
    // The base class keeps the failed row first. Only then may Mode be set to amStop, and only
    // once StopAfterErrors messages have been seen; 0 never stops.
    TDBLinkErrorKeeper::OnError(Link, Message, Mode, Source);
    if (StopAfterErrors > 0 && static_cast<int>(Errors.size()) >= StopAfterErrors) Mode = amStop;
  }
  // The speed test expects one call per closed speed sample.
  void OnUpdateProgress(TDBLink&) override { ++Progress; }
  void OnConvertRecord(TDBLink&, std::vector<TMappedValue>&, TAbortMode&,
                       const TSpeedSampleValues& Sample) override {
    // The speed test expects one entry here per closed sample and compares its rates.
    Samples.push_back(Sample);
  }
  std::vector<TJobStatus> Statuses;
  std::vector<int32_t> BrowsedAtStatus;
  std::vector<std::string> Errors;
  std::vector<TSpeedSampleValues> Samples;
  int Progress = 0;
  int StopAfterErrors = 0;
};

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTransferTestClasses();
    TestTables().clear();
    // AppliedAt holds the row count of each apply made by a cached target. It is static, so it is
    // cleared for every test.
    TTestCachedDataSet::AppliedAt().clear();
    // The .err files go into the test's own folder.
    std::filesystem::create_directories(Home.Home());
    GlobalEnv().SetDefaultFolder(Home.Home() + "/");
    TTestMemDataSet::Hook() = nullptr;
    // The expression options are global. They are reset here and in TearDown so the
    // zero-and-empty-string test cannot leak into other tests.
    GlobalEnv().GetExpOption().SetZeroAsNull(false);
    GlobalEnv().GetExpOption().SetNullStringAsNull(false);
  }
  void TearDown() override {
    GlobalEnv().SetDefaultFolder("");
    TTestMemDataSet::Hook() = nullptr;
    GlobalEnv().GetExpOption().SetZeroAsNull(false);
    GlobalEnv().GetExpOption().SetNullStringAsNull(false);
  }

  // A DBLink from the table "src" (dataset Src) into "dst" (dataset Dst) of TargetClass.
  std::shared_ptr<TDBLink> NewLink(TImportMode Mode, const std::string& Keys = "",
                                    bool Cached = false) {
    // The link is named L1, which is the name the expected log and error messages contain.
    auto Link = NewLinkFromSrc("L1");
    std::shared_ptr<TXFCustomDataSet> Target;
    if (Cached) {
      Target = std::make_shared<TTestCachedDataSet>();
    } else {
      Target = std::make_shared<TTestMemDataSet>();
    }
    Target->SetName("Dst");
    Target->SetTableName("dst");
    // An empty key list is allowed here. An update without keys then fails at open with "No key
    // field".
    Target->SetDatasetKeys(Keys);
    Link->SetDestDataSet(Target);
    Link->SetImportMode(Mode);
    Link->SetNotify(&Recorder);
    return Link;
  }

  // Source rows ID 1..Count with NAME "n<ID>".
  static void SourceRows(int Count, int RefuseAt = 0) {
    // RefuseAt names one row "refuse" so that a cached target refuses it. The default 0 refuses
    // none.
    std::vector<std::vector<TFieldValue>> Rows;
    for (int K = 1; K <= Count; ++K)
      Rows.push_back({I(K), T(K == RefuseAt ? "refuse" : "n" + std::to_string(K))});
    TestTables()["src"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}}, Rows);
  }
  static void TargetRows(const std::vector<std::vector<TFieldValue>>& Rows = {}) {
    TestTables()["dst"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}}, Rows);
  }
  static TMemoryTable& Dst() { return *TestTables()["dst"]; }
  // The filter is switched off before counting so rows hidden by a filter are included.
  static int64_t DstCount() {
    Dst().SetFiltered(false);
    return Dst().RecordCount();
  }

  THomeScope Home;
  TRecorder Recorder;
};

// ---- Import mode x row found x UpdateRepeatedRec ---------------------------------------------

struct TModeCase {
  const char* Name;
  TImportMode Mode;
  bool Found;
  bool Repeated;
  TDBLinkStatisticValues Expected;  // Browsed, Added, Deleted, Updated, Errors
  // The number of target rows after the run.
  int64_t TargetRows;
  int ChangedRows;  // target rows holding the new name
};

// The target holds two rows with ID 1, and the source row has ID 1 (found) or ID 2 (missing). For
// example, update repeated changes both rows (Updated 2), while copy leaves only the new row.
TEST_F(TransferTest, ImportModeByRowFoundAndRepeatedRows) {
  const std::vector<TModeCase> Cases = {
      {"append", imAppend, true, false, {1, 1, 0, 0, 0}, 3, 1},
      {"append new", imAppend, false, false, {1, 1, 0, 0, 0}, 3, 1},
      {"copy", imCopy, true, false, {1, 1, 0, 0, 0}, 1, 1},
      {"update", imUpdate, true, false, {1, 0, 0, 1, 0}, 2, 1},
      {"update repeated", imUpdate, true, true, {1, 0, 0, 2, 0}, 2, 2},
      {"update missing", imUpdate, false, false, {1, 0, 0, 0, 0}, 2, 0},
      {"update missing repeated", imUpdate, false, true, {1, 0, 0, 0, 0}, 2, 0},
      {"append-update", imAppendUpdate, true, false, {1, 0, 0, 1, 0}, 2, 1},
      {"append-update repeated", imAppendUpdate, true, true, {1, 0, 0, 2, 0}, 2, 2},
      {"append-update missing", imAppendUpdate, false, false, {1, 1, 0, 0, 0}, 3, 1},
      {"append-update missing repeated", imAppendUpdate, false, true, {1, 1, 0, 0, 0}, 3, 1},
      {"delete", imDelete, true, false, {1, 0, 1, 0, 0}, 1, 0},
      {"delete missing", imDelete, false, false, {1, 0, 0, 0, 0}, 2, 0},
  };
  for (const TModeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TestTables()["src"] =
        MakeTable({{"ID", ftInteger}, {"NAME", ftString}}, {{I(Case.Found ? 1 : 2), T("new")}});
    TargetRows({{I(1), T("old")}, {I(1), T("old")}});
    auto Link = NewLink(Case.Mode, "ID");
    Link->SetUpdateRepeatedRec(Case.Repeated);
    Link->GetMappings().Add("ID=Src.ID");
    Link->GetMappings().Add("NAME=Src.NAME");
    TDBLinkRun Run(*Link);
    Run.Execute();
    EXPECT_EQ(Link->GetStatistic().Get(), Case.Expected);
    EXPECT_EQ(Link->GetStatus(), jsOk);
    EXPECT_EQ(DstCount(), Case.TargetRows);
    int Changed = 0;
    // A row counts as changed if its NAME is now "new".
    for (Dst().First(); !Dst().Eof(); Dst().Next()) Changed += Dst().AsText(1) == "new";
    EXPECT_EQ(Changed, Case.ChangedRows);
  }
}

// ---- Compiled mapping ------------------------------------------------------------------------

TEST_F(TransferTest, LocateKeysFollowTheMappingAndSkipUnmappedKeys) {
  SourceRows(1);
  TargetRows();
  // Keys are trimmed and matched against the mapping without regard to case. CODE has no mapping
  // and is dropped, and the remaining keys keep the order of the key list.
  auto Link = NewLink(imUpdate, "NAME; ID ;CODE");
  Link->GetMappings().Add(" id =Src.ID + 1");
  Link->GetMappings().Add("NAME=Src.NAME");
  TDBLinkRun Run(*Link);
  Run.Execute();
  const auto& Keys = Run.GetLocateKeys();
  ASSERT_EQ(Keys.size(), 2u);
  EXPECT_EQ(Keys[0].FieldName, "NAME");
  EXPECT_EQ(Keys[1].FieldName, "ID");
  EXPECT_EQ(Keys[1].Expression, "Src.ID + 1");
  ASSERT_EQ(Run.GetMappedValues().size(), 2u);
  EXPECT_EQ(Run.GetMappedValues()[0].FieldName, "ID");
  // The mapping was written as " id ", but the compiled entry carries the target's field name and
  // index.
  EXPECT_EQ(Run.GetMappedValues()[0].FieldIndex, 0);
}

TEST_F(TransferTest, MappingOfAMissingFieldIsEvaluatedButNotWritten) {
  SourceRows(2);
  TargetRows();
  auto Link = NewLink(imAppend);
  Link->GetMappings().Add("ID=Src.ID");
  Link->GetMappings().Add("NOSUCH=Src.ID * 10");
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatus(), jsOk);
  // A field that is not in the target gets index -1. Its expression is still evaluated: 2 * 10 =
  // 20 for the last row.
  EXPECT_EQ(Run.GetMappedValues()[1].FieldIndex, -1);
  EXPECT_EQ(Run.GetMappedValues()[1].Value.AsInteger(), 20);
  EXPECT_EQ(DstCount(), 2);
}

// ---- Conditions ------------------------------------------------------------------------------

TEST_F(TransferTest, StartConditionHoldsBackRowsUntilItHolds) {
  SourceRows(12);
  TargetRows();
  auto Link = NewLink(imAppend);
  // Rows 1..9 are browsed but held back. Rows 10, 11 and 12 are added, giving 12 browsed and 3
  // added.
  Link->SetStartExp("Src.ID = 10");
  Link->GetMappings().Add("ID=Src.ID");
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{12, 3, 0, 0, 0}));
  // jsStart until row 10 makes it jsRunning.
  ASSERT_GE(Recorder.Statuses.size(), 3u);
  EXPECT_EQ(Recorder.Statuses[0], jsStart);
  EXPECT_EQ(Recorder.Statuses[1], jsRunning);
  EXPECT_EQ(Recorder.BrowsedAtStatus[1], 10);
  EXPECT_EQ(Link->GetStatus(), jsOk);
  EXPECT_EQ(DstCount(), 3);
}

TEST_F(TransferTest, StopConditionEndsTheRunBeforeItsRow) {
  SourceRows(10);
  TargetRows();
  auto Link = NewLink(imAppend);
  // Row 5 is browsed but not written, so 4 rows are added and the run ends jsStop.
  Link->SetStopExp("Src.ID = 5");
  Link->GetMappings().Add("ID=Src.ID");
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{5, 4, 0, 0, 0}));
  EXPECT_EQ(Link->GetStatus(), jsStop);
  EXPECT_EQ(DstCount(), 4);
}

TEST_F(TransferTest, FilterSkipsRowsWithoutCountingThem) {
  SourceRows(10);
  TargetRows();
  auto Link = NewLink(imAppend);
  // Only even IDs pass, so 5 of 10 are added. Filtered rows are not errors and the run stays jsOk.
  Link->SetFilterExp("Mod(Src.ID, 2) = 0");
  Link->GetMappings().Add("ID=Src.ID");
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{10, 5, 0, 0, 0}));
  EXPECT_EQ(Link->GetStatus(), jsOk);
}

TEST_F(TransferTest, ZeroAndEmptyStringBecomeNullByTheOptions) {
  for (const bool On : {false, true}) {
    SCOPED_TRACE(On);
    // The row holds exactly the zero and the empty string that the options turn into nulls.
    TestTables()["src"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}}, {{I(0), T("")}});
    TargetRows();
    GlobalEnv().GetExpOption().SetZeroAsNull(On);
    GlobalEnv().GetExpOption().SetNullStringAsNull(On);
    auto Link = NewLink(imAppend);
    Link->GetMappings().Add("ID=Src.ID");
    Link->GetMappings().Add("NAME=Src.NAME");
    TDBLinkRun Run(*Link);
    Run.Execute();
    Dst().First();
    EXPECT_EQ(Dst().IsNull(0), On);
    EXPECT_EQ(Dst().IsNull(1), On);
  }
}

// ---- Failed rows -----------------------------------------------------------------------------

TEST_F(TransferTest, AFailedRowTakesBackOnlyTheCountMadeForIt) {
  // Row 2 fails while its fields are stored (after Added was counted); row 4 fails in the
  // mapping before anything was counted for it.
  TestTables()["src"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}},
                                  {{I(1), T("1")}, {I(2), T("x")}, {I(3), T("3")}, {I(4), T("0")}});
  TargetRows();
  auto Link = NewLink(imAppend);
  // ID is taken from NAME, so row 2's "x" cannot be stored in the integer field.
  Link->GetMappings().Add("ID=Src.NAME");
  // Row 4 divides by zero here. Rows 1 and 3 give Div(10, -3) and Div(10, -1) and are written.
  Link->GetMappings().Add("NAME=Div(10, Src.ID - 4)");
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{4, 2, 0, 0, 2}));
  EXPECT_EQ(Link->GetStatus(), jsError);
  EXPECT_EQ(DstCount(), 2);
  // The failed rows themselves are in the error data, not their neighbours.
  TMemoryTable& Errors = Link->GetErrorData();
  // The error data is opened before it is read.
  Errors.Open();
  ASSERT_EQ(Errors.RecordCount(), 2);
  Errors.First();
  // The kept rows carry the source ID, 2 and 4, not the mapped values.
  EXPECT_EQ(Errors.AsInteger(0), 2);
  Errors.Next();
  EXPECT_EQ(Errors.AsInteger(0), 4);
}

TEST_F(TransferTest, MaxErrorsStopsTheRunAtTheThirdFailure) {
  SourceRows(10);
  TargetRows();
  auto Link = NewLink(imAppend);
  Link->SetMaxErrors(3);
  // Every row fails, so the third failure stops the run after browsing 3 rows.
  Link->GetMappings().Add("ID=Div(Src.ID, 0)");
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{3, 0, 0, 0, 3}));
  EXPECT_EQ(Link->GetStatus(), jsError);
}

TEST_F(TransferTest, AnInvalidMappingFailsEveryLoadedRowWithTheTranslatorsMessage) {
  SourceRows(2);
  TargetRows();
  auto Link = NewLink(imAppend);
  // "Src.ID +" does not compile. With MaxErrors 0 each of the two rows fails on its own and is
  // counted.
  Link->GetMappings().Add("ID=Src.ID +");
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{2, 0, 0, 0, 2}));
  ASSERT_EQ(Recorder.Errors.size(), 2u);
  // The job name is empty, hence "Job ," at the start of the message.
  EXPECT_EQ(Recorder.Errors[0].rfind("Job , DBLink:L1 found error:Expression: ", 0), 0u)
      << Recorder.Errors[0];
}

TEST_F(TransferTest, StoreFieldsNamesTheFieldAndTheValue) {
  TestTables()["src"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}}, {{I(1), T("abc")}});
  TargetRows();
  auto Link = NewLink(imAppend);
  // "abc" cannot go into the integer ID, and the message names both the field and the value.
  Link->GetMappings().Add("ID=Src.NAME");
  TDBLinkRun Run(*Link);
  Run.Execute();
  ASSERT_EQ(Recorder.Errors.size(), 1u);
  EXPECT_EQ(Recorder.Errors[0].rfind("Job , DBLink:L1 found error:Job:, DBLink:L1, Put value to "
                                     "target table field: \"ID\" failed, Source value is:abc. "
                                     "Orginal error message: ",
                                     0),
            0u)
      << Recorder.Errors[0];
}

// A text file source sends its failed rows again from the error data, not from the file
// (which was closed and may have changed).
TEST_F(TransferTest, ATextSourceSendsItsErrorDataAgainInsteadOfTheFile) {
  const std::string File = Home.Home() + "/src.csv";
  auto Write = [&File](const std::string& Text) {
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    Out << Text;
  };
  // Row 2's NAME "refuse" is refused by the cached target, so the first run ends with 3 browsed, 2
  // added and 1 error.
  Write("ID,NAME\n1,a\n2,refuse\n3,c\n");
  TargetRows();
  auto Link = NewLink(imAppend, "", true);
  auto Text = std::make_shared<TXFTextDataSet>();
  Text->SetName("Src");
  Text->GetTextFile().SetTableName(File);
  Text->GetTextFile().SetRowSeperator("<lf>");
  // The first line supplies the column names that Src.ID and Src.NAME refer to.
  Text->GetTextFile().SetExtractColumnNamesFromFirstLine(true);
  Link->SetSourceDataSet(Text);
  Link->GetMappings().Add("ID=Src.ID");
  Link->GetMappings().Add("NAME=Src.NAME");
  {
    TDBLinkRun Run(*Link);
    Run.Execute();
  }
  ASSERT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{3, 2, 0, 0, 1}));

  // The file is rewritten so that the next run shows whether the sdtError run reads it or not.
  Write("ID,NAME\n7,x\n8,y\n9,z\n10,w\n");
  Link->SetSourceDataType(sdtError);
  {
    TDBLinkRun Run(*Link);
    Run.Execute();
  }
  // Only the refused row, refused once more; the file's rows never reach the target.
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{1, 0, 0, 0, 1}));
  EXPECT_EQ(DstCount(), 2);
  Link->SetSourceDataType(sdtOrigin);
  {
    TDBLinkRun Run(*Link);
    Run.Execute();
  }
  // The file again, as it is now.
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{4, 4, 0, 0, 0}));
}

// ---- Opening ---------------------------------------------------------------------------------

TEST_F(TransferTest, OpenFailuresEndInErrorWithTheirMessages) {
  struct TCase {
    const char* Name;
    TImportMode Mode;
    std::string Keys;
    bool Mapping;
    std::string Before;
    std::string Log;
  };
  // Each case breaks the open step a different way: an update without keys, no mapping, and a
  // Before expression that does not compile.
  const std::vector<TCase> Cases = {
      {"no key", imUpdate, "", true, "", "Job , DBLink:L1 found error:No key field in target dataset:Dst."},
      {"no mapping", imAppend, "", false, "",
       "Job , DBLink:L1 found error:You have no define field Mapping, the job can't run."},
      {"before event", imAppend, "", true, "1 +",
       "Job , DBLink:L1 found error:Job , DBLink :L1 execute event:Before execute event "
       "unsuccessfully, Error info:Expression: "},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SourceRows(3);
    TargetRows();
    auto Link = NewLink(Case.Mode, Case.Keys);
    if (Case.Mapping) Link->GetMappings().Add("ID=Src.ID");
    Link->SetBeforeExecuteExp(Case.Before);
    int NextStarted = 0;
    TDBLinkRun Run(*Link);
    // The callback counts how often the next links are started. Even a failed open must start them
    // exactly once.
    Run.SetRunNextLink([&](TDBLink&) { ++NextStarted; });
    Run.Execute();
    EXPECT_EQ(Link->GetStatus(), jsError);
    EXPECT_EQ(NextStarted, 1);
    EXPECT_EQ(DstCount(), 0);
    // The log list is locked while it is read.
    auto Lock = Link->GetLogs().Lock();
    ASSERT_GE(Link->GetLogs().GetCount(), 1);
    EXPECT_EQ(Link->GetLogs().GetObj(0)->Event.rfind(Case.Log, 0), 0u)
        << Link->GetLogs().GetObj(0)->Event;
  }
}

TEST_F(TransferTest, AFailingAfterExpressionTurnsTheRunIntoErrorAndStartsNextLinksOnce) {
  const std::vector<std::pair<TJobStatus, std::string>> Cases = {
      {jsOk, "After completed successfully event"}};
  SourceRows(2);
  TargetRows();
  auto Link = NewLink(imAppend);
  Link->GetMappings().Add("ID=Src.ID");
  // "1 +" does not compile. A run that would be jsOk becomes jsError, and the next links are still
  // started once.
  Link->SetAfterSuccessExp("1 +");
  int NextStarted = 0;
  TDBLinkRun Run(*Link);
  Run.SetRunNextLink([&](TDBLink&) { ++NextStarted; });
  Run.Execute();
  EXPECT_EQ(Link->GetStatus(), jsError);
  EXPECT_EQ(NextStarted, 1);
  auto Lock = Link->GetLogs().Lock();
  ASSERT_GE(Link->GetLogs().GetCount(), 1);
  EXPECT_NE(Link->GetLogs().GetObj(0)->Event.find(
                "execute event:After completed successfully event unsuccessfully"),
            std::string::npos);
}

// ---- Applying cached changes -----------------------------------------------------------------

TEST_F(TransferTest, PostRecordsAppliesEveryBatchAndAfterTheLastRow) {
  // PostRecords, rows, then the expected apply sizes. 1201 rows at 500 give 500, 500 and 201. 1000
  // rows give no empty final apply. 0 or a negative value applies all rows once at the end.
  const std::vector<std::tuple<int32_t, int, std::vector<int>>> Cases = {
      {500, 1201, {500, 500, 201}},
      {500, 1000, {500, 500}},
      {0, 1201, {1201}},
      {-3, 7, {7}},
  };
  for (const auto& [PostRecords, Rows, Expected] : Cases) {
    SCOPED_TRACE(PostRecords);
    TTestCachedDataSet::AppliedAt().clear();
    SourceRows(Rows);
    TargetRows();
    auto Link = NewLink(imAppend, "", true);
    // PostRecords is a member of the custom dataset, so the target is cast from the link's
    // destination.
    std::static_pointer_cast<TXFCustomDataSet>(Link->GetDestDataSet())->SetPostRecords(PostRecords);
    Link->GetMappings().Add("ID=Src.ID");
    TDBLinkRun Run(*Link);
    Run.Execute();
    EXPECT_EQ(TTestCachedDataSet::AppliedAt(), Expected);
    EXPECT_EQ(DstCount(), Rows);
    EXPECT_EQ(Link->GetStatus(), jsOk);
  }
}

// ---- The speed sample ------------------------------------------------------------------------

TEST_F(TransferTest, SpeedSamplesCloseAfterThreeWholeSecondsWithIntegerRates) {
  struct TCase {
    double SecondsPerRow;
    int Rows;
    std::vector<TSpeedSampleValues> Rates;  // StartTime not compared
  };
  // A sample closes once three whole seconds have passed, and its rate is an integer division. At
  // 0.7 s per row, 5 rows take 3.5 s and 5 div 3 = 1. At 0.5 s per row, 13 rows close two samples
  // of 6 rows each.
  const std::vector<TCase> Cases = {
      {0.7, 10, {{1, 1, 0, 0}, {1, 1, 0, 0}}},  // 5 rows in 3.5 s: 5 div 3
      {0.5, 13, {{2, 2, 0, 0}, {2, 2, 0, 0}}},  // 6 rows in 3 s
      {0.5, 4, {}},                             // a run of 2 s closes none
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Rows);
    SourceRows(Case.Rows);
    TargetRows();
    TManualClock Clock(1'700'000'000);
    // The hook advances the manual clock once per moved row, so time depends only on the row
    // count.
    TTestMemDataSet::Hook() = [&](int64_t) { Clock.Advance(Case.SecondsPerRow); };
    Recorder.Samples.clear();
    Recorder.Progress = 0;
    auto Link = NewLink(imAppend);
    Link->GetMappings().Add("ID=Src.ID");
    TInPlaceDispatcher Ui;
    TDBLinkRun Run(*Link, Ui, Clock);
    Run.Execute();
    ASSERT_EQ(Recorder.Samples.size(), Case.Rates.size());
    for (std::size_t K = 0; K < Case.Rates.size(); ++K) {
      TSpeedSampleValues Got = Recorder.Samples[K];
      // The start time depends on the clock and is zeroed so only the rates are compared.
      Got.StartTime = 0;
      EXPECT_EQ(Got, Case.Rates[K]);
    }
    // One progress update is expected per closed sample.
    EXPECT_EQ(Recorder.Progress, static_cast<int>(Case.Rates.size()));
  }
}

// ---- Validate --------------------------------------------------------------------------------

TEST_F(TransferTest, ValidateLogsEachCheckAndStopsAtTheFirstFailure) {
  SourceRows(1);
  TargetRows();
  struct TCase {
    const char* Name;
    std::string Start, Stop, Filter, Error, Pause, Mapping;
    bool Valid;
    std::vector<std::string> Logs;  // prefixes, in order
  };
  // The checks run in the order start, stop, filter, error, pause, mapping. Each success is
  // logged, and the first failure ends the list, so the later checks leave no log entry.
  const std::vector<TCase> Cases = {
      {"all pass", "", "", "", "", "", "2 * 3", true,
       {"Check the start condition of DBLink:L1 succeed!",
        "Check the stop condition of DBLink:L1 succeed!",
        "Check the Filter condition of DBLink:L1 succeed!",
        "Check the Error condition of DBLink:L1 succeed!",
        "Check the Pause condition of DBLink:L1 succeed!",
        "Check the Target field calculate expressions of DBLink:L1 succeed!"}},
      {"stop fails", "", "1 +", "", "", "", "Src.ID", false,
       {"Check the start condition of DBLink:L1 succeed!",
        "Find error while check the stop condition of DBLink:L1!Error message:"}},
      {"filter fails", "", "", "(", "", "", "", false,
       {"Check the start condition of DBLink:L1 succeed!",
        "Check the stop condition of DBLink:L1 succeed!",
        "Find error while check the Filter condition of DBLink:L1!Error message:"}},
      {"error fails", "", "", "", "1 +", "", "", false,
       {"Check the start condition of DBLink:L1 succeed!",
        "Check the stop condition of DBLink:L1 succeed!",
        "Check the Filter condition of DBLink:L1 succeed!",
        "Find error while check the Error condition of DBLink:L1!Error message:"}},
      {"pause fails", "", "", "", "", "1 +", "", false,
       {"Check the start condition of DBLink:L1 succeed!",
        "Check the stop condition of DBLink:L1 succeed!",
        "Check the Filter condition of DBLink:L1 succeed!",
        "Check the Error condition of DBLink:L1 succeed!",
        "Find error while check the Pause condition of DBLink:L1!Error message:"}},
      {"start fails", "1 +", "", "", "", "", "", false,
       {"Find error while check the start condition of DBLink:L1!Error message:"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Link = NewLink(imAppend);
    Link->SetStartExp(Case.Start);
    Link->SetStopExp(Case.Stop);
    Link->SetFilterExp(Case.Filter);
    Link->SetErrorExp(Case.Error);
    Link->SetPauseExp(Case.Pause);
    // An empty mapping text adds no mapping line.
    if (!Case.Mapping.empty()) Link->GetMappings().Add("ID=" + Case.Mapping);
    EXPECT_EQ(Link->Validate(), Case.Valid);
    auto Lock = Link->GetLogs().Lock();
    ASSERT_EQ(Link->GetLogs().GetCount(), static_cast<int>(Case.Logs.size()));
    for (int K = 0; K < Link->GetLogs().GetCount(); ++K)
      EXPECT_EQ(Link->GetLogs().GetObj(K)->Event.rfind(Case.Logs[K], 0), 0u)
          << Link->GetLogs().GetObj(K)->Event;
  }
}

TEST_F(TransferTest, MappingCheckReportsEveryFailingLine) {
  auto Link = NewLink(imAppend);
  Link->GetMappings().Add("ID=1 +");
  Link->GetMappings().Add("NAME='x'");
  Link->GetMappings().Add("CODE=(");
  // Unlike Validate, this check does not stop at the first failure. It logs both broken lines, ID
  // and CODE, and the valid NAME line adds no entry.
  EXPECT_FALSE(Link->CheckMappingExp());
  auto Lock = Link->GetLogs().Lock();
  ASSERT_EQ(Link->GetLogs().GetCount(), 2);
  EXPECT_EQ(Link->GetLogs().GetObj(0)->Event.rfind(
                "Find error while check the Target DataSet Field:ID calculate formula of "
                "DBLink:L1!Error message:",
                0),
            0u);
  EXPECT_EQ(Link->GetLogs().GetObj(1)->Event.rfind(
                "Find error while check the Target DataSet Field:CODE calculate formula", 0),
            0u);
}

TEST_F(TransferTest, AutoMappingAddsOneLinePerTargetField) {
  // The target table must exist first, since AutoMapping takes its fields from it in table order.
  TargetRows();
  auto Link = NewLink(imAppend);
  Link->AutoMapping();
  EXPECT_EQ(Link->GetMappings().GetText(), "ID=ID\nNAME=NAME\n");
}

// ---- The export row loop ---------------------------------------------------------------------

class TTestExportTarget : public TSMECustomBaseComponent {
 public:
  void BeginExport(const std::vector<std::string>&) override { Lines().push_back("begin"); }
  // "name" differs from NAME only in case. "NONE" matches no field, so its value reaches the
  // writer as null or as no value.
  std::vector<std::string> GetExportColumns() const override { return {"name", "ID", "NONE"}; }
  void WriteExportRow(const std::vector<const TFieldValue*>& Values) override {
    std::vector<std::string> Texts;
    for (const TFieldValue* Value : Values)
      Texts.push_back(Value && !Value->IsNull() ? Value->AsText() : std::string());
    // Throwing for ID 3 makes that row an error: it is not written and the run ends jsError.
    if (Texts[1] == "3") throw EDatabaseError("cannot write row 3");
    Lines().push_back(Texts[0] + "|" + Texts[1] + "|" + Texts[2]);
  }
  void NewExportPage() override { Lines().push_back("page"); }
  void EndExport() override { Lines().push_back("end"); }
  // The expected lines show the page break after the second written row. Row 3 failed, so rows n4
  // and n5 share the next page without a break.
  int32_t GetRowsPerPage() const override { return 2; }
  // The static list outlives the target objects so the test can read what was written.
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> Value;
    return Value;
  }
};

TEST_F(TransferTest, ExportRowLoopWritesVisibleColumnsByFieldName) {
  // The static local makes the registration run only once per process, however often the test
  // runs.
  static const bool Registered = [] {
    RegisterPersistentClass<TTestExportTarget>("TTestExportTarget");
    return true;
  }();
  (void)Registered;
  TTestExportTarget::Lines().clear();
  SourceRows(5);
  auto Link = NewLink(imAppend);
  auto Target = std::make_shared<TTestExportTarget>();
  Target->SetName("Out");
  Link->SetDestDataSet(Target);
  Link->GetMappings().Add("ID=Src.ID");
  Link->GetMappings().Add("NAME=Src.NAME");
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(TTestExportTarget::Lines(),
            (std::vector<std::string>{"begin", "n1|1|", "n2|2|", "page", "n4|4|", "n5|5|", "end"}));
  // Five rows browsed, four added and one error, which is row 3.
  EXPECT_EQ(Link->GetStatistic().Get(), (TDBLinkStatisticValues{5, 4, 0, 0, 1}));
  EXPECT_EQ(Link->GetStatus(), jsError);
}

TEST_F(TransferTest, ExportFormatsWithoutAWriterFailClearly) {
  SourceRows(1);
  for (const bool Spreadsheet : {false, true}) {
    auto Link = NewLink(imAppend);
    std::shared_ptr<TXFBaseDataSet> Target;
    if (Spreadsheet) {
      // As on a system without LibreOffice.
      ::setenv("PELMORA_SOFFICE", "/nonexistent/soffice", 1);
      Target = std::make_shared<TSMExportToExcel>();
    } else {
      Target = std::make_shared<TSMExportToCellFile>();
    }
    Target->SetName("Out");
    Link->SetDestDataSet(Target);
    Link->GetMappings().Add("ID=Src.ID");
    TDBLinkRun Run(*Link);
    Run.Execute();
    EXPECT_EQ(Link->GetStatus(), jsError);
    auto Lock = Link->GetLogs().Lock();
    ASSERT_GE(Link->GetLogs().GetCount(), 1);
    const std::string& Event = Link->GetLogs().GetObj(0)->Event;
    ::unsetenv("PELMORA_SOFFICE");
    // The first log entry has to name the reason: no LibreOffice, or a format whose writer is not
    // available yet.
    EXPECT_NE(Event.find(Spreadsheet ? "LibreOffice is not installed" : "is not available yet"),
              std::string::npos)
        << Event;
  }
}

}  // namespace
