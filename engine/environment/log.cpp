// TXFLog and the names of the log types.
#include "engine/environment/log.h"

#include "engine/environment/messages.h"

// Takes a byte rather than TLogType, so a value read from a stream falls to the default branch.
// For example, 7 gives "7".
std::string LogTypeName(uint8_t LogType) {
  switch (LogType) {
    case ltError:
      return SLogType_Error.Text();
    case ltWarnint:
      return SLogType_Warning.Text();
    case ltInfo:
      return SLogType_Information.Text();
    default:
      return std::to_string(LogType);
  }
}

void TXFLog::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, LogType, "LogType");
  EnumProp<ptDouble>(Proc, OccurTime, "OccurTime");
  EnumProp<ptString>(Proc, Event, "Event");
}

void TXFLog::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TXFLog*>(&Source);
  // For a source that is not a TXFLog, the base Assign handles it and these fields are left
  // untouched.
  if (!Other) return TBaseObject::Assign(Source);
  LogType = Other->LogType;
  OccurTime = Other->OccurTime;
  Event = Other->Event;
}
