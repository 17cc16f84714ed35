// A job's schedule: whether it runs by hand or automatically, and when (TScheduleMode), and the
// five kinds of schedule with their due tests and summaries. The scheduler asks a stopped,
// automatic job once a second; the schedule answers with the current time when the job is due
// and with 0 otherwise.
//
// Due moments are local wall times turned into instants by the clock: a wall time the clocks
// skip fires at the first instant after the gap, a repeated one at its first occurrence. A
// time-of-day kind is due at ticks less than 2 seconds before or after its due moment, but not
// when LastTime already lies in that window, so a short job never starts twice for one moment.
// Intervals count local wall time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/jobs/clock.h"
#include "persistence/base_object.h"

class TStringList;

enum TRunMode : uint8_t { rmByHand, rmByAuto };
inline constexpr int RunModeCount = 2;
// Display texts, indexed by TRunMode.
inline constexpr std::string_view RunModeName[RunModeCount] = {"Hand", "Automatic"};

enum TSchedulePeriod : uint8_t { spEveryDay, spEveryWeek, spEveryMonth, spOnce, spEveryTime };
inline constexpr int SchedulePeriodCount = 5;

enum TEveryTimeMode : uint8_t { etmTimePoint, etmTimeInterval };
enum TEveryTimeIntervalUnit : uint8_t { etiuHour, etiuMinute };

// The root of the schedule kinds: when the job was last started by the engine.
class TCustomSchedule : public TBaseObject {
 public:
  TCustomSchedule() = default;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // Copies LastTime and the kind's own properties from a schedule of the same class; any other
  // source raises EConvertError.
  void Assign(const TBaseObject& Source) override;

  // Local date-time of the last start by the engine; 0 for never.
  TDateTime GetLastTime() const { return FLastTime; }
  void SetLastTime(TDateTime Value) { FLastTime = Value; }

  // The clock's local time now when the job is due, else 0. The base class raises.
  virtual TDateTime GetAutoExecTime(const TClock& Clock) const;
  virtual std::string GetSummary() const;
  // Same class, LastTime and all the kind's own properties.
  virtual bool EqualTo(const TCustomSchedule& Other) const;

 protected:
  // True when Source is of this very class (the kinds' Assign copy only then).
  bool SameKind(const TBaseObject& Source) const;

  TDateTime FLastTime = 0;
};

class TScheduleEveryDay : public TCustomSchedule {
 public:
  TScheduleEveryDay();

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  TDateTime GetAutoExecTime(const TClock& Clock) const override;
  std::string GetSummary() const override;
  bool EqualTo(const TCustomSchedule& Other) const override;

  TDateTime GetStartDateTime() const { return FStartDateTime; }
  void SetStartDateTime(TDateTime Value) { FStartDateTime = Value; }
  uint8_t GetEverySomeDay() const { return FEverySomeDay; }
  void SetEverySomeDay(uint8_t Value) { FEverySomeDay = Value; }

 private:
  TDateTime FStartDateTime;
  uint8_t FEverySomeDay = 1;
};

class TScheduleEveryWeek : public TCustomSchedule {
 public:
  TScheduleEveryWeek();

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  TDateTime GetAutoExecTime(const TClock& Clock) const override;
  std::string GetSummary() const override;
  bool EqualTo(const TCustomSchedule& Other) const override;

  TDateTime GetStartTime() const { return FStartTime; }
  void SetStartTime(TDateTime Value) { FStartTime = Value; }
  // ISO days: DayMonday (1) .. DaySunday (7); another day raises EConvertError.
  bool GetWeekDay(int Day) const;
  void SetWeekDay(int Day, bool Value);

 private:
  TDateTime FStartTime;
  // Monday first.
  bool FWeekDays[7] = {};
};

class TScheduleEveryMonth : public TCustomSchedule {
 public:
  TScheduleEveryMonth();

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  TDateTime GetAutoExecTime(const TClock& Clock) const override;
  std::string GetSummary() const override;
  bool EqualTo(const TCustomSchedule& Other) const override;

  TDateTime GetStartTime() const { return FStartTime; }
  void SetStartTime(TDateTime Value) { FStartTime = Value; }
  uint8_t GetNumberDay() const { return FNumberDay; }
  // 1..31; another day raises EConvertError. A month without that day has no run.
  void SetNumberDay(uint8_t Value);

 private:
  TDateTime FStartTime;
  uint8_t FNumberDay = 1;
};

