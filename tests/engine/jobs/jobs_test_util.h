// Shared fixtures of the job model tests: a fixed process clock, so that creation and end
// times are known, and a home folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/jobs/clock.h"
#include "libutil/date_time.h"
#include "tests/support/temp_dir.h"

// The process clock stands at Now (local time) for the fixture's life.
class TFixedProcessClock {
 public:
  explicit TFixedProcessClock(TDateTime Now) { Set(Now); }
  ~TFixedProcessClock() { SetProcessClock(nullptr); }
  TFixedProcessClock(const TFixedProcessClock&) = delete;
  TFixedProcessClock& operator=(const TFixedProcessClock&) = delete;

  void Set(TDateTime Now) {
    FClock.SetNowLocal(Now);
    SetProcessClock(&FClock);
  }
  TManualClock& Clock() { return FClock; }

 private:
  TManualClock FClock;
};

// PELMORA_HOME points into a temporary folder for the fixture's life.
class THomeScope {
 public:
  THomeScope() {
    if (const char* Old = std::getenv("PELMORA_HOME")) FOld = Old;
    ::setenv("PELMORA_HOME", FTemp.Path("home").c_str(), 1);
  }
  ~THomeScope() {
    if (FOld)
      ::setenv("PELMORA_HOME", FOld->c_str(), 1);
    else
      ::unsetenv("PELMORA_HOME");
  }
  THomeScope(const THomeScope&) = delete;
  THomeScope& operator=(const THomeScope&) = delete;

  std::string Home() const { return FTemp.Path("home"); }
  const TTempDir& Temp() const { return FTemp; }

 private:
  TTempDir FTemp;
  std::optional<std::string> FOld;
};

// 2024-03-04 09:30, a Monday morning.
inline TDateTime CreationTime() {
  return EncodeDateTime(2024, 3, 4, 9, 30, 0, 0);
}

#include <functional>
#include <memory>
#include <vector>

#include "engine/datasets/text_dataset.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/job_notify.h"

// A text-file dataset named Name.
inline std::shared_ptr<TXFTextDataSet> TextDataSet(const std::string& Name,
                                                   const std::string& FileName = "") {
  auto DataSet = std::make_shared<TXFTextDataSet>();
  DataSet->SetName(Name);
  DataSet->SetTableName(FileName.empty() ? "/data/" + Name + ".txt" : FileName);
  return DataSet;
}

// A DBLink named Name between two text datasets.
inline std::shared_ptr<TDBLink> MakeLink(const std::string& Name, const std::string& Source,
                                         const std::string& Target) {
  auto Link = std::make_shared<TDBLink>();
  Link->SetName(Name);
  Link->SetSourceDataSet(TextDataSet(Source));
  Link->SetDestDataSet(TextDataSet(Target));
  return Link;
}

// Records the notifications it hears, one line each.
class TRecordingNotify : public TDBLinkNotify, public TJobNotify {
 public:
  void OnStatus(TDBLink& Link, TJobStatus Status) override {
    Events.push_back("DBLink " + Link.GetName() + " OnStatus " + std::to_string(Status));
  }
  void OnStatus(TJob& /*Job*/, TJobStatus Status) override {
    Events.push_back("Job OnStatus " + std::to_string(Status));
  }
  std::vector<std::string> Events;
};

// For the member tables: two objects agree when Get gives equal values on both.
template <class T, class F>
std::function<bool(const T&, const T&)> SameBy(F Get) {
  return [Get](const T& A, const T& B) { return Get(A) == Get(B); };
}

// For the member tables: a change that appends "x" to a text property.
template <class T, class TSetter, class TGetter>
std::function<void(T&)> AppendX(TSetter Setter, TGetter Getter) {
  return [Setter, Getter](T& Obj) { (Obj.*Setter)((Obj.*Getter)() + "x"); };
}
