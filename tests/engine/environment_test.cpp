// The environment: its defaults, the setters and their warnings, the start-up delay, the
// writable home, and the options file "XFCore.env" written, read, created when missing and
// refused when damaged.
#include "engine/environment/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/environment/home_folder.h"
#include "engine/environment/log.h"
#include "engine/environment/user_dialogs.h"
#include "libutil/date_time.h"
#include "persistence/object_stream.h"
#include "platform/exceptions.h"
#include "tests/support/temp_dir.h"

namespace {

// Sets (or, with nullopt, removes) an environment variable and restores it afterwards.
class TEnvVarScope {
 public:
  // Copies any current value into a std::string right away, because a later setenv or unsetenv may
  // overwrite the buffer that getenv returned.
  TEnvVarScope(const char* Name, std::optional<std::string> Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    // A nullopt removes the variable entirely. That lets a case tell "unset" apart from "set to an
    // empty string", as the home-folder cases below need.
    if (Value)
      ::setenv(Name, Value->c_str(), 1);
    else
      ::unsetenv(Name);
  }
  // Puts back exactly what the constructor found. A variable that did not exist then is removed,
  // not left set to an empty string.
  ~TEnvVarScope() {
    if (FOld)
      ::setenv(FName.c_str(), FOld->c_str(), 1);
    else
      ::unsetenv(FName.c_str());
  }
  // Copying is deleted so that each saved value has exactly one owner, and only that owner's
  // destructor restores it.
  TEnvVarScope(const TEnvVarScope&) = delete;
  TEnvVarScope& operator=(const TEnvVarScope&) = delete;

