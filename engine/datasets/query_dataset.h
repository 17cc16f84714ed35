// TXFQueryDataSet: a SQL text of the user's own as a source, on a connection of one of six
// kinds (an ODBC data source for ctDBParams and ctAlias, the server kinds' drivers for the
// others). The text reaches the server exactly as written and its rows stream forward-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/server_dataset.h"

class TSqlConnection;
class TSqlQueryRecordSet;
class TSqlStatement;
class TStringList;

class TXFQueryDataSet : public TXFCustomDataSet {
 public:
  TXFQueryDataSet();
  ~TXFQueryDataSet() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // The two connection types and the SQL text, then the parent's fields.
  void Assign(const TBaseObject& Source) override;
  std::string GetObjectName() const override;
  // The same ConnectType, SQL text and name.
  bool EqualTo(const TXFBaseDataSet& Other) const override;
  // "User Name: %s", "SQL Script is Following", then the SQL text.
  TStringList& GetSummary() override;
  void CopyGeneralProperty(const TXFBaseDataSet& Other) override;

  // The query record set, made on first use; the DBLink's error data when it put them in
  // place.
  std::shared_ptr<TRecordSet> GetDataset() override;
  void InitDatabase() override;
  void CloseDatabase() override;
  // A query never locates.
  bool LocateRecord(std::string_view KeyFields, const std::vector<TFieldValue>& KeyValues,
                    TLocateOptions Options = {}) override;
  std::string GetDataSetTableName() override;

  // The connection settings for the data layer; holds the password.
  TConnectionParams GetConnectionParams() const;

  TStringList& GetSQL() const { return *FSQL; }
  TMySQLConnType GetMySQLConnType() const { return static_cast<TMySQLConnType>(FMySQLConnType); }
  void SetMySQLConnType(TMySQLConnType Value) { FMySQLConnType = Value; }
  TOracleConnType GetOracleConnType() const {
    return static_cast<TOracleConnType>(FOracleConnType);
  }
  void SetOracleConnType(TOracleConnType Value) { FOracleConnType = Value; }

 protected:
  // A new, unconnected connection for the connect type.
  virtual std::unique_ptr<TSqlConnection> CreateConnection() const;

 private:
  uint8_t FMySQLConnType = mtDirect;
  uint8_t FOracleConnType = ocClientLib;
  std::unique_ptr<TStringList> FSQL;
  std::unique_ptr<TSqlConnection> FConnection;
  std::unique_ptr<TSqlStatement> FStatement;
  std::shared_ptr<TSqlQueryRecordSet> FQuery;
};