class TScheduleOnce : public TCustomSchedule {
 public:
  TScheduleOnce();

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  TDateTime GetAutoExecTime(const TClock& Clock) const override;
  // "Run job once at YYYY.MM.DD hh:nn:ss".
  std::string GetSummary() const override;
  bool EqualTo(const TCustomSchedule& Other) const override;

  TDateTime GetStartDateTime() const { return FStartDateTime; }
  void SetStartDateTime(TDateTime Value) { FStartDateTime = Value; }

 private:
  TDateTime FStartDateTime;
};

class TScheduleEveryTime : public TCustomSchedule {
 public:
  TScheduleEveryTime();
  ~TScheduleEveryTime() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  TDateTime GetAutoExecTime(const TClock& Clock) const override;
  std::string GetSummary() const override;
  bool EqualTo(const TCustomSchedule& Other) const override;

  TDateTime GetStartDateTime() const { return FStartDateTime; }
  void SetStartDateTime(TDateTime Value) { FStartDateTime = Value; }
  TEveryTimeMode GetTimeMode() const { return static_cast<TEveryTimeMode>(FTimeMode); }
  void SetTimeMode(TEveryTimeMode Value) { FTimeMode = Value; }
  int16_t GetTimeInterval() const { return FTimeInterval; }
  // At least 1; 0 or less raises Exception (a stored one is never due).
  void SetTimeInterval(int16_t Value);
  TEveryTimeIntervalUnit GetTimeIntervalUnit() const {
    return static_cast<TEveryTimeIntervalUnit>(FTimeIntervalUnit);
  }
  void SetTimeIntervalUnit(TEveryTimeIntervalUnit Value) { FTimeIntervalUnit = Value; }
  // One time of day per line.
  const TStringList& GetTimePointList() const { return *FTimePointList; }
  void SetTimePointList(const TStringList& List);
  // The time of day in line Index (read with the process's format settings), 0 when there is
  // no such line; a line that is no valid time raises EConvertError naming the line.
  TDateTime GetTimePoints(int Index) const;

 private:
  TDateTime DueAtTimePoint(const TClock& Clock) const;
  TDateTime DueAfterInterval(const TClock& Clock) const;

  TDateTime FStartDateTime;
  uint8_t FTimeMode = etmTimePoint;
  int16_t FTimeInterval = 0;
  uint8_t FTimeIntervalUnit = etiuHour;
  std::unique_ptr<TStringList> FTimePointList;
};

// A job's run mode and its schedule, which it owns.
class TScheduleMode : public TBaseObject {
 public:
  TScheduleMode();
  ~TScheduleMode() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void BeforeLoad(TObjReader& Reader) override;
  void AfterLoad(TObjReader& Reader) override;
  // Copies RunMode, takes the source's period (a new schedule object when the kind differs)
  // and assigns its schedule.
  void Assign(const TBaseObject& Source) override;

  TRunMode GetRunMode() const { return static_cast<TRunMode>(FRunMode); }
  void SetRunMode(TRunMode Value) { FRunMode = Value; }
  TSchedulePeriod GetSchedulePeriod() const {
    return static_cast<TSchedulePeriod>(FSchedulePeriod);
  }
  // A different period replaces the schedule by a new one of that kind with its defaults.
  void SetSchedulePeriod(TSchedulePeriod Value);
  TCustomSchedule& GetSchedule() const { return *FSchedule; }
  // Assigns Schedule into the current schedule object (EConvertError when its kind differs).
  void SetSchedule(const TCustomSchedule& Schedule);

  bool EqualTo(const TScheduleMode& Other) const;
  // "Run Mode is: Run by hand", or "Run Mode is: Run Automatically", CR LF and the schedule's.
  std::string GetSummary() const;
  // The clock's local time now when the job runs automatically and is due, else 0.
  TDateTime GetAutoExecTime(const TClock& Clock) const;

 private:
  uint8_t FRunMode = rmByHand;
  uint8_t FSchedulePeriod = spEveryDay;
  std::unique_ptr<TCustomSchedule> FSchedule;
  // The schedule held when a load began, to see whether the stream replaced it. Not owned.
  const TCustomSchedule* FScheduleBeforeLoad = nullptr;
};

// A new schedule of the kind of Period with its defaults.
std::unique_ptr<TCustomSchedule> CreateSchedule(TSchedulePeriod Period);
