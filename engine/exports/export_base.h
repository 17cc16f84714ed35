// The root of the export targets (TSMECustomBaseComponent, TSMExportBaseComponent): every
// setting an export target saves, the operations of a dataset adapter as export targets
// answer them, the text of a value as the target's formats write it, and the protocol
// through which a DBLink's row loop drives a writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datasets/base_dataset.h"
#include "engine/exports/export_columns.h"
#include "engine/exports/export_data_formats.h"
#include "engine/exports/export_style.h"
#include "engine/exports/export_types.h"
#include "libutil/format_settings.h"

class TStringList;

// The default extension of a format (".TXT" for teText, ...).
std::string ExportDefaultExtension(TTableTypeExport Type);
// The file type name of a format ("Text file (*.txt)", ...).
std::string ExportFileTypeName(TTableTypeExport Type);

class TSMECustomBaseComponent : public TXFBaseDataSet {
 public:
  TSMECustomBaseComponent();
  ~TSMECustomBaseComponent() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // File name, columns, layout and ExportIfEmpty, then the other shared settings, then the
  // TXFBaseDataSet fields.
  void Assign(const TBaseObject& Source) override;
  std::string GetObjectName() const override;
  bool EqualTo(const TXFBaseDataSet& Other) const override;
  // "File type:%s", "File Name:%s".
  TStringList& GetSummary() override;
  // The whole source (Assign).
  void CopyGeneralProperty(const TXFBaseDataSet& Other) override;
  // Columns of another export target, or one per field definition of a TXFCustomDataSet.
  void AssignMetaDataFrom(const TXFBaseDataSet& Other) override;

  // ---- virtual operations of the export targets, in slot order ----
  // Sets the format; a non-empty file name takes the new format's default extension.
  virtual void SetTableType(TTableTypeExport Value);
  virtual int32_t MappingVersion() const { return 1; }
  virtual void Prepare() {}
  // The text of a value as this target writes it (see the .cpp for the rules).
  virtual std::string GetFieldStr(const TFieldValue& Value) const;
  // The extension of files this target writes.
  virtual std::string Extension() const;
  // Start of an export: which columns are visible, the format settings of this export.
  virtual void InternalBeforeProcess();
  // End of an export: the columns go again unless the user defined them.
  virtual void InternalAfterProcess();

  // ---- the writer a DBLink's row loop drives ----
  // Begins the output. MappedNames are the mapping's target field names, which become the
  // columns when the target has none. Each raises "... is not available yet" until its
  // format's writer exists.
  virtual void BeginExport(const std::vector<std::string>& MappedNames);
  // The field names of the visible columns, in column order.
  virtual std::vector<std::string> GetExportColumns() const;
  // One row: a value per visible column (null pointers and nulls write as empty text).
  // A row that fails leaves nothing of itself in the output.
  virtual void WriteExportRow(const std::vector<const TFieldValue*>& Values);
  // Begins a new page (a new file under RowsPerFile).
  virtual void NewExportPage();
  // Ends the output and puts the file in place.
  virtual void EndExport();
  // Drops an unfinished output: no file of this export replaces one of the same name.
  virtual void AbortExport() {}
  // Rows per page; 0 or less: one page.
  virtual int32_t GetRowsPerPage() const { return FRowsPerFile; }
  // Whether the rows go into an existing document (then no pages are begun).
  virtual bool GetWritesIntoExistingDocument() const { return false; }

