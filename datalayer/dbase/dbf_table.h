// TDbfTable: the record set over one dBase III, dBase IV or FoxPro table file and its memo
// file. Rows are read from the file as the cursor moves (deleted rows are skipped); appended
// rows are buffered and written, with the header's record count, at each commit point, so
// that the file always opens with the rows written so far.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "datalayer/dbase/dbf_header.h"
#include "datalayer/record_set.h"

class TDbfMemoFile;
class TDbfCodec;

class TDbfTable : public TRecordSet {
 public:
  TDbfTable();
  ~TDbfTable() override;

  // The folder (DatabaseName) and the file name in it (TableName); the table file is the two
  // joined by "/" (a folder with or without a trailing "/" names the same file).
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(std::string Value);
  const std::string& TableName() const { return FTableName; }
  void SetTableName(std::string Value);
  std::string FileName() const;
  // The code page of tables whose language driver names none; "CP1252" unless set.
  void SetDefaultCodePage(std::string Value) { FDefaultCodePage = std::move(Value); }
  // The code page in force while open.
  const std::string& CodePage() const;

  // Run by Open before the file is opened, and after it opened.
  std::function<void()> BeforeOpen;
  std::function<void()> AfterOpen;

  // ---- TRecordSet ----
  // Raises EDatabaseError naming the file when it is missing, not a table, damaged, or its
  // memo file is missing.
  void Open() override;
  // Writes what is pending (see Commit) and closes the files.
  void Close() override;
  TRecordSetState State() const override { return FState; }
  const TFieldDefs& FieldDefs() const override { return FFieldDefs; }
  void First() override;
  void Next() override;
  void Prior() override;
  void Last() override;
  bool Eof() const override { return FEof; }
  bool Bof() const override { return FBof; }
  int64_t RecordCount() const override;
  int64_t RecNo() const override;
  const TFieldValue& GetValue(int Index) const override;
  void SetValue(int Index, const TFieldValue& Value) override;
  using TRecordSet::GetValue;
  using TRecordSet::SetValue;
  // Post raises EConvertError naming the field for a value the field or the code page cannot
  // hold; the row stays pending. Delete marks the row deleted in the file.
  void Append() override;
  void Edit() override;
  void Post() override;
  void Cancel() override;
  void Delete() override;
  using TRecordSet::Locate;
  bool Locate(const std::vector<std::string>& FieldNames, const std::vector<TFieldValue>& Values,
              TLocateOptions Options = {}) override;

  // ---- the table ----
  // A commit point: appended rows, memo blocks, then the header's record count are written.
  void Flush();
  // Flush, then the files are synced to the disk.
  void Commit();
  const TDbfHeader& Header() const { return FHeader; }
  // The field number (from 1, among the fields the record set shows) of a name, ASCII case
  // ignored; 0 when there is none.
  int FieldNo(std::string_view Name) const;
  // The descriptor of a field number; EDatabaseError when out of range.
  const TDbfField& FieldDescriptor(int FieldNo) const;

  // Creates a table file (TypeLetter "3" dBase III, "4" dBase IV, "F" FoxPro) with its memo
  // file when a field is a memo. Never replaces an existing table file: EDatabaseError then.
  static void CreateDBF(const std::string& FileName, std::string_view TypeLetter,
                        const std::vector<TDbfField>& Fields, std::string_view CodePage = "CP1252");
  // The open table's structure without rows, written as a new table file (and memo file).
  void CopyStructure(const std::string& TableFile, const std::string& MemoFile) const;
  // Removes every row: an empty copy is built beside the file ("~bak" appended to the names)
  // and renamed over it. Any failure is raised and leaves the original as it was; the table
  // is open afterwards when it was before.
  void EmptyTable();
  // The table files of a folder (".dbf", any case), regular files only, in name order.
  static std::vector<std::string> GetTableNames(const std::string& Folder);
  // The memo file beside a table file for a kind: the name with ".dbt" or ".fpt" in place of
  // its extension.
  static std::string MemoFileName(const std::string& TableFile, TDbfMemoKind Kind);

  // For tests that make the renaming of every table fail (null puts std::rename back).
  using TRenameFunction = int (*)(const char* From, const char* To);
  static void SetRenameFunction(TRenameFunction Function);

 protected:
  void FilterChanged() override;

 private:
  const char* Record(int64_t Index);
  // Decodes the row into FValues; false (after reporting it unless Quiet) when it cannot.
  bool DecodeRow(int64_t Index, const char* Bytes, bool Quiet);
  // Whether the row is shown: not deleted, readable, accepted by the filter.
  bool Shown(int64_t Index, bool Quiet);
  int64_t SeekForward(int64_t From, bool Quiet = false);
  int64_t SeekBackward(int64_t From, bool Quiet = false);
  void SetCurrent(int64_t Index);
  void CheckActive(std::string_view Operation) const;
  void PostPending();
  void WriteRecordBytes(int64_t Index, const char* Bytes, std::size_t Size, std::size_t At);
  void CloseFiles() noexcept;
  void WriteAppended();
  void WriteRecordCount();
  void ReloadCurrent();

  std::string FDatabaseName;
  std::string FTableName;
  std::string FDefaultCodePage = "CP1252";
  std::string FFileName;

  TRecordSetState FState = rsInactive;
  TFieldDefs FFieldDefs;
  std::vector<int> FVisible;  // descriptor index per data-layer field
  TDbfHeader FHeader;
  std::string FHeaderBytes;
  int FFd = -1;
  bool FReadOnly = false;
  std::unique_ptr<TDbfMemoFile> FMemo;
  std::unique_ptr<TDbfCodec> FCodec;

  int64_t FRecordCount = 0;   // records in the file and in FAppended
  int64_t FFlushedCount = 0;  // records written to the file
  std::string FAppended;      // records not yet written
  bool FHeaderDirty = false;
  bool FUnsynced = false;  // records written since the last sync
  std::vector<char> FReadBuffer;
  int64_t FBufferFirst = 0;
  int64_t FBufferCount = 0;

  int64_t FCurrent = -1;
  bool FEof = true;
  bool FBof = true;
  std::vector<TFieldValue> FValues;  // of FCurrent, or scratch while seeking
  int64_t FValuesOf = -1;
  std::vector<TFieldValue> FPending;      // the row being appended or edited
  std::unordered_set<int64_t> FReported;  // records reported as unreadable, once each
  mutable int64_t FRecNo = -1;            // -1: not known
  mutable int64_t FShownCount = -1;       // -1: not known
};
