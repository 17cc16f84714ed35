// TUiQueue: the headless hand-over to the user-interface thread. Worker threads queue a call
// and wait for it; the thread that created the queue (the "user-interface" thread of the
// headless runner and the tests) runs the calls when it drains or pumps the queue. A call
// made on that thread runs in place.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/jobs/ui_dispatcher.h"

class TUiQueue : public TUiDispatcher {
 public:
  // The calling thread becomes the queue's user-interface thread.
  TUiQueue();
  ~TUiQueue() override;

  void Synchronize(const std::function<void()>& Call) override;

  bool OnUiThread() const { return std::this_thread::get_id() == FUiThread; }
  // On the user-interface thread: runs the queued calls; how many ran.
  int Drain();
  // On the user-interface thread: runs queued calls until Done holds (checked after every
  // call and on every Wake) or Seconds of wall time have passed; whether Done held.
  bool PumpUntil(const std::function<bool()>& Done, double Seconds = 1e9);
  // Makes a pumping thread check its condition again (any thread).
  void Wake();

 private:
  struct TTask;
  std::thread::id FUiThread;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TTask*> FTasks;  // Not owned: each lives on its caller's stack.
};

// The dispatcher that job execution hands its calls to; InPlaceDispatcher() unless set.
TUiDispatcher& JobUi();
// Null restores the in-place dispatcher. Not owned; must outlive the runs that use it.
void SetJobUi(TUiDispatcher* Ui);
// Waits until Done holds: pumping the queue when the caller is the queue's user-interface
// thread, else waiting on the condition with short naps. Used before joining a worker that
// may be waiting for the user-interface thread.
void WaitPumping(TUiDispatcher& Ui, const std::function<bool()>& Done);
