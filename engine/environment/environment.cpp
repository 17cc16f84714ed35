// TXFEnvironment: the stored options, their setters and the options file.
#include "engine/environment/environment.h"

#include <filesystem>
#include <system_error>

#include "engine/environment/home_folder.h"
#include "engine/environment/messages.h"
#include "engine/environment/user_dialogs.h"
#include "persistence/object_stream.h"
#include "platform/exceptions.h"

namespace {

// TryWritableHome fills Home and reports whether a home was found; with Home "/data/xf" the result
// is "/data/xf/XFCore.jbg".
std::string DefaultJobGroupPath() {
  std::string Home;
  // Without any home the group file stays a bare name, found in the working folder.
  if (!TryWritableHome(Home)) return std::string(DefaultJobGroupFileBaseName);
  return (std::filesystem::path(Home) / DefaultJobGroupFileBaseName).string();
}

// A bare file name has an empty parent, so nothing is created. create_directories with an
// error_code does not throw and treats an existing folder as success; any failure is raised here
// as EFCreateError.
void CreateParentFolder(const std::string& FileName) {
  const std::filesystem::path Parent = std::filesystem::path(FileName).parent_path();
  if (Parent.empty()) return;
  std::error_code Error;
  std::filesystem::create_directories(Parent, Error);
  if (Error)
    throw EFCreateError("Cannot create folder \"" + Parent.string() + "\": " + Error.message());
}

}  // namespace

// The job-group path is set before EnsureOptionObjects builds all seven option objects, which
// every getter dereferences.
TXFEnvironment::TXFEnvironment() : FDefaultJobGroupFile(DefaultJobGroupPath()) {
  EnsureOptionObjects();
}

TXFEnvironment::~TXFEnvironment() = default;

// Each object is made only when null, so an object that exists, and every reference to it, is
// kept.
void TXFEnvironment::EnsureOptionObjects() {
  if (!FExpOption) FExpOption = std::make_unique<TExpressionOption>();
  if (!FPrompting) FPrompting = std::make_unique<TPrompting>();
  if (!FDblClickJobOption) FDblClickJobOption = std::make_unique<TDblClickJobOption>();
  if (!FLogView) FLogView = std::make_unique<TLogView>();
  if (!FMonitorParam) FMonitorParam = std::make_unique<TXFMonitorParam>();
  if (!FLogOption) FLogOption = std::make_unique<TLogOption>();
  if (!FInterfacePro) FInterfacePro = std::make_unique<TInterfacePro>();
}

void TXFEnvironment::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumAtomicProp<ptBoolean>(Proc, FAllowBackupErrorData, "AllowBackupErrorData", Mode);
  EnumObjectProp(Proc, FExpOption, "ExpOption");
  EnumObjectProp(Proc, FPrompting, "Prompting");
  EnumProp<ptString>(Proc, FDefaultFolder, "DefaultFolder");
  EnumProp<ptString>(Proc, FDefaultJobGroupFile, "DefaultJobGroupFile");
  EnumAtomicProp<ptBoolean>(Proc, FDeleteJobFile, "FDeleteJobFile", Mode);
  EnumObjectProp(Proc, FDblClickJobOption, "DblClickJobOption");
  EnumObjectProp(Proc, FLogView, "LogView");
  // Defaults other than zero are always stored, so that what was saved reads back.
  EnumAtomicProp<ptInteger>(Proc, FMaxLogs, "MaxLogs", Mode, true);
  // A stored byte is taken as is, without SetMaxRunJobs's MaxRunJobsLimit check, so any value up
  // to 255 can come back from a file.
  EnumAtomicProp<ptByte>(Proc, FMaxRunJobs, "MaxRunJobs", Mode, true);
  EnumObjectProp(Proc, FMonitorParam, "MonitorParam");
  EnumAtomicProp<ptBoolean>(Proc, FShowTipDlgOnStart, "ShowTipDlgOnStart", Mode);
  EnumAtomicProp<ptBoolean>(Proc, FShowMonitorDlg, "ShowMonitorDlg", Mode);
  EnumAtomicProp<ptBoolean>(Proc, FShowDebugDlg, "ShowDebugDlg", Mode);
  EnumObjectProp(Proc, FLogOption, "LogOption");
  EnumObjectProp(Proc, FInterfacePro, "InterfacePro");
  EnumAtomicProp<ptInteger>(Proc, FStartupDelay, "StartupDelay", Mode);
  EnumAtomicProp<ptByte>(Proc, FStartupDelayUnit, "StartupDelayUnit", Mode);
}

void TXFEnvironment::AfterLoad(TObjReader& Reader) {
  TBaseObject::AfterLoad(Reader);
  // Runs after the base so that option objects the stream lacked exist before any getter is used.
  EnsureOptionObjects();
}

