// The schedules' data: persistence, copy, compare and summaries, and the run mode that owns
// a schedule. The due tests are in schedule_due.cpp.
#include "engine/jobs/schedule.h"

#include <typeinfo>

#include "libutil/date_format.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"

namespace {

constexpr std::string_view DateTimePattern = "yyyy.mm.dd hh:nn:ss";
constexpr std::string_view TimePattern = "hh:nn:ss";

// The period whose kind Schedule is; -1 for a class that is none of the five.
int SchedulePeriodOf(const TCustomSchedule& Schedule) {
  // typeid gives the exact dynamic class, so a class derived from one of the five also yields -1.
  const std::type_info& Type = typeid(Schedule);
  if (Type == typeid(TScheduleEveryDay)) return spEveryDay;
  if (Type == typeid(TScheduleEveryWeek)) return spEveryWeek;
  if (Type == typeid(TScheduleEveryMonth)) return spEveryMonth;
  if (Type == typeid(TScheduleOnce)) return spOnce;
  if (Type == typeid(TScheduleEveryTime)) return spEveryTime;
  return -1;
}

void CheckEnumByte(uint8_t Value, int Count, std::string_view Name) {
  // The value is unsigned, so only the upper bound needs checking; with Count 2 every byte from 2
  // to 255 is refused.
  if (Value >= Count)
    throw EReadError("Invalid property value: " + std::string(Name) + " " + std::to_string(Value) +
                     " is out of range");
}

}  // namespace

// ---- TCustomSchedule ------------------------------------------------------------------

void TCustomSchedule::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  // The base properties come first, then LastTime; each subclass does the same before its own
  // properties.
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptDouble>(Proc, FLastTime, "LastTime");
}

void TCustomSchedule::Assign(const TBaseObject& Source) {
  // Only an object of exactly this class copies FLastTime; any other goes to TBaseObject::Assign.
  if (!SameKind(Source)) return TBaseObject::Assign(Source);
  FLastTime = static_cast<const TCustomSchedule&>(Source).FLastTime;
}

bool TCustomSchedule::SameKind(const TBaseObject& Source) const {
  return typeid(Source) == typeid(*this);
}

TDateTime TCustomSchedule::GetAutoExecTime(const TClock& /*Clock*/) const {
  // Reached only for a class that does not override it; the message names the object's dynamic
  // class, not TCustomSchedule.
  throw Exception("The schedule of class " + ClassNameOf(typeid(*this)) + " has no due test");
}

std::string TCustomSchedule::GetSummary() const {
  // The base kind has nothing to describe, so its summary is empty.
  return {};
}

bool TCustomSchedule::EqualTo(const TCustomSchedule& Other) const {
  // The class test comes first, so objects of different classes are never equal even with the same
  // LastTime; the subclasses cast Other only after this returns true.
  return typeid(Other) == typeid(*this) && FLastTime == Other.FLastTime;
}

// ---- TScheduleEveryDay ------------------------------------------------------------------

TScheduleEveryDay::TScheduleEveryDay() : FStartDateTime(ProcessClock().Now()) {}

// Property names and order here are those of the stream: StartDateTime, then EverySomeDay.
void TScheduleEveryDay::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TCustomSchedule::EnumrateProperties(Proc, Mode);
  EnumProp<ptDouble>(Proc, FStartDateTime, "StartDateTime");
  EnumProp<ptByte>(Proc, FEverySomeDay, "EverySomeDay");
}

void TScheduleEveryDay::Assign(const TBaseObject& Source) {
  // The base copies LastTime first; the cast below then reads this kind's fields from Source.
  TCustomSchedule::Assign(Source);
  const auto& Other = static_cast<const TScheduleEveryDay&>(Source);
  FStartDateTime = Other.FStartDateTime;
  FEverySomeDay = Other.FEverySomeDay;
}

std::string TScheduleEveryDay::GetSummary() const {
  // std::to_string promotes the byte to int, so a value of 3 reads as "every 3 day", not as a
  // character.
  return "Run job at " + FormatDateTime(DateTimePattern, FStartDateTime) + " every " +
         std::to_string(FEverySomeDay) + " day";
}

bool TScheduleEveryDay::EqualTo(const TCustomSchedule& Other) const {
  if (!TCustomSchedule::EqualTo(Other)) return false;
  const auto& O = static_cast<const TScheduleEveryDay&>(Other);
  // Start moment and day interval must both match, in addition to LastTime.
  return FStartDateTime == O.FStartDateTime && FEverySomeDay == O.FEverySomeDay;
}

// ---- TScheduleEveryWeek -----------------------------------------------------------------

namespace {
// Index 0 is Monday; the names double as the property names of FWeekDays, index for index.
constexpr std::string_view WeekDayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                              "Friday", "Saturday", "Sunday"};

