// The check that an enumeration read from a stream as a byte is one of its values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

// Raises EReadError naming the property when Value is above Last.
inline void CheckStoredEnum(uint8_t Value, uint8_t Last, std::string_view Name) {
  if (Value > Last)
    throw EReadError("Invalid property value: " + std::string(Name) + " " + std::to_string(Value) +
                     " is not one of its values (0 to " + std::to_string(Last) + ")");
}
