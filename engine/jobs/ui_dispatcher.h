// The hand-over of a call to the user-interface thread. The engine calls every notification
// and event expression that must run there through a dispatcher; a front end plugs in one
// that queues the call to its event loop and waits, tests and single runs use the one that
// runs the call in place.
#pragma once

#include <functional>

class TUiDispatcher {
 public:
  virtual ~TUiDispatcher() = default;
  // Runs Call on the user-interface thread and returns when it has finished; an exception
  // of Call reaches the caller.
  virtual void Synchronize(const std::function<void()>& Call) = 0;
};

// Runs the call on the calling thread.
class TInPlaceDispatcher : public TUiDispatcher {
 public:
  void Synchronize(const std::function<void()>& Call) override { Call(); }
};

// A process-wide in-place dispatcher for callers that give none.
TUiDispatcher& InPlaceDispatcher();
