// The expression context of a DBLink: its own translator with the base and the database
// functions, bound to the variable chain source fields -> the DBLink's variables -> the job's
// variables. Made current on whichever thread evaluates the DBLink's expressions.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/environment/log.h"
#include "libutil/date_time.h"

class TDBLink;
class TExpTranslator;
class TJob;
class TUiDispatcher;
class TXFCustomDataSet;

// The lock that guards a job's variables while DBLinks running side by side evaluate
// expressions that read or assign them. Recursive: an event expression may run inside a row.
std::recursive_mutex& JobVariablesLock(const TJob* Job);

class TDBLinkContext {
 public:
  // Source: the run copy during a run, the design source outside one (null: no field
  // variables). Chains the lists and resets the initial values of the source's and the
  // DBLink's variables; the job's are reset only when no other DBLink of the job is running,
  // so that a DBLink's start leaves the values its running neighbours work with.
  TDBLinkContext(TDBLink& Link, TXFCustomDataSet* Source);
  ~TDBLinkContext();
  TDBLinkContext(const TDBLinkContext&) = delete;
  TDBLinkContext& operator=(const TDBLinkContext&) = delete;

  TExpTranslator& GetTranslator() const { return *FTranslator; }
  std::recursive_mutex& GetVariablesLock() const { return *FLock; }

  // Makes the translator current on this thread while it lives, restoring the previous one.
  class TCurrent {
   public:
    explicit TCurrent(const TDBLinkContext& Context);
    ~TCurrent();
    TCurrent(const TCurrent&) = delete;
    TCurrent& operator=(const TCurrent&) = delete;

   private:
    TExpTranslator* FPrevious;  // Not owned.
  };

 private:
  std::unique_ptr<TExpTranslator> FTranslator;
  std::recursive_mutex* FLock;  // Not owned.
};

// Adds an entry to the DBLink's log and to its job's, then raises OnLogOccur of both
// listeners on the user-interface thread.
void AddDBLinkLog(TDBLink& Link, TLogType Type, const std::string& Text, TDateTime When,
                  TUiDispatcher& Ui);
