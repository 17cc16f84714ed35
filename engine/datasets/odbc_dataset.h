// The ODBC and ADO table kinds: a table of any database reached through unixODBC, by a data
// source (TXFODBCDataSet) or by a whole connection string of the user's (TXFADODataSet). The
// database system the user names (DatabaseType) picks the type vocabulary and the CREATE
// TABLE templates of the data-type metadata.
#pragma once

#include <string>

#include "engine/datasets/sql_table_dataset.h"

class TStringList;

class TXFODBCDataSet : public TXFSqlTableDataSet {
 public:
  TXFODBCDataSet();
  ~TXFODBCDataSet() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // DatabaseType, then the parent's fields.
  void Assign(const TBaseObject& Source) override;
  std::string GetObjectName() const override;
  // The same class, the table settings and the same DatabaseType.
  bool EqualTo(const TXFBaseDataSet& Other) const override;
  // "ODBC Name: %s", "User Name: %s", "Table Name: %s"; never a password.
  TStringList& GetSummary() override;
  // The fields of the other adapter; from another database system their type names go
  // through the pivot vocabulary into DatabaseType's.
  void AssignMetaDataFrom(const TXFBaseDataSet& Other) override;

  void GetFieldDef() override;
  void GetTableNames(TStringList& List) override;
  // Whether the driver lists the table (its table part; names compared as the database
  // resolves them, see TSqlTableAccess::TableListedOrFound).
  bool TableIsExist() override;
  // The generic statement of DatabaseType's templates.
  std::string GetCreateTableSQL() override;

  int64_t DeleteRecord(std::string_view KeyFields,
                       const std::vector<TFieldValue>& KeyValues) override;

  // The connection string the settings make: the data source, user and password, each value
  // braced where it holds ";" or a brace. Holds the password: never show it.
  virtual std::string GetConnectionString() const;
  TConnectionParams GetConnectionParams() const override;

  // The database system: a DBMSType name of the metadata.
  const std::string& GetDatabaseType() const { return FDatabaseType; }
  void SetDatabaseType(std::string Value) { FDatabaseType = std::move(Value); }
  // Every field's type name into the pivot vocabulary, or back into DatabaseType's.
  void AllDBDataTypeToODBC();
  void AllODBCToDBDataType();
  // The type names of DatabaseType.
  void GetAllDataTypes(TStringList& List) const;

 protected:
  std::unique_ptr<TSqlConnection> CreateConnection() const override;

 private:
  std::string FDatabaseType;
};

// A table reached through a connection string of the user's own, taken as an ODBC
// connection string exactly as given. The string is stored sealed like a password and is
// never shown: the summary names only its data source or driver.
class TXFADODataSet : public TXFODBCDataSet {
 public:
  TXFADODataSet();

  // Writes the connection string (DataBaseInfo's AliasName) sealed, as "ConnectionString",
  // and never in DataBaseInfo; a plain AliasName of an older file is still read.
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  std::string GetObjectName() const override;
  TStringList& GetSummary() override;
  // AliasName: the whole connection string.
  std::string GetConnectionString() const override;
  TConnectionParams GetConnectionParams() const override;

 private:
  std::string FSealedString;  // the stored form's stand-in while reading
};

// The names of the data sources the driver manager knows (user and system), sorted.
void GetODBCDataSourceNames(TStringList& List);
