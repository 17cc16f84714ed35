// Two threads run, pause, resume, stop and debug a job of three chained DBLinks over SQLite
// tables at random while the test thread serves the user-interface queue. Nothing may
// deadlock (a watchdog ends the process after a generous time), and every run of every
// DBLink accounts for each row it read exactly once: written into the target (counted through
// a connection of the test's own), kept in the error data file, or filtered. The check runs as
// each next run begins, when the run before has ended and been released, and once more at the
// end. PELMORA_STRESS_OPS sets the operations per thread.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/odbc_dataset.h"
#include "engine/jobs/dblink_error_keeper.h"
#include "engine/jobs/job_notify.h"
#include "datalayer/odbc_connection.h"
#include "tests/engine/jobs/job_run_support.h"
#include "tests/support/odbc_drivers.h"

namespace {

int OperationsPerThread() {
  if (const char* Env = std::getenv("PELMORA_STRESS_OPS")) return std::max(1, std::atoi(Env));
  return 1500;
}

constexpr int Rows = 60;

// What a DBLink's source holds besides plain rows.
struct TLinkRows {
  int FilteredId;  // the filter leaves this row out
  int FailEvery;   // every row whose ID is a multiple fails in the mapping; 0: none
};

class JobStressTest : public JobRunFixture {
 protected:
  void SetUp() override {
    JobRunFixture::SetUp();
    FDriver = SqliteOdbcDriver();
    if (FDriver.empty()) GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
    // Kept loaded: the driver keeps allocations of its own until the process ends, which the
    // leak checker can name only while it is loaded.
    dlopen(FDriver.c_str(), RTLD_NOW | RTLD_NODELETE);
    std::filesystem::create_directories(Home.Home());
  }

  std::string File(const std::string& Name) const { return Home.Home() + "/" + Name + ".db"; }
  std::string ConnectionString(const std::string& Name) const {
    return "DRIVER=" + FDriver + ";DATABASE=" + File(Name);
  }
  std::unique_ptr<TSqlConnection> Connect(const std::string& Name) const {
    auto Connection = std::make_unique<TOdbcConnection>();
    TConnectionParams Params;
    Params.Set("ConnectionString", ConnectionString(Name));
    Connection->Connect(Params);
    return Connection;
  }
  std::shared_ptr<TXFADODataSet> Table(const std::string& DataSetName, const std::string& File,
                                       const std::string& TableName) const {
    auto Set = std::make_shared<TXFADODataSet>();
    Set->SetName(DataSetName);
    Set->GetDatabaseInfo().SetAliasName(ConnectionString(File));
    Set->SetDatabaseType(std::string(SystemSQLite));
    Set->SetTableName(TableName);
    return Set;
  }

  // A DBLink Name copying the SQLite table "src" of file "<Name>src" into "dst" of file
  // "<Name>dst", added to Job.
  std::shared_ptr<TDBLink> AddSqlLink(TJob& Job, const std::string& Name, TLinkRows Data,
                                      TDBLinkRunMode Mode = rmStandOne,
                                      const std::string& Prior = "") {
    {
      auto Source = Connect(Name + "src");
      Source->ExecuteDirect("create table src (id integer, name varchar(20), k integer)");
      std::string Insert = "insert into src values ";
      for (int Id = 1; Id <= Rows; ++Id) {
        const bool Fails = Data.FailEvery > 0 && Id % Data.FailEvery == 0;
        Insert += (Id > 1 ? ",(" : "(") + std::to_string(Id) + ",'n" + std::to_string(Id) + "'," +
                  (Fails ? "0" : "1") + ")";
      }
      Source->ExecuteDirect(Insert);
      Connect(Name + "dst")
          ->ExecuteDirect("create table dst (id integer, name varchar(20), code integer)");
    }
    auto Link = std::make_shared<TDBLink>();
    Link->SetName(Name);
    Link->SetSourceDataSet(Table("S" + Name, Name + "src", "src"));
    auto Target = Table("D" + Name, Name + "dst", "dst");
    Target->SetPostRecords(7);
    Link->SetDestDataSet(Target);
    Link->SetImportMode(imCopy);
    Link->SetFilterExp("S" + Name + ".ID <> " + std::to_string(Data.FilteredId));
    Link->GetMappings().Add("id=S" + Name + ".ID");
    Link->GetMappings().Add("name=S" + Name + ".NAME");
    Link->GetMappings().Add("code=Div(100, S" + Name + ".K)");
    Link->SetDefaultFolder(Home.Home());
    Link->SetRunMode(Mode);
    Link->SetPriorDBLinkName(Prior);
    Job.GetDBLinks().AddDBLink(Link);
    Job.BindDBLink(*Link);
    FRows[Name] = Data;
    return Job.GetDBLinks().GetDBLink(Job.GetDBLinks().GetCount() - 1);
  }

