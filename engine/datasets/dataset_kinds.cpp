// The dataset kinds: initial names and display names.
#include "engine/datasets/dataset_kinds.h"

TXFQueryDataSet::TXFQueryDataSet() {
  SetName("Query");
}

std::string TXFQueryDataSet::GetObjectName() const {
  return "Query DataSet";
}

TXFODBCDataSet::TXFODBCDataSet() {
  SetName("ODBC");
}

std::string TXFODBCDataSet::GetObjectName() const {
  return "ODBC DataSet";
}

TXFADODataSet::TXFADODataSet() {
  SetName("ADO");
}

std::string TXFADODataSet::GetObjectName() const {
  return "ADO DataSet";
}

TXFFileDBDataSet::TXFFileDBDataSet() {
  SetName("FileDB");
}

std::string TXFFileDBDataSet::GetObjectName() const {
  return "FileDB DataSet";
}

std::string TDBExpressDataSet::GetObjectName() const {
  return "ExpressDataSet";
}

TXFOracleDataSet::TXFOracleDataSet() {
  SetName("ORA");
}

std::string TXFOracleDataSet::GetObjectName() const {
  return "Oracle DataSet";
}

TXFDB2DataSet::TXFDB2DataSet() {
  SetName("DB2");
}

std::string TXFDB2DataSet::GetObjectName() const {
  return "DB2 DataSet";
}

TXFMSSQLDataSet::TXFMSSQLDataSet() {
  SetName("MSSQL");
}

std::string TXFMSSQLDataSet::GetObjectName() const {
  return "MSSQL DataSet";
}

TXFMySQLDataSet::TXFMySQLDataSet() {
  SetName("MySQL");
}

std::string TXFMySQLDataSet::GetObjectName() const {
  return "MySQL DataSet";
}
