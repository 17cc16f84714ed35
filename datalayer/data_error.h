// The failure of a record-set operation: a state that does not allow it, a missing field, a
// bad filter, a required value missing.
#pragma once

#include "platform/exceptions.h"

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};
