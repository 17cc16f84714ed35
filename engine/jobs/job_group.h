// TJobGroup: the jobs the user works with, keyed by name and owned by the group; the list of
// their job files (ProgramFileInfo) that the job-group file (.jbg) keeps; running, pausing
// and stopping the selected or all jobs under the environment's MaxRunJobs with the run
// queue; the scheduler tick; statistics and speed summed over the jobs; the group's timer
// thread.
//
// Threads: the operations are called on the user-interface thread. Jobs change their status
// on worker threads as well; the group hears every change through TJobRunSlots, keeps the run
// queue in step under the job's status lock and starts queued jobs after it, serialised by
// the group's slot lock, so that no more than MaxRunJobs jobs run at once and no queued job
// is lost. Run one group per queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "engine/jobs/clock.h"
#include "engine/jobs/job.h"
#include "engine/jobs/job_queue.h"
#include "engine/jobs/job_run_slots.h"
#include "engine/jobs/job_types.h"
#include "persistence/stored_str_list.h"

class TJobGroupThread;
class TStringList;
class TUiDispatcher;
class TXFLog;
class TXFLogs;

// What a front end hears from the group (the headless runner logs a line for each). Every
// operation does nothing by default.
class TJobGroupNotify {
 public:
  virtual ~TJobGroupNotify() = default;
  // After every status change of a job of the group, before a slot it freed is given to a
  // queued job: in place, on the thread that changed the status (a worker thread or the caller's).
  // A run begins with jsStart (jsRunning when a paused job resumes) and ends with jsStop, jsOk or
  // jsError; a job whose after-expression fails is reported again with jsError.
  virtual void OnJobStatus(TJob& /*Job*/, TJobStatus /*Old*/, TJobStatus /*New*/) {}
  // An entry that the group added to its own log (a job file dropped while loading).
  virtual void OnLogOccur(const TXFLog& /*Log*/) {}
};

// Which datasets GetAllDataSetTypes looks at: a set of these bits.
enum TDataSetTypeWhich : uint8_t { dtwSource = 1, dtwTarget = 2 };

class TJobGroup : public TStoredStrList, private TJobRunSlots {
 public:
  // The process's run queue and clock.
  TJobGroup();
  // Queue and Clock must outlive the group (not owned). The clock drives the group's timer
  // thread, which starts here, the scheduler tick and the speed samples.
  TJobGroup(TJobQueue& Queue, const TClock& Clock);
  // Ends the timer thread, then closes every job (CloseAllJob and joining their threads),
  // then frees them.
  ~TJobGroup() override;

  // The jobs as the stored list writes them, then "ProgramFileInfo" (Strings).
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void AfterLoad(TObjReader& Reader) override;
  // From a job group: ProgramFileInfo, then the jobs (copies) as the stored list copies them.
  void Assign(const TBaseObject& Source) override;
  // Copying lines would copy jobs past the group's care: not offered.
  void Assign(const TStringList& Source) = delete;

  // ---- The jobs ----
  TJob* GetObj(int Index) const override;
  // The group takes Obj (a TJob or null; EConvertError otherwise) and frees the job it
  // replaces, after closing it.
  void SetObj(int Index, TBaseObject* Obj) override;
  int AddObject(std::string_view Name, TBaseObject* Obj) override;
  void InsertObject(int Index, std::string_view Name, TBaseObject* Obj) override;
  // Appends Job under its name; the group takes it.
  TJob& AddJob(std::unique_ptr<TJob> Job);
  // The job of that name (as the list compares names); null if none.
  TJob* FindJob(std::string_view Name) const;
  // Closes (stops and joins) and frees every job; hides the inherited Clear, which would
  // leave them.
  void Clear();
  // Closes and frees the job at Index and removes its line.
  void Delete(int Index);
  // Removes line Index and hands its job over, stopped, joined and out of the queue.
  std::unique_ptr<TJob> Extract(int Index);

  // Full paths of the job files, one per line, in list order.
  TStringList& GetProgramFileInfo() const { return *FProgramFileInfo; }

  // ---- Counts ----
  int GetRunCount() const;         // running or waiting
  int GetRunningCount() const;     // running
  int GetSelectCount() const;      // selected
  int GetSelectRunCount() const;   // selected and running or waiting
  int GetSelectStopCount() const;  // selected and stopped

  // ---- Running, pausing, stopping ----
  // Every selected, stopped job in list order: started while fewer than MaxRunJobs jobs run
  // or wait (its schedule's LastTime then reset to 0: a start by hand is no scheduled run),
  // else made to wait at the end of the queue. A paused job resumes.
  void Run();
  void Execute() { Run(); }
  void InternalExecute() { Run(); }
  // The same for every stopped job, selected or not.
  void RunAll();
  void InternalExecuteAll() { RunAll(); }
  // With the environment's pause prompt on, asks SJobWillPauseMsg (Yes, No) through
  // UserDialogs(); anything but Yes cancels. Then pauses the selected (all) jobs. Whether
  // it went ahead.
  bool Pause();
  bool PauseAll();
  // The same with the stop prompt and SJobWillStopMsg; Stop takes the selected jobs out of
  // the queue, then stops them; StopAll empties the queue, then stops every job.
  bool Stop();
  bool StopAll();
  // Empties the queue and stops every job without asking (the jobs stay in the group).
  void CloseAllJob();
  // Every stopped job's DBLinks read their error data (sdtError); then Run.
  void RunErrorData();
  // The scheduler tick, once a second on the user-interface thread: every automatic,
  // stopped job that is due now (the group's clock) is started when fewer than MaxRunJobs
  // jobs run, else made to wait; a start sets the schedule's LastTime to now.
  void Scheduler();
  // Validate of every selected, stopped job; whether all passed.
  bool Validate();