void CheckWeekDay(int Day) {
  // The message states the accepted range as 1..7.
  if (Day < DayMonday || Day > DaySunday)
    throw EConvertError("Invalid day of the week " + std::to_string(Day) + " (1..7)");
}
}  // namespace

TScheduleEveryWeek::TScheduleEveryWeek() : FStartTime(ProcessClock().Now()) {}

void TScheduleEveryWeek::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TCustomSchedule::EnumrateProperties(Proc, Mode);
  EnumProp<ptDouble>(Proc, FStartTime, "StartTime");
  // Each weekday is stored as its own boolean property, named after the day.
  for (int I = 0; I < 7; ++I) EnumProp<ptBoolean>(Proc, FWeekDays[I], WeekDayNames[I]);
}

void TScheduleEveryWeek::Assign(const TBaseObject& Source) {
  TCustomSchedule::Assign(Source);
  const auto& Other = static_cast<const TScheduleEveryWeek&>(Source);
  FStartTime = Other.FStartTime;
  // The seven flags are copied one by one, in the same order as they are stored.
  for (int I = 0; I < 7; ++I) FWeekDays[I] = Other.FWeekDays[I];
}

bool TScheduleEveryWeek::GetWeekDay(int Day) const {
  CheckWeekDay(Day);
  // The check above keeps this index inside the seven-element array.
  return FWeekDays[Day - DayMonday];
}

void TScheduleEveryWeek::SetWeekDay(int Day, bool Value) {
  CheckWeekDay(Day);
  // The same range check as GetWeekDay, so an invalid day throws before anything is written.
  FWeekDays[Day - DayMonday] = Value;
}

std::string TScheduleEveryWeek::GetSummary() const {
  std::string Days;
  for (int I = 0; I < 7; ++I)
    if (FWeekDays[I]) Days += ", " + std::string(WeekDayNames[I]);
  // The list drops its first character, the leading comma, and so begins with a blank.
  if (!Days.empty()) Days.erase(0, 1);
  // With no day set, Days stays empty and the summary ends in "on " with nothing after it.
  return "Run job at " + FormatDateTime(TimePattern, FStartTime) + " on " + Days;
}

bool TScheduleEveryWeek::EqualTo(const TCustomSchedule& Other) const {
  if (!TCustomSchedule::EqualTo(Other)) return false;
  const auto& O = static_cast<const TScheduleEveryWeek&>(Other);
  // Time of day first, then each of the seven flags; the first difference ends the comparison.
  if (FStartTime != O.FStartTime) return false;
  for (int I = 0; I < 7; ++I)
    if (FWeekDays[I] != O.FWeekDays[I]) return false;
  return true;
}

// ---- TScheduleEveryMonth ----------------------------------------------------------------

TScheduleEveryMonth::TScheduleEveryMonth() : FStartTime(ProcessClock().Now()) {}

void TScheduleEveryMonth::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TCustomSchedule::EnumrateProperties(Proc, Mode);
  EnumProp<ptDouble>(Proc, FStartTime, "StartTime");
  // Written only when not 1, so a stream without this property leaves the value at whatever it had
  // before reading.
  EnumProp<ptByte>(Proc, FNumberDay, "FNumberDay", FNumberDay != 1);
}

void TScheduleEveryMonth::Assign(const TBaseObject& Source) {
  TCustomSchedule::Assign(Source);
  const auto& Other = static_cast<const TScheduleEveryMonth&>(Source);
  FStartTime = Other.FStartTime;
  FNumberDay = Other.FNumberDay;
}

void TScheduleEveryMonth::SetNumberDay(uint8_t Value) {
  // Both 0 and 32 are refused; the field keeps its old value when this throws.
  if (Value < 1 || Value > 31)
    throw EConvertError("Invalid day of the month " + std::to_string(Value) + " (1..31)");
  FNumberDay = Value;
}

std::string TScheduleEveryMonth::GetSummary() const {
  // The summary shows only the time of day of FStartTime, not its date.
  return "Run job at " + FormatDateTime(TimePattern, FStartTime) + " on number " +
         std::to_string(FNumberDay) + " day every month";
}

bool TScheduleEveryMonth::EqualTo(const TCustomSchedule& Other) const {
  if (!TCustomSchedule::EqualTo(Other)) return false;
  const auto& O = static_cast<const TScheduleEveryMonth&>(Other);
  // Start time and day of the month must both match, in addition to LastTime.
  return FStartTime == O.FStartTime && FNumberDay == O.FNumberDay;
}

// ---- TScheduleOnce ----------------------------------------------------------------------

TScheduleOnce::TScheduleOnce() : FStartDateTime(ProcessClock().Now()) {}

void TScheduleOnce::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TCustomSchedule::EnumrateProperties(Proc, Mode);
  // Besides LastTime, a one-off schedule stores only its start moment.
  EnumProp<ptDouble>(Proc, FStartDateTime, "StartDateTime");
}

