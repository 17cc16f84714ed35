// The enumerations of jobs and DBLinks, the status predicates, the name rule for jobs and
// DBLinks, and the run counters that a DBLink thread writes while the user-interface thread
// reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/datasets/dataset_link.h"
#include "persistence/base_object.h"

// Every enumeration is stored as one byte.

// State of a job or of a DBLink.
enum TJobStatus : uint8_t { jsStop, jsPause, jsStart, jsWaiting, jsRunning, jsOk, jsError };
inline constexpr uint8_t JobStatusLast = jsError;

// Run flow of a DBLink relative to its prior DBLink.
enum TDBLinkRunMode : uint8_t { rmStandOne, rmStartToStart, rmSuccessEndToStart, rmEndToStart };
inline constexpr uint8_t DBLinkRunModeLast = rmEndToStart;

// Members of MatchModes (bit i of the set is element i), used by the mapping editor.
enum TMatchMode : uint8_t { mmPartialToOutput, mmPartialToInput, mmCaseInsensitive };
using TMatchModes = uint8_t;
constexpr TMatchModes MatchModeBit(TMatchMode Mode) {
  return static_cast<TMatchModes>(1u << Mode);
}

// How a DBLink runs: normally, in debug mode continuously, in debug mode a row at a time.
enum TRunOperate : uint8_t { roRun, roDebugGo, roDebugStep };

// The decision a notification handler hands back by reference.
enum TAbortMode : uint8_t { amNone, amPause, amStop };

// Debug settings.
enum TStopOption : uint8_t { soNolimit, soStopAfterRows };
enum TPauseOption : uint8_t { poNolimit, poPauseAfterRows };
enum TWarningOption : uint8_t { woNoWarning, woWarningEverRows };

// ---- Status predicates, the same for a job and a DBLink -----------------------------------

constexpr bool IsRunningStatus(TJobStatus Status) {
  return Status == jsStart || Status == jsRunning;
}
constexpr bool IsWaitingStatus(TJobStatus Status) {
  return Status == jsWaiting;
}
// jsStop, jsPause, jsOk and jsError: a paused job or DBLink counts as stopped.
constexpr bool IsStoppedStatus(TJobStatus Status) {
  return !IsRunningStatus(Status) && !IsWaitingStatus(Status);
}
constexpr bool IsDebugOperate(TRunOperate Operate) {
  return Operate == roDebugGo || Operate == roDebugStep;
}
// The statuses a job file keeps; any other reads back as jsStop.
constexpr bool IsStoredStatus(uint8_t Status) {
  return Status == jsStop || Status == jsOk || Status == jsError;
}
// The status as written to or read from a stream: starting, waiting, running and paused
// become jsStop there, never on the live object.
constexpr TJobStatus StoredStatus(uint8_t Status) {
  return IsStoredStatus(Status) ? static_cast<TJobStatus>(Status) : jsStop;
}

// ---- Names --------------------------------------------------------------------------------

// Job and DBLink names become parts of file names: a name holding "/" or a NUL is refused,
// so that no file built from names leaves the job's folder.
bool IsValidJobObjectName(std::string_view Name);
// Raises Exception (SNameHasSeparator) for a refused name.
void CheckJobObjectName(std::string_view Name);
// The same as a read error, for names read from a stream.
void CheckStoredJobObjectName(std::string_view Name);

// ---- Event expressions ----------------------------------------------------------------------

// The five event expressions that a job and a DBLink carry, in their stored order.
class TEventExpressions {
 public:
  // Run when it ends in jsError, in jsStop, in jsOk.
  const std::string& GetAfterErrorStopExp() const { return FAfterErrorStopExp; }
  void SetAfterErrorStopExp(std::string Value) { FAfterErrorStopExp = std::move(Value); }
  const std::string& GetAfterNormalStopExp() const { return FAfterNormalStopExp; }
  void SetAfterNormalStopExp(std::string Value) { FAfterNormalStopExp = std::move(Value); }
  const std::string& GetAfterSuccessExp() const { return FAfterSuccessExp; }
  void SetAfterSuccessExp(std::string Value) { FAfterSuccessExp = std::move(Value); }
  // A job: once its DBLinks have been started; a DBLink: after its source was opened.
  const std::string& GetAfterExecuteExp() const { return FAfterExecuteExp; }
  void SetAfterExecuteExp(std::string Value) { FAfterExecuteExp = std::move(Value); }
  // Before anything starts or is opened.
  const std::string& GetBeforeExecuteExp() const { return FBeforeExecuteExp; }
  void SetBeforeExecuteExp(std::string Value) { FBeforeExecuteExp = std::move(Value); }

 protected:
  // The five as properties, in their stored order.
  void EnumEventExpressions(TPropProcessor& Proc);
  bool operator==(const TEventExpressions&) const = default;

 private:
  std::string FAfterErrorStopExp;
  std::string FAfterNormalStopExp;
  std::string FAfterSuccessExp;
  std::string FAfterExecuteExp;
  std::string FBeforeExecuteExp;
};

// ---- Run counters -------------------------------------------------------------------------

// The counters of a DBLink's run as plain values (a snapshot, or sums over DBLinks).
struct TDBLinkStatisticValues {
  int32_t Browsed = 0;  // source rows read
  int32_t Added = 0;
  int32_t Deleted = 0;
  int32_t Updated = 0;
  int32_t Errors = 0;

  TDBLinkStatisticValues& operator+=(const TDBLinkStatisticValues& Other);
  bool operator==(const TDBLinkStatisticValues&) const = default;
};

// The counters themselves: the DBLink thread writes them, other threads read them. Each
// counter is read on its own, so a snapshot may mix counts a row apart.
struct TDBLinkStatistic {
  std::atomic<int32_t> Browsed{0};
  std::atomic<int32_t> Added{0};
  std::atomic<int32_t> Deleted{0};
  std::atomic<int32_t> Updated{0};
  std::atomic<int32_t> Errors{0};

  TDBLinkStatisticValues Get() const;
  void Set(const TDBLinkStatisticValues& Values);
  // Zeroed when a run starts.
  void Reset() { Set({}); }
};

// Throughput of the current sampling period as plain values.
struct TSpeedSampleValues {
  int32_t BrowseRows = 0;
  int32_t ImportRows = 0;
  int32_t ErrorRows = 0;
  double StartTime = 0;  // date-time when the period began

  bool operator==(const TSpeedSampleValues&) const = default;
};

// The sample a DBLink thread counts into; readable from another thread.
struct TSpeedSample {
  std::atomic<int32_t> BrowseRows{0};
  std::atomic<int32_t> ImportRows{0};
  std::atomic<int32_t> ErrorRows{0};
  std::atomic<double> StartTime{0};

  TSpeedSampleValues Get() const;
  void Set(const TSpeedSampleValues& Values);
  // Counts zero, the period starting at StartTime.
  void Restart(double AStartTime) { Set({0, 0, 0, AStartTime}); }
};

// ---- The stored status ---------------------------------------------------------------------

// The stored status: written only when jsStop, jsOk or jsError (jsStop as an explicit 0);
// a status read back outside these becomes jsStop, a byte above jsError is a read error.
void EnumStatusProp(TPropProcessor& Proc, std::atomic<TJobStatus>& Field, TEnumMode Mode);
