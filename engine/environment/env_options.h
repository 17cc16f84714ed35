// The option objects that the environment owns: expression results, confirmation questions,
// double-click actions, log colours, monitor colours, log deletion and saving, and fonts.
// Options that worker threads read are atomic, so that the options dialog may change them
// while jobs run; each takes effect the next time a thread reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/environment/font_data.h"
#include "persistence/base_object.h"

// A 32-bit colour 0x00BBGGRR.
using TColorRef = uint32_t;

// Enumerates an atomic field through a plain copy: writing stores the copy, reading stores
// it back into the field (each pass of a read stores the value the field already has, or the
// one just read).
template <TPropType K, class T>
void EnumAtomicProp(TPropProcessor& Proc, std::atomic<T>& Field, std::string_view Name,
                    TEnumMode Mode) {
  T Value = Field.load();
  EnumProp<K>(Proc, Value, Name);
  if (Mode == emRead) Field.store(Value);
}

// The same with HasData decided by the class: options whose default is not zero are always
// stored, so that a zero (black, no modes, ...) reads back as zero, not as the default.
template <TPropType K, class T>
void EnumAtomicProp(TPropProcessor& Proc, std::atomic<T>& Field, std::string_view Name,
                    TEnumMode Mode, bool HasData) {
  T Value = Field.load();
  EnumProp<K>(Proc, Value, Name, HasData);
  if (Mode == emRead) Field.store(Value);
}

// How expression results become field values.
class TExpressionOption : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  // An integer 0, a real 0.0 or a date-time 0.0 gives null.
  bool GetZeroAsNull() const { return FZeroAsNull; }
  void SetZeroAsNull(bool Value) { FZeroAsNull = Value; }
  // An empty string or the character with code 0 gives null.
  bool GetNullStringAsNull() const { return FNullStringAsNull; }
  void SetNullStringAsNull(bool Value) { FNullStringAsNull = Value; }

 private:
  std::atomic<bool> FZeroAsNull{false};
  std::atomic<bool> FNullStringAsNull{false};
};

// Which confirmation questions are asked.
class TPrompting : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  bool GetJobDeletion() const { return FJobDeletion; }
  void SetJobDeletion(bool Value) { FJobDeletion = Value; }
  // Shown and saved; nothing consults it yet.
  bool GetErrorPrompt() const { return FErrorPrompt; }
  void SetErrorPrompt(bool Value) { FErrorPrompt = Value; }
  bool GetStopPrompt() const { return FStopPrompt; }
  void SetStopPrompt(bool Value) { FStopPrompt = Value; }
  bool GetPausePrompt() const { return FPausePrompt; }
  void SetPausePrompt(bool Value) { FPausePrompt = Value; }

 private:
  std::atomic<bool> FJobDeletion{true};
  std::atomic<bool> FErrorPrompt{false};
  std::atomic<bool> FStopPrompt{true};
  std::atomic<bool> FPausePrompt{true};
};

// A double-click on a starting, waiting or running job.
enum TDblClickRunJob : uint8_t { drpRunOrPause, drpProperty, drpSchedule };
// A double-click on a stopped or finished job.
enum TDblClickCompleteJob : uint8_t { dcpRunOrPause, dcpDesign, dcpProperty, dcpSchedule };
// A double-click on a job that ended in error.
enum TDblClickErrorJob : uint8_t { depDesign, depProperty, depSchedule };

// What a double-click on a job in the main window does, by the job's status. Values from a
// file are kept as stored, also outside the enumerations; the front end ignores those.
class TDblClickJobOption : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  uint8_t GetDblClickOnRunJob() const { return FDblClickOnRunJob; }
  void SetDblClickOnRunJob(uint8_t Value) { FDblClickOnRunJob = Value; }
  uint8_t GetDblClickOnCompleteJob() const { return FDblClickOnCompleteJob; }
  void SetDblClickOnCompleteJob(uint8_t Value) { FDblClickOnCompleteJob = Value; }
  uint8_t GetDblClickOnErrorJob() const { return FDblClickOnErrorJob; }
  void SetDblClickOnErrorJob(uint8_t Value) { FDblClickOnErrorJob = Value; }

 private:
  std::atomic<uint8_t> FDblClickOnRunJob{drpRunOrPause};
  std::atomic<uint8_t> FDblClickOnCompleteJob{dcpRunOrPause};
  std::atomic<uint8_t> FDblClickOnErrorJob{depDesign};
};

