// The option objects of the environment: their stored properties and copies.
#include "engine/environment/env_options.h"

#include "libutil/date_time.h"

namespace {

// Options of another object of the same class, or null (the base then refuses the copy).
template <class T>
const T* SameClass(const TBaseObject& Source) {
  // dynamic_cast gives null when Source is neither a T nor of a class derived from T, so an object
  // of a derived class also counts as the same class here.
  return dynamic_cast<const T*>(&Source);
}

}  // namespace

// ---- TExpressionOption --------------------------------------------------------------------

void TExpressionOption::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  // Each EnumrateProperties lets the base enumerate its properties first, then each field by name.
  // EnumAtomicProp works on a plain copy and stores it back into the atomic only in emRead mode.
  TBaseObject::EnumrateProperties(Proc, Mode);
  // Both defaults are false, so the overload without HasData is used.
  EnumAtomicProp<ptBoolean>(Proc, FZeroAsNull, "ZeroAsNull", Mode);
  EnumAtomicProp<ptBoolean>(Proc, FNullStringAsNull, "NullStringAsNull", Mode);
}

void TExpressionOption::Assign(const TBaseObject& Source) {
  const auto* Other = SameClass<TExpressionOption>(Source);
  if (!Other) return TBaseObject::Assign(Source);
  // Each field is copied by its own load and store, so the copy as a whole is not atomic: a thread
  // reading during Assign may see ZeroAsNull already new and NullStringAsNull still old.
  FZeroAsNull = Other->GetZeroAsNull();
  FNullStringAsNull = Other->GetNullStringAsNull();
}

// ---- TPrompting ---------------------------------------------------------------------------

void TPrompting::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumAtomicProp<ptBoolean>(Proc, FJobDeletion, "JobDeletion", Mode);
  EnumAtomicProp<ptBoolean>(Proc, FErrorPrompt, "ErrorPrompt", Mode);
  EnumAtomicProp<ptBoolean>(Proc, FStopPrompt, "StopPrompt", Mode);
  EnumAtomicProp<ptBoolean>(Proc, FPausePrompt, "PausePrompt", Mode);
}

void TPrompting::Assign(const TBaseObject& Source) {
  const auto* Other = SameClass<TPrompting>(Source);
  if (!Other) return TBaseObject::Assign(Source);
  FJobDeletion = Other->GetJobDeletion();
  FErrorPrompt = Other->GetErrorPrompt();
  FStopPrompt = Other->GetStopPrompt();
  FPausePrompt = Other->GetPausePrompt();
}

// ---- TDblClickJobOption -------------------------------------------------------------------

void TDblClickJobOption::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  // All three bytes default to the first enumerator, zero. A stored byte outside its enumeration
  // is read back unchanged.
  EnumAtomicProp<ptByte>(Proc, FDblClickOnRunJob, "DblClickOnRunJob", Mode);
  EnumAtomicProp<ptByte>(Proc, FDblClickOnCompleteJob, "DblClickOnCompleteJob", Mode);
  EnumAtomicProp<ptByte>(Proc, FDblClickOnErrorJob, "DblClickOnErrorJob", Mode);
}

void TDblClickJobOption::Assign(const TBaseObject& Source) {
  const auto* Other = SameClass<TDblClickJobOption>(Source);
  if (!Other) return TBaseObject::Assign(Source);
  FDblClickOnRunJob = Other->GetDblClickOnRunJob();
  FDblClickOnCompleteJob = Other->GetDblClickOnCompleteJob();
  FDblClickOnErrorJob = Other->GetDblClickOnErrorJob();
}

// ---- TLogView -----------------------------------------------------------------------------

void TLogView::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  // Defaults are not black: always stored, so that black stays black.
  EnumAtomicProp<ptLongint>(Proc, FErrorColor, "ErrorColor", Mode, true);
  EnumAtomicProp<ptLongint>(Proc, FWarningColor, "WarningColor", Mode, true);
  EnumAtomicProp<ptLongint>(Proc, FInfoColor, "InfoColor", Mode, true);
}

void TLogView::Assign(const TBaseObject& Source) {
  const auto* Other = SameClass<TLogView>(Source);
  if (!Other) return TBaseObject::Assign(Source);
  // The setters only cast: Other's int32_t becomes a TColorRef and back, so the same 32 bits
  // arrive, even for a value with its top bit set.
  SetErrorColor(Other->GetErrorColor());
  SetWarningColor(Other->GetWarningColor());
  SetInfoColor(Other->GetInfoColor());
}

