// The dataset kinds over SQL connections and dBase-style files, as the job file and the flow
// chart know them: their class tree, initial names and display names. Connecting, reading and
// writing come with each kind's own adapter code; until then a kind stores only the settings
// its parents store.
#pragma once

#include "engine/datasets/table_dataset.h"

// A user-written SQL text; a source only.
class TXFQueryDataSet : public TXFCustomDataSet {
 public:
  TXFQueryDataSet();
  std::string GetObjectName() const override;
};

// A table reached through an ODBC data source.
class TXFODBCDataSet : public TXFCustomTableDataSet {
 public:
  TXFODBCDataSet();
  std::string GetObjectName() const override;
};

// A table reached through a full connection string; otherwise an ODBC table.
class TXFADODataSet : public TXFODBCDataSet {
 public:
  TXFADODataSet();
  std::string GetObjectName() const override;
};

// A dBase III, dBase IV or FoxPro table file.
class TXFFileDBDataSet : public TXFCustomTableDataSet {
 public:
  TXFFileDBDataSet();
  std::string GetObjectName() const override;
};

// The root of the server tables reached through the native clients.
class TDBExpressDataSet : public TXFCustomTableDataSet {
 public:
  std::string GetObjectName() const override;
};

class TXFOracleDataSet : public TDBExpressDataSet {
 public:
  TXFOracleDataSet();
  std::string GetObjectName() const override;
};

class TXFDB2DataSet : public TDBExpressDataSet {
 public:
  TXFDB2DataSet();
  std::string GetObjectName() const override;
};

class TXFMSSQLDataSet : public TDBExpressDataSet {
 public:
  TXFMSSQLDataSet();
  std::string GetObjectName() const override;
};

class TXFMySQLDataSet : public TDBExpressDataSet {
 public:
  TXFMySQLDataSet();
  std::string GetObjectName() const override;
};