void TXFEnvironment::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TXFEnvironment*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  if (Other == this) return;
  FAllowBackupErrorData = Other->GetAllowBackupErrorData();
  FExpOption->Assign(Other->GetExpOption());
  FPrompting->Assign(Other->GetPrompting());
  // Copied directly rather than through SetDefaultFolder, so the source's folder is kept exactly
  // as it is, with or without its trailing "/".
  FDefaultFolder = Other->FDefaultFolder;
  FDefaultJobGroupFile = Other->FDefaultJobGroupFile;
  FDeleteJobFile = Other->GetDeleteJobFile();
  FDblClickJobOption->Assign(Other->GetDblClickJobOption());
  FLogView->Assign(Other->GetLogView());
  FMaxLogs = Other->GetMaxLogs();
  FMaxRunJobs = Other->GetMaxRunJobs();
  FMonitorParam->Assign(Other->GetMonitorParam());
  FShowTipDlgOnStart = Other->GetShowTipDlgOnStart();
  FShowMonitorDlg = Other->GetShowMonitorDlg();
  FShowDebugDlg = Other->GetShowDebugDlg();
  FLogOption->Assign(Other->GetLogOption());
  FInterfacePro->Assign(Other->GetInterfacePro());
  FStartupDelay = Other->GetStartupDelay();
  FStartupDelayUnit = Other->GetStartupDelayUnit();
}

void TXFEnvironment::SetDefaultFolder(std::string_view Value) {
  // Only '/' counts as an ending: "jobs" becomes "jobs/", while "jobs/" stays as it is.
  if (Value == FDefaultFolder) return;
  FDefaultFolder = Value;
  // An empty folder stays empty: appending a separator would make it the root folder.
  if (!FDefaultFolder.empty() && FDefaultFolder.back() != '/') FDefaultFolder += '/';
}

bool TXFEnvironment::SetMaxRunJobs(int Value) {
  // The range is 0 to 100 inclusive. A value of 100 is taken; 101 is refused with the warning and
  // leaves FMaxRunJobs as it was. Any accepted value fits the uint8_t.
  if (Value < 0 || Value > MaxRunJobsLimit) {
    UserDialogs().ShowMessage(dkWarning, SExceedMaxJobs.Text());
    return false;
  }
  FMaxRunJobs = static_cast<uint8_t>(Value);
  return true;
}

TDateTime TXFEnvironment::GetStartupDelayInSeconds() const {
  // Converting to double first keeps the divisions from truncating: 90 minutes gives 90 / 60 / 24
  // = 0.0625 day, where integer division would give 0.
  const double Delay = FStartupDelay;
  switch (FStartupDelayUnit) {
    case sduMinutes:
      return Delay / 60 / 24;
    case sduHours:
      return Delay / 24;
    default:
      return Delay / 3600 / 24;
  }
}

// Constructed on the first call, under the language's once-only initialisation of local statics,
// and kept until the process ends.
TXFEnvironment& GlobalEnv() {
  static TXFEnvironment Env;
  return Env;
}

std::string EnvironmentFileName() {
  return HomeFilePath(EnvironmentFileBaseName);
}

bool LoadEnvironment(TXFEnvironment& Env, const std::string& FileName) {
  std::error_code Error;
  // With an error_code, status does not throw. Any failure other than certain absence gives a type
  // other than not_found, so that case goes on to the read.
  const std::filesystem::file_status Status = std::filesystem::status(FileName, Error);
  // Only a file that is certainly absent is created; anything else is read, and a failure
  // to read it is reported rather than overwritten.
  if (Status.type() == std::filesystem::file_type::not_found) {
    TXFEnvironment Defaults;
    // The save comes before the Assign, so a failed save propagates and leaves Env as it was.
    SaveEnvironment(Defaults, FileName);
    Env.Assign(Defaults);
    return false;
  }
  // A null result is allowed: dynamic_cast of null stays null, and the error reports it as an
  // empty object stream.
  std::unique_ptr<TBaseObject> Read = ReadObjectFromFile(FileName);
  const auto* Loaded = dynamic_cast<const TXFEnvironment*>(Read.get());
  if (!Loaded)
    throw EFOpenError("Can't open file\r\n\n\"" + FileName + "\" holds no options (" +
                      (Read ? Read->ClassName() : std::string("an empty object stream")) + ")");
  Env.Assign(*Loaded);
  return true;
}

void SaveEnvironment(TXFEnvironment& Env, const std::string& FileName) {
  // The folder is made first, so a writable home that does not exist yet is created before the
  // write.
  CreateParentFolder(FileName);
  WriteObjectToFile(FileName, &Env);
}
