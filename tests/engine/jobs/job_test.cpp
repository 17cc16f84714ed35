// TJob: defaults, the stored properties and their order, the status as stored, Assign,
// AssignOnlySelf and EqualTo member by member, the file names, the summary, the lookups over
// its DBLinks and the ownership of shared DBLinks.
#include "engine/jobs/job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/datasets/table_dataset.h"
#include "engine/environment/environment.h"
#include "engine/environment/log_list.h"
#include "engine/jobs/schedule.h"
#include "expression/var_list.h"
#include "persistence/kl_string_list.h"
#include "platform/string_list.h"
#include "tests/engine/jobs/jobs_test_util.h"
#include "tests/support/stored_object.h"

namespace {

// Copies the strings in index order, so a whole list can be checked with one EXPECT_EQ. An empty
// list gives an empty vector.
std::vector<std::string> Lines(const TStringList& List) {
  std::vector<std::string> Result;
  for (int I = 0; I < List.GetCount(); ++I) Result.push_back(List.GetString(I));
  return Result;
}

// The fixed clock makes each TJob made here take CreationTime as its create time and as its
// schedule's start. The home scope is the base that GetDefaultFolder builds on, as FileNames
// checks.
class JobTest : public ::testing::Test {
 protected:
  TFixedProcessClock Clock{CreationTime()};
  THomeScope Home;
};

// The expected text pins the defaults and the stored layout together. Only AllowSaveLogToFile,
// CreateTime and Status appear among the plain properties, so properties left at their empty
// defaults are not written. CreateTime and the schedule's StartDateTime carry the same value,
// taken from the fixed clock.
TEST_F(JobTest, NewJobDefaultsAndStreamText) {
  TJob Job;
  EXPECT_TRUE(Job.GetAllowSaveLogToFile());
  EXPECT_EQ(Job.GetCreateTime(), CreationTime());
  EXPECT_EQ(Job.GetStatus(), jsStop);
  EXPECT_EQ(Job.GetScheduleMode().GetRunMode(), rmByHand);
  EXPECT_EQ(Job.GetScheduleMode().GetSchedulePeriod(), spEveryDay);
  EXPECT_EQ(Job.GetDBLinks().GetCount(), 0);
  EXPECT_FALSE(Job.GetSelected());
  EXPECT_EQ(ObjectStreamToText(StreamBytes(Job)),
            "TPF0\n"
            "object TJob\n"
            "  AllowSaveLogToFile = 09 true\n"
            "  CreateTime = 05 45355.39583333333576\n"
            "  Status = 02 0\n"
            "  object TXFBaseDataSets DataSets\n"
            "    object TListContainer List\n"
            "      ListType = 02 1\n"
            "      ListCount = 02 0\n"
            "      Strings = 01 [\n"
            "        02 1\n"
            "      ]\n"
            "    end\n"
            "  end\n"
            "  object TDBLinks DBLinks\n"
            "    object TListContainer List\n"
            "      ListType = 02 1\n"
            "      ListCount = 02 0\n"
            "      Strings = 01 [\n"
            "        02 1\n"
            "      ]\n"
            "    end\n"
            "  end\n"
            "  object TScheduleMode FScheduleMode\n"
            "    object TScheduleEveryDay Schedule\n"
            "      StartDateTime = 05 45355.39583333333576\n"
            "      EverySomeDay = 02 1\n"
            "    end\n"
            "  end\n"
            "  object TVarList FVarList\n"
            "    object TListContainer List\n"
            "      ListType = 02 1\n"
            "      ListCount = 02 0\n"
            "      Strings = 01 [\n"
            "        02 1\n"
            "      ]\n"
            "    end\n"
            "  end\n"
            "end\n");
}

// Gives every stored property a value that is not its default, so that each one is written. The
// DBLink is bound after it is added, so the job read back can be checked for owning it.
void FillAll(TJob& Job) {
  Job.SetAllowSaveLogToFile(false);
  Job.SetAfterErrorStopExp("AES");
  Job.SetAfterNormalStopExp("ANS");
  Job.SetAfterSuccessExp("AS");
  Job.SetAfterExecuteExp("AE");
  Job.SetBeforeExecuteExp("BE");
  Job.SetCreateTime(45000.5);
  Job.SetDefaultFolder("/jobs/");
  Job.SetDescription("Descr");
  Job.GetDataSets().AddDataSet("S", std::make_unique<TXFBaseDataSet>());
  auto Link = MakeLink("Orders", "S", "T");
  Job.GetDBLinks().AddDBLink(Link);
  Job.BindDBLink(*Link);
  Job.SetRunTime(45001.25);
  Job.SetName("Daily");
  Job.SetSaveFileName("/jobs/Daily.job");
  Job.GetScheduleMode().SetRunMode(rmByAuto);
  Job.SetStatus(jsOk);
  Job.GetVarList().SetVarExp("V", CreateIntExp(1).release());
}

// The expected list is the order in which properties are written: the plain values come first,
// then the four sub-objects. Reading them back and streaming again must give the same bytes.
TEST_F(JobTest, AllPropertiesInStoredOrderAndBack) {
  TJob Job;
  FillAll(Job);
  const std::vector<std::string> Expected = {"AllowSaveLogToFile",
                                             "AfterErrorStopExp",
                                             "AfterNormalStopExp",
                                             "AfterSuccessExp",
                                             "AfterExecuteExp",
                                             "BeforeExecuteExp",
                                             "CreateTime",
                                             "DefaultFolder",
                                             "Description",
                                             "RunTime",
                                             "Name",
                                             "SaveFileName",
                                             "Status",
                                             "DataSets",
                                             "DBLinks",
                                             "FScheduleMode",
                                             "FVarList"};
  EXPECT_EQ(StoredNames(Job), Expected);
  EXPECT_EQ(Expected.size(), 17u);

  // ReadBack streams Job and reads a fresh TJob from the bytes. Byte equality of the two streams
  // shows that no value and no order changed on the way.
  std::unique_ptr<TJob> Back = ReadBack<TJob>(Job);
  ASSERT_TRUE(Back);
  EXPECT_EQ(StreamBytes(*Back), StreamBytes(Job));
  EXPECT_EQ(Back->GetStatus(), jsOk);
  EXPECT_EQ(Back->GetCreateTime(), 45000.5);
  EXPECT_EQ(Back->GetRunTime(), 45001.25);
  EXPECT_EQ(Back->GetStoredDefaultFolder(), "/jobs/");
  EXPECT_EQ(Back->GetDataSets().GetCount(), 1);
  // The DBLinks read belong to the job read.
  ASSERT_EQ(Back->GetDBLinks().GetCount(), 1);
  EXPECT_EQ(Back->GetDBLinks().GetObj(0)->GetJob(), Back.get());
  // The DBLink read is bound to the job read, so its status handler is set just as on the bound
  // DBLink in FillAll.
  EXPECT_TRUE(Back->GetDBLinks().GetObj(0)->GetOnIntelStatus());
}

// Saving a running job stores jsStop for it and its DBLinks, and stops nothing.
TEST_F(JobTest, StatusAsStored) {
  // Pairs of live and stored status. Only jsOk and jsError are kept as they are. Every other
  // status, the running ones included, reads back as jsStop.
  const std::pair<TJobStatus, TJobStatus> Cases[] = {
      {jsStop, jsStop},    {jsPause, jsStop}, {jsStart, jsStop}, {jsWaiting, jsStop},
      {jsRunning, jsStop}, {jsOk, jsOk},      {jsError, jsError}};
  for (const auto& [Live, Stored] : Cases) {
    SCOPED_TRACE(static_cast<int>(Live));
    TJob Job;
    auto Link = MakeLink("L", "S", "T");
    Job.GetDBLinks().AddDBLink(Link);
    Job.SetStatus(Live);
    Link->SetStatus(Live);
    std::unique_ptr<TJob> Back = ReadBack<TJob>(Job);
    ASSERT_TRUE(Back);
    EXPECT_EQ(Back->GetStatus(), Stored);
    EXPECT_EQ(Back->GetDBLinks().GetObj(0)->GetStatus(), Stored);
    // The job saved keeps its live status, so saving changes only what goes into the stream.
    EXPECT_EQ(Job.GetStatus(), Live);
    EXPECT_EQ(Link->GetStatus(), Live);
  }
  // A status byte out of range, a name that would leave the job's folder: read errors.
  TJob Job;
  Job.SetName("Daily");
  // The text form lets one property be edited before it is turned back into bytes. Both From
  // strings occur: Status is always written, and Name is written because it is set here.
  const std::string Text = ObjectStreamToText(StreamBytes(Job));
  for (const auto& [From, To] :
       {std::pair<std::string, std::string>{"Status = 02 0", "Status = 02 9"},
        {"Name = 06 \"Daily\"", "Name = 06 \"../Daily\""}}) {
    std::string Bad = Text;
    Bad.replace(Bad.find(From), From.size(), To);
    const std::vector<uint8_t> Bytes = TextToObjectStream(Bad);
    // The edited stream must fail at read time with EReadError. Reading checks the status range
    // and the name itself, not only the setters.
    EXPECT_THROW(ReadBytes(std::string(Bytes.begin(), Bytes.end())), EReadError) << To;
  }
}

// Setting jsRunning twice raises one event, because only a change notifies. jsOk then counts as
// stopped for IsStop.
TEST_F(JobTest, SetStatusRaisesOnStatusOnChange) {
  TJob Job;
  TRecordingNotify Notify;
  Job.SetNotify(&Notify);
  Job.SetStatus(jsRunning);
  Job.SetStatus(jsRunning);
  Job.SetStatus(jsOk);
  EXPECT_EQ(Notify.Events, (std::vector<std::string>{"Job OnStatus 4", "Job OnStatus 5"}));
  EXPECT_TRUE(Job.IsStop());
}

// ---- Assign, AssignOnlySelf and EqualTo, member by member --------------------------------

struct TJobMemberCase {
  // The case's label in the trace. Change alters one member of a job. Same compares that member of
  // two jobs. The three flags say whether Assign copies the member, whether AssignOnlySelf copies
  // it, and whether EqualTo notices a change in it.
  const char* Name;
  std::function<void(TJob&)> Change;
  std::function<bool(const TJob&, const TJob&)> Same;
  bool Assigned;
  bool AssignedOnlySelf;
  bool Compared;
};

// Text and ByJob only shorten the table: each builds a Change or a Same from member pointers or a
// getter.
std::vector<TJobMemberCase> JobMemberCases() {
  // Static, because the Notify case stores its address in jobs that outlive this function's
  // return.
  static TRecordingNotify SomeNotify;
  auto Text = [](auto Setter, auto Getter) { return AppendX<TJob>(Setter, Getter); };
  auto ByJob = [](auto Get) { return SameBy<TJob>(Get); };
  // The flags record what the tests below check. CreateTime and DefaultFolder are copied but not
  // compared. DataSets, Status, Selected and Notify are neither copied nor compared. The DBLinks
  // and Logs are copied by Assign but not by AssignOnlySelf, and only the DBLinks are compared.
  return {
      {"AllowSaveLogToFile", [](TJob& J) { J.SetAllowSaveLogToFile(!J.GetAllowSaveLogToFile()); },
       ByJob([](const TJob& J) { return J.GetAllowSaveLogToFile(); }), true, true, true},
      {"AfterErrorStopExp", Text(&TJob::SetAfterErrorStopExp, &TJob::GetAfterErrorStopExp),
       ByJob([](const TJob& J) { return J.GetAfterErrorStopExp(); }), true, true, true},
      {"AfterNormalStopExp", Text(&TJob::SetAfterNormalStopExp, &TJob::GetAfterNormalStopExp),
       ByJob([](const TJob& J) { return J.GetAfterNormalStopExp(); }), true, true, true},
      {"AfterSuccessExp", Text(&TJob::SetAfterSuccessExp, &TJob::GetAfterSuccessExp),
       ByJob([](const TJob& J) { return J.GetAfterSuccessExp(); }), true, true, true},
      {"AfterExecuteExp", Text(&TJob::SetAfterExecuteExp, &TJob::GetAfterExecuteExp),
       ByJob([](const TJob& J) { return J.GetAfterExecuteExp(); }), true, true, true},
      {"BeforeExecuteExp", Text(&TJob::SetBeforeExecuteExp, &TJob::GetBeforeExecuteExp),
       ByJob([](const TJob& J) { return J.GetBeforeExecuteExp(); }), true, true, true},
      {"CreateTime", [](TJob& J) { J.SetCreateTime(J.GetCreateTime() + 1); },
       ByJob([](const TJob& J) { return J.GetCreateTime(); }), true, true, false},
      {"DefaultFolder", Text(&TJob::SetDefaultFolder, &TJob::GetStoredDefaultFolder),
       ByJob([](const TJob& J) { return J.GetStoredDefaultFolder(); }), true, true, false},
      {"Description", Text(&TJob::SetDescription, &TJob::GetDescription),
       ByJob([](const TJob& J) { return J.GetDescription(); }), true, true, true},
      {"DataSets",
       [](TJob& J) { J.GetDataSets().AddDataSet("D", std::make_unique<TXFBaseDataSet>()); },
       ByJob([](const TJob& J) { return J.GetDataSets().GetCount(); }), false, false, false},
      {"DBLinks", [](TJob& J) { J.GetDBLinks().GetObj(0)->SetStartExp("changed"); },
       [](const TJob& A, const TJob& B) { return A.GetDBLinks().EqualTo(B.GetDBLinks()); }, true,
       false, true},
      {"DBLinkCount", [](TJob& J) { J.GetDBLinks().AddDBLink(MakeLink("M", "S", "U")); },
       ByJob([](const TJob& J) { return J.GetDBLinks().GetCount(); }), true, false, true},
      // SetRunTime moves the schedule's LastTime too, which the schedule compares: a job is
      // unequal to a copy taken before it last ran.
      {"RunTime", [](TJob& J) { J.SetRunTime(J.GetRunTime() + 1); },
       ByJob([](const TJob& J) { return J.GetRunTime(); }), true, true, true},
      {"Logs", [](TJob& J) { J.GetLogs().AddLog(ltInfo, 45000, "entry"); },
       ByJob([](const TJob& J) { return J.GetLogs().GetCount(); }), true, false, false},
      {"Name", Text(&TJob::SetName, &TJob::GetName),
       ByJob([](const TJob& J) { return J.GetName(); }), true, true, true},
      {"SaveFileName", Text(&TJob::SetSaveFileName, &TJob::GetStoredSaveFileName),
       ByJob([](const TJob& J) { return J.GetStoredSaveFileName(); }), true, true, true},
      {"Schedule", [](TJob& J) { J.GetScheduleMode().SetRunMode(rmByAuto); },
       [](const TJob& A, const TJob& B) {
         // Compares the whole schedule mode, so a run mode change anywhere in it counts.
         return A.GetScheduleMode().EqualTo(B.GetScheduleMode());
       },
       true, true, true},
      {"SchedulePeriod", [](TJob& J) { J.GetScheduleMode().SetSchedulePeriod(spOnce); },
       [](const TJob& A, const TJob& B) {
         return A.GetScheduleMode().EqualTo(B.GetScheduleMode());
       },
       true, true, true},
      {"Status", [](TJob& J) { J.SetStatus(jsError); },
       ByJob([](const TJob& J) { return J.GetStatus(); }), false, false, false},
      {"VarList", [](TJob& J) { J.GetVarList().SetVarExp("W", CreateStrExp("w").release()); },
       [](const TJob& A, const TJob& B) { return SameVariables(&A.GetVarList(), &B.GetVarList()); },
       true, true, true},
      {"Selected", [](TJob& J) { J.SetSelected(true); },
       ByJob([](const TJob& J) { return J.GetSelected(); }), false, false, false},
      {"Notify", [](TJob& J) { J.SetNotify(&SomeNotify); },
       ByJob([](const TJob& J) { return J.GetNotify(); }), false, false, false},
  };
}

// One bound DBLink, so the DBLinks case has an object 0 to change and the Assign paths have a list
// to copy.
std::unique_ptr<TJob> SampleJob() {
  auto Job = std::make_unique<TJob>();
  Job->SetName("Daily");
  auto Link = MakeLink("Orders", "S", "T");
  Job->GetDBLinks().AddDBLink(Link);
  Job->BindDBLink(*Link);
  return Job;
}

// Both copies first match the source through Assign. After the change, Copy is assigned again,
// while SelfCopy gets only AssignOnlySelf. Each result is then compared with its flag.
TEST_F(JobTest, AssignAndAssignOnlySelfCopyTheirMemberLists) {
  for (const TJobMemberCase& Case : JobMemberCases()) {
    SCOPED_TRACE(Case.Name);
    std::unique_ptr<TJob> Source = SampleJob();
    TJob Copy;
    TJob SelfCopy;
    Copy.Assign(*Source);
    SelfCopy.Assign(*Source);
    ASSERT_TRUE(Case.Same(Copy, *Source));
    Case.Change(*Source);
    // Without a change that Same can see, the flag checks that follow would pass for any copy
    // behaviour.
    ASSERT_FALSE(Case.Same(Copy, *Source)) << "the change shows";
    Copy.Assign(*Source);
    EXPECT_EQ(Case.Same(Copy, *Source), Case.Assigned);
    SelfCopy.AssignOnlySelf(Source.get());
    EXPECT_EQ(Case.Same(SelfCopy, *Source), Case.AssignedOnlySelf);
  }
}

// B starts as an Assign copy of A, so it must equal A. After the change, B differs from A exactly
// when the case's Compared flag is set.
TEST_F(JobTest, EqualToComparesItsMemberList) {
  for (const TJobMemberCase& Case : JobMemberCases()) {
    SCOPED_TRACE(Case.Name);
    std::unique_ptr<TJob> A = SampleJob();
    TJob B;
    B.Assign(*A);
    ASSERT_TRUE(B.EqualTo(*A));
    Case.Change(B);
    EXPECT_EQ(!B.EqualTo(*A), Case.Compared);
  }
}

// Assign copies the DBLinks deeply. Each copy is a new object, bound to the new job, with datasets
// of its own that point back to it. The source keeps its own links, and the job-level DataSets are
// not copied.
TEST_F(JobTest, AssignGivesTheCopyItsOwnDBLinksAndDataSets) {
  std::unique_ptr<TJob> Source = SampleJob();
  Source->GetDataSets().AddDataSet("S", std::make_unique<TXFBaseDataSet>());
  TJob Copy;
  Copy.Assign(*Source);
  EXPECT_EQ(Copy.GetDataSets().GetCount(), 0);
  ASSERT_EQ(Copy.GetDBLinks().GetCount(), 1);
  TDBLink& Link = *Copy.GetDBLinks().GetObj(0);
  EXPECT_NE(&Link, Source->GetDBLinks().GetObj(0));
  EXPECT_EQ(Link.GetJob(), &Copy);
  EXPECT_EQ(Source->GetDBLinks().GetObj(0)->GetJob(), Source.get());
  EXPECT_NE(Link.GetSourceDataSet(), Source->GetDBLinks().GetObj(0)->GetSourceDataSet());
  EXPECT_EQ(Link.GetSourceDataSet()->GetDBLink(), &Link);

  // A null source or a source that is not a TJob throws EConvertError. The name is unchanged after
  // these calls, so a failed assign leaves the target as it was.
  EXPECT_THROW(Copy.AssignOnlySelf(nullptr), EConvertError);
  TDBLink NotAJob;
  EXPECT_THROW(Copy.Assign(NotAJob), EConvertError);
  EXPECT_THROW(Copy.AssignOnlySelf(&NotAJob), EConvertError);
  EXPECT_EQ(Copy.GetName(), "Daily");
}

// ---- File names ----------------------------------------------------------------------------

TEST_F(JobTest, FileNames) {
  // The job name gives the default job file and the log file, which share a folder. The error data
  // file name joins the job name and the DBLink name. A DBLink with no name set is called DBLink,
  // giving DailyDBLink.err. Once SaveFileName has a folder, the log and error data files move into
  // it.
  TJob Job;
  Job.SetName("Daily");
  auto Link = std::make_shared<TDBLink>();
  Job.GetDBLinks().AddDBLink(Link);
  Job.BindDBLink(*Link);
  // No SaveFileName: Daily.job, its log Daily.xml and DailyDBLink.err beside it.
  EXPECT_EQ(Job.GetSaveFileName(), "Daily.job");
  EXPECT_EQ(Job.GetLogFileName(), "Daily.xml");
  EXPECT_EQ(Link->GetErrorDataFileName(), "DailyDBLink.err");
  Job.SetSaveFileName("/data/jobs/Sales.job");
  EXPECT_EQ(Job.GetSaveFileName(), "/data/jobs/Sales.job");
  EXPECT_EQ(Job.GetLogFileName(), "/data/jobs/Sales.xml");
  EXPECT_EQ(Link->GetErrorDataFileName(), "/data/jobs/DailyDBLink.err");

  // Without a job: the environment's default folder.
  TDBLink Alone;
  Alone.SetName("Solo");
  // GlobalEnv is shared by the whole process, so the folder is put back for the tests that follow.
  const std::string Saved = GlobalEnv().GetDefaultFolder();
  GlobalEnv().SetDefaultFolder("/def");
  EXPECT_EQ(Alone.GetErrorDataFileName(), "/def/Solo.err");
  GlobalEnv().SetDefaultFolder(Saved);

  // With no folder set, the default is Project under the home folder. A folder that is set
  // replaces it as given.
  EXPECT_EQ(Job.GetDefaultFolder(), Home.Home() + "/Project/");
  Job.SetDefaultFolder("/mine/");
  EXPECT_EQ(Job.GetDefaultFolder(), "/mine/");

  // Names that would put a file elsewhere never get in.
  EXPECT_THROW(Job.SetName("../Daily"), Exception);
  EXPECT_THROW(Link->SetName("x/../../y"), Exception);
  // The name rejected above did not get in, so the error data file name is unchanged.
  EXPECT_EQ(Link->GetErrorDataFileName(), "/data/jobs/DailyDBLink.err");
}

// Only the job file and the error data files named from this job's DBLinks are removed, and
// Other.err stays. DailyB.err never existed, and its absence, like the second DeleteFile call,
// raises nothing.
TEST_F(JobTest, DeleteFileRemovesTheJobAndErrorDataFiles) {
  const std::string Folder = Home.Temp().Path("jobs");
  std::filesystem::create_directories(Folder);
  TJob Job;
  Job.SetName("Daily");
  Job.SetSaveFileName(Folder + "/Daily.job");
  for (const char* Name : {"A", "B"}) {
    auto Link = std::make_shared<TDBLink>();
    Link->SetName(Name);
    Job.GetDBLinks().AddDBLink(Link);
    Job.BindDBLink(*Link);
  }
  std::ofstream(Folder + "/Daily.job") << "job";
  std::ofstream(Folder + "/DailyA.err") << "err";
  std::ofstream(Folder + "/Other.err") << "keep";
  Job.DeleteFile();
  EXPECT_FALSE(std::filesystem::exists(Folder + "/Daily.job"));
  EXPECT_FALSE(std::filesystem::exists(Folder + "/DailyA.err"));
  EXPECT_TRUE(std::filesystem::exists(Folder + "/Other.err"));
  EXPECT_NO_THROW(Job.DeleteFile());
}

// MakeLink gives text-file datasets, each of which adds a FileName line. The bare DBLink has no
// source, which gives an empty type name and no FileName line. Its default target gets only a type
// line.
TEST_F(JobTest, SummaryLines) {
  TJob Job;
  Job.SetName("Daily");
  Job.SetSaveFileName("/jobs/Daily.job");
  auto Orders = MakeLink("Orders", "S", "T");
  auto Bare = std::make_shared<TDBLink>();
  Bare->SetSourceDataSet(nullptr);
  Job.GetDBLinks().AddDBLink(Orders);
  Job.GetDBLinks().AddDBLink(Bare);
  const std::vector<std::string> Expected = {"Job name: Daily",
                                             "Job File name: /jobs/Daily.job",
                                             "Job have 2 DBLinks",
                                             "Number 0 DBLink: Orders",
                                             "Source dataset in DBLink: Orders is: Text File",
                                             "FileName: /data/S.txt",
                                             "Target dataset in DBLink: Orders is: Text File",
                                             "FileName: /data/T.txt",
                                             "Number 1 DBLink: DBLink",
                                             "Source dataset in DBLink: DBLink is: ",
                                             "Target dataset in DBLink: DBLink is: TBaseDataSet"};
  EXPECT_EQ(Lines(Job.GetSummary()), Expected);
  // Rebuilt at every call.
  EXPECT_EQ(Lines(Job.GetSummary()), Expected);
}

// ---- Lookups and queries -------------------------------------------------------------------

class JobLookupTest : public JobTest {
 protected:
  // D's prior name matches no DBLink, so D counts as a root. B reads A's target T1, and D's target
  // is a separate dataset also named T1.
  JobLookupTest() {
    // A -> B (start to start), A -> C (end to start), D stands alone.
    Add("A", "S1", "T1", "", rmStandOne);
    Add("B", "T1", "T2", "A", rmStartToStart);
    Add("C", "S1", "T3", "A", rmEndToStart);
    Add("D", "S4", "T1", "Missing", rmStandOne);
  }
  // Binding each link lets GetPriorDBLink and GetNextDBLinks find the other links through the job.
  std::shared_ptr<TDBLink> Add(const std::string& Name, const std::string& Source,
                               const std::string& Target, const std::string& Prior,
                               TDBLinkRunMode RunMode) {
    auto Link = MakeLink(Name, Source, Target);
    Link->SetPriorDBLinkName(Prior);
    Link->SetRunMode(RunMode);
    Job.GetDBLinks().AddDBLink(Link);
    Job.BindDBLink(*Link);
    return Link;
  }
  // Indexes follow insertion order: A is 0, B is 1, C is 2 and D is 3.
  TDBLink& Link(int Index) { return *Job.GetDBLinks().GetObj(Index); }
  static std::vector<std::string> Names(const TDBLinks& Links) {
    std::vector<std::string> Result;
    for (int I = 0; I < Links.GetCount(); ++I) Result.push_back(Links.GetObj(I)->GetName());
    return Result;
  }

