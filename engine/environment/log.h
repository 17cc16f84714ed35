// A log entry: its type, when it occurred and its text.
#pragma once

#include <cstdint>
#include <string>

#include "persistence/base_object.h"

enum TLogType : uint8_t { ltError, ltWarnint, ltInfo };
inline constexpr int LogTypeCount = 3;

// The display name of a log type in the current language (SLogType_Error, SLogType_Warning,
// SLogType_Information); the number itself for a value outside the three.
std::string LogTypeName(uint8_t LogType);

class TXFLog : public TBaseObject {
 public:
  // Zero and empty, as the reader creates it.
  TXFLog() = default;
  TXFLog(TLogType ALogType, TDateTime AOccurTime, std::string AEvent)
      : LogType(ALogType), OccurTime(AOccurTime), Event(std::move(AEvent)) {}

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  // A byte: a stream may hold a value outside TLogType, which is kept as it is.
  uint8_t LogType = ltError;
  TDateTime OccurTime = 0;
  std::string Event;
};
