// TJob's validation before a run (its DBLinks, its event expressions, the prior-DBLink rule)
// and its log table.
#include <exception>
#include <memory>
#include <set>
#include <string>

#include "engine/environment/environment.h"
#include "engine/environment/log_list.h"
#include "engine/environment/messages.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_context.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/job.h"
#include "expression/context.h"
#include "expression/translator.h"
#include "datalayer/memory_table.h"

// Each DBLink is pointed back at this job before it validates; the first one that fails ends the
// check before the job's own steps log anything.
bool TJob::Validate() {
  for (int I = 0; I < FDBLinks->GetCount(); ++I) {
    TDBLink* Link = FDBLinks->GetObj(I);
    if (!Link) continue;
    Link->SetJob(this);
    if (!Link->Validate()) return false;
  }
  // Variables get their initial values before the expressions are translated against the job's
  // translator.
  SetAllVarList();
  // The chain stops at the first failure, so a bad after-expression leaves the later checks unrun
  // and unlogged.
  return CheckAfterExecuteExp() && CheckBeforeExecuteExp() && CheckLoop();
}

namespace {

// Whether Text translates with Translator current; the translator's message when not.
bool Translates(TExpTranslator& Translator, std::recursive_mutex& Lock, const std::string& Text,
                std::string& Message) {
  // Translator is current only for this check; the previous one is put back before returning.
  TExpTranslator* Previous = GetTranslator();
  SetTranslator(&Translator);
  bool Ok = false;
  {
    std::lock_guard<std::recursive_mutex> Guard(Lock);
    std::unique_ptr<TExpression> Exp;
    Ok = ValidateExp(Text, Exp);
    if (!Ok) Message = GetExpErrorMsg();
  }
  SetTranslator(Previous);
  return Ok;
}

}  // namespace

bool TJob::CheckAfterExecuteExp() {
  std::string Message;
  if (Translates(GetJobTranslator(), JobVariablesLock(this), GetAfterExecuteExp(), Message)) {
    AddJobLog(ltInfo, SCheckAfterExecExpSuc.Format(FName));
    return true;
  }
  AddJobLog(ltError, SCheckAfterExecExpErr.Format(FName, Message));
  return false;
}

bool TJob::CheckBeforeExecuteExp() {
  std::string Message;
  if (Translates(GetJobTranslator(), JobVariablesLock(this), GetBeforeExecuteExp(), Message)) {
    AddJobLog(ltInfo, SCheckBeforeExecExpSuc.Format(FName));
    return true;
  }
  AddJobLog(ltError, SCheckBeforeExecExpErr.Format(FName, Message));
  return false;
}

// Binds the DBLinks itself as well, since CheckLoop can be called without Validate.
bool TJob::CheckLoop() {
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (TDBLink* Link = FDBLinks->GetObj(I)) Link->SetJob(this);
  bool Ok = true;
  // No early exit: every DBLink that can never start gets its own warning.
  for (int I = 0; I < FDBLinks->GetCount(); ++I) {
    const TDBLink* Link = FDBLinks->GetObj(I);
    if (Link && !CanEverStart(*Link)) {
      AddJobLog(ltWarnint, SCheckDBLinkLoopErr.Format(FName, Link->GetName()));
      Ok = false;
    }
  }
  return Ok;
}

// Example: A runs on its own, B's prior is A and C's prior is B, so C's walk visits C and B and
// ends at A, giving true. If D's prior is E and E's prior is D, the walk meets D again and gives
// false. A prior name that no DBLink has gives false at once.
bool TJob::CanEverStart(const TDBLink& Link) const {
  // The last DBLink of a name, as GetPriorDBLink finds it.
  auto Named = [&](const std::string& Name) -> const TDBLink* {
    for (int I = FDBLinks->GetCount() - 1; I >= 0; --I)
      if (const TDBLink* At = FDBLinks->GetObj(I); At && At->GetName() == Name) return At;
    return nullptr;
  };
  std::set<const TDBLink*> Seen;
  for (const TDBLink* At = &Link; At->GetRunMode() != rmStandOne;) {
    if (!Seen.insert(At).second) return false;
    At = Named(At->GetPriorDBLinkName());
    if (!At) return false;
  }
  return true;
}

// ---- The log table --------------------------------------------------------------------

void TJob::LoadLogTable() {
  try {
    // The table is made once and reused by later loads; if loading the file throws, the logs stay
    // bound to it.
    if (!FLogTable) FLogTable = std::make_unique<TMemoryTable>();
    auto Lock = FLogs->Lock();
    FLogs->SetLogTable(FLogTable.get());
    FLogs->LoadTableFromFile(GetLogFileName());
  } catch (...) {
    // The job runs without a log table.
  }
}

void TJob::LoadLogsFromFile() {
  if (!FAllowSaveLogToFile) return;
  try {
    LoadLogTable();
    FLogs->FillFromTable();
  } catch (...) {
  }
}

void TJob::LoadNextLogs() {
  try {
    FLogs->LoadNextLogs();
  } catch (...) {
  }
}

void TJob::SaveLogsToFile() {
  // Without a loaded log table, nothing is saved or reported.
  if (!FAllowSaveLogToFile || !FLogTable) return;
  std::string FileName, Reason;
  bool Saved = false;
  try {
    FileName = GetLogFileName();
    Saved = FLogs->SaveTableToFile(FileName, &Reason);
  } catch (const std::exception& E) {
    Reason = E.what();
  }
  // A log that could not be kept (a full disk) is said where it still shows: the log list
  // and the front end's notification.
  if (!Saved) {
    try {
      // The report is itself guarded, so a failed save never leaves this method as an exception.
      AddJobLog(ltError, "The log file \"" + FileName + "\" was not saved: " + Reason);
    } catch (...) {
    }
  }
}

void TJob::CloseLogTable() {
  auto Lock = FLogs->Lock();
  // Only the job's own table is unbound; the table is closed but kept for a later LoadLogTable.
  if (FLogs->GetLogTable() == FLogTable.get()) FLogs->SetLogTable(nullptr);
  if (FLogTable) FLogTable->Close();
}

void TJob::ClearLog() {
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (TDBLink* Link = FDBLinks->GetObj(I)) Link->GetLogs().Clear();
  FLogs->Clear();
  FLogs->ClearLogFromTable();
}
