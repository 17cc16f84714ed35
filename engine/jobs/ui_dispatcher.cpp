// The in-place dispatcher shared by callers that give none.
#include "engine/jobs/ui_dispatcher.h"

TUiDispatcher& InPlaceDispatcher() {
  static TInPlaceDispatcher Dispatcher;
  return Dispatcher;
}
