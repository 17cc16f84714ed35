// What a dataset adapter asks of the DBLink that runs it: the import mode, whether repeated
// target rows are all updated, the error data and which run copy is the source. The DBLink
// implements it; the adapters only hold a reference.
#pragma once

#include <cstdint>
#include <string>

class TXFBaseDataSet;

// What the DBLink does with each source row in the target.
enum TImportMode : uint8_t { imAppend, imUpdate, imAppendUpdate, imDelete, imCopy };
inline constexpr uint8_t ImportModeLast = imCopy;

// Where a DBLink reads its rows: its source dataset, or the rows that failed last time.
enum TSourceDataType : uint8_t { sdtOrigin, sdtError };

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