  // The last ended run of Link read rows 1..Browsed; each of them is in the target, in the
  // error data file or filtered, exactly once, and the counters agree. Link's thread must be
  // ended or not yet past its open.
  void ExpectEveryRowReadAccountedFor(TDBLink& Link) {
    SCOPED_TRACE("DBLink " + Link.GetName());
    const TLinkRows Data = FRows.at(Link.GetName());
    const TDBLinkStatisticValues Stat = Link.GetStatistic().Get();
    ASSERT_LE(Stat.Browsed, Rows);
    std::vector<int> Seen(Rows + 1, 0);
    auto Count = [&](int64_t Id, const char* Where) {
      ASSERT_GE(Id, 1) << Where;
      ASSERT_LE(Id, Stat.Browsed) << Where << ": a row that was not read";
      ++Seen[Id];
    };
    int64_t Written = 0;
    std::unique_ptr<TSqlConnection> Counter = Connect(Link.GetName() + "dst");
    std::unique_ptr<TRecordSet> Target = Counter->Prepare("select id from dst")->Open();
    for (Target->First(); !Target->Eof(); Target->Next(), ++Written)
      Count(Target->GetValue(0).AsInteger(), "target");
    int64_t Failed = 0;
    if (std::filesystem::exists(Link.GetErrorDataFileName())) {
      TMemoryTable Errors;
      Errors.LoadFromFile(Link.GetErrorDataFileName());
      Errors.Open();
      for (Errors.First(); !Errors.Eof(); Errors.Next(), ++Failed) {
        const int64_t Id = Errors.GetValue(0).AsInteger();
        Count(Id, "error data");
        EXPECT_TRUE(Data.FailEvery > 0 && Id % Data.FailEvery == 0) << "row " << Id << " failed";
      }
    }
    if (Data.FilteredId <= Stat.Browsed) Count(Data.FilteredId, "filter");
    for (int Id = 1; Id <= Stat.Browsed; ++Id)
      EXPECT_EQ(Seen[Id], 1) << "row " << Id << " of " << Stat.Browsed << " read";
    EXPECT_EQ(Stat.Added, Written);
    EXPECT_EQ(Stat.Errors, Failed);
    ++FChecks;
  }

  // Keeps the failed rows, and checks every DBLink's run before the next one begins: the run
  // before has ended, and the next holds the open lock, so nothing writes the DBLink's files
  // meanwhile.
  struct TCheckAtStart : TDBLinkErrorKeeper {
    JobStressTest* Test = nullptr;
    void OnBeforeExecute(TDBLink& Link) override { Test->ExpectEveryRowReadAccountedFor(Link); }
  };

  std::string FDriver;
  std::map<std::string, TLinkRows> FRows;
  int FChecks = 0;  // on the user-interface thread only
};

TEST_F(JobStressTest, RandomOperationsFromTwoThreadsLoseNothingAndDoubleNothing) {
  TWatchdog Watchdog(std::chrono::seconds(240));
  auto Job = NewJob();
  std::shared_ptr<TDBLink> Links[] = {
      AddSqlLink(*Job, "A", {13, 0}),
      AddSqlLink(*Job, "B", {30, 0}, rmSuccessEndToStart, "A"),
      AddSqlLink(*Job, "C", {41, 17}, rmStartToStart, "B"),
  };
  TCheckAtStart Check;
  Check.Test = this;
  for (const auto& Link : Links) Link->SetNotify(&Check);
  const int Operations = OperationsPerThread();
  std::atomic<int> Running{2};
  auto Issuer = [&](unsigned Seed) {
    std::mt19937 Random(Seed);
    for (int N = 0; N < Operations; ++N) {
      TDBLink& Link = *Links[Random() % 3];
      switch (Random() % 10) {
        case 0: case 1: Job->Run(); break;
        case 2: Job->Pause(); break;
        case 3: Job->Stop(); break;
        case 4: Link.DebugGo(); break;
        case 5: Link.Step(); break;
        case 6: Link.Pause(); break;
        case 7: Link.Stop(); break;
        case 8: Link.Run(); break;
        case 9:  // a resume on the heels of a pause
          Job->Run();
          Job->Pause();
          Job->Run();
          break;
      }
      if (Random() % 4 == 0) std::this_thread::yield();
    }
    --Running;
    Ui.Wake();
  };
  std::thread First(Issuer, 1u), Second(Issuer, 2u);
  ASSERT_TRUE(Ui.PumpUntil([&] { return Running.load() == 0; }, 200));
  First.join();
  Second.join();
  Job->EndThreads();
  for (const auto& Link : Links) EXPECT_FALSE(Link->HasThread()) << Link->GetName();
  EXPECT_FALSE(Job->HasThread());
  EXPECT_GT(FChecks, 0);
  // However the operations left them: the last runs account for their rows too.
  for (const auto& Link : Links) ExpectEveryRowReadAccountedFor(*Link);

  // A last plain run of the whole chain reads every row.
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Job->IsStop(); })) << [&] {
    std::string Text = "job " + std::to_string(Job->GetStatus());
    for (const auto& Link : Links)
      Text += ", " + Link->GetName() + " " + std::to_string(Link->GetStatus()) +
              (Link->HasThread() ? " thread" : "") + (Link->ThreadEnded() ? " ended" : "");
    return Text;
  }();
  Job->JoinThreads();
  EXPECT_EQ(Links[0]->GetStatus(), jsOk);
  EXPECT_EQ(Links[1]->GetStatus(), jsOk);
  EXPECT_EQ(Links[2]->GetStatus(), jsError);  // its failing rows
  EXPECT_EQ(Job->GetStatus(), jsError);
  for (const auto& Link : Links) {
    EXPECT_EQ(Link->GetStatistic().Browsed, Rows) << Link->GetName();
    ExpectEveryRowReadAccountedFor(*Link);
  }
}

}  // namespace

// Weak, as in the other ODBC tests: the driver keeps allocations of its own until the process
// ends.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libsqlite3odbc.so\n";
}