  TJob Job;
};

// The next-link lists are in job order whatever the run mode, so both B and C follow A. The roots
// are the links whose prior is empty or not found: A and D.
TEST_F(JobLookupTest, PriorAndNextDBLinks) {
  EXPECT_EQ(Link(1).GetPriorDBLink().get(), &Link(0));
  EXPECT_FALSE(Link(3).GetPriorDBLink());  // a prior name that matches nothing
  EXPECT_EQ(Names(*Link(0).GetNextDBLinks()), (std::vector<std::string>{"B", "C"}));
  EXPECT_TRUE(Names(*Link(1).GetNextDBLinks()).empty());
  // The lists share the job's DBLinks.
  EXPECT_EQ(Link(0).GetNextDBLinks()->GetObj(0), &Link(1));
  EXPECT_EQ(Names(*Job.GetRootDBLinks()), (std::vector<std::string>{"A", "D"}));
  // Without a job: none.
  TDBLink Alone;
  Alone.SetPriorDBLinkName("A");
  EXPECT_FALSE(Alone.GetPriorDBLink());
  EXPECT_FALSE(Alone.GetNextDBLinks());
}

// The first match wins, so T1 is A's target even though B reads a T1 and D writes one. Names are
// matched case-sensitively.
TEST_F(JobLookupTest, DataSetLookups) {
  // In DBLink order, the source before the target.
  ASSERT_TRUE(Job.FindDataSet("T1"));
  EXPECT_EQ(Job.FindDataSet("T1"), Link(0).GetDestDataSet());
  EXPECT_EQ(Job.FindDataSet("S1"), Link(0).GetSourceDataSet());
  EXPECT_EQ(Job.FindDataSet("T3"), Link(2).GetDestDataSet());
  EXPECT_FALSE(Job.FindDataSet("t1"));

  // The list is cleared first, so "stale" goes. It then holds the name of the source of each
  // DBLink whose target is this very object, with the dataset attached as the object.
  TStringList Sources;
  Sources.Add("stale");
  Job.GetSourceDatsets(Link(0).GetDestDataSet().get(), Sources);
  EXPECT_EQ(Lines(Sources), (std::vector<std::string>{"S1"}));
  EXPECT_EQ(Sources.GetObject(0), Link(0).GetSourceDataSet().get());
  // Only the object counts, not its name: D's target is another dataset named T1.
  EXPECT_NE(Link(3).GetDestDataSet(), Link(0).GetDestDataSet());

  // HaveBDE becomes true as soon as any DBLink holds a TXFCustomTableDataSet.
  EXPECT_FALSE(Job.HaveBDE());
  Link(2).SetDestDataSet(std::make_shared<TXFCustomTableDataSet>());
  EXPECT_TRUE(Job.HaveBDE());
}

// The job statistic is the field-by-field sum over its DBLinks, and C and D add zeros.
TEST_F(JobLookupTest, StatisticsAndSpeed) {
  Link(0).GetStatistic().Set({1, 2, 3, 4, 5});
  Link(1).GetStatistic().Set({10, 20, 30, 40, 50});
  EXPECT_EQ(Job.GetStatistic(), (TDBLinkStatisticValues{11, 22, 33, 44, 55}));

  Link(0).GetSpeedSample().Set({100, 90, 10, 1});
  Link(1).GetSpeedSample().Set({7, 6, 1, 1});
  Link(2).GetSpeedSample().Set({5, 5, 0, 1});
  Link(0).SetStatus(jsRunning);
  Link(1).SetStatus(jsStart);  // only jsRunning counts
  Link(2).SetStatus(jsRunning);
  // Only B and C count here. The first three fields are summed over A and C: 100+5, 90+5 and 10+0.
  // The last field is the time of the clock passed in.
  TManualClock At;
  At.SetNowLocal(CreationTime() + 1);
  Job.CalSpeedValue(At);
  EXPECT_EQ(Job.GetSpeedSample().Get(), (TSpeedSampleValues{105, 95, 10, CreationTime() + 1}));
}

// Setting the job's folder overwrites B's own folder too, but only when the job's value changes.
// The repeated call leaves B's second "/own/" in place.
TEST_F(JobLookupTest, SettersReachEveryDBLink) {
  Link(1).SetDefaultFolder("/own/");
  Job.SetDefaultFolder("/jobs/");
  for (int I = 0; I < 4; ++I) EXPECT_EQ(Link(I).GetDefaultFolder(), "/jobs/");
  Link(1).SetDefaultFolder("/own/");
  Job.SetDefaultFolder("/jobs/");  // unchanged: nothing is touched
  EXPECT_EQ(Link(1).GetDefaultFolder(), "/own/");

  Job.SetSourceDataType(sdtError);
  for (int I = 0; I < 4; ++I) EXPECT_EQ(Link(I).GetSourceDataType(), sdtError);

  // Entries come in DBLink order, one line per entry, and links with no logs add nothing.
  Link(0).GetLogs().AddLog(ltError, CreationTime(), "first");
  Link(3).GetLogs().AddLog(ltInfo, CreationTime(), "second");
  TStringList Log;
  Job.LoadLog(Log);
  ASSERT_EQ(Log.GetCount(), 2);
  EXPECT_NE(Log.GetString(0).find("first"), std::string::npos);
  EXPECT_NE(Log.GetString(1).find("second"), std::string::npos);
}

// SetRunTime moves the schedule's LastTime only when the run time changes. The new job already
// holds 0, so LastTime stays at 1.
TEST_F(JobTest, RunTimeAndScheduleDue) {
  TJob Job;
  Job.GetScheduleMode().GetSchedule().SetLastTime(1);
  Job.SetRunTime(0);  // the same: nothing changes
  EXPECT_EQ(Job.GetScheduleMode().GetSchedule().GetLastTime(), 1);
  Job.SetRunTime(CreationTime());
  EXPECT_EQ(Job.GetRunTime(), CreationTime());
  EXPECT_EQ(Job.GetScheduleMode().GetSchedule().GetLastTime(), CreationTime());

  // Every day at the creation time (09:30), from the creation day on.
  TManualClock Next;
  Next.SetNowLocal(CreationTime() + 1);
  // GetAutoExecTime returns 0 in by-hand mode. In auto mode, one day after creation, the daily
  // schedule is due exactly at the clock's now.
  EXPECT_EQ(Job.GetAutoExecTime(Next), 0);  // by hand
  Job.GetScheduleMode().SetRunMode(rmByAuto);
  EXPECT_EQ(Job.GetAutoExecTime(Next), Next.Now());
}

// ---- Ownership of shared DBLinks (the sanitizer build checks leaks and double frees) -------

TEST_F(JobTest, SharedDBLinksSurviveAndForgetTheirJob) {
  // First adds and binds Shared, while Second only adds it. The weak pointer tells when the last
  // owner lets go.
  auto Shared = MakeLink("L", "S", "T");
  std::weak_ptr<TDBLink> Watch = Shared;
  {
    auto First = std::make_unique<TJob>();
    auto Second = std::make_unique<TJob>();
    First->GetDBLinks().AddDBLink(Shared);
    First->BindDBLink(*Shared);
    Second->GetDBLinks().AddDBLink(Shared);
    // Copies, cleared lists and destroyed jobs in every order.
    TJob Copy;
    Copy.Assign(*First);
    Second->GetDBLinks().Clear();
    First.reset();
    // Clearing Second does not unbind Shared. Destroying First, the job Shared was bound to, sets
    // its job to null.
    EXPECT_EQ(Shared->GetJob(), nullptr);
    Shared->SetStatus(jsRunning);  // the status handler finds no job and does nothing
    // Taking Copy's list binds its DBLinks to Second.
    Second->SetDBLinks(Copy.GetDBLinks());
    EXPECT_EQ(Second->GetDBLinks().GetObj(0)->GetJob(), Second.get());
    Shared.reset();
    // Neither the cleared Second nor Copy, which holds its own copies, keeps Shared alive.
    EXPECT_TRUE(Watch.expired());
    std::shared_ptr<TDBLink> Kept = Second->GetDBLinks().GetDBLink(0);
    Second.reset();
    // Kept outlives Second, and its job pointer is reset when Second goes.
    EXPECT_EQ(Kept->GetJob(), nullptr);
    std::unique_ptr<TJob> Read = ReadBack<TJob>(Copy);
    ASSERT_TRUE(Read);
    Copy.GetDBLinks().Assign(Read->GetDBLinks());
    // Read frees its properties itself, before its destructor runs, after Copy's list has been
    // assigned from Read's.
    Read->FreeProperties();
  }
}

}  // namespace
