// The dataset kinds over SQL connections and dBase-style files, as the job file and the flow
// chart know them. The SQL kinds live in their own files (query, ODBC and ADO, server
// tables); this header gathers them with the file-database kind.
#pragma once

#include "engine/datasets/odbc_dataset.h"
#include "engine/datasets/query_dataset.h"
#include "engine/datasets/server_dataset.h"
#include "engine/datasets/table_dataset.h"

// A dBase III, dBase IV or FoxPro table file.
class TXFFileDBDataSet : public TXFCustomTableDataSet {
 public:
  TXFFileDBDataSet();
  std::string GetObjectName() const override;
};