void TScheduleOnce::Assign(const TBaseObject& Source) {
  TCustomSchedule::Assign(Source);
  // Safe only after the base has run; the static_cast relies on Source being of this class.
  FStartDateTime = static_cast<const TScheduleOnce&>(Source).FStartDateTime;
}

std::string TScheduleOnce::GetSummary() const {
  // Unlike the weekly and monthly summaries, this one shows the full date and time.
  return "Run job once at " + FormatDateTime(DateTimePattern, FStartDateTime);
}

bool TScheduleOnce::EqualTo(const TCustomSchedule& Other) const {
  return TCustomSchedule::EqualTo(Other) &&
         FStartDateTime == static_cast<const TScheduleOnce&>(Other).FStartDateTime;
}

// ---- TScheduleEveryTime -----------------------------------------------------------------

TScheduleEveryTime::TScheduleEveryTime()
    : FStartDateTime(ProcessClock().Now()), FTimePointList(std::make_unique<TStringList>()) {}

// Defined here, where TStringList is a complete type, so the unique_ptr can destroy it.
TScheduleEveryTime::~TScheduleEveryTime() = default;

void TScheduleEveryTime::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TCustomSchedule::EnumrateProperties(Proc, Mode);
  EnumProp<ptDouble>(Proc, FStartDateTime, "StartDateTime");
  EnumProp<ptByte>(Proc, FTimeMode, "TimeMode");
  EnumProp<ptSmallInt>(Proc, FTimeInterval, "TimeInterval");
  // The final true means the unit is always written, whatever its value.
  EnumProp<ptByte>(Proc, FTimeIntervalUnit, "TimeIntervalUnit", true);
  EnumStringsProp(Proc, FTimePointList, "TimePointList");
  // Runs on every pass, not just reads: any unit other than hour or minute is turned into hour.
  if (FTimeIntervalUnit != etiuHour && FTimeIntervalUnit != etiuMinute)
    FTimeIntervalUnit = etiuHour;
  // Only on reading is the time mode checked, and only 0 and 1 are accepted.
  if (Mode == emRead) CheckEnumByte(FTimeMode, 2, "TimeMode");
  // The list is never null: not after the freeing pass, nor after reading a kind of list that
  // holds no lines.
  if (!FTimePointList) FTimePointList = std::make_unique<TStringList>();
}

void TScheduleEveryTime::Assign(const TBaseObject& Source) {
  TCustomSchedule::Assign(Source);
  const auto& Other = static_cast<const TScheduleEveryTime&>(Source);
  FStartDateTime = Other.FStartDateTime;
  FTimeMode = Other.FTimeMode;
  FTimeInterval = Other.FTimeInterval;
  FTimeIntervalUnit = Other.FTimeIntervalUnit;
  // Copies the text, not the list object, so each schedule keeps a list of its own.
  FTimePointList->SetText(Other.FTimePointList->GetText());
}

void TScheduleEveryTime::SetTimeInterval(int16_t Value) {
  if (Value <= 0)
    throw Exception("The time interval must be at least 1, not " + std::to_string(Value));
  FTimeInterval = Value;
}

void TScheduleEveryTime::SetTimePointList(const TStringList& List) {
  // Copied as text, so later changes to List do not reach this schedule.
  FTimePointList->SetText(List.GetText());
}

TDateTime TScheduleEveryTime::GetTimePoints(int Index) const {
  // An index outside the list yields 0 rather than an error; only a line that fails to parse
  // throws.
  if (Index < 0 || Index >= FTimePointList->GetCount()) return 0;
  const std::string& Line = FTimePointList->GetString(Index);
  TDateTime Value = 0;
  if (!TryStrToTime(Line, Value))
    throw EConvertError("Time point " + std::to_string(Index + 1) + ": '" + Line +
                        "' is not a valid time");
  return Value;
}

std::string TScheduleEveryTime::GetSummary() const {
  // For a mode other than the two known ones, ModeText stays empty and the summary ends after "is:
  // ".
  std::string ModeText;
  if (FTimeMode == etmTimePoint)
    ModeText = "Time Point";
  else if (FTimeMode == etmTimeInterval)
    ModeText = "Time Interval";
  return "Run job at " + FormatDateTime(DateTimePattern, FStartDateTime) +
         " every day, Time Mode is: " + ModeText;
}

bool TScheduleEveryTime::EqualTo(const TCustomSchedule& Other) const {
  if (!TCustomSchedule::EqualTo(Other)) return false;
  const auto& O = static_cast<const TScheduleEveryTime&>(Other);
  // The point lists are compared through Equals, after the scalar fields.
  return FStartDateTime == O.FStartDateTime && FTimeMode == O.FTimeMode &&
         FTimeInterval == O.FTimeInterval && FTimeIntervalUnit == O.FTimeIntervalUnit &&
         FTimePointList->Equals(*O.FTimePointList);
}

