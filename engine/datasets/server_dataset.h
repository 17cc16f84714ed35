// The server table kinds: Oracle, DB2 and SQL Server through unixODBC with the vendor's ODBC
// driver (DataBaseInfo's DriverName names it; SQL Server takes FreeTDS without one, Oracle
// and DB2 take the data source named by ServerName), MySQL through the native MariaDB client.
// The driver strings of the original driver layer are kept as data (ServerDriverInfo).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/datasets/create_table_sql.h"
#include "engine/datasets/sql_table_dataset.h"

class TStringList;

enum TMySQLConnType : uint8_t { mtDirect, mcClientLib, mcEmbedServer };
inline constexpr uint8_t MySQLConnTypeLast = mcEmbedServer;
enum TOracleConnType : uint8_t { ocClientLib };
inline constexpr uint8_t OracleConnTypeLast = ocClientLib;

// The ODBC driver SQL Server goes through when DriverName names none.
inline constexpr std::string_view MSSQLDefaultOdbcDriver = "FreeTDS";

// How a server kind was configured in the driver layer it was first written for: stored
// data that the dialogs show; the connection here is unixODBC or the MariaDB client.
struct TServerDriverInfo {
  std::string_view ConnectionName;
  std::string_view DriverName;
  std::string_view GetDriverFunc;
  std::string_view LibraryName;
  std::string_view VendorLib;
};
TServerDriverInfo ServerDriverInfo(TServerKind Kind, TMySQLConnType MySQLConnType = mtDirect);

// "host" or "host:port" into Host (or HostName) and Port.
void SetServerHost(TConnectionParams& Params, std::string_view HostKey, std::string_view Host);

class TDBExpressDataSet : public TXFSqlTableDataSet {
 public:
  // The connection type of Oracle and MySQL (0 for the others), then the parent's fields.
  void Assign(const TBaseObject& Source) override;
  // The connection settings and the connection type.
  void CopyGeneralProperty(const TXFBaseDataSet& Other) override;
  std::string GetObjectName() const override;
  // The same class, the table settings (connection included) and the connection type.
  bool EqualTo(const TXFBaseDataSet& Other) const override;

  void GetFieldDef() override;
  void GetTableNames(TStringList& List) override;
  bool TableIsExist() override;
  std::string GetCreateTableSQL() override;

  int64_t DeleteRecord(std::string_view KeyFields,
                       const std::vector<TFieldValue>& KeyValues) override;

  // Each server kind answers; the root raises the abstract-method error.
  virtual TServerKind GetServerKind() const;
  TConnectionParams GetConnectionParams() const override;

 protected:
  std::unique_ptr<TSqlConnection> CreateConnection() const override;
  // "User Name: %s" and "Table Name: %s".
  void AddUserAndTable();
  // The kind's stored connection type under Name; Always: written even when 0.
  void EnumConnType(TPropProcessor& Proc, TEnumMode Mode, std::string_view Name, uint8_t Last,
                    bool Always);
  uint8_t FConnType = 0;
};

class TXFOracleDataSet : public TDBExpressDataSet {
 public:
  TXFOracleDataSet();
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  std::string GetObjectName() const override;
  TStringList& GetSummary() override;
  // Upper-cased.
  std::string StatementTableName() const override;
  TServerKind GetServerKind() const override { return skOracle; }

  TOracleConnType GetOracleConnType() const { return static_cast<TOracleConnType>(FConnType); }
  void SetOracleConnType(TOracleConnType Value) { FConnType = Value; }

 protected:
  bool CommitAfterDelete() const override { return true; }
};

class TXFDB2DataSet : public TDBExpressDataSet {
 public:
  TXFDB2DataSet();
  std::string GetObjectName() const override;
  TStringList& GetSummary() override;
  TServerKind GetServerKind() const override { return skDB2; }

 protected:
  bool CommitAfterDelete() const override { return true; }
  bool CommitAfterCreate() const override { return true; }
};

class TXFMSSQLDataSet : public TDBExpressDataSet {
 public:
  TXFMSSQLDataSet();
  std::string GetObjectName() const override;
  TStringList& GetSummary() override;
  TServerKind GetServerKind() const override { return skMSSQL; }
};

class TXFMySQLDataSet : public TDBExpressDataSet {
 public:
  TXFMySQLDataSet();
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  std::string GetObjectName() const override;
  TStringList& GetSummary() override;
  // The table's names as SHOW TABLES lists them, compared as the server resolves names.
  bool TableIsExist() override;
  TServerKind GetServerKind() const override { return skMySQL; }

  TMySQLConnType GetMySQLConnType() const { return static_cast<TMySQLConnType>(FConnType); }
  void SetMySQLConnType(TMySQLConnType Value) { FConnType = Value; }
};

// The metadata's system name of a server kind; empty for any other adapter.
std::string_view ServerSystemName(const TXFBaseDataSet& DataSet);
// The connection settings of a server kind for the data layer (also the query dataset's).
TConnectionParams ServerConnectionParams(TServerKind Kind, const TDataBaseInfo& Info);
// The unconnected connection of a server kind.
std::unique_ptr<TSqlConnection> CreateServerConnection(TServerKind Kind);
