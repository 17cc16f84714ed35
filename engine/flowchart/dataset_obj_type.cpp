// Dataset kinds of the flow chart's boxes and their classes.
#include "engine/flowchart/dataset_obj_type.h"

#include "engine/datasets/dataset_kinds.h"
#include "engine/exports/export_targets.h"
#include "engine/datasets/text_dataset.h"

// Names are in TDataSetObjType order, so entry 0 names dotText, entry 22 dotADO and entry 23
// dotXLSX; the array length is DataSetObjTypeCount, so this list grows with the enum.
const std::array<std::string_view, DataSetObjTypeCount> DataSetObjClasses = {
    "TXFTextDataSet",   "TXFQueryDataSet",    "TXFODBCDataSet",  "TXFFileDBDataSet",
    "TXFOracleDataSet", "TXFDB2DataSet",      "TXFMSSQLDataSet", "TXFMySQLDataSet",
    "TSMExportToText",  "TSMExportToHTML",    "TSMExportToXLS",  "TSMExportToXML",
    "TSMExportToExcel", "TSMExportToWord",    "TSMExportToRTF",  "TSMExportToPDF",
    "TSMExportToDIF",   "TSMExportToLDIF",    "TSMExportToSPSS", "TSMExportToSYLK",
    "TSMExportToWKS",   "TSMExportToQuattro", "TXFADODataSet",  "TSMExportToXLSX"};

// Names are in TableType order, the same order as ExportKinds below, so entry i is the class whose
// kind is ExportKinds[i]; for example, TableType 3 is "TSMExportToSYLK" and dotSYLK.
const std::array<std::string_view, 15> SMEDataSetClasses = {
    "TSMExportToText",  "TSMExportToHTML", "TSMExportToXLS",     "TSMExportToSYLK",
    "TSMExportToDIF",   "TSMExportToWKS",  "TSMExportToQuattro", "TSMExportToXML",
    "TSMExportToRTF",   "TSMExportToSPSS", "TSMExportToPDF",     "TSMExportToLDIF",
    "TSMExportToExcel", "TSMExportToWord", "TSMExportToXLSX"};

namespace {

// The kind of each export format, indexed by TableType.
constexpr std::array<TDataSetObjType, 15> ExportKinds = {
    dotTXT, dotHTML, dotXLS,  dotSYLK, dotDIF,  dotWKS,      dotWQ,      dotXML,
    dotRTF, dotSPSS, dotPDF,  dotLDIF, dotOLEExcel, dotOLEWord, dotXLSX};

// The test uses dynamic_cast, so it also matches any class derived from T; this is why the order
// of the checks below matters.
template <class T>
bool Is(const TXFBaseDataSet& DataSet) {
  return dynamic_cast<const T*>(&DataSet) != nullptr;
}

}  // namespace

TDataSetObjType GetDataSetObjTypeFromDataset(const TXFBaseDataSet& DataSet) {
  if (Is<TXFTextDataSet>(DataSet)) return dotText;
  if (Is<TXFQueryDataSet>(DataSet)) return dotQuery;
  // The ADO class derives from the ODBC one, so it is asked first.
  if (Is<TXFADODataSet>(DataSet)) return dotADO;
  if (Is<TXFODBCDataSet>(DataSet)) return dotODBC;
  if (Is<TXFFileDBDataSet>(DataSet)) return dotFileDB;
  if (Is<TXFOracleDataSet>(DataSet)) return dotOracle;
  if (Is<TXFDB2DataSet>(DataSet)) return dotDB2;
  if (Is<TXFMSSQLDataSet>(DataSet)) return dotMSSQL;
  if (Is<TXFMySQLDataSet>(DataSet)) return dotMySQL;
  // Export targets are not told apart by class but by their TableType, looked up in ExportKinds;
  // for example, TableType 14 gives dotXLSX, and a TableType of 15 or more falls through to the
  // default.
  if (const auto* Export = dynamic_cast<const TSMECustomBaseComponent*>(&DataSet)) {
    const uint8_t TableType = Export->GetTableType();
    if (TableType < ExportKinds.size()) return ExportKinds[TableType];
  }
  // The default is also the answer for an unrecognised dataset, so the result alone does not
  // separate a real text dataset from an unknown one.
  return dotText;
}
