// The DBLink run's rarer paths: records a text source cannot read, which are read all the same
// and kept as error rows, and event expressions whose assignments reach the job's variables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/text_dataset.h"
#include "engine/environment/environment.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_error_keeper.h"
#include "engine/jobs/dblink_run.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/job.h"
#include "expression/expression.h"
#include "expression/var_list.h"
#include "persistence/kl_string_list.h"
#include "tests/engine/jobs/jobs_test_util.h"
#include "tests/engine/jobs/transfer_test_support.h"

namespace {

class TMessageKeeper : public TDBLinkErrorKeeper {
 public:
  void OnError(TDBLink& Link, const std::string& Message, TAbortMode& Mode,
               TRecordSet* Source) override {
    Messages.push_back(Message);
    TDBLinkErrorKeeper::OnError(Link, Message, Mode, Source);
  }
  std::vector<std::string> Messages;
};

class TransferEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTransferTestClasses();
    TestTables().clear();
    std::filesystem::create_directories(Home.Home());
    GlobalEnv().SetDefaultFolder(Home.Home() + "/");
    TestTables()["dst"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}});
  }
  void TearDown() override { GlobalEnv().SetDefaultFolder(""); }

  std::string WriteFile(const std::string& Name, const std::string& Text) {
    const std::string Path = Home.Home() + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
  }
  // A DBLink from the text file Path (dataset Src, names in the first line) into "dst".
  std::shared_ptr<TDBLink> TextLink(const std::string& Path) {
    auto Link = std::make_shared<TDBLink>();
    Link->SetName("Edge");
    auto Text = std::make_shared<TXFTextDataSet>();
    Text->SetName("Src");
    Text->GetTextFile().SetTableName(Path);
    Text->GetTextFile().SetExtractColumnNamesFromFirstLine(true);
    Text->GetTextFile().SetRowSeperator("<lf>");
    Link->SetSourceDataSet(Text);
    auto Target = std::make_shared<TTestMemDataSet>();
    Target->SetName("Dst");
    Target->SetTableName("dst");
    Link->SetDestDataSet(Target);
    Link->SetImportMode(imAppend);
    Link->GetMappings().Add("ID=Src.ID");
    Link->GetMappings().Add("NAME=Src.NAME");
    Link->SetNotify(&Keeper);
    return Link;
  }
  // The rows of the run's .err file.
  static int64_t ErrorRows(TDBLink& Link) {
    TMemoryTable Errors;
    Errors.LoadFromFile(Link.GetErrorDataFileName());
    return Errors.RecordCount();
  }
  static std::vector<int64_t> TargetIds() {
    std::vector<int64_t> Ids;
    TMemoryTable& Dst = *TestTables()["dst"];
    for (Dst.First(); !Dst.Eof(); Dst.Next()) Ids.push_back(Dst.GetValue(0).AsInteger());
    return Ids;
  }

  THomeScope Home;
  TMessageKeeper Keeper;
};

// Bad records in the first rows, among good ones and last: each is counted as read and kept
// as one error row whose message names its record number and what is wrong with it.
TEST_F(TransferEdges, RecordsTheSourceCannotReadBecomeErrorRowsWithTheirNumbers) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::vector<int64_t> Written;
    std::vector<std::string> Reasons;  // a piece of each error message, in order
  };
  const std::vector<TCase> Cases = {
      {"one in the middle", "ID,NAME\n1,a\n2,b,extra\n3,c\n", {1, 3}, {"Record 2 "}},
      {"the first and the last",
       "ID,NAME\n1\n2,b\n3,c\n4,d,e,f\n",
       {2, 3},
       {"Record 1 ", "Record 4 "}},
      {"every record", "ID,NAME\n1\n2,b,c\n", {}, {"Record 1 ", "Record 2 "}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TestTables()["dst"] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}});
    Keeper.Messages.clear();
    auto Link = TextLink(WriteFile("bad.csv", Case.Text));
    TDBLinkRun(*Link).Execute();

    const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();
    const int64_t Bad = static_cast<int64_t>(Case.Reasons.size());
    EXPECT_EQ(Stat.Browsed, static_cast<int64_t>(Case.Written.size()) + Bad);
    EXPECT_EQ(Stat.Added, static_cast<int64_t>(Case.Written.size()));
    EXPECT_EQ(Stat.Errors, Bad);
    EXPECT_EQ(TargetIds(), Case.Written);
    EXPECT_EQ(ErrorRows(*Link), Bad);
    EXPECT_EQ(Link->GetStatus(), jsError);
    ASSERT_EQ(Keeper.Messages.size(), Case.Reasons.size());
    for (std::size_t K = 0; K < Case.Reasons.size(); ++K) {
      EXPECT_NE(Keeper.Messages[K].find(Case.Reasons[K]), std::string::npos)
          << Keeper.Messages[K];
      // The reason as the source gives it: the record's number of values against the columns.
      EXPECT_NE(Keeper.Messages[K].find("bad.csv"), std::string::npos) << Keeper.Messages[K];
    }
  }
}

// MaxErrors counts unreadable records like any other failed row.
TEST_F(TransferEdges, UnreadableRecordsCountTowardsMaxErrors) {
  auto Link = TextLink(WriteFile("bad.csv", "ID,NAME\n1\n2\n3,c\n4,d\n"));
  Link->SetMaxErrors(2);
  TDBLinkRun(*Link).Execute();
  const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();
  EXPECT_EQ(Stat.Errors, 2);
  EXPECT_EQ(ErrorRows(*Link), 2);
  EXPECT_EQ(Stat.Browsed, Stat.Added + Stat.Errors);
  EXPECT_EQ(static_cast<int64_t>(TargetIds().size()), Stat.Added);
  EXPECT_EQ(Link->GetStatus(), jsError);
}

// Assignments in the before- and after-expressions and in the error expression change the
// job's own variables, which the DBLink's chain reaches through its job.
TEST_F(TransferEdges, EventExpressionAssignmentsReachTheJobsVariables) {
  TJob Job;
  Job.SetName("J");
  // The job's .err files go beside its file.
  Job.SetSaveFileName(Home.Home() + "/J.job");
  Job.GetVarList().SetVarExp("STARTED", CreateIntExp(0).release());
  Job.GetVarList().SetVarExp("FAILURES", CreateIntExp(0).release());
  Job.GetVarList().SetVarExp("DONE", CreateIntExp(0).release());
  auto Link = TextLink(WriteFile("bad.csv", "ID,NAME\n1,a\n2\n3,c\n4\n"));
  Link->SetBeforeExecuteExp("STARTED := 7");
  Link->SetErrorExp("FAILURES := FAILURES + 1");
  Link->SetAfterErrorStopExp("DONE := STARTED * 10 + FAILURES");
  Job.GetDBLinks().AddDBLink(Link);
  Job.BindDBLink(*Link);
  std::shared_ptr<TDBLink> Bound = Job.GetDBLinks().GetDBLink(0);
  Bound->SetNotify(&Keeper);

  TDBLinkRun(*Bound).Execute();

  EXPECT_EQ(Bound->GetStatus(), jsError);
  EXPECT_EQ(ExpAsInteger(Job.GetVarList().GetVarExp("STARTED")), 7);
  EXPECT_EQ(ExpAsInteger(Job.GetVarList().GetVarExp("FAILURES")), 2);
  EXPECT_EQ(ExpAsInteger(Job.GetVarList().GetVarExp("DONE")), 72);
}

}  // namespace