 private:
  std::string FName;
  // Empty when the variable was absent at construction, which tells the destructor to unset it
  // instead of setting it.
  std::optional<std::string> FOld;
};

// Binary mode returns the bytes unaltered. If the file cannot be opened, both iterators compare
// equal at once and the result is an empty string.
std::string FileBytes(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& Path, const std::string& Bytes) {
  // trunc makes a shorter payload fully replace longer old contents. An empty Bytes leaves a
  // zero-length file.
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File << Bytes;
}

// Every stored option but "DelTime" (the moment of construction), one per line, so that two
// environments compare as text and a difference names the option.
std::string Describe(const TXFEnvironment& Env) {
  std::ostringstream Out;
  // The int casts make byte-sized values print as numbers rather than as characters.
  const auto Font = [&](const char* Name, const TBaseFontData& F) {
    Out << Name << ": " << F.GetHeight() << ' ' << int(F.GetPitch()) << ' ' << int(F.GetStyle())
        << ' ' << int(F.GetCharset()) << " '" << F.GetName() << "' " << F.GetColor() << ' '
        << F.GetSize() << '\n';
  };
  const TExpressionOption& Exp = Env.GetExpOption();
  const TPrompting& Prompt = Env.GetPrompting();
  const TDblClickJobOption& Dbl = Env.GetDblClickJobOption();
  const TLogView& View = Env.GetLogView();
  const TXFMonitorParam& Monitor = Env.GetMonitorParam();
  const TLogOption& Log = Env.GetLogOption();
  // No boolalpha is set, so flags print as 0 or 1. The four prompting flags run together; with the
  // defaults (true, false, true, true) they print as "1011".
  Out << "AllowBackupErrorData " << Env.GetAllowBackupErrorData() << '\n'
      << "ZeroAsNull " << Exp.GetZeroAsNull() << " NullStringAsNull " << Exp.GetNullStringAsNull()
      << '\n'
      << "Prompting " << Prompt.GetJobDeletion() << Prompt.GetErrorPrompt()
      << Prompt.GetStopPrompt() << Prompt.GetPausePrompt() << '\n'
      << "DefaultFolder '" << Env.GetDefaultFolder() << "'\n"
      << "DefaultJobGroupFile '" << Env.GetDefaultJobGroupFile() << "'\n"
      << "FDeleteJobFile " << Env.GetDeleteJobFile() << '\n'
      << "DblClick " << int(Dbl.GetDblClickOnRunJob()) << int(Dbl.GetDblClickOnCompleteJob())
      << int(Dbl.GetDblClickOnErrorJob()) << '\n'
      << "LogView " << View.GetErrorColor() << ' ' << View.GetWarningColor() << ' '
      << View.GetInfoColor() << '\n'
      << "MaxLogs " << Env.GetMaxLogs() << " MaxRunJobs " << int(Env.GetMaxRunJobs()) << '\n'
      << "Monitor " << Monitor.GetBKColor() << ' ' << Monitor.GetSourceBrowseSpeedColor() << ' '
      << Monitor.GetImportSpeedColor() << ' ' << Monitor.GetErrRecordsSpeedColor() << ' '
      << Monitor.GetMaxSpeedScale() << '\n'
      << "Show " << Env.GetShowTipDlgOnStart() << Env.GetShowMonitorDlg() << Env.GetShowDebugDlg()
      << '\n'
      << "LogOption " << Log.GetAllowSaveLogToFile() << ' ' << int(Log.GetDelLogModes()) << ' '
      << Log.GetDelLogDays() << ' ' << Log.GetDelFileSize() << '\n'
      << "StartupDelay " << Env.GetStartupDelay() << ' ' << int(Env.GetStartupDelayUnit()) << '\n';
  // The menu font is listed separately, so losing only its name in a copy or reload still shows as
  // a difference.
  Font("MenuFont", Env.GetInterfacePro().GetMenuFont());
  Font("WindowFont", Env.GetInterfacePro().GetWindowFont());
  return Out.str();
}

// Every option changed from its default.
void ChangeEverything(TXFEnvironment& Env) {
  // Every value here differs from the one checked in the Defaults test. A copy or reload that
  // drops any single option therefore changes the Describe text.
  Env.SetAllowBackupErrorData(false);
  Env.GetExpOption().SetZeroAsNull(true);
  Env.GetExpOption().SetNullStringAsNull(true);
  Env.GetPrompting().SetJobDeletion(false);
  Env.GetPrompting().SetErrorPrompt(true);
  Env.GetPrompting().SetStopPrompt(false);
  Env.GetPrompting().SetPausePrompt(false);
  // This is stored as "/srv/jobs/", because the setter appends a separator as tested below.
  Env.SetDefaultFolder("/srv/jobs");
  Env.SetDefaultJobGroupFile("/srv/group.jbg");
  Env.SetDeleteJobFile(true);
  Env.GetDblClickJobOption().SetDblClickOnRunJob(drpSchedule);
  Env.GetDblClickJobOption().SetDblClickOnCompleteJob(dcpSchedule);
  Env.GetDblClickJobOption().SetDblClickOnErrorJob(depProperty);
  Env.GetLogView().SetErrorColor(0x0000FF);
  Env.GetLogView().SetWarningColor(0x00FFFF);
  Env.GetLogView().SetInfoColor(0xFFFFFF);
  Env.SetMaxLogs(20);
  // 3 is within the 0..100 range the setter accepts, so no warning dialog is recorded.
  Env.SetMaxRunJobs(3);
  Env.GetMonitorParam().SetBKColor(0x101010);
  Env.GetMonitorParam().SetSourceBrowseSpeedColor(1);
  Env.GetMonitorParam().SetImportSpeedColor(2);
  Env.GetMonitorParam().SetErrRecordsSpeedColor(3);
  Env.GetMonitorParam().SetMaxSpeedScale(5000);
  Env.SetShowTipDlgOnStart(false);
  Env.SetShowMonitorDlg(true);
  Env.SetShowDebugDlg(true);
  Env.GetLogOption().SetAllowSaveLogToFile(false);
  // Two mode bits are ORed together, while the default holds only the dlmDelExceedSize bit. This
  // checks that the whole bit set survives, not just one flag.
  Env.GetLogOption().SetDelLogModes(DelLogModeBit(dlmDelAtRun) | DelLogModeBit(dlmDelEverDays));
  Env.GetLogOption().SetDelLogDays(30);
  Env.GetLogOption().SetDelFileSize(2048);
  // A fixed value, because Describe leaves DelTime out. The tests can then compare it exactly,
  // instead of against the construction time.
  Env.GetLogOption().SetDelTime(40000.5);
  TBaseFontData& Font = Env.GetInterfacePro().GetWindowFont();
  Font.SetName("Arial");
  // A negative height is kept, so storage and reload must preserve the sign.
  Font.SetHeight(-16);
  Font.SetPitch(2);
  Font.SetStyle(FontStyleBit(fsBold) | FontStyleBit(fsStrikeOut));
  Font.SetCharset(134);
  Font.SetColor(0x00FF00);
  Font.SetSize(12);
  // Only the menu font's name changes, which proves the two fonts are separate objects.
  Env.GetInterfacePro().GetMenuFont().SetName("DejaVu Sans");
  Env.SetStartupDelay(90);
  Env.SetStartupDelayUnit(sduMinutes);
}

// Each test gets its own home folder and a headless question service that it can inspect.
class EnvironmentTest : public testing::Test {
 protected:
  // Temp is declared before FHome, so it is constructed first and Temp.Path is usable here even
  // though FHome is the only member in the initializer list. The "home" folder is named but not
  // created.
  EnvironmentTest() : FHome("PELMORA_HOME", Temp.Path("home")) {
    // The global service takes ownership. The raw pointer is kept only so tests can read what was
    // shown.
    auto Service = std::make_unique<THeadlessDialogs>();
    Dialogs = Service.get();
    SetUserDialogs(std::move(Service));
  }
  // Clearing the service before the members go means Dialogs is never used past its owner. The
  // members are then destroyed in reverse order: FHome restores the variable first, then Temp is
  // removed.
  ~EnvironmentTest() override { SetUserDialogs(nullptr); }

