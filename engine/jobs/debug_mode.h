// TDebugMode: the debug settings of a DBLink (stop, pause and warn after a number of source
// rows), which act only while the DBLink runs in debug mode.
#pragma once

#include <cstdint>

#include "engine/jobs/job_types.h"
#include "persistence/base_object.h"

class TDebugMode : public TBaseObject {
 public:
  TDebugMode() = default;

  // The three options first, then the three row counts.
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // The six settings of another TDebugMode.
  void Assign(const TBaseObject& Source) override;
  bool EqualTo(const TDebugMode& Other) const;

  TStopOption GetStopOption() const { return static_cast<TStopOption>(FStopOption); }
  void SetStopOption(TStopOption Value) { FStopOption = Value; }
  TPauseOption GetPauseOption() const { return static_cast<TPauseOption>(FPauseOption); }
  void SetPauseOption(TPauseOption Value) { FPauseOption = Value; }
  TWarningOption GetWarningOption() const { return static_cast<TWarningOption>(FWarningOption); }
  void SetWarningOption(TWarningOption Value) { FWarningOption = Value; }
  // soStopAfterRows: stop after this many source rows.
  int32_t GetStopAfterRows() const { return FStopAfterRows; }
  void SetStopAfterRows(int32_t Value) { FStopAfterRows = Value; }
  // poPauseAfterRows: pause every this many source rows.
  int32_t GetPauseAfterRows() const { return FPauseAfterRows; }
  void SetPauseAfterRows(int32_t Value) { FPauseAfterRows = Value; }
  // woWarningEverRows: warn every this many source rows.
  int32_t GetWarningAfterRows() const { return FWarningAfterRows; }
  void SetWarningAfterRows(int32_t Value) { FWarningAfterRows = Value; }

 private:
  uint8_t FStopOption = soNolimit;
  uint8_t FPauseOption = poNolimit;
  uint8_t FWarningOption = woNoWarning;
  int32_t FStopAfterRows = 0;
  int32_t FPauseAfterRows = 0;
  int32_t FWarningAfterRows = 0;
};
