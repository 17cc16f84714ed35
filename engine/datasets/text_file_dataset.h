// TTextFileDataset: a delimited or fixed-width text file as a read-only record set of string
// columns. Opening reads the file once to learn where every record starts, which records are
// bad and how many there are; a record's values are parsed again when it becomes current, so
// a file of any size opens in a few bytes of memory per record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/text_bad_records.h"
#include "engine/datasets/text_file_layout.h"
#include "engine/datasets/text_file_reader.h"
#include "engine/datasets/text_record_index.h"
#include "engine/datasets/text_record_parser.h"
#include "datalayer/record_set.h"

class TTextFileDataset : public TRecordSet {
 public:
  // Characters of every column's string field.
  static constexpr int32_t ColumnWidth = 30;

  TTextFileDataset();
  ~TTextFileDataset() override;

  // ---- settings; changing one closes the record set ----
  // Path of the file.
  const std::string& GetTableName() const { return FTableName; }
  void SetTableName(std::string Value);
  TTextFileType GetTextFileType() const { return FTextFileType; }
  void SetTextFileType(TTextFileType Value);
  // Separators and qualifier in tag notation, kept as entered.
  const std::string& GetColumnSeperator() const { return FColumnSeperator; }
  void SetColumnSeperator(std::string Value);
  const std::string& GetRowSeperator() const { return FRowSeperator; }
  void SetRowSeperator(std::string Value);
  // Refuses a text that decodes to more than one character.
  const std::string& GetStringQualifier() const { return FStringQualifier; }
  void SetStringQualifier(std::string Value);
  // Digits and ";" only (else refused), e.g. "10;5;8".
  const std::string& GetColumnWidths() const { return FColumnWidths; }
  void SetColumnWidths(std::string Value);
  // Lines skipped at the start; refuses a negative count.
  int32_t GetSkipRows() const { return FSkipRows; }
  void SetSkipRows(int32_t Value);
  bool GetExtractColumnNamesFromFirstLine() const { return FExtractColumnNames; }
  void SetExtractColumnNamesFromFirstLine(bool Value);
  // Above this many columns the user is asked before loading.
  int32_t GetMaxFieldsWarn() const { return FMaxFieldsWarn; }
  void SetMaxFieldsWarn(int32_t Value);
  // Keep records whose number of values differs from the number of columns.
  bool GetLoadBadRecords() const { return FLoadBadRecords; }
  void SetLoadBadRecords(bool Value);
  // The file's code page (iconv name); empty or UTF-8 reads the bytes as they are.
  const std::string& GetCodePage() const { return FCodePage; }
  void SetCodePage(std::string Value);

  // Numbers (from 1, counted after the column-name record) of the bad records of the last
  // open, and the lines it skipped (each kept up to MaxTextValueBytes).
  //
  // A record is bad when its number of values differs from the number of columns (a blank
  // line is a record of one empty value), when a value is longer than MaxTextValueBytes, or
  // when it holds bytes that are not valid in the code page. Bad records are loaded (padded)
  // only with LoadBadRecords and only for the first reason; every other one is skipped and
  // reported through the row-error handler while opening (without a handler, opening fails).
  const TTextBadRecords& GetBadRecords() const { return FBadRecords; }
  const std::vector<std::string>& GetSkippedRows() const { return FSkippedRows; }

  // Run after every successful open (the adapter's DataSetAfterOpen).
  std::function<void()> AfterOpen;

  // ---- record-set protocol ----
  void Open() override;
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
  // 0 places the cursor before the first record; outside 0..RecordCount raises
  // "SetRecNo: out of range" and leaves the cursor.
  void SetRecNo(int64_t Value);
  // A bookmark is the record's position in the file's list of records; -1 without one.
  int64_t GetBookmark() const;
  // EDatabaseError when the record is not shown (unknown or filtered out).
  void GotoBookmark(int64_t Bookmark);

  const TFieldValue& GetValue(int Index) const override;
  using TRecordSet::GetValue;
  using TRecordSet::SetValue;
  // Accepted and forgotten: the file is never written.
  void SetValue(int Index, const TFieldValue& Value) override;
  void Append() override;
  void Edit() override;
  void Post() override;
  void Cancel() override;
  // Refused: nothing is removed from the file.
  void Delete() override;

  using TRecordSet::Locate;
  bool Locate(const std::vector<std::string>& FieldNames, const std::vector<TFieldValue>& Values,
              TLocateOptions Options = {}) override;

 protected:
  void FilterChanged() override;

 private:
  void Changed();
  void CheckActive() const;
  // Raises for an index outside the fields.
  [[gnu::noinline]] void CheckFieldIndex(int Index) const;
  void Load();
  void MakeFieldDefs(const TTextRecordParser& Parser, int64_t Count);
  // Why a record is bad, for the row-error handler; Invalid as Load's Found takes it.
  std::string BadRecordMessage(int64_t Record, bool TooLong, int64_t Values, int64_t Fields,
                               int64_t Invalid);
  int64_t ShownCount() const;
  int64_t ShownRecord(int64_t Position) const;
  bool HasCurrent() const { return FCurrent >= 0 && FCurrent < ShownCount(); }
  // The values of a record, parsed from the file (padded with empty texts).
  void ReadRecord(int64_t Record, std::vector<TFieldValue>& Row) const;
  void MoveTo(int64_t Position);

  std::string FTableName;
  TTextFileType FTextFileType = tftDelimited;
  std::string FColumnSeperator = ",";
  std::string FRowSeperator = "<cr><lf>";
  std::string FStringQualifier = "\"";
  std::string FColumnWidths;
  int32_t FSkipRows = 0;
  bool FExtractColumnNames = false;
  int32_t FMaxFieldsWarn = 999;
  bool FLoadBadRecords = false;
  std::string FCodePage;

  TTextBadRecords FBadRecords;
  std::vector<std::string> FSkippedRows;

  TRecordSetState FState = rsInactive;
  TFieldDefs FFieldDefs;
  TTextRecordIndex FIndex;
  // Records the filter shows, in file order; used only while a filter is on.
  std::vector<int64_t> FShown;
  bool FUseShown = false;
  // Reading on demand moves the reader and the parser, not what the set shows.
  mutable TTextFileReader FReader;
  mutable std::unique_ptr<TTextRecordParser> FParser;
  std::vector<TFieldValue> FRow;  // the current record's values
  int64_t FCurrent = -1;          // position among the shown records
  bool FEof = true;
  bool FBof = true;
};