// ---- TScheduleMode ----------------------------------------------------------------------

std::unique_ptr<TCustomSchedule> CreateSchedule(TSchedulePeriod Period) {
  // Each of the five periods has its case; any other value falls through to the throw below.
  switch (Period) {
    case spEveryDay:
      return std::make_unique<TScheduleEveryDay>();
    case spEveryWeek:
      return std::make_unique<TScheduleEveryWeek>();
    case spEveryMonth:
      return std::make_unique<TScheduleEveryMonth>();
    case spOnce:
      return std::make_unique<TScheduleOnce>();
    case spEveryTime:
      return std::make_unique<TScheduleEveryTime>();
  }
  throw EConvertError("Invalid schedule period " + std::to_string(Period));
}

// A new mode always starts with a fresh every-day schedule.
TScheduleMode::TScheduleMode() : FSchedule(CreateSchedule(spEveryDay)) {}

TScheduleMode::~TScheduleMode() = default;

void TScheduleMode::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  // Stored in this order: run mode, period, then the schedule object itself.
  EnumProp<ptByte>(Proc, FRunMode, "RunMode");
  EnumProp<ptByte>(Proc, FSchedulePeriod, "SchedulePeriod");
  EnumObjectProp(Proc, FSchedule, "Schedule");
  if (Mode == emRead) {
    // Both bytes are range-checked only on reading; the schedule's class is matched to the period
    // later, in AfterLoad.
    CheckEnumByte(FRunMode, RunModeCount, "RunMode");
    CheckEnumByte(FSchedulePeriod, SchedulePeriodCount, "SchedulePeriod");
  }
  // Nor is the schedule (the freeing pass, a null object in a stream).
  if (!FSchedule) FSchedule = CreateSchedule(GetSchedulePeriod());
}

void TScheduleMode::BeforeLoad(TObjReader& Reader) {
  TBaseObject::BeforeLoad(Reader);
  // The pointer before loading lets AfterLoad tell whether the stream supplied a schedule object
  // of its own.
  FScheduleBeforeLoad = FSchedule.get();
}

void TScheduleMode::AfterLoad(TObjReader& Reader) {
  TBaseObject::AfterLoad(Reader);
  // A stream without a schedule object gets the defaults of its period's kind.
  if (FSchedule.get() == FScheduleBeforeLoad && SchedulePeriodOf(*FSchedule) != FSchedulePeriod)
    FSchedule = CreateSchedule(GetSchedulePeriod());
  FScheduleBeforeLoad = nullptr;
  // A schedule the stream did supply must match the stored period, or the load fails.
  if (SchedulePeriodOf(*FSchedule) != FSchedulePeriod)
    throw EReadError("Invalid property value: a schedule of class " +
                     ClassNameOf(typeid(*FSchedule)) + " for schedule period " +
                     std::to_string(FSchedulePeriod));
}

void TScheduleMode::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TScheduleMode*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  FRunMode = Other->FRunMode;
  // The period setter replaces the schedule only when the period differs, so FSchedule has Other's
  // class before the copy below.
  SetSchedulePeriod(Other->GetSchedulePeriod());
  FSchedule->Assign(*Other->FSchedule);
}

void TScheduleMode::SetSchedulePeriod(TSchedulePeriod Value) {
  if (Value == FSchedulePeriod) return;
  // The schedule is created before the period is set, so a throwing CreateSchedule leaves both
  // unchanged.
  FSchedule = CreateSchedule(Value);
  FSchedulePeriod = Value;
}

void TScheduleMode::SetSchedule(const TCustomSchedule& Schedule) {
  // Copies into the current schedule; its class, set by the period, does not change.
  FSchedule->Assign(Schedule);
}

bool TScheduleMode::EqualTo(const TScheduleMode& Other) const {
  // The schedules are compared only after the period matches, so EqualTo sees objects of the same
  // class.
  return FRunMode == Other.FRunMode && FSchedulePeriod == Other.FSchedulePeriod &&
         FSchedule->EqualTo(*Other.FSchedule);
}

std::string TScheduleMode::GetSummary() const {
  // The run mode line and the schedule's own summary are joined with CR LF.
  if (FRunMode == rmByAuto) return "Run Mode is: Run Automatically\r\n" + FSchedule->GetSummary();
  return "Run Mode is: Run by hand";
}

TDateTime TScheduleMode::GetAutoExecTime(const TClock& Clock) const {
  // A job run by hand never comes due: it always returns 0, whatever its schedule holds.
  if (FRunMode != rmByAuto) return 0;
  return FSchedule->GetAutoExecTime(Clock);
}
