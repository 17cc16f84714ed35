// Persistent classes of the tests: one per shape of stored data. TTestLog has the three
// properties of a log entry and is registered as "TXFLog" until the real class exists.
#pragma once

#include <memory>
#include <string>

#include "persistence/base_object.h"
#include "platform/string_list.h"

// Each override calls the base class first, so the inherited properties are enumerated before
// these. The tag given to EnumProp picks the stored kind: a byte for LogType and a double for
// OccurTime.
class TTestLog : public TBaseObject {
 public:
  TTestLog() = default;
  // AEvent is taken by value and moved into Event.
  TTestLog(uint8_t ALogType, TDateTime AOccurTime, std::string AEvent)
      : LogType(ALogType), OccurTime(AOccurTime), Event(std::move(AEvent)) {}
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override {
    TBaseObject::EnumrateProperties(Proc, Mode);
    EnumProp<ptByte>(Proc, LogType, "LogType");
    EnumProp<ptDouble>(Proc, OccurTime, "OccurTime");
    EnumProp<ptString>(Proc, Event, "Event");
  }
  uint8_t LogType = 0;
  TDateTime OccurTime = 0;
  std::string Event;
};

// The list of names that EnumEnumProp receives for Kind, in one comma-separated string with three
// names.
inline constexpr std::string_view TestKindNames = "kaNone,kaFirst,kaSecond";

// One property of most kinds; each golden file sets a few of them.
class TTestValues : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override {
    TBaseObject::EnumrateProperties(Proc, Mode);
    EnumProp<ptInteger>(Proc, I1, "I1");
    EnumProp<ptInteger>(Proc, I2, "I2");
    EnumProp<ptInteger>(Proc, I3, "I3");
    EnumProp<ptInteger>(Proc, I4, "I4");
    EnumProp<ptInteger>(Proc, I5, "I5");
    EnumProp<ptString>(Proc, Str, "Str");
    EnumProp<ptString>(Proc, Str2, "Str2");
    EnumProp<ptSet8>(Proc, Set8, "Set8");
    EnumProp<ptSet16>(Proc, Set16, "Set16");
    EnumProp<ptSet128>(Proc, Set128, "Set128");
    EnumProp<ptExtended>(Proc, Ext, "Ext");
    EnumProp<ptDouble>(Proc, Dbl, "Dbl");
    EnumProp<ptSingle>(Proc, Sgl, "Sgl");
    EnumProp<ptDateTime>(Proc, When, "When");
    // Kind is a plain byte, enumerated with TestKindNames as its list of names.
    EnumEnumProp(Proc, Kind, "Kind", TestKindNames);
    EnumStringsProp(Proc, Lines, "Lines");
    EnumProp<ptShortint>(Proc, Short, "Short");
    EnumProp<ptSmallInt>(Proc, Small, "Small");
    EnumProp<ptWord>(Proc, Word, "Word");
    EnumProp<ptCardinal>(Proc, Card, "Card");
    EnumProp<ptComp>(Proc, Comp, "Comp");
    EnumProp<ptChar>(Proc, Ch, "Ch");
    // Only WordBool gets a fourth argument, its value tested for non-zero.
    EnumProp<ptWordBool>(Proc, WordBool, "WordBool", WordBool != 0);
    EnumProp<ptShortStr>(Proc, Font, "Font");
    EnumProp<ptPChar>(Proc, Memo, "Memo");
    EnumObjectProp(Proc, Child, "Child");
    EnumObjectsProp(Proc, Items, "Items");
  }
  int32_t I1 = 0, I2 = 0, I3 = 0, I4 = 0, I5 = 0;
  std::string Str, Str2;
  uint8_t Set8 = 0;
  uint16_t Set16 = 0;
  TSet128 Set128{};
  long double Ext = 0;
  double Dbl = 0;
  float Sgl = 0;
  TDateTime When = 0;
  uint8_t Kind = 0;
  // Lines, Child and Items are owned through unique_ptr and start out null.
  std::unique_ptr<TStringList> Lines;
  int8_t Short = 0;
  int16_t Small = 0;
  uint16_t Word = 0;
  uint32_t Card = 0;
  int64_t Comp = 0;
  char Ch = 0;
  uint16_t WordBool = 0;
  TShortStr Font{31};
  std::string Memo;
  std::unique_ptr<TTestLog> Child;
  std::unique_ptr<TObject> Items;
};

class TTestLongNames : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override {
    TBaseObject::EnumrateProperties(Proc, Mode);
    // The two property names are 254 'N's and 255 'M's, one character apart in length.
    EnumProp<ptInteger>(Proc, N, std::string(254, 'N'));
    EnumProp<ptInteger>(Proc, M, std::string(255, 'M'));
  }
  int32_t N = 0, M = 0;
};

// A Boolean and a byte whose constructor default is not zero.
class TTestFlag : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override {
    TBaseObject::EnumrateProperties(Proc, Mode);
    EnumProp<ptBoolean>(Proc, Flag, "Flag");
    EnumProp<ptByte>(Proc, Count, "Count");
  }
  // Flag and Count start at true and 5 rather than zero, so a freshly built object differs from
  // one with zeroed fields.
  bool Flag = true;
  uint8_t Count = 5;
};
