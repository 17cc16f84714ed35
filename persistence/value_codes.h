// The code byte that opens every value of an object stream.
#pragma once

#include <cstdint>

enum TValueType : uint8_t {
  vaNull = 0x00,      // end of a list (and of properties, children, and the null record)
  vaList = 0x01,      // values up to a vaNull
  vaInt8 = 0x02,      // 1 byte, signed
  vaInt16 = 0x03,     // 2 bytes, signed
  vaInt32 = 0x04,     // 4 bytes, signed
  vaExtended = 0x05,  // 10 bytes, x87 80-bit extended
  vaString = 0x06,    // 1-byte length, then the bytes
  vaFalse = 0x08,
  vaTrue = 0x09,
  vaBinary = 0x0A,   // 32-bit signed count, then the bytes
  vaLString = 0x0C,  // 32-bit signed length, then the bytes
  vaSingle = 0x0F,   // 4 bytes IEEE
  vaDate = 0x11,     // 8 bytes IEEE double
  vaInt64 = 0x13,    // 8 bytes, signed
};

// The signature that opens every object stream.
inline constexpr char ObjectStreamSignature[4] = {'T', 'P', 'F', '0'};

// The deepest nesting of objects and lists that readers accept (the top object counts as one
// level); a corrupt stream must not exhaust the stack.
inline constexpr int MaxObjectStreamNesting = 256;
