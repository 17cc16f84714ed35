// TDBLink: defaults, the stored properties and their order, the status as stored, the name
// rule, Assign and EqualTo member by member, the attached datasets and the status changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/datasets/custom_dataset.h"
#include "engine/environment/log_list.h"
#include "engine/jobs/debug_mode.h"
#include "engine/jobs/job.h"
#include "expression/var_list.h"
#include "persistence/kl_string_list.h"
#include "datalayer/memory_table.h"
#include "tests/engine/jobs/jobs_test_util.h"
#include "tests/support/stored_object.h"

namespace {

// StreamBytes writes the object. ObjectStreamToText renders the readable form that
// NewDBLinkStreamText matches line by line.
std::string TextOf(TBaseObject& Obj) {
  return ObjectStreamToText(StreamBytes(Obj));
}

// The reverse path: text to bytes to an object whose class comes from the stream's "object" line,
// so callers dynamic_cast the result.
std::unique_ptr<TBaseObject> ReadText(const std::string& Text) {
  const std::vector<uint8_t> Bytes = TextToObjectStream(Text);
  return ReadBytes(std::string(Bytes.begin(), Bytes.end()));
}

// Every stored property away from its default.
void FillAll(TDBLink& Link) {
  Link.SetAfterErrorStopExp("AES");
  Link.SetAfterNormalStopExp("ANS");
  Link.SetAfterSuccessExp("AS");
  Link.SetAfterExecuteExp("AE");
  Link.SetBeforeExecuteExp("BE");
  Link.SetBackErrorData(false);
  Link.SetCreateTime(45000.5);
  Link.GetDebugMode().SetStopOption(soStopAfterRows);
  Link.GetDebugMode().SetStopAfterRows(7);
  Link.SetDefaultFolder("/jobs/");
  Link.SetDescription("Descr");
  Link.SetDestDataSetIndex(3);
  Link.SetEndTime(45001.25);
  Link.SetErrorExp("ERR");
  Link.SetStoredErrorDataFileName("x.err");
  Link.SetFilterExp("FLT");
  Link.SetImportMode(imAppendUpdate);
  Link.SetLogFileName("x.log");
  Link.GetMappings().Add("ID=Src.ID");
  Link.SetMatchModes(MatchModeBit(mmPartialToInput));
  Link.SetMaxErrors(5);
  Link.SetName("Orders");
  Link.SetPauseExp("PSE");
  Link.SetPriorDBLinkName("Customers");
  Link.SetRunMode(rmSuccessEndToStart);
  Link.SetRunTime(45001.125);
  Link.SetSourceDataSetIndex(2);
  Link.SetSourceDataType(sdtError);
  Link.SetStartExp("STA");
  // jsError is one of the three statuses that are written, so it survives the round trip.
  Link.SetStatus(jsError);
  Link.SetStopExp("STO");
  Link.SetTitleStatus("Title");
  Link.GetVarList().SetVarExp("V", CreateIntExp(5).release());
  Link.SetUpdateRepeatedRec(true);
}

class DBLinkTest : public ::testing::Test {
 protected:
  // Each test gets its own fixed process clock, and every DBLink made during the test takes
  // CreationTime() as its create time.
  TFixedProcessClock Clock{CreationTime()};
};

TEST_F(DBLinkTest, NewDBLinkDefaults) {
  TDBLink Link;
  EXPECT_TRUE(Link.GetBackErrorData());
  EXPECT_EQ(Link.GetName(), "DBLink");
  EXPECT_EQ(Link.GetMatchModes(), MatchModeBit(mmCaseInsensitive));
  EXPECT_EQ(Link.GetMaxErrors(), 100);
  EXPECT_EQ(Link.GetCreateTime(), CreationTime());
  EXPECT_EQ(Link.GetStatus(), jsStop);
  EXPECT_EQ(Link.GetImportMode(), imAppend);
  EXPECT_EQ(Link.GetRunMode(), rmStandOne);
  EXPECT_EQ(Link.GetSourceDataType(), sdtOrigin);
  EXPECT_EQ(Link.GetRunOperate(), roRun);
  EXPECT_EQ(Link.GetAbortMode(), amNone);
  EXPECT_TRUE(Link.GetDebugMode().EqualTo(TDebugMode()));
  // Placeholder datasets of its own, pointing back at it.
  ASSERT_TRUE(Link.GetSourceDataSet());
  ASSERT_TRUE(Link.GetDestDataSet());
  EXPECT_EQ(Link.GetSourceDataSet()->GetDBLink(), &Link);
  EXPECT_EQ(Link.GetDestDataSet()->GetDBLink(), &Link);
  // The placeholders are of two classes: the destination is a TXFBaseDataSet, the source a
  // TXFCustomDataSet.
  EXPECT_EQ(Link.GetDestDataSet()->ClassName(), "TXFBaseDataSet");
  EXPECT_EQ(Link.GetSourceDataSet()->ClassName(), "TXFCustomDataSet");
}

// The whole stream of a new DBLink: Booleans always, jsStop as an explicit 0, nothing else
// that is at its zero.
TEST_F(DBLinkTest, NewDBLinkStreamText) {
  // The CreateTime line carries the fixture clock's time, so this text holds only while
  // CreationTime() stays the same. MatchModes shows the default set of one mode.
  TDBLink Link;
  EXPECT_EQ(TextOf(Link),
            "TPF0\n"
            "object TDBLink\n"
            "  BackErrorData = 09 true\n"
            "  CreateTime = 05 45355.39583333333576\n"
            "  MatchModes = 0A x:04\n"
            "  MaxErrors = 02 100\n"
            "  Name = 06 \"DBLink\"\n"
            "  Status = 02 0\n"
            "  UpdateRepeatedRec = 08 false\n"
            "  object TDebugMode DebugMode\n"
            "  end\n"
            "  object TListContainer Mappings\n"
            "    ListType = 02 1\n"
            "    ListCount = 02 0\n"
            "    Strings = 01 [\n"
            "      02 1\n"
            "    ]\n"
            "  end\n"
            "  object TVarList VarList\n"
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

TEST_F(DBLinkTest, AllPropertiesInStoredOrderAndBack) {
  TDBLink Link;
  FillAll(Link);
  // The stored order is not alphabetical: AfterExecuteExp follows AfterSuccessExp, and the child
  // objects come last. Two stored names differ from their setters: ErrorDataFileName
  // (SetStoredErrorDataFileName) and FRunMode (SetRunMode).
  const std::vector<std::string> Expected = {"AfterErrorStopExp",
                                             "AfterNormalStopExp",
                                             "AfterSuccessExp",
                                             "AfterExecuteExp",
                                             "BeforeExecuteExp",
                                             "BackErrorData",
                                             "CreateTime",
                                             "DefaultFolder",
                                             "Description",
                                             "DestDataSetIndex",
                                             "EndTime",
                                             "ErrorExp",
                                             "ErrorDataFileName",
                                             "FilterExp",
                                             "ImportMode",
                                             "LogFileName",
                                             "MatchModes",
                                             "MaxErrors",
                                             "Name",
                                             "PauseExp",
                                             "PriorDBLinkName",
                                             "FRunMode",
                                             "RunTime",
                                             "SourceDataSetIndex",
                                             "SourceDataType",
                                             "StartExp",
                                             "Status",
                                             "StopExp",
                                             "TitleStatus",
                                             "UpdateRepeatedRec",
                                             "DebugMode",
                                             "Mappings",
                                             "VarList"};
  EXPECT_EQ(StoredNames(Link), Expected);
  EXPECT_EQ(Expected.size(), 33u);

  std::unique_ptr<TDBLink> Back = ReadBack<TDBLink>(Link);
  ASSERT_TRUE(Back);
  // The datasets are not stored with the DBLink: the one read has placeholders.
  EXPECT_EQ(Back->GetSourceDataSet()->ClassName(), "TXFCustomDataSet");
  EXPECT_EQ(Back->GetDestDataSet()->ClassName(), "TXFBaseDataSet");
  // EqualTo covers only some members, so the remaining values are checked one by one below.
  EXPECT_TRUE(Back->EqualTo(Link));
  // What EqualTo does not compare, property by property.
  EXPECT_EQ(Back->GetCreateTime(), 45000.5);
  EXPECT_TRUE(Back->GetDebugMode().EqualTo(Link.GetDebugMode()));
  EXPECT_EQ(Back->GetDefaultFolder(), "/jobs/");
  EXPECT_EQ(Back->GetDestDataSetIndex(), 3);
  EXPECT_EQ(Back->GetEndTime(), Link.GetEndTime());
  EXPECT_EQ(Back->GetStoredErrorDataFileName(), "x.err");
  EXPECT_EQ(Back->GetLogFileName(), "x.log");
  EXPECT_EQ(Back->GetMatchModes(), MatchModeBit(mmPartialToInput));
  EXPECT_EQ(Back->GetRunMode(), rmSuccessEndToStart);
  EXPECT_EQ(Back->GetRunTime(), 45001.125);
  EXPECT_EQ(Back->GetSourceDataSetIndex(), 2);
  EXPECT_EQ(Back->GetSourceDataType(), sdtError);
  EXPECT_EQ(Back->GetStatus(), jsError);
  EXPECT_EQ(Back->GetTitleStatus(), "Title");
  EXPECT_TRUE(Back->GetUpdateRepeatedRec());
  // Writing the read copy gives the same bytes, so nothing is lost or reordered on the way
  // through.
  EXPECT_EQ(StreamBytes(*Back), StreamBytes(Link));
}

// The status is written only when jsStop, jsOk or jsError; the live object keeps its status.
TEST_F(DBLinkTest, StatusAsStored) {
  struct TCase {
    TJobStatus Live;
    bool Written;
    TJobStatus ReadBack;
  };
  // Unwritten statuses read back as jsStop, and writing never changes the live object's status.
  const TCase Cases[] = {
      {jsStop, true, jsStop},     {jsPause, false, jsStop},   {jsStart, false, jsStop},
      {jsWaiting, false, jsStop}, {jsRunning, false, jsStop}, {jsOk, true, jsOk},
      {jsError, true, jsError},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(static_cast<int>(Case.Live));
    TDBLink Link;
    Link.SetStatus(Case.Live);
    const std::vector<std::string> Names = StoredNames(Link);
    EXPECT_EQ(std::find(Names.begin(), Names.end(), "Status") != Names.end(), Case.Written);
    std::unique_ptr<TDBLink> Back = ReadBack<TDBLink>(Link);
    ASSERT_TRUE(Back);
    EXPECT_EQ(Back->GetStatus(), Case.ReadBack);
    EXPECT_EQ(Link.GetStatus(), Case.Live);
  }
}

// Hand-made streams: a stored running status reads as jsStop; bytes out of range and names
// that would leave the job's folder are read errors.
TEST_F(DBLinkTest, ReadingChecksStoredValues) {
  // These values are set away from their defaults so that their lines, including DebugMode's
  // WarningOption, appear in Text for With to edit.
  TDBLink Link;
  Link.SetImportMode(imCopy);
  Link.SetRunMode(rmEndToStart);
  Link.SetSourceDataType(sdtError);
  Link.GetDebugMode().SetWarningOption(woWarningEverRows);
  const std::string Text = TextOf(Link);
  // With replaces the first occurrence of From. If From is missing, the test fails and the text is
  // returned unchanged.
  auto With = [&](const std::string& From, const std::string& To) {
    std::string Changed = Text;
    const std::size_t At = Changed.find(From);
    EXPECT_NE(At, std::string::npos) << From;
    if (At != std::string::npos) Changed.replace(At, From.size(), To);
    return Changed;
  };

  // Values 1 to 4 are inside the range 0 to 6, yet a stored one still reads as jsStop.
  for (const char* Status : {"1", "2", "3", "4"}) {
    std::unique_ptr<TBaseObject> Read =
        ReadText(With("Status = 02 0", "Status = 02 " + std::string(Status)));
    auto* Back = dynamic_cast<TDBLink*>(Read.get());
    ASSERT_TRUE(Back);
    EXPECT_EQ(Back->GetStatus(), jsStop) << Status;
  }

  struct TBad {
    const char* From;
    const char* To;
    const char* Error;  // a part of the message
  };
  // Each edit makes one value invalid: a number one past a field's range, or a name with a slash
  // or NUL. The read must throw EReadError whose message contains the given text.
  const TBad Bad[] = {
      {"Status = 02 0", "Status = 02 7", "Status 7 is not one of its values (0 to 6)"},
      {"ImportMode = 02 4", "ImportMode = 02 5", "ImportMode 5 is not one of its values"},
      {"FRunMode = 02 3", "FRunMode = 02 4", "FRunMode 4 is not one of its values"},
      {"SourceDataType = 02 1", "SourceDataType = 02 2", "SourceDataType 2 is not one"},
      {"WarningOption = 02 1", "WarningOption = 02 2", "WarningOption 2 is not one"},
      {"Name = 06 \"DBLink\"", "Name = 06 \"../x\"", "The name \"../x\" is not allowed"},
      {"Name = 06 \"DBLink\"", "Name = 06 \"a\\x00b\"", "The name \"a\\0b\" is not allowed"},
  };
  for (const TBad& Case : Bad) {
    SCOPED_TRACE(Case.To);
    const std::string Changed = With(Case.From, Case.To);
    const std::vector<uint8_t> Bytes = TextToObjectStream(Changed);
    // A read that succeeds is a failure; any exception other than EReadError escapes and fails the
    // test.
    try {
      ReadBytes(std::string(Bytes.begin(), Bytes.end()));
      ADD_FAILURE() << "read without error";
    } catch (const EReadError& E) {
      EXPECT_NE(std::string(E.what()).find(Case.Error), std::string::npos) << E.what();
    }
  }
}

TEST_F(DBLinkTest, NamesWithSeparatorsAreRefused) {
  TDBLink Link;
  // The length 3 keeps the NUL inside the string, where a plain literal would end at "a". Each
  // refused name leaves the name at "DBLink".
  for (const std::string& Name : {std::string("a/b"), std::string("/"), std::string("a\0b", 3)}) {
    try {
      Link.SetName(Name);
      ADD_FAILURE() << "accepted " << Name;
    } catch (const Exception& E) {
      // The message shows the NUL as a backslash and zero.
      const std::string Shown = Name.find('\0') != std::string::npos ? "a\\0b" : Name;
      EXPECT_EQ(std::string(E.what()), "The name \"" + Shown +
                                           "\" is not allowed: names of jobs and DBLinks may not "
                                           "contain \"/\" or a NUL character.");
    }
    EXPECT_EQ(Link.GetName(), "DBLink");
  }
  // Only "/" and NUL are refused; dot, space, hyphen and backslash are kept as given.
  Link.SetName("a.b c-\\d");
  EXPECT_EQ(Link.GetName(), "a.b c-\\d");
}

// ---- Assign and EqualTo, member by member ------------------------------------------------

struct TMemberCase {
  const char* Name;
  std::function<void(TDBLink&)> Change;
  std::function<bool(const TDBLink&, const TDBLink&)> Same;
  bool Copied;
  bool Compared;
};

std::vector<TMemberCase> MemberCases() {
  // Static so that their addresses stay valid after the cases are returned, since the Job and
  // Notify cases store them.
  static TJob SomeJob;
  static TRecordingNotify SomeNotify;
  auto Text = [](auto Setter, auto Getter) { return AppendX<TDBLink>(Setter, Getter); };
  auto By = [](auto Get) { return SameBy<TDBLink>(Get); };
  // A null dataset compares as an empty name.
  auto DataSetName = [](const std::shared_ptr<TXFBaseDataSet>& D) { return D ? D->GetName() : ""; };
  return {
      {"OnIntelStatus", [](TDBLink& L) { L.SetOnIntelStatus([](TDBLink&, TJobStatus) {}); },
       By([](const TDBLink& L) { return static_cast<bool>(L.GetOnIntelStatus()); }), true, false},
      {"AfterErrorStopExp", Text(&TDBLink::SetAfterErrorStopExp, &TDBLink::GetAfterErrorStopExp),
       By([](const TDBLink& L) { return L.GetAfterErrorStopExp(); }), true, true},
      {"AfterNormalStopExp", Text(&TDBLink::SetAfterNormalStopExp, &TDBLink::GetAfterNormalStopExp),
       By([](const TDBLink& L) { return L.GetAfterNormalStopExp(); }), true, true},
      {"AfterSuccessExp", Text(&TDBLink::SetAfterSuccessExp, &TDBLink::GetAfterSuccessExp),
       By([](const TDBLink& L) { return L.GetAfterSuccessExp(); }), true, true},
      {"AfterExecuteExp", Text(&TDBLink::SetAfterExecuteExp, &TDBLink::GetAfterExecuteExp),
       By([](const TDBLink& L) { return L.GetAfterExecuteExp(); }), true, true},
      {"BeforeExecuteExp", Text(&TDBLink::SetBeforeExecuteExp, &TDBLink::GetBeforeExecuteExp),
       By([](const TDBLink& L) { return L.GetBeforeExecuteExp(); }), true, true},
      {"BackErrorData", [](TDBLink& L) { L.SetBackErrorData(!L.GetBackErrorData()); },
       By([](const TDBLink& L) { return L.GetBackErrorData(); }), true, true},
      {"CreateTime", [](TDBLink& L) { L.SetCreateTime(L.GetCreateTime() + 1); },
       By([](const TDBLink& L) { return L.GetCreateTime(); }), true, false},
      {"DebugMode", [](TDBLink& L) { L.GetDebugMode().SetPauseAfterRows(9); },
       [](const TDBLink& A, const TDBLink& B) {
         return A.GetDebugMode().EqualTo(B.GetDebugMode());
       },
       true, false},
      {"DefaultFolder", Text(&TDBLink::SetDefaultFolder, &TDBLink::GetDefaultFolder),
       By([](const TDBLink& L) { return L.GetDefaultFolder(); }), true, false},
      {"Description", Text(&TDBLink::SetDescription, &TDBLink::GetDescription),
       By([](const TDBLink& L) { return L.GetDescription(); }), true, true},
      {"DestDataSetIndex", [](TDBLink& L) { L.SetDestDataSetIndex(L.GetDestDataSetIndex() + 1); },
       By([](const TDBLink& L) { return L.GetDestDataSetIndex(); }), false, false},
      {"EndTime", [](TDBLink& L) { L.SetEndTime(L.GetEndTime() + 1); },
       By([](const TDBLink& L) { return L.GetEndTime(); }), true, false},
      {"ErrorExp", Text(&TDBLink::SetErrorExp, &TDBLink::GetErrorExp),
       By([](const TDBLink& L) { return L.GetErrorExp(); }), true, true},
      {"ErrorDataFileName",
       Text(&TDBLink::SetStoredErrorDataFileName, &TDBLink::GetStoredErrorDataFileName),
       By([](const TDBLink& L) { return L.GetStoredErrorDataFileName(); }), true, false},
      {"FilterExp", Text(&TDBLink::SetFilterExp, &TDBLink::GetFilterExp),
       By([](const TDBLink& L) { return L.GetFilterExp(); }), true, true},
      {"ImportMode", [](TDBLink& L) { L.SetImportMode(imDelete); },
       By([](const TDBLink& L) { return L.GetImportMode(); }), true, true},
      {"Logs", [](TDBLink& L) { L.GetLogs().AddLog(ltInfo, 45000, "entry"); },
       By([](const TDBLink& L) { return L.GetLogs().GetCount(); }), true, false},
      {"LogFileName", Text(&TDBLink::SetLogFileName, &TDBLink::GetLogFileName),
       By([](const TDBLink& L) { return L.GetLogFileName(); }), true, false},
      {"Name", Text(&TDBLink::SetName, &TDBLink::GetName),
       By([](const TDBLink& L) { return L.GetName(); }), true, true},
      {"Mappings", [](TDBLink& L) { L.GetMappings().Add("B=Src.B"); },
       By([](const TDBLink& L) { return L.GetMappings().GetText(); }), true, true},
      {"MatchModes", [](TDBLink& L) { L.SetMatchModes(0); },
       By([](const TDBLink& L) { return L.GetMatchModes(); }), true, false},
      {"MaxErrors", [](TDBLink& L) { L.SetMaxErrors(L.GetMaxErrors() + 1); },
       By([](const TDBLink& L) { return L.GetMaxErrors(); }), true, true},
      {"PauseExp", Text(&TDBLink::SetPauseExp, &TDBLink::GetPauseExp),
       By([](const TDBLink& L) { return L.GetPauseExp(); }), true, true},
      {"PriorDBLinkName", Text(&TDBLink::SetPriorDBLinkName, &TDBLink::GetPriorDBLinkName),
       By([](const TDBLink& L) { return L.GetPriorDBLinkName(); }), true, true},
      {"FRunMode", [](TDBLink& L) { L.SetRunMode(rmEndToStart); },
       By([](const TDBLink& L) { return L.GetRunMode(); }), true, false},
      {"RunOperate", [](TDBLink& L) { L.SetRunOperate(roDebugStep); },
       By([](const TDBLink& L) { return L.GetRunOperate(); }), true, false},
      {"RunTime", [](TDBLink& L) { L.SetRunTime(L.GetRunTime() + 1); },
       By([](const TDBLink& L) { return L.GetRunTime(); }), true, false},
      {"SourceDataSetIndex",
       [](TDBLink& L) { L.SetSourceDataSetIndex(L.GetSourceDataSetIndex() + 1); },
       By([](const TDBLink& L) { return L.GetSourceDataSetIndex(); }), false, false},
      {"SourceDataType", [](TDBLink& L) { L.SetSourceDataType(sdtError); },
       By([](const TDBLink& L) { return L.GetSourceDataType(); }), true, false},
      {"StartExp", Text(&TDBLink::SetStartExp, &TDBLink::GetStartExp),
       By([](const TDBLink& L) { return L.GetStartExp(); }), true, true},
      {"Status", [](TDBLink& L) { L.SetStatus(jsRunning); },
       By([](const TDBLink& L) { return L.GetStatus(); }), true, false},
      {"StopExp", Text(&TDBLink::SetStopExp, &TDBLink::GetStopExp),
       By([](const TDBLink& L) { return L.GetStopExp(); }), true, true},
      {"TitleStatus", Text(&TDBLink::SetTitleStatus, &TDBLink::GetTitleStatus),
       By([](const TDBLink& L) { return L.GetTitleStatus(); }), true, false},
      {"UpdateRepeatedRec", [](TDBLink& L) { L.SetUpdateRepeatedRec(!L.GetUpdateRepeatedRec()); },
       By([](const TDBLink& L) { return L.GetUpdateRepeatedRec(); }), true, false},
      {"VarList", [](TDBLink& L) { L.GetVarList().SetVarExp("W", CreateStrExp("w").release()); },
       [](const TDBLink& A, const TDBLink& B) {
         return SameVariables(&A.GetVarList(), &B.GetVarList());
       },
       true, true},
      {"VariableValue",
       [](TDBLink& L) { L.GetVarList().SetVarExp("V", CreateIntExp(6).release()); },
       [](const TDBLink& A, const TDBLink& B) {
         return SameVariables(&A.GetVarList(), &B.GetVarList());
       },
       true, true},
      {"SourceDataSet", [](TDBLink& L) { L.GetSourceDataSet()->SetName("Other"); },
       [DataSetName](const TDBLink& A, const TDBLink& B) {
         return DataSetName(A.GetSourceDataSet()) == DataSetName(B.GetSourceDataSet());
       },
       true, true},
      {"DestDataSet", [](TDBLink& L) { L.GetDestDataSet()->SetName("Other"); },
       [DataSetName](const TDBLink& A, const TDBLink& B) {
         return DataSetName(A.GetDestDataSet()) == DataSetName(B.GetDestDataSet());
       },
       true, true},
      {"Job", [](TDBLink& L) { L.SetJob(&SomeJob); },
       By([](const TDBLink& L) { return L.GetJob(); }), false, false},
      {"Notify", [](TDBLink& L) { L.SetNotify(&SomeNotify); },
       By([](const TDBLink& L) { return L.GetNotify(); }), false, false},
      {"Statistic", [](TDBLink& L) { L.GetStatistic().Added = 4; },
       By([](const TDBLink& L) { return L.GetStatistic().Get(); }), false, false},
      {"SpeedSample", [](TDBLink& L) { L.GetSpeedSample().ImportRows = 4; },
       By([](const TDBLink& L) { return L.GetSpeedSample().Get(); }), false, false},
      {"AbortMode", [](TDBLink& L) { L.SetAbortMode(amStop); },
       By([](const TDBLink& L) { return L.GetAbortMode(); }), false, false},
      {"Started", [](TDBLink& L) { L.SetStarted(true); },
       By([](const TDBLink& L) { return L.GetStarted(); }), false, false},
      {"ErrorMessage", Text(&TDBLink::SetErrorMessage, &TDBLink::GetErrorMessage),
       By([](const TDBLink& L) { return L.GetErrorMessage(); }), false, false},
  };
}

TEST_F(DBLinkTest, AssignCopiesItsMemberList) {
  for (const TMemberCase& Case : MemberCases()) {
    SCOPED_TRACE(Case.Name);
    auto Source = MakeLink("L", "S", "T");
    TDBLink Copy;
    Copy.Assign(*Source);
    ASSERT_TRUE(Case.Same(Copy, *Source));
    Case.Change(*Source);
    // Without this check a change that Same cannot see would pass the Copied check for nothing.
    ASSERT_FALSE(Case.Same(Copy, *Source)) << "the change shows";
    Copy.Assign(*Source);
    EXPECT_EQ(Case.Same(Copy, *Source), Case.Copied);
  }
}

TEST_F(DBLinkTest, EqualToComparesItsMemberList) {
  for (const TMemberCase& Case : MemberCases()) {
    SCOPED_TRACE(Case.Name);
    auto A = MakeLink("L", "S", "T");
    // V already exists with 5, so the VariableValue case changes a value instead of adding a
    // variable.
    A->GetVarList().SetVarExp("V", CreateIntExp(5).release());
    TDBLink B;
    B.Assign(*A);
    ASSERT_TRUE(B.EqualTo(*A));
    Case.Change(B);
    // For a compared member, the change must make EqualTo false; for the others, EqualTo stays
    // true.
    EXPECT_EQ(!B.EqualTo(*A), Case.Compared);
  }
  // Exact, case-sensitive strings.
  auto A = MakeLink("L", "S", "T");
  TDBLink B;
  B.Assign(*A);
  B.SetFilterExp("a");
  A->SetFilterExp("A");
  EXPECT_FALSE(B.EqualTo(*A));
}

TEST_F(DBLinkTest, AssignGivesTheCopyItsOwnDataSetsAndDebugSettings) {
  auto Source = MakeLink("L", "S", "T");
  TJob Job;
  TDBLink Copy;
  // The job and both indexes are set before Assign and must survive it.
  Copy.SetJob(&Job);
  Copy.SetSourceDataSetIndex(4);
  Copy.SetDestDataSetIndex(5);
  Copy.Assign(*Source);
  EXPECT_EQ(Copy.GetJob(), &Job);
  EXPECT_EQ(Copy.GetSourceDataSetIndex(), 4);
  EXPECT_EQ(Copy.GetDestDataSetIndex(), 5);

  // New objects of the source's classes, copies of them, pointing back at the copy.
  ASSERT_TRUE(Copy.GetSourceDataSet() && Copy.GetDestDataSet());
  EXPECT_NE(Copy.GetSourceDataSet(), Source->GetSourceDataSet());
  EXPECT_NE(Copy.GetDestDataSet(), Source->GetDestDataSet());
  // MakeLink gives the source text datasets, so the copies take that class, not the placeholder
  // classes.
  EXPECT_EQ(Copy.GetSourceDataSet()->ClassName(), "TXFTextDataSet");
  EXPECT_EQ(Copy.GetDestDataSet()->ClassName(), "TXFTextDataSet");
  EXPECT_TRUE(Copy.GetSourceDataSet()->EqualTo(*Source->GetSourceDataSet()));
  EXPECT_EQ(Copy.GetSourceDataSet()->GetDBLink(), &Copy);
  EXPECT_EQ(Copy.GetDestDataSet()->GetDBLink(), &Copy);
  // The source's datasets still point at the source; only the new ones point at the copy.
  EXPECT_EQ(Source->GetSourceDataSet()->GetDBLink(), Source.get());

  Copy.GetDebugMode().SetStopAfterRows(12);
  // The debug settings are copied by value, so a change on the copy does not reach the source.
  EXPECT_EQ(Source->GetDebugMode().GetStopAfterRows(), 0);

  // A source without datasets gives a copy without datasets.
  TDBLink Bare;
  // Null datasets are allowed, and Assign from such a link clears the copy's datasets.
  Bare.SetSourceDataSet(nullptr);
  Bare.SetDestDataSet(nullptr);
  Copy.Assign(Bare);
  EXPECT_FALSE(Copy.GetSourceDataSet());
  EXPECT_FALSE(Copy.GetDestDataSet());
  EXPECT_TRUE(Copy.EqualTo(Bare));
  // Datasets count in EqualTo: the copy without them no longer equals the source that has them.
  EXPECT_FALSE(Copy.EqualTo(*Source));

  // Anything else is refused by the inherited Assign.
  TDebugMode Other;
  // Assign from anything that is not a DBLink throws EConvertError.
  EXPECT_THROW(Copy.Assign(Other), EConvertError);
}

TEST_F(DBLinkTest, DataSetBackReferences) {
  auto Shared = TextDataSet("S");
  {
    TDBLink Link;
    // The raw pointer checks the old placeholder after it is replaced, and Kept keeps it alive so
    // that the check touches a live object.
    TXFBaseDataSet* Placeholder = Link.GetSourceDataSet().get();
    std::shared_ptr<TXFCustomDataSet> Kept = Link.GetSourceDataSet();
    Link.SetSourceDataSet(Shared);
    EXPECT_EQ(Shared->GetDBLink(), &Link);
    // Replacing a dataset clears the back pointer of the one it replaces.
    EXPECT_EQ(Placeholder->GetDBLink(), nullptr);
    EXPECT_EQ(Kept.get(), Placeholder);
  }
  // Destroyed DBLink: the dataset it was attached to no longer points at it.
  EXPECT_EQ(Shared->GetDBLink(), nullptr);

  // A dataset that another DBLink has taken over keeps that DBLink.
  auto First = std::make_unique<TDBLink>();
  TDBLink Second;
  First->SetSourceDataSet(Shared);
  // Second takes over the shared dataset, so destroying First must leave the pointer to Second in
  // place.
  Second.SetSourceDataSet(Shared);
  First.reset();
  EXPECT_EQ(Shared->GetDBLink(), &Second);
}

TEST_F(DBLinkTest, SetStatusRaisesNotificationsAndKeepsEndTime) {
  // Now is a quarter day after the create time, so an end time set when the status changes cannot
  // be confused with the create time.
  const TDateTime Now = CreationTime() + 0.25;
  Clock.Set(Now);
  struct TCase {
    TJobStatus From;
    TJobStatus To;
    TDateTime EndTime;  // -1: unchanged
    bool StartedAfter;
  };
  // Leaving running for stop, ok or error sets EndTime to now, and leaving waiting for stop or
  // error sets it to 0. Moving into pause, start or running leaves it alone (-1) and keeps Started
  // true; the other changes clear Started.
  const TCase Cases[] = {
      {jsRunning, jsStop, Now, false},  {jsRunning, jsOk, Now, false},
      {jsRunning, jsError, Now, false}, {jsWaiting, jsStop, 0, false},
      {jsWaiting, jsError, 0, false},   {jsRunning, jsPause, -1, true},
      {jsStop, jsStart, -1, true},      {jsStart, jsRunning, -1, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.From) + " -> " + std::to_string(Case.To));
    TDBLink Link;
    Link.SetStatus(Case.From);
    Link.SetEndTime(123);
    Link.SetStarted(true);
    TRecordingNotify Notify;
    Link.SetNotify(&Notify);
    Link.SetOnIntelStatus([&Notify](TDBLink& L, TJobStatus S) {
      Notify.Events.push_back("DBLink " + L.GetName() + " OnIntelStatus " + std::to_string(S));
    });
    Link.SetStatus(Case.To);
    EXPECT_EQ(Link.GetStatus(), Case.To);
    EXPECT_EQ(Link.GetEndTime(), Case.EndTime < 0 ? 123 : Case.EndTime);
    EXPECT_EQ(Link.GetStarted(), Case.StartedAfter);
    const std::string To = std::to_string(Case.To);
    // The notify's OnStatus event comes before the handler's OnIntelStatus event.
    EXPECT_EQ(Notify.Events, (std::vector<std::string>{"DBLink DBLink OnStatus " + To,
                                                       "DBLink DBLink OnIntelStatus " + To}));
    // The same status again changes nothing and raises nothing.
    Notify.Events.clear();
    // An end time of 7 shows whether a repeated SetStatus writes the end time again.
    Link.SetEndTime(7);
    Link.SetStatus(Case.To);
    EXPECT_TRUE(Notify.Events.empty());
    EXPECT_EQ(Link.GetEndTime(), 7);
  }
}

TEST_F(DBLinkTest, StatusPredicates) {
  struct TCase {
    TJobStatus Status;
    bool Running, Waiting, Stopped;
  };
  // Start and running count as running, waiting only as waiting, and stop, pause, ok and error as
  // stopped.
  const TCase Cases[] = {{jsStop, false, false, true},    {jsPause, false, false, true},
                         {jsStart, true, false, false},   {jsWaiting, false, true, false},
                         {jsRunning, true, false, false}, {jsOk, false, false, true},
                         {jsError, false, false, true}};
  for (const TCase& Case : Cases) {
    TDBLink Link;
    Link.SetStatus(Case.Status);
    EXPECT_EQ(Link.IsRunning(), Case.Running) << Case.Status;
    EXPECT_EQ(Link.IsWaiting(), Case.Waiting) << Case.Status;
    EXPECT_EQ(Link.IsStop(), Case.Stopped) << Case.Status;
  }
  TDBLink Link;
  // Debug mode follows the run operation: the default roRun is not debug, while roDebugGo and
  // roDebugStep are.
  EXPECT_FALSE(Link.IsDebugMode());
  Link.SetRunOperate(roDebugGo);
  EXPECT_TRUE(Link.IsDebugMode());
  Link.SetRunOperate(roDebugStep);
  EXPECT_TRUE(Link.IsDebugMode());
}

TEST_F(DBLinkTest, CountersAddUpWithoutWrapping) {
  TDBLinkStatisticValues Sum{1, 2, 3, 4, 5};
  Sum += {10, 20, 30, 40, 50};
  EXPECT_EQ(Sum, (TDBLinkStatisticValues{11, 22, 33, 44, 55}));
  // Adding past the int32 maximum saturates instead of wrapping: 11 + 2147483647 stays at
  // 2147483647.
  Sum += {2147483647, 0, 0, 0, 0};
  EXPECT_EQ(Sum.Browsed, 2147483647);

  TDBLink Link;
  Link.GetStatistic().Set({1, 2, 3, 4, 5});
  EXPECT_EQ(Link.GetStatistic().Get(), (TDBLinkStatisticValues{1, 2, 3, 4, 5}));
  Link.GetStatistic().Reset();
  EXPECT_EQ(Link.GetStatistic().Get(), TDBLinkStatisticValues{});
  // Restart's time shows as the last of the four values, and the one imported row shows as the
  // second.
  Link.GetSpeedSample().Restart(45000.5);
  ++Link.GetSpeedSample().ImportRows;
  EXPECT_EQ(Link.GetSpeedSample().Get(), (TSpeedSampleValues{0, 1, 0, 45000.5}));
}

TEST_F(DBLinkTest, ErrorDataTablesAreMadeOnFirstUse) {
  TDBLink Link;
  // The table is made on the first call and returned as the same object afterwards; the source
  // error table is a separate one.
  TMemoryTable& Errors = Link.GetErrorData();
  EXPECT_EQ(&Link.GetErrorData(), &Errors);
  EXPECT_NE(&Link.GetSourceErrorData(), &Errors);
  // A missing error-data file leaves the table as it was.
  TTempDir Temp;
  // A missing file throws nothing and leaves the source error table inactive.
  Link.LoadErrorDataFromFile(Temp.Path("none.err"));
  EXPECT_FALSE(Link.GetSourceErrorData().Active());
}

}  // namespace
