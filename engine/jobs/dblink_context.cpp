// TDBLinkContext: the translator and variable chain of a DBLink.
#include "engine/jobs/dblink_context.h"

#include <map>

#include "engine/datasets/custom_dataset.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblinks.h"
#include "engine/environment/log_list.h"
#include "engine/jobs/job.h"
#include "engine/jobs/job_notify.h"
#include "engine/jobs/ui_dispatcher.h"
#include "expression/context.h"
#include "expression/db_var_list.h"
#include "expression/functions/db_functions.h"

// A null Job gets a slot of its own, shared by every DBLink that has no job.
std::recursive_mutex& JobVariablesLock(const TJob* Job) {
  // MapLock guards only the lookup and creation of a slot; callers lock the returned recursive
  // mutex themselves, after MapLock is released.
  static std::mutex MapLock;
  // One lock per job address, kept for the process's life: a few bytes per job ever run.
  static std::map<const TJob*, std::unique_ptr<std::recursive_mutex>> Locks;
  std::lock_guard<std::mutex> Guard(MapLock);
  auto& Slot = Locks[Job];
  if (!Slot) Slot = std::make_unique<std::recursive_mutex>();
  return *Slot;
}

TDBLinkContext::TDBLinkContext(TDBLink& Link, TXFCustomDataSet* Source)
    : FTranslator(std::make_unique<TExpTranslator>()), FLock(&JobVariablesLock(Link.GetJob())) {
  RegisterBaseFunctions(FTranslator->GetFunctions());
  RegisterDBFunctions(FTranslator->GetFunctions());
  TVarList& Own = Link.GetVarList();
  TJob* Job = Link.GetJob();
  // The chain is relinked under the job's lock, so a neighbour evaluating through the job's list
  // does not see it half built.
  std::lock_guard<std::recursive_mutex> Guard(*FLock);
  // Without a job the DBLink's own list is the top of the chain.
  Own.SetParent(Job ? &Job->GetVarList() : nullptr);
  Own.SetParentEnabled(true);
  TVarList* Inner = &Own;
  if (Source) {
    Inner = &Source->GetVarList();
    // The source's list becomes the innermost one, bound to the translator below, with the
    // DBLink's list as its parent.
    Inner->SetParent(&Own);
    Inner->SetParentEnabled(true);
  }
  FTranslator->SetVarList(Inner);
  // The source's and the DBLink's initial values, without climbing to the job's list.
  Own.SetParentEnabled(false);
  Inner->Init();
  Own.SetParentEnabled(true);
  if (Job) {
    // The scan runs under the same lock, so no neighbour relinks its chain while the job's
    // variables may be reset.
    bool OthersRun = false;
    const TDBLinks& Links = Job->GetDBLinks();
    for (int I = 0; I < Links.GetCount(); ++I) {
      const TDBLink* Other = Links.GetObj(I);
      if (Other && Other != &Link && Other->IsRunning()) OthersRun = true;
    }
    if (!OthersRun) Job->GetVarList().Init();
  }
}

TDBLinkContext::~TDBLinkContext() = default;

// FPrevious keeps whatever translator was current, possibly another context's, so nested TCurrent
// scopes unwind in order.
TDBLinkContext::TCurrent::TCurrent(const TDBLinkContext& Context) : FPrevious(::GetTranslator()) {
  SetTranslator(Context.FTranslator.get());
}

TDBLinkContext::TCurrent::~TCurrent() {
  SetTranslator(FPrevious);
}

namespace {

// A copy of the newest entry of Logs, for a listener on another thread.
std::unique_ptr<TXFLog> NewestLog(TXFLogs& Logs) {
  // The count is read and the entry copied under the list's lock; an empty list gives null.
  auto Lock = Logs.Lock();
  const int Count = Logs.GetCount();
  const TXFLog* Log = Count > 0 ? Logs.GetObj(Count - 1) : nullptr;
  if (!Log) return nullptr;
  auto Copy = std::make_unique<TXFLog>();
  Copy->Assign(*Log);
  return Copy;
}

}  // namespace

void AddDBLinkLog(TDBLink& Link, TLogType Type, const std::string& Text, TDateTime When,
                  TUiDispatcher& Ui) {
  // The entry goes into the DBLink's log first, then into the job's log when there is a job.
  Link.GetLogs().AddLog(Type, When, Text);
  std::unique_ptr<TXFLog> Own = NewestLog(Link.GetLogs());
  std::unique_ptr<TXFLog> OfJob;
  if (TJob* Job = Link.GetJob()) {
    Job->GetLogs().AddLog(Type, When, Text);
    OfJob = NewestLog(Job->GetLogs());
  }
  // The listeners get the copies taken above rather than the entries in the lists.
  Ui.Synchronize([&] {
    // Each listener is called only when it is set and its copy exists.
    if (TDBLinkNotify* Notify = Link.GetNotify(); Notify && Own) Notify->OnLogOccur(Link, *Own);
    if (TJob* Job = Link.GetJob(); Job && OfJob) {
      if (TJobNotify* Notify = Job->GetNotify()) Notify->OnLogOccur(*Job, *OfJob);
    }
  });
}
