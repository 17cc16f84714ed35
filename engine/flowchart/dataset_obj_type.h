// The kinds of dataset that a flow-chart box carries, the registered class of each kind, and
// the classification of a dataset object into its kind.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

class TXFBaseDataSet;

enum TDataSetObjType : uint8_t {
  dotText,
  dotQuery,
  dotODBC,
  dotFileDB,
  dotOracle,
  dotDB2,
  dotMSSQL,
  dotMySQL,
  dotTXT,
  dotHTML,
  dotXLS,
  dotXML,
  dotOLEExcel,
  dotOLEWord,
  dotRTF,
  dotPDF,
  dotDIF,
  dotLDIF,
  dotSPSS,
  dotSYLK,
  dotWKS,
  dotWQ,
  dotADO,
  dotXLSX
};
inline constexpr uint8_t DataSetObjTypeCount = dotXLSX + 1;

// Registered class name of each kind, indexed by TDataSetObjType.
extern const std::array<std::string_view, DataSetObjTypeCount> DataSetObjClasses;
// Registered class name of each export target, indexed by its TableType.
extern const std::array<std::string_view, 15> SMEDataSetClasses;

// The kind of a dataset by its class: text, query, ADO (before ODBC, from which it derives),
// ODBC, file database, Oracle, DB2, MS SQL, MySQL, an export target by its TableType; anything
// else is dotText.
TDataSetObjType GetDataSetObjTypeFromDataset(const TXFBaseDataSet& DataSet);
