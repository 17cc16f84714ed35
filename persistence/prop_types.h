// The kinds of persistent properties, their binary sizes and the kinds of list objects.
#pragma once

#include <array>
#include <cstdint>

enum TPropType : uint8_t {
  ptUnknown,      // raw bytes; never stored
  ptComponent,    // not supported in this system
  ptColllection,  // not supported in this system
  ptObject,       // owned persistent object
  ptObjects,      // owned list object (stored through a list container)
  ptString,
  ptPString_,  // no class uses it; stored as an empty binary block
  ptStrings,   // owned string list
  ptPChar,     // text that reading appends to
  ptEnum,      // one byte, stored as the enumerator's name
  ptInteger,
  ptShortint,
  ptSmallInt,
  ptLongint,
  ptByte,
  ptWord,
  ptCardinal,
  ptBoolean,
  ptByteBool,
  ptWordBool,
  ptLongBool,
  ptChar,
  ptReal,  // held as a double
  ptSingle,
  ptDouble,
  ptExtended,
  ptComp,
  ptDate,
  ptTime,
  ptDateTime,
  ptSet8,
  ptSet16,
  ptSet32,
  ptSet64,
  ptSet128,
  ptSet256,
  ptShortStr,
  ptSet,  // no class uses it; stored as an empty binary block
};
inline constexpr int PropTypeCount = ptSet + 1;

// Bytes of a property kind when it is stored as a binary block; indexed by TPropType.
inline constexpr std::array<uint8_t, PropTypeCount> PropDataSize = {
    0, 0, 0, 0,  0,  0,  0, 0, 0, 1,  // ptUnknown .. ptEnum
    4, 1, 2, 4,  1,  2,  4,           // ptInteger .. ptCardinal
    1, 1, 2, 4,  1,                   // ptBoolean .. ptChar
    6, 4, 8, 10, 8,  8,  8, 8,        // ptReal .. ptDateTime
    1, 2, 4, 8,  16, 32, 0, 0};       // ptSet8 .. ptSet

enum TListClassType : uint8_t {
  lcStoredStrList,
  lcKLStringList,
  lcStringList,
  lcStack,
  lcList,
  lcUserDefine,
  lcUnknown,
};

// Which pass an enumeration of properties serves.
using TEnumMode = uint16_t;
inline constexpr TEnumMode emFree = 2;
inline constexpr TEnumMode emWrite = 3;
inline constexpr TEnumMode emRead = 4;
