// TDebugMode: persistence and copying of the debug settings.
#include "engine/jobs/debug_mode.h"

#include "engine/datasets/stored_enum.h"

// The stream order is fixed: three option bytes, then three row counts.
void TDebugMode::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, FStopOption, "StopOption");
  EnumProp<ptByte>(Proc, FPauseOption, "PauseOption");
  EnumProp<ptByte>(Proc, FWarningOption, "WarningOption");
  EnumProp<ptInteger>(Proc, FStopAfterRows, "StopAfterRows");
  EnumProp<ptInteger>(Proc, FPauseAfterRows, "PauseAfterRows");
  EnumProp<ptInteger>(Proc, FWarningAfterRows, "WarningAfterRows");
  // Only after reading are the option bytes checked with CheckStoredEnum, each against its own
  // option enumerator, before the getters cast them to their enum types.
  if (Mode == emRead) {
    CheckStoredEnum(FStopOption, soStopAfterRows, "StopOption");
    CheckStoredEnum(FPauseOption, poPauseAfterRows, "PauseOption");
    CheckStoredEnum(FWarningOption, woWarningEverRows, "WarningOption");
  }
}

// A source that is not a TDebugMode goes to the inherited Assign.
void TDebugMode::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TDebugMode*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  FStopOption = Other->FStopOption;
  FPauseOption = Other->FPauseOption;
  FWarningOption = Other->FWarningOption;
  FStopAfterRows = Other->FStopAfterRows;
  FPauseAfterRows = Other->FPauseAfterRows;
  FWarningAfterRows = Other->FWarningAfterRows;
}

// Equal only when all six stored settings match.
bool TDebugMode::EqualTo(const TDebugMode& Other) const {
  return FStopOption == Other.FStopOption && FPauseOption == Other.FPauseOption &&
         FWarningOption == Other.FWarningOption && FStopAfterRows == Other.FStopAfterRows &&
         FPauseAfterRows == Other.FPauseAfterRows && FWarningAfterRows == Other.FWarningAfterRows;
}
