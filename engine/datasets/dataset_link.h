// What a dataset adapter asks of the DBLink that runs it: the import mode, whether repeated
// target rows are all updated, the error data and which run copy is the source. The DBLink
// implements it; the adapters only hold a reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datalayer/field_value.h"
#include "datalayer/memory_table.h"

class TXFBaseDataSet;

// What the DBLink does with each source row in the target.
enum TImportMode : uint8_t { imAppend, imUpdate, imAppendUpdate, imDelete, imCopy };
inline constexpr uint8_t ImportModeLast = imCopy;

// Where a DBLink reads its rows: its source dataset, or the rows that failed last time.
enum TSourceDataType : uint8_t { sdtOrigin, sdtError };

// A row that the database refused, or did not commit, after the DBLink had handed it to its
// target (a batch of appends, a cached change, a keyed delete): what the target meant to do,
// the row's values by field name (the new values; the original ones for a deletion) and the
// database's or the connection's message.
struct TRefusedRow {
  TUpdateKind Kind = ukInserted;
  std::vector<std::string> FieldNames;
  std::vector<TFieldValue> Values;
  std::string Message;
};

class TDataSetDBLink {
 public:
  // In the update modes every target row with the row's key is updated, not only the first.
  virtual bool GetUpdateRepeatedRec() const = 0;
  virtual TImportMode GetImportMode() const = 0;
  virtual TSourceDataType GetSourceDataType() const = 0;
  // The .err file of the DBLink and loading it into the DBLink's error-data store.
  virtual std::string GetErrorDataFileName() const = 0;
  virtual void LoadErrorDataFromFile(const std::string& FileName) = 0;
  // The run copy that the DBLink reads its rows from; null before the run copies exist.
  virtual const TXFBaseDataSet* GetRunSourceDataSet() const = 0;
  // A target that writes later than the row loop hands a row over (batches, cached changes)
  // reports each row that then fails or is never committed here, once: the DBLink counts it
  // as an error row, takes back the count it made for it and keeps it in its error data.
  virtual void DataSetUpdateError(const TRefusedRow& Row) = 0;
  // A line for the DBLink's log from the target's database driver: it left a fast path the
  // server refused and went on another way. Nothing by default.
  virtual void DataSetNotice(const std::string& Text) { static_cast<void>(Text); }

 protected:
  ~TDataSetDBLink() = default;
};

// Whether a target that caches its changes applies them after a row. Update modes apply
// after every row, deletions never (they go by statement); the append modes after every
// PostRecords rows handled (added + deleted + updated + failed), after the source's last row,
// and after every row when EveryRow (a target that cannot hold a cache open). A PostRecords
// of 0 or less applies only after the last row.
bool ApplyDueAfterRow(TImportMode Mode, int64_t RowsHandled, int32_t PostRecords,
                      bool SourceHasMore, bool EveryRow = false);