  // ---- settings ----
  TTableTypeExport GetTableType() const { return static_cast<TTableTypeExport>(FTableType); }
  TSMOptions GetSMEOptions() const { return FSMEOptions; }
  void SetSMEOptions(TSMOptions Value) { FSMEOptions = Value; }
  bool HasOption(TSMOption Option) const { return (FSMEOptions & SMOptionBit(Option)) != 0; }
  TCharacterSet GetCharacterSet() const { return static_cast<TCharacterSet>(FCharacterSet); }
  void SetCharacterSet(TCharacterSet Value) { FCharacterSet = Value; }
  int32_t GetRowsPerFile() const { return FRowsPerFile; }
  void SetRowsPerFile(int32_t Value) { FRowsPerFile = Value; }
  bool GetSelectedRecord() const { return FSelectedRecord; }
  void SetSelectedRecord(bool Value) { FSelectedRecord = Value; }
  bool GetAddTitle() const { return FAddTitle; }
  void SetAddTitle(bool Value) { FAddTitle = Value; }
  const std::string& GetKeyGenerator() const { return FKeyGenerator; }
  void SetKeyGenerator(std::string Value) { FKeyGenerator = std::move(Value); }
  TStringList& GetHeader() const { return *FHeader; }
  TSMExportStyle& GetExportStyle() const { return *FExportStyle; }
  TStringList& GetFooter() const { return *FFooter; }
  TSMEDataFormats& GetSMEDataFormats() const { return *FSMEDataFormats; }
  bool GetExportIfEmpty() const { return FExportIfEmpty; }
  void SetExportIfEmpty(bool Value) { FExportIfEmpty = Value; }
  // #0: none.
  char GetSeparator() const { return FSeparator; }
  void SetSeparator(char Value) { FSeparator = Value; }
  char GetSMETextQualifier() const { return FSMETextQualifier; }
  void SetSMETextQualifier(char Value) { FSMETextQualifier = Value; }
  const std::string& GetSMERecordSeparator() const { return FSMERecordSeparator; }
  void SetSMERecordSeparator(std::string Value) { FSMERecordSeparator = std::move(Value); }
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(std::string Value) { FFileName = std::move(Value); }
  const std::string& GetSpecificationDir() const { return FSpecificationDir; }
  void SetSpecificationDir(std::string Value) { FSpecificationDir = std::move(Value); }
  TSMEColumns& GetColumns() const { return *FColumns; }
  TSMELayout GetLayout() const { return static_cast<TSMELayout>(FLayout); }
  void SetLayout(TSMELayout Value) { FLayout = Value; }
  int32_t GetLastExportColumnIndex() const { return FLastExportColumnIndex; }
  bool GetIsCustomColumns() const { return FIsCustomColumns; }
  void SetIsCustomColumns(bool Value) { FIsCustomColumns = Value; }
  // The code page of text output: empty for UTF-8 (whatever CharacterSet says, since this
  // system has no ANSI or OEM code page), else an iconv name ("GBK", "CP1252", "1252").
  const std::string& GetCodePage() const { return FCodePage; }
  void SetCodePage(std::string Value) { FCodePage = std::move(Value); }
  // Not saved.
  bool GetBlankIfZero() const { return FBlankIfZero; }
  void SetBlankIfZero(bool Value) { FBlankIfZero = Value; }
  bool GetRightToLeft() const { return FRightToLeft; }
  void SetRightToLeft(bool Value) { FRightToLeft = Value; }

  // The name the bytes are in, for XML declarations and HTML charsets: "UTF-8" or the
  // code page's own name.
  std::string EncodingName() const;
  // The format settings of the running export (valid from InternalBeforeProcess on).
  const TFormatSettings& GetExportSettings() const { return FExportSettings; }
  // The visible columns of the running export, in order. Not owned.
  const std::vector<const TSMEColumn*>& GetVisibleColumns() const { return FVisibleColumns; }

 protected:
  [[noreturn]] void NotAvailable() const;
  // Whether Value is written as an empty text under BlankIfZero (zero numbers and dates,
  // nulls).
  bool IsBlankIfZero(const TFieldValue& Value) const;

 private:
  TSMOptions FSMEOptions;
  uint8_t FCharacterSet = csANSI_WINDOWS;
  int32_t FRowsPerFile = 0;
  bool FSelectedRecord = false;
  bool FAddTitle = false;
  std::string FKeyGenerator = "Pelmora";
  std::unique_ptr<TStringList> FHeader;
  std::unique_ptr<TSMExportStyle> FExportStyle;
  std::unique_ptr<TStringList> FFooter;
  std::unique_ptr<TSMEDataFormats> FSMEDataFormats;
  bool FExportIfEmpty = true;
  char FSeparator = '\t';
  char FSMETextQualifier = '\0';
  std::string FSMERecordSeparator = "\r\n";
  uint8_t FTableType = teText;
  std::string FFileName;
  std::string FSpecificationDir;
  std::unique_ptr<TSMEColumns> FColumns;
  uint8_t FLayout = elColumnar;
  int32_t FLastExportColumnIndex = 0;
  bool FIsCustomColumns = false;
  std::string FCodePage;
  bool FBlankIfZero = false;
  bool FRightToLeft = false;

  TFormatSettings FExportSettings;
  // The date, time and date-time pictures of the running export.
  std::string FDateFormat, FTimeFormat, FDateTimeFormat;
  std::vector<const TSMEColumn*> FVisibleColumns;  // Not owned: items of FColumns.
};

class TSMExportBaseComponent : public TSMECustomBaseComponent {};
