// The connection settings of a dataset (TDataBaseInfo). The password is kept sealed in job
// files (libutil/secret_text.h) and never leaves the object in clear text but through
// GetPassWord.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "persistence/base_object.h"

enum TConnectType : uint8_t { ctDBParams, ctAlias, ctOracle, ctDB2, ctSQLServer, ctMySQL };
inline constexpr uint8_t ConnectTypeLast = ctMySQL;

// A secret string property: written sealed, read back opened; a plain value that an older
// file holds is taken as it is. Raises ESecretError when a sealed value cannot be opened.
void EnumSecretProp(TPropProcessor& Proc, std::string& Field, std::string_view Name,
                    TEnumMode Mode);

class TDataBaseInfo : public TBaseObject {
 public:
  TDataBaseInfo() = default;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  // Every setting but DBConnected equal, strings compared exactly.
  bool EqualTo(const TDataBaseInfo& Other) const;

  TConnectType GetConnectType() const { return static_cast<TConnectType>(FConnectType); }
  void SetConnectType(TConnectType Value) { FConnectType = Value; }
  // Oracle service identifier.
  const std::string& GetSID() const { return FSID; }
  void SetSID(std::string Value) { FSID = std::move(Value); }
  const std::string& GetPort() const { return FPort; }
  void SetPort(std::string Value) { FPort = std::move(Value); }
  // ODBC data source name.
  const std::string& GetAliasName() const { return FAliasName; }
  void SetAliasName(std::string Value) { FAliasName = std::move(Value); }
  const std::string& GetDriverName() const { return FDriverName; }
  void SetDriverName(std::string Value) { FDriverName = std::move(Value); }
  const std::string& GetServerName() const { return FServerName; }
  void SetServerName(std::string Value) { FServerName = std::move(Value); }
  const std::string& GetDataBaseName() const { return FDataBaseName; }
  void SetDataBaseName(std::string Value) { FDataBaseName = std::move(Value); }
  // Folder of file databases.
  const std::string& GetPath() const { return FPath; }
  void SetPath(std::string Value) { FPath = std::move(Value); }
  const std::string& GetHostName() const { return FHostName; }
  void SetHostName(std::string Value) { FHostName = std::move(Value); }
  const std::string& GetUserName() const { return FUserName; }
  void SetUserName(std::string Value) { FUserName = std::move(Value); }
  const std::string& GetPassWord() const { return FPassWord; }
  void SetPassWord(std::string Value) { FPassWord = std::move(Value); }
  // The dialogs' remembered connected state.
  bool GetDBConnected() const { return FDBConnected; }
  void SetDBConnected(bool Value) { FDBConnected = Value; }

 private:
  uint8_t FConnectType = ctDBParams;
  std::string FSID;
  std::string FPort = "1521";
  std::string FAliasName;
  std::string FDriverName;
  std::string FServerName;
  std::string FDataBaseName;
  std::string FPath;
  std::string FHostName;
  std::string FUserName;
  std::string FPassWord;
  bool FDBConnected = false;
};
