// What the schedule tests share: scoped settings of the process's time zone, start-up delay and
// clock, and local date-times written out.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "engine/environment/environment.h"
#include "engine/jobs/clock.h"
#include "libutil/date_time.h"

// Switches the process's time zone (TZ and tzset) for the life of the guard.
class TScopedTimeZone {
 public:
  explicit TScopedTimeZone(const char* Zone) {
    if (const char* Old = std::getenv("TZ")) FOld = Old;
    setenv("TZ", Zone, 1);
    tzset();
  }
  ~TScopedTimeZone() {
    if (FOld)
      setenv("TZ", FOld->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TScopedTimeZone(const TScopedTimeZone&) = delete;
  TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

 private:
  std::optional<std::string> FOld;
};

// Sets the environment's start-up delay for the life of the guard.
class TScopedStartupDelay {
 public:
  TScopedStartupDelay(int32_t Delay, TStartupDelayUnit Unit)
      : FDelay(GlobalEnv().GetStartupDelay()), FUnit(GlobalEnv().GetStartupDelayUnit()) {
    GlobalEnv().SetStartupDelay(Delay);
    GlobalEnv().SetStartupDelayUnit(Unit);
  }
  ~TScopedStartupDelay() {
    GlobalEnv().SetStartupDelay(FDelay);
    GlobalEnv().SetStartupDelayUnit(FUnit);
  }
  TScopedStartupDelay(const TScopedStartupDelay&) = delete;
  TScopedStartupDelay& operator=(const TScopedStartupDelay&) = delete;

 private:
  int32_t FDelay;
  uint8_t FUnit;
};

// Makes Clock the process clock for the life of the guard.
class TScopedProcessClock {
 public:
  explicit TScopedProcessClock(TClock& Clock) { SetProcessClock(&Clock); }
  ~TScopedProcessClock() { SetProcessClock(nullptr); }
  TScopedProcessClock(const TScopedProcessClock&) = delete;
  TScopedProcessClock& operator=(const TScopedProcessClock&) = delete;
};

// A local date-time with milliseconds.
inline TDateTime At(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0,
                    int MilliSecond = 0) {
  return EncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond);
}

// A time of day.
inline TDateTime TimeAt(int Hour, int Minute, int Second = 0) {
  return EncodeTime(Hour, Minute, Second, 0);
}