// Background colours of log entries by type in the log views.
class TLogView : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  TColorRef GetErrorColor() const { return static_cast<TColorRef>(FErrorColor.load()); }
  void SetErrorColor(TColorRef Value) { FErrorColor = static_cast<int32_t>(Value); }
  TColorRef GetWarningColor() const { return static_cast<TColorRef>(FWarningColor.load()); }
  void SetWarningColor(TColorRef Value) { FWarningColor = static_cast<int32_t>(Value); }
  TColorRef GetInfoColor() const { return static_cast<TColorRef>(FInfoColor.load()); }
  void SetInfoColor(TColorRef Value) { FInfoColor = static_cast<int32_t>(Value); }

 private:
  std::atomic<int32_t> FErrorColor{0xC0C0C0};
  std::atomic<int32_t> FWarningColor{0xFF0000};
  std::atomic<int32_t> FInfoColor{0xF0CAA6};
};

// Colours and scale of a speed monitor. Kept and saved; no window edits them yet.
class TXFMonitorParam : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  TColorRef GetBKColor() const { return static_cast<TColorRef>(FBKColor.load()); }
  void SetBKColor(TColorRef Value) { FBKColor = static_cast<int32_t>(Value); }
  TColorRef GetSourceBrowseSpeedColor() const {
    return static_cast<TColorRef>(FSourceBrowseSpeedColor.load());
  }
  void SetSourceBrowseSpeedColor(TColorRef Value) {
    FSourceBrowseSpeedColor = static_cast<int32_t>(Value);
  }
  TColorRef GetImportSpeedColor() const { return static_cast<TColorRef>(FImportSpeedColor.load()); }
  void SetImportSpeedColor(TColorRef Value) { FImportSpeedColor = static_cast<int32_t>(Value); }
  TColorRef GetErrRecordsSpeedColor() const {
    return static_cast<TColorRef>(FErrRecordsSpeedColor.load());
  }
  void SetErrRecordsSpeedColor(TColorRef Value) {
    FErrRecordsSpeedColor = static_cast<int32_t>(Value);
  }
  // Rows per second at full scale.
  int32_t GetMaxSpeedScale() const { return FMaxSpeedScale; }
  void SetMaxSpeedScale(int32_t Value) { FMaxSpeedScale = Value; }

 private:
  std::atomic<int32_t> FBKColor{0};
  std::atomic<int32_t> FSourceBrowseSpeedColor{0x00FFFF};
  std::atomic<int32_t> FImportSpeedColor{0x008000};
  std::atomic<int32_t> FErrRecordsSpeedColor{0x0000FF};
  std::atomic<int32_t> FMaxSpeedScale{100};
};

// When logs are deleted: bits of the set "FDelLogModes".
enum TDelLogMode : uint8_t { dlmDelAtRun, dlmDelAtExit, dlmDelEverDays, dlmDelExceedSize };
using TDelLogModes = uint8_t;
constexpr TDelLogModes DelLogModeBit(TDelLogMode Mode) {
  return static_cast<TDelLogModes>(1u << Mode);
}

// Log deletion and saving. "DelTime" is shared by every job's log and written by whichever
// thread empties a table.
class TLogOption : public TBaseObject {
 public:
  // "DelTime" starts at the moment of construction.
  TLogOption();
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  bool GetAllowSaveLogToFile() const { return FAllowSaveLogToFile; }
  void SetAllowSaveLogToFile(bool Value) { FAllowSaveLogToFile = Value; }
  TDelLogModes GetDelLogModes() const { return FDelLogModes; }
  void SetDelLogModes(TDelLogModes Value) { FDelLogModes = Value; }
  bool HasDelLogMode(TDelLogMode Mode) const { return (FDelLogModes & DelLogModeBit(Mode)) != 0; }
  int32_t GetDelLogDays() const { return FDelLogDays; }
  void SetDelLogDays(int32_t Value) { FDelLogDays = Value; }
  // Kilobytes of 1024 bytes.
  int32_t GetDelFileSize() const { return FDelFileSize; }
  void SetDelFileSize(int32_t Value) { FDelFileSize = Value; }
  // When a log table was last emptied.
  TDateTime GetDelTime() const { return FDelTime; }
  void SetDelTime(TDateTime Value) { FDelTime = Value; }

 private:
  std::atomic<bool> FAllowSaveLogToFile{true};
  std::atomic<TDelLogModes> FDelLogModes{DelLogModeBit(dlmDelExceedSize)};
  std::atomic<int32_t> FDelLogDays{1};
  std::atomic<int32_t> FDelFileSize{64};
  std::atomic<TDateTime> FDelTime{0};
};

// Fonts of the user interface. Only the window font is applied; the menu font is kept.
class TInterfacePro : public TBaseObject {
 public:
  TInterfacePro();
  ~TInterfacePro() override;
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  void AfterLoad(TObjReader& Reader) override;

  TBaseFontData& GetMenuFont() const { return *FMenuFont; }
  TBaseFontData& GetWindowFont() const { return *FWindowFont; }

 private:
  std::unique_ptr<TBaseFontData> FMenuFont;
  std::unique_ptr<TBaseFontData> FWindowFont;
};
