// The system-wide options (TXFEnvironment), the process's one environment (GlobalEnv) and
// its options file "XFCore.env" in the writable home.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/environment/env_options.h"
#include "persistence/base_object.h"

// Unit of "StartupDelay".
enum TStartupDelayUnit : uint8_t { sduSeconds, sduMinutes, sduHours };

// Jobs that may run at once at most; SetMaxRunJobs refuses more.
inline constexpr int MaxRunJobsLimit = 100;

inline constexpr std::string_view EnvironmentFileBaseName = "XFCore.env";
inline constexpr std::string_view DefaultJobGroupFileBaseName = "XFCore.jbg";

class TXFEnvironment : public TBaseObject {
 public:
  // Every option at its default; the job-group file in the writable home.
  TXFEnvironment();
  ~TXFEnvironment() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // Every option of another environment; the option objects through their own Assign, so
  // that references to them stay valid.
  void Assign(const TBaseObject& Source) override;
  void AfterLoad(TObjReader& Reader) override;

  // Copied into new DBLinks (keep failed rows) and new jobs (save the log to file).
  bool GetAllowBackupErrorData() const { return FAllowBackupErrorData; }
  void SetAllowBackupErrorData(bool Value) { FAllowBackupErrorData = Value; }

  // Default folder of job files; empty or ending with "/". Read on the user-interface thread.
  const std::string& GetDefaultFolder() const { return FDefaultFolder; }
  // A value other than the current one is stored with "/" appended when it lacks one; an
  // empty value clears the folder.
  void SetDefaultFolder(std::string_view Value);

  const std::string& GetDefaultJobGroupFile() const { return FDefaultJobGroupFile; }
  void SetDefaultJobGroupFile(std::string_view Value) { FDefaultJobGroupFile = Value; }

  // Whether deleting a job from the group also deletes its job file.
  bool GetDeleteJobFile() const { return FDeleteJobFile; }
  void SetDeleteJobFile(bool Value) { FDeleteJobFile = Value; }

  // Most log entries held in a log list and shown in a log view.
  int32_t GetMaxLogs() const { return FMaxLogs; }
  void SetMaxLogs(int32_t Value) { FMaxLogs = Value; }

  uint8_t GetMaxRunJobs() const { return FMaxRunJobs; }
  // A value above MaxRunJobsLimit (or below 0) is refused with the warning SExceedMaxJobs
  // through UserDialogs() and the option keeps its value. Returns whether it was taken.
  bool SetMaxRunJobs(int Value);

  bool GetShowTipDlgOnStart() const { return FShowTipDlgOnStart; }
  void SetShowTipDlgOnStart(bool Value) { FShowTipDlgOnStart = Value; }
  // Kept and saved; no window reads them.
  bool GetShowMonitorDlg() const { return FShowMonitorDlg; }
  void SetShowMonitorDlg(bool Value) { FShowMonitorDlg = Value; }
  bool GetShowDebugDlg() const { return FShowDebugDlg; }
  void SetShowDebugDlg(bool Value) { FShowDebugDlg = Value; }

  // Delay added to the time of day at which scheduled jobs start, in StartupDelayUnit.
  int32_t GetStartupDelay() const { return FStartupDelay; }
  void SetStartupDelay(int32_t Value) { FStartupDelay = Value; }
  uint8_t GetStartupDelayUnit() const { return FStartupDelayUnit; }
  void SetStartupDelayUnit(uint8_t Value) { FStartupDelayUnit = Value; }
  // Despite its name, "StartupDelay" in days (the unit of date-time values); an unknown unit
  // counts as seconds.
  TDateTime GetStartupDelayInSeconds() const;

  TExpressionOption& GetExpOption() const { return *FExpOption; }
  TPrompting& GetPrompting() const { return *FPrompting; }
  TDblClickJobOption& GetDblClickJobOption() const { return *FDblClickJobOption; }
  TLogView& GetLogView() const { return *FLogView; }
  TXFMonitorParam& GetMonitorParam() const { return *FMonitorParam; }
  TLogOption& GetLogOption() const { return *FLogOption; }
  TInterfacePro& GetInterfacePro() const { return *FInterfacePro; }

  // Copy the given options into the owned object.
  void SetExpOption(const TExpressionOption& Value) { FExpOption->Assign(Value); }
  void SetPrompting(const TPrompting& Value) { FPrompting->Assign(Value); }
  void SetDblClickJobOption(const TDblClickJobOption& Value) { FDblClickJobOption->Assign(Value); }
  void SetLogView(const TLogView& Value) { FLogView->Assign(Value); }
  void SetMonitorParam(const TXFMonitorParam& Value) { FMonitorParam->Assign(Value); }
  void SetLogOption(const TLogOption& Value) { FLogOption->Assign(Value); }
  void SetInterfacePro(const TInterfacePro& Value) { FInterfacePro->Assign(Value); }

 private:
  // Option objects that a stream left out or a copy lacks come back with their defaults.
  void EnsureOptionObjects();

  std::atomic<bool> FAllowBackupErrorData{true};
  std::unique_ptr<TExpressionOption> FExpOption;
  std::unique_ptr<TPrompting> FPrompting;
  std::string FDefaultFolder;
  std::string FDefaultJobGroupFile;
  std::atomic<bool> FDeleteJobFile{false};
  std::unique_ptr<TDblClickJobOption> FDblClickJobOption;
  std::unique_ptr<TLogView> FLogView;
  std::atomic<int32_t> FMaxLogs{500};
  std::atomic<uint8_t> FMaxRunJobs{1};
  std::unique_ptr<TXFMonitorParam> FMonitorParam;
  std::atomic<bool> FShowTipDlgOnStart{true};
  std::atomic<bool> FShowMonitorDlg{false};
  std::atomic<bool> FShowDebugDlg{false};
  std::unique_ptr<TLogOption> FLogOption;
  std::unique_ptr<TInterfacePro> FInterfacePro;
  std::atomic<int32_t> FStartupDelay{0};
  std::atomic<uint8_t> FStartupDelayUnit{sduSeconds};
};

// The one environment of the process. It is never replaced: loading copies into it, so that
// threads holding it or its option objects never see them freed.
TXFEnvironment& GlobalEnv();

// The writable home's "XFCore.env".
std::string EnvironmentFileName();

// Reads FileName into Env and returns true. When the file does not exist, Env takes the
// defaults, the file is written with them (its folder created) and false is returned. A file
// that cannot be read raises the error of ReadObjectFromFile ("Can't open file" and the
// cause); Env and the file are then left as they were.
bool LoadEnvironment(TXFEnvironment& Env, const std::string& FileName);
// Writes Env to FileName, creating its folder; failures propagate.
void SaveEnvironment(TXFEnvironment& Env, const std::string& FileName);