  void SelectAll();
  void UnSelectAll();
  // Clears every job's logs and log table.
  void ClearLog();
  // Joins the threads of every job whose run has ended (paused jobs keep theirs), waiting
  // for those still finishing; pumps the user-interface queue when called on its thread.
  void DoTerminate();
  // True when no job of the group runs or waits.
  bool AllEnded() const { return GetRunCount() == 0; }
  // Waits until no job runs or waits, then DoTerminate. A paused job never ends: call after
  // the jobs were started, with none paused.
  void WaitAllEnded();

  // "Name" followed by the first number from 1 up that no job of the group is named and
  // that names no existing file "<name><number>.job" in the folder of the job's save file;
  // empty when none is free.
  std::string GetNewJobName(const TJob& Job) const;

  // ---- The job-group file ----
  // Reads ProgramFileInfo from FileName when the file exists (else keeps it), clears the
  // group and loads every listed job file; a line whose file is missing or does not load is
  // removed from the list, with a warning in the group's log. A job is named after its file
  // (without ".job").
  void LoadPrograms(const std::string& FileName);
  // The environment's DefaultJobGroupFile.
  void LoadPrograms();
  // Writes ProgramFileInfo to FileName, one path a line, through a temporary file in the
  // same folder that replaces it (the old file stays whole when writing fails; see
  // ReplaceFile).
  void SavePrograms(const std::string& FileName) const;
  void SavePrograms() const;

  // ---- Statistics and speed ----
  // The counters summed over the running DBLinks of the running jobs.
  TDBLinkStatisticValues GetStatistic() const;
  // Every jsRunning job samples its speed; the group's sample is their sum, begun now.
  void CalSpeedValue();
  TSpeedSampleValues GetSpeedSample() const { return FSpeedSample.Get(); }

  // ---- Notifications and timer ----
  // Called on the user-interface thread after CalSpeedValue at every tick of the group's
  // timer thread; set it on that thread.
  void SetOnTimer(std::function<void(TJobGroup&)> Handler);
  // The listener (not owned); null for none. Set it before jobs run.
  void SetNotify(TJobGroupNotify* Notify) { FNotify = Notify; }
  TJobGroupNotify* GetNotify() const { return FNotify; }
  // The group's own log (dropped job files).
  TXFLogs& GetLogs() const { return *FLogs; }
  TJobQueue& GetQueue() const { return FQueue; }
  const TClock& GetClock() const { return FClock; }

 private:
  void JobStatusChanging(TJob& Job, TJobStatus Old, TJobStatus New) override;
  void JobStatusChanged(TJob& Job, TJobStatus Old, TJobStatus New) override;

  void Bind(TJob* Job);
  // Takes Job out of the group's care: no more queue place or slot, stopped and joined.
  void Release(TJob& Job);
  void RunJobs(bool SelectedOnly);
  // Starts Job in a reserved slot, then serves the queue.
  void StartJob(TJob& Job);
  // Starts queued jobs while slots are free.
  void StartQueued();
  // Under FSlotLock: running jobs, a job being started counted once.
  int SlotsTakenLocked() const;
  bool Confirm(bool Ask, std::string_view Text) const;
  void PauseJobs(bool SelectedOnly);
  void OnGroupTimer();
  void AddLog(const std::string& Text);

  TJobQueue& FQueue;
  const TClock& FClock;
  std::unique_ptr<TStringList> FProgramFileInfo;
  std::unique_ptr<TXFLogs> FLogs;
  TSpeedSample FSpeedSample;
  TJobGroupNotify* FNotify = nullptr;  // Not owned.
  mutable std::mutex FSlotLock;
  // The jobs bound to the group, for worker threads that count running jobs (the list's
  // lines are the user-interface thread's).
  std::set<const TJob*> FBound;          // guarded by FSlotLock
  std::multiset<const TJob*> FStarting;  // guarded by FSlotLock
  std::mutex FTimerLock;
  std::function<void(TJobGroup&)> FOnTimer;  // guarded by FTimerLock
  std::unique_ptr<TJobGroupThread> FThread;
};

// Appends to List, for every selected job of Group and each of its DBLinks in order, the
// object name of the DBLink's source (Which holds dtwSource) and of its target (dtwTarget),
// unless List holds it already.
void GetAllDataSetTypes(const TJobGroup& Group, uint8_t Which, TStringList& List);

// The process's job group: the one the main program (or the runner) made, not owned; null
// before. Set it to null before the group is freed.
TJobGroup* JobGroup();
void SetJobGroup(TJobGroup* Group);