  TTempDir Temp;
  // Valid only from the constructor until the destructor clears the service.
  THeadlessDialogs* Dialogs;  // Not owned.

 private:
  // Points the home variable at a folder inside Temp for the life of each test, so nothing touches
  // the real home.
  TEnvVarScope FHome;
};

TEST_F(EnvironmentTest, Defaults) {
  const TXFEnvironment Env;
  const TLogOption& Log = Env.GetLogOption();
  const TBaseFontData& Font = Env.GetInterfacePro().GetWindowFont();
  // int64_t holds bools, byte-sized enums, colours and sizes alike, so one table covers them. Name
  // labels a failing row.
  struct TCase {
    const char* Name;
    int64_t Actual;
    int64_t Expected;
  };
  const std::vector<TCase> Cases = {
      {"AllowBackupErrorData", Env.GetAllowBackupErrorData(), true},
      {"ZeroAsNull", Env.GetExpOption().GetZeroAsNull(), false},
      {"NullStringAsNull", Env.GetExpOption().GetNullStringAsNull(), false},
      {"JobDeletion", Env.GetPrompting().GetJobDeletion(), true},
      {"ErrorPrompt", Env.GetPrompting().GetErrorPrompt(), false},
      {"StopPrompt", Env.GetPrompting().GetStopPrompt(), true},
      {"PausePrompt", Env.GetPrompting().GetPausePrompt(), true},
      {"FDeleteJobFile", Env.GetDeleteJobFile(), false},
      {"DblClickOnRunJob", Env.GetDblClickJobOption().GetDblClickOnRunJob(), drpRunOrPause},
      {"DblClickOnCompleteJob", Env.GetDblClickJobOption().GetDblClickOnCompleteJob(),
       dcpRunOrPause},
      {"DblClickOnErrorJob", Env.GetDblClickJobOption().GetDblClickOnErrorJob(), depDesign},
      {"ErrorColor", Env.GetLogView().GetErrorColor(), 0xC0C0C0},
      {"WarningColor", Env.GetLogView().GetWarningColor(), 0xFF0000},
      {"InfoColor", Env.GetLogView().GetInfoColor(), 0xF0CAA6},
      {"MaxLogs", Env.GetMaxLogs(), 500},
      {"MaxRunJobs", Env.GetMaxRunJobs(), 1},
      {"BKColor", Env.GetMonitorParam().GetBKColor(), 0},
      {"SourceBrowseSpeedColor", Env.GetMonitorParam().GetSourceBrowseSpeedColor(), 0x00FFFF},
      {"ImportSpeedColor", Env.GetMonitorParam().GetImportSpeedColor(), 0x008000},
      {"ErrRecordsSpeedColor", Env.GetMonitorParam().GetErrRecordsSpeedColor(), 0x0000FF},
      {"MaxSpeedScale", Env.GetMonitorParam().GetMaxSpeedScale(), 100},
      {"ShowTipDlgOnStart", Env.GetShowTipDlgOnStart(), true},
      {"ShowMonitorDlg", Env.GetShowMonitorDlg(), false},
      {"ShowDebugDlg", Env.GetShowDebugDlg(), false},
      {"AllowSaveLogToFile", Log.GetAllowSaveLogToFile(), true},
      {"FDelLogModes", Log.GetDelLogModes(), DelLogModeBit(dlmDelExceedSize)},
      {"DelLogDays", Log.GetDelLogDays(), 1},
      {"DelFileSize", Log.GetDelFileSize(), 64},
      {"Font Height", Font.GetHeight(), -11},
      {"Font Pitch", Font.GetPitch(), 0},
      {"Font Style", Font.GetStyle(), 0},
      {"Font Charset", Font.GetCharset(), 0},
      {"Font FColor", Font.GetColor(), 0},
      {"Font FSize", Font.GetSize(), 9},
      {"StartupDelay", Env.GetStartupDelay(), 0},
      {"StartupDelayUnit", Env.GetStartupDelayUnit(), sduSeconds},
  };
  // EXPECT rather than ASSERT, so every wrong default is reported in one run.
  for (const TCase& Case : Cases) EXPECT_EQ(Case.Actual, Case.Expected) << Case.Name;
  EXPECT_EQ(Env.GetDefaultFolder(), "");
  // The default group file is built from the home folder that the fixture set, plus "/XFCore.jbg".
  EXPECT_EQ(Env.GetDefaultJobGroupFile(), Temp.Path("home") + "/XFCore.jbg");
  EXPECT_EQ(Font.GetName(), "MS Sans Serif");
  EXPECT_EQ(Env.GetInterfacePro().GetMenuFont().GetName(), "MS Sans Serif");
  // DelTime is stamped at construction. Times count in days, as the startup-delay cases show, so
  // 1.0 / 24 allows one hour.
  EXPECT_NEAR(Log.GetDelTime(), Now(), 1.0 / 24);
}

TEST_F(EnvironmentTest, SetMaxRunJobsRefusesMoreThanAHundredWithAWarning) {
  struct TCase {
    const char* Name;
    int Value;
    bool Taken;
  };
  // 100 is accepted and 101 refused, which puts the limit exactly at 100. Zero is accepted; 300
  // and -1 are refused.
  const std::vector<TCase> Cases = {
      {"the limit itself", 100, true},    {"one above the limit", 101, false},
      {"a value of the dialog", 8, true}, {"zero", 0, true},
      {"beyond a byte", 300, false},      {"negative", -1, false},
  };
  for (const TCase& Case : Cases) {
    TXFEnvironment Env;
    // Starting from 7 rather than the default 1 shows that a refused value leaves the earlier
    // value in place.
    Env.SetMaxRunJobs(7);
    // Only the dialog raised by the call under test is counted.
    Dialogs->ClearRecords();
    EXPECT_EQ(Env.SetMaxRunJobs(Case.Value), Case.Taken) << Case.Name;
    // For example, 101 is refused, so the value read back is still 7.
    EXPECT_EQ(Env.GetMaxRunJobs(), Case.Taken ? Case.Value : 7) << Case.Name;
    const std::vector<TDialogRecord> Shown = Dialogs->Records();
    if (Case.Taken) {
      EXPECT_TRUE(Shown.empty()) << Case.Name;
    } else {
      // ASSERT stops before Shown[0] is read from an empty list. It also ends the whole test, not
      // just this row.
      ASSERT_EQ(Shown.size(), 1u) << Case.Name;
      EXPECT_EQ(Shown[0].Kind, dkWarning) << Case.Name;
      // The warning only informs; it asks no question.
      EXPECT_FALSE(Shown[0].Question) << Case.Name;
      EXPECT_EQ(Shown[0].Text, "Exceed then max jobs limit.") << Case.Name;
    }
  }
}

TEST_F(EnvironmentTest, SetDefaultFolderEndsTheFolderWithASeparator) {
  struct TCase {
    const char* Name;
    const char* Current;
    const char* Value;
    const char* Expected;
  };
  const std::vector<TCase> Cases = {
      {"separator appended", "", "/data/jobs", "/data/jobs/"},
      {"separator already there", "", "/data/jobs/", "/data/jobs/"},
      {"the current value again", "/data/jobs/", "/data/jobs/", "/data/jobs/"},
      {"another folder", "/data/jobs/", "/srv", "/srv/"},
      {"an empty value clears the folder instead of naming the root", "/data/jobs/", "", ""},
  };
  for (const TCase& Case : Cases) {
    TXFEnvironment Env;
    // A current value is set first, so each row checks replacing a folder and not just setting a
    // fresh one.
    Env.SetDefaultFolder(Case.Current);
    Env.SetDefaultFolder(Case.Value);
    EXPECT_EQ(Env.GetDefaultFolder(), Case.Expected) << Case.Name;
  }
}

TEST_F(EnvironmentTest, StartupDelayInDays) {
  struct TCase {
    const char* Name;
    int32_t Delay;
    uint8_t Unit;
    double Expected;
  };
  // Results are fractions of a day. 90 minutes is 90/1440 = 0.0625, 3 hours is 3/24 = 0.125, and
  // 86400 seconds is 1. Unit 7 falls back to seconds, giving 90/86400, and a zero delay is 0 in
  // any unit.
  const std::vector<TCase> Cases = {
      {"90 minutes", 90, sduMinutes, 0.0625},
      {"30 seconds", 30, sduSeconds, 30.0 / 86400},
      {"3 hours", 3, sduHours, 0.125},
      {"an unknown unit counts as seconds", 90, 7, 90.0 / 86400},
      {"no delay", 0, sduHours, 0},
      {"a whole day of seconds", 86400, sduSeconds, 1},
  };
  for (const TCase& Case : Cases) {
    TXFEnvironment Env;
    Env.SetStartupDelay(Case.Delay);
    Env.SetStartupDelayUnit(Case.Unit);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so 30.0/86400 matches however the
    // division is ordered.
    EXPECT_DOUBLE_EQ(Env.GetStartupDelayInSeconds(), Case.Expected) << Case.Name;
  }
}

TEST_F(EnvironmentTest, AssignCopiesEveryOptionAndKeepsTheOptionObjects) {
  TXFEnvironment Source;
  ChangeEverything(Source);
  TXFEnvironment Target;
  // The addresses are taken before Assign, to show it writes into the existing option objects
  // instead of replacing them.
  TLogOption* LogOption = &Target.GetLogOption();
  TBaseFontData* WindowFont = &Target.GetInterfacePro().GetWindowFont();
  Target.Assign(Source);
  // DelTime is not in the Describe text; the next line checks it on its own.
  EXPECT_EQ(Describe(Target), Describe(Source));
  EXPECT_EQ(Target.GetLogOption().GetDelTime(), 40000.5);
  // Threads that hold an option object keep a live one.
  EXPECT_EQ(&Target.GetLogOption(), LogOption);
  EXPECT_EQ(&Target.GetInterfacePro().GetWindowFont(), WindowFont);

  // An object of another class, passed to Assign, must be refused with EConvertError.
  TXFLog NotAnEnvironment;
  EXPECT_THROW(Target.Assign(NotAnEnvironment), EConvertError);
}

TEST_F(EnvironmentTest, FontNameKeepsAtMost31BytesWithoutSplittingACharacter) {
  struct TCase {
    const char* Name;
    std::string Value;
    std::string Expected;
  };
  const std::string Chinese = "\xE5\xAE\x8B";  // one character, three bytes
  std::string Eleven;
  // Eleven three-byte characters make 33 bytes.
  for (int I = 0; I < 11; ++I) Eleven += Chinese;
  // A 31-byte cut of the 33 bytes would keep one byte of the eleventh character. The setter backs
  // off to 30 bytes, which is ten whole characters.
  const std::vector<TCase> Cases = {
      {"short name", "Arial", "Arial"},
      {"31 bytes", std::string(31, 'x'), std::string(31, 'x')},
      {"40 bytes", std::string(40, 'x'), std::string(31, 'x')},
      {"cut before a character that does not fit", Eleven, Eleven.substr(0, 30)},
  };
  for (const TCase& Case : Cases) {
    TBaseFontData Font;
    Font.SetName(Case.Value);
    EXPECT_EQ(Font.GetName(), Case.Expected) << Case.Name;
  }
}

TEST_F(EnvironmentTest, OptionsReadBackAsSaved) {
  // Each row changes one option; the file must give it back, zero and empty included.
  struct TCase {
    const char* Name;
    std::function<void(TXFEnvironment&)> Change;
  };
  // Zero and black values are included, so a reader that treats zero as "not stored, use the
  // default" would fail.
  const std::vector<TCase> Cases = {
      {"MaxRunJobs 3", [](TXFEnvironment& E) { E.SetMaxRunJobs(3); }},
      {"ShowTipDlgOnStart false", [](TXFEnvironment& E) { E.SetShowTipDlgOnStart(false); }},
      {"window font Arial",
       [](TXFEnvironment& E) { E.GetInterfacePro().GetWindowFont().SetName("Arial"); }},
      {"every deletion mode switched off",
       [](TXFEnvironment& E) { E.GetLogOption().SetDelLogModes(0); }},
      {"black error colour", [](TXFEnvironment& E) { E.GetLogView().SetErrorColor(0); }},
      {"black warning and information colours",
       [](TXFEnvironment& E) {
         E.GetLogView().SetWarningColor(0);
         E.GetLogView().SetInfoColor(0);
       }},
      {"black monitor colours",
       [](TXFEnvironment& E) {
         E.GetMonitorParam().SetSourceBrowseSpeedColor(0);
         E.GetMonitorParam().SetImportSpeedColor(0);
         E.GetMonitorParam().SetErrRecordsSpeedColor(0);
       }},
      {"MaxRunJobs 0", [](TXFEnvironment& E) { E.SetMaxRunJobs(0); }},
      {"MaxLogs 0", [](TXFEnvironment& E) { E.SetMaxLogs(0); }},
      {"font size and height 0",
       [](TXFEnvironment& E) {
         E.GetInterfacePro().GetWindowFont().SetSize(0);
         E.GetInterfacePro().GetWindowFont().SetHeight(0);
       }},
      {"every option changed", ChangeEverything},
  };
  // The same file is reused for each row, so every save must fully replace the previous contents.
  const std::string File = Temp.Path("XFCore.env");
  for (const TCase& Case : Cases) {
    TXFEnvironment Saved;
    Case.Change(Saved);
    SaveEnvironment(Saved, File);
    TXFEnvironment Loaded;
    // ASSERT, because comparing against a load that failed would only add noise. A true result
    // means the file was read.
    ASSERT_TRUE(LoadEnvironment(Loaded, File)) << Case.Name;
    EXPECT_EQ(Describe(Loaded), Describe(Saved)) << Case.Name;
    // DelTime is compared exactly, so the time must survive a save and reload without loss.
    EXPECT_EQ(Loaded.GetLogOption().GetDelTime(), Saved.GetLogOption().GetDelTime()) << Case.Name;
  }
}

TEST_F(EnvironmentTest, MissingFileGivesTheDefaultsAndIsWritten) {
  // The file name comes from the home folder, which the fixture points inside Temp.
  const std::string File = EnvironmentFileName();
  EXPECT_EQ(File, Temp.Path("home") + "/XFCore.env");
  // Holds because Temp is fresh for every test.
  ASSERT_FALSE(std::filesystem::exists(File));

  TXFEnvironment Env;
  // Every option is changed first, so the check shows the load resets all of them, not just the
  // ones it touches.
  ChangeEverything(Env);
  // False reports that nothing was read, yet Env is still reset to the defaults.
  EXPECT_FALSE(LoadEnvironment(Env, File));
  const TXFEnvironment Defaults;
  EXPECT_EQ(Describe(Env), Describe(Defaults));
  EXPECT_EQ(Env.GetMaxRunJobs(), 1);
  EXPECT_EQ(Env.GetMaxLogs(), 500);
  EXPECT_EQ(Env.GetDefaultJobGroupFile(), Temp.Path("home") + "/XFCore.jbg");
  EXPECT_EQ(Env.GetLogOption().GetDelLogModes(), DelLogModeBit(dlmDelExceedSize));

  // The home folder was created and the file holds the defaults.
  ASSERT_TRUE(std::filesystem::is_regular_file(File));
  // A second, changed object loads with true and comes back as the defaults, proving the file
  // written holds them.
  TXFEnvironment Again;
  ChangeEverything(Again);
  EXPECT_TRUE(LoadEnvironment(Again, File));
  EXPECT_EQ(Describe(Again), Describe(Defaults));
}

TEST_F(EnvironmentTest, UnreadableFileIsReportedAndLeftAlone) {
  TXFEnvironment Valid;
  ChangeEverything(Valid);
  const std::string ValidFile = Temp.Path("valid.env");
  // A real saved file is needed so that a truncated copy of it can be made.
  SaveEnvironment(Valid, ValidFile);
  const std::string ValidBytes = FileBytes(ValidFile);
  const std::string OtherClass = Temp.Path("other.env");
  // This gives a well-formed object stream that holds the wrong class.
  TXFLog Log(ltInfo, 0, "abc");
  WriteObjectToFile(OtherClass, &Log);

  struct TCase {
    const char* Name;
    std::string Bytes;  // empty: the file is written by the setup above
    std::string File;
    const char* Cause;  // part of the message after "Can't open file"
  };
  // Searching for an empty Cause always succeeds, so only the last row checks a specific message.
  // "cut short" drops the last 7 bytes of the valid file.
  const std::vector<TCase> Cases = {
      {"not an object stream", "not an options file", Temp.Path("garbage.env"), ""},
      {"cut short", ValidBytes.substr(0, ValidBytes.size() - 7), Temp.Path("short.env"), ""},
      {"empty file", "", Temp.Path("empty.env"), ""},
      {"an object of another class", "", OtherClass, "holds no options (TXFLog)"},
  };
  for (const TCase& Case : Cases) {
    // The other-class file was already written by WriteObjectToFile. The remaining rows write
    // their bytes, and the empty row produces a zero-length file.
    if (Case.File != OtherClass) WriteFileBytes(Case.File, Case.Bytes);
    // Captured so the check can show a damaged file is not replaced with defaults, unlike a
    // missing one.
    const std::string Before = FileBytes(Case.File);
    TXFEnvironment Env;
    // A 7 that survives the failed load shows Env is not reset to the defaults, again unlike the
    // missing-file case.
    Env.SetMaxRunJobs(7);
    try {
      LoadEnvironment(Env, Case.File);
      // Reached only when LoadEnvironment returns instead of throwing.
      ADD_FAILURE() << Case.Name << ": no error";
    } catch (const EFOpenError& Error) {
      const std::string Message = Error.what();
      // rfind with position 0 returns 0 only when Message starts with that prefix.
      EXPECT_EQ(Message.rfind("Can't open file\r\n\n", 0), 0u) << Case.Name << ": " << Message;
      // Something must follow the prefix, so the message is not the bare prefix alone.
      EXPECT_GT(Message.size(), std::string("Can't open file\r\n\n").size()) << Case.Name;
      EXPECT_NE(Message.find(Case.Cause), std::string::npos) << Case.Name << ": " << Message;
    }
    EXPECT_EQ(Env.GetMaxRunJobs(), 7) << Case.Name;
    EXPECT_EQ(FileBytes(Case.File), Before) << Case.Name << ": the file was changed";
  }
}

TEST_F(EnvironmentTest, AFolderWhereTheFileShouldBeIsNotReplaced) {
  const std::string File = Temp.Path("XFCore.env");
  std::filesystem::create_directory(File);
  TXFEnvironment Env;
  // A directory at the path is an error that is thrown, not a missing file that returns false.
  EXPECT_THROW(LoadEnvironment(Env, File), EFOpenError);
  // The directory stays in place; it is not removed to write the defaults.
  EXPECT_TRUE(std::filesystem::is_directory(File));
}

TEST_F(EnvironmentTest, GlobalEnvIsOneObjectForTheProcess) {
  // Two calls give the same address, so there is a single environment for the process.
  EXPECT_EQ(&GlobalEnv(), &GlobalEnv());
}

// A plain TEST with no fixture, so no dialog service is installed and no home variable is preset.
// The three scopes below set each variable per row.
TEST(HomeFolderTest, FromTheEnvironment) {
  struct TCase {
    const char* Name;
    std::optional<std::string> PelmoraHome;
    std::optional<std::string> XdgDataHome;
    std::optional<std::string> Home;
    const char* Expected;  // null: no home can be found
  };
  // The precedence is the first variable, then XDG_DATA_HOME with a subfolder appended, then HOME
  // with .local/share and that subfolder. An empty first variable is skipped, and a relative
  // XDG_DATA_HOME falls through to HOME.
  const std::vector<TCase> Cases = {
      {"PELMORA_HOME first", "/p", "/x", "/h", "/p"},
      {"then XDG_DATA_HOME", std::nullopt, "/x", "/h", "/x/pelmora"},
      {"an empty PELMORA_HOME counts as unset", "", "/x", "/h", "/x/pelmora"},
      {"a relative XDG_DATA_HOME is ignored", std::nullopt, "rel", "/h", "/h/.local/share/pelmora"},
      {"then HOME", std::nullopt, std::nullopt, "/h", "/h/.local/share/pelmora"},
      {"none", std::nullopt, std::nullopt, std::nullopt, nullptr},
  };
  for (const TCase& Case : Cases) {
    // The scopes are destroyed at the end of each iteration in reverse order, so the next row
    // starts from the process's own values.
    TEnvVarScope Pelmora("PELMORA_HOME", Case.PelmoraHome);
    TEnvVarScope Xdg("XDG_DATA_HOME", Case.XdgDataHome);
    TEnvVarScope Home("HOME", Case.Home);
    if (Case.Expected) {
      EXPECT_EQ(WritableHome(), Case.Expected) << Case.Name;
      // HomeFilePath joins the same home folder and the file name with one separator.
      EXPECT_EQ(HomeFilePath("XFCore.env"), std::string(Case.Expected) + "/XFCore.env")
          << Case.Name;
    } else {
      // With none of the three variables usable, there is no home, and asking for one throws.
      EXPECT_THROW(WritableHome(), EFOpenError) << Case.Name;
      // The environment still comes up; its group file is then a bare name.
      EXPECT_EQ(TXFEnvironment().GetDefaultJobGroupFile(), "XFCore.jbg") << Case.Name;
    }
  }
}

}  // namespace
