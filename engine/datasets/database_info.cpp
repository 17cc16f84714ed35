// TDataBaseInfo: connection settings, with the password sealed in streams.
#include "engine/datasets/database_info.h"

#include "engine/datasets/stored_enum.h"
#include "libutil/secret_text.h"

void EnumSecretProp(TPropProcessor& Proc, std::string& Field, std::string_view Name,
                    TEnumMode Mode) {
  if (Mode == emWrite) {
    // Only the sealed copy goes to the stream; Field keeps its clear text.
    std::string Sealed = SealSecret(Field);
    EnumProp<ptString>(Proc, Sealed, Name);
  } else if (Mode == emRead) {
    // The enumeration runs once per stored property: only the pass that reads this one
    // leaves a value here.
    std::string Stored;
    EnumProp<ptString>(Proc, Stored, Name);
    // An empty stored text is not opened and leaves Field as it was.
    if (!Stored.empty()) Field = OpenSecret(Stored);
  } else {
    // Modes other than reading and writing see the clear text directly.
    EnumProp<ptString>(Proc, Field, Name);
  }
}

void TDataBaseInfo::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, FConnectType, "ConnectType");
  // The stored connect type is checked against ConnectTypeLast right after it is read.
  if (Mode == emRead) CheckStoredEnum(FConnectType, ConnectTypeLast, "ConnectType");
  EnumProp<ptString>(Proc, FSID, "SID");
  EnumProp<ptString>(Proc, FPort, "Port");
  EnumProp<ptString>(Proc, FAliasName, "AliasName");
  EnumProp<ptString>(Proc, FDriverName, "DriverName");
  EnumProp<ptString>(Proc, FServerName, "ServerName");
  EnumProp<ptString>(Proc, FDataBaseName, "DataBaseName");
  EnumProp<ptString>(Proc, FPath, "Path");
  EnumProp<ptString>(Proc, FHostName, "HostName");
  EnumProp<ptString>(Proc, FUserName, "UserName");
  // The password is the only property routed through EnumSecretProp, so it is the one setting
  // written sealed.
  EnumSecretProp(Proc, FPassWord, "PassWord", Mode);
  EnumProp<ptBoolean>(Proc, FDBConnected, "DBConnected");
}

void TDataBaseInfo::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TDataBaseInfo*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  if (Other == this) return;
  FConnectType = Other->FConnectType;
  FSID = Other->FSID;
  FPort = Other->FPort;
  FAliasName = Other->FAliasName;
  FDriverName = Other->FDriverName;
  FServerName = Other->FServerName;
  FDataBaseName = Other->FDataBaseName;
  FPath = Other->FPath;
  FHostName = Other->FHostName;
  FUserName = Other->FUserName;
  // The connected state is copied too, although EqualTo ignores it.
  FPassWord = Other->FPassWord;
  FDBConnected = Other->FDBConnected;
}

// FDBConnected is left out, so two objects that differ only in connected state compare equal.
bool TDataBaseInfo::EqualTo(const TDataBaseInfo& Other) const {
  return FConnectType == Other.FConnectType && FSID == Other.FSID && FPort == Other.FPort &&
         FAliasName == Other.FAliasName && FDriverName == Other.FDriverName &&
         FServerName == Other.FServerName && FDataBaseName == Other.FDataBaseName &&
         FPath == Other.FPath && FHostName == Other.FHostName && FUserName == Other.FUserName &&
         FPassWord == Other.FPassWord;
}