// ---- TXFMonitorParam ----------------------------------------------------------------------

void TXFMonitorParam::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  // Only the background defaults to zero (black), so only it goes without HasData. The other three
  // colours and MaxSpeedScale (default 100) are always stored, so a saved 0 reads back as 0 rather
  // than as the default.
  EnumAtomicProp<ptLongint>(Proc, FBKColor, "BKColor", Mode);
  EnumAtomicProp<ptLongint>(Proc, FSourceBrowseSpeedColor, "SourceBrowseSpeedColor", Mode, true);
  EnumAtomicProp<ptLongint>(Proc, FImportSpeedColor, "ImportSpeedColor", Mode, true);
  EnumAtomicProp<ptLongint>(Proc, FErrRecordsSpeedColor, "ErrRecordsSpeedColor", Mode, true);
  EnumAtomicProp<ptInteger>(Proc, FMaxSpeedScale, "MaxSpeedScale", Mode, true);
}

void TXFMonitorParam::Assign(const TBaseObject& Source) {
  const auto* Other = SameClass<TXFMonitorParam>(Source);
  if (!Other) return TBaseObject::Assign(Source);
  SetBKColor(Other->GetBKColor());
  SetSourceBrowseSpeedColor(Other->GetSourceBrowseSpeedColor());
  SetImportSpeedColor(Other->GetImportSpeedColor());
  SetErrRecordsSpeedColor(Other->GetErrRecordsSpeedColor());
  // Assigned directly, with the same effect as SetMaxSpeedScale.
  FMaxSpeedScale = Other->GetMaxSpeedScale();
}

// ---- TLogOption ---------------------------------------------------------------------------

TLogOption::TLogOption() : FDelTime(Now()) {}

void TLogOption::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumAtomicProp<ptBoolean>(Proc, FAllowSaveLogToFile, "AllowSaveLogToFile", Mode);
  // Always stored: a user who switched every mode off keeps them off after a restart.
  EnumAtomicProp<ptSet8>(Proc, FDelLogModes, "FDelLogModes", Mode, true);
  EnumAtomicProp<ptInteger>(Proc, FDelLogDays, "DelLogDays", Mode, true);
  EnumAtomicProp<ptInteger>(Proc, FDelFileSize, "DelFileSize", Mode, true);
  // The member initializer {0} is overridden by the constructor's Now(), so the default is the
  // moment of construction. Always storing the value lets a saved DelTime, even 0, win over that
  // default.
  EnumAtomicProp<ptDouble>(Proc, FDelTime, "DelTime", Mode, true);
}

void TLogOption::Assign(const TBaseObject& Source) {
  const auto* Other = SameClass<TLogOption>(Source);
  if (!Other) return TBaseObject::Assign(Source);
  FAllowSaveLogToFile = Other->GetAllowSaveLogToFile();
  FDelLogModes = Other->GetDelLogModes();
  FDelLogDays = Other->GetDelLogDays();
  FDelFileSize = Other->GetDelFileSize();
  // The source's moment is copied, not the time of this call.
  FDelTime = Other->GetDelTime();
}

// ---- TInterfacePro ------------------------------------------------------------------------

TInterfacePro::TInterfacePro()
    : FMenuFont(std::make_unique<TBaseFontData>()),
      FWindowFont(std::make_unique<TBaseFontData>()) {}

TInterfacePro::~TInterfacePro() = default;

void TInterfacePro::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  // The fonts are owned object properties; AfterLoad replaces any font that reading leaves null.
  EnumObjectProp(Proc, FMenuFont, "MenuFont");
  EnumObjectProp(Proc, FWindowFont, "WindowFont");
}

void TInterfacePro::Assign(const TBaseObject& Source) {
  const auto* Other = SameClass<TInterfacePro>(Source);
  if (!Other) return TBaseObject::Assign(Source);
  // The fonts are copied into the existing objects through their own Assign, so references from
  // GetMenuFont and GetWindowFont stay valid. Both of Other's fonts must be non-null here.
  FMenuFont->Assign(Other->GetMenuFont());
  FWindowFont->Assign(Other->GetWindowFont());
}

void TInterfacePro::AfterLoad(TObjReader& Reader) {
  // The base's AfterLoad runs first, then any missing font is rebuilt with its defaults.
  TBaseObject::AfterLoad(Reader);
  // The fonts are never null, whatever a stream held.
  if (!FMenuFont) FMenuFont = std::make_unique<TBaseFontData>();
  if (!FWindowFont) FWindowFont = std::make_unique<TBaseFontData>();
}
