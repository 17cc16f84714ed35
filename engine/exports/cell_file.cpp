// TSMExportToCellFile: files, parts and the row loop of the cell writers.
#include "engine/exports/cell_file.h"

#include "platform/string_list.h"

TSMExportToCellFile::TSMExportToCellFile() = default;

TSMExportToCellFile::~TSMExportToCellFile() = default;

// Replaces any previous TExportFile. CreateFileStream calls this once for each part, using the
// code page the format asks for.
void TSMExportToCellFile::InternalFileCreate(const std::string& FileName) {
  FFile = std::make_unique<TExportFile>(FileName, OutputCodePage());
}

void TSMExportToCellFile::WriteString(std::string_view Text) {
  FFile->Write(Text);
}

// Each line becomes its own output unit. It is passed as text whatever it holds, with Row set to
// its line number counted from 1 and Column set to -1.
void TSMExportToCellFile::WriteLines(const TStringList& Lines) {
  const TFieldValue Empty;
  for (int I = 0; I < Lines.GetCount(); ++I) {
    const TFieldValue Line = TFieldValue::FromText(Lines.GetString(I));
    WriteRowStart(false);
    WriteData(Lines.GetString(I), ctString, I + 1, -1, Line, nullptr, taLeftJustify, 0);
    WriteRowEnd(false);
    FFile->EndUnit();
  }
}

void TSMExportToCellFile::WriteHeader() {
  WriteLines(GetHeader());
}

void TSMExportToCellFile::WriteFooter() {
  WriteLines(GetFooter());
}

std::string TSMExportToCellFile::CaptionOf(const TSMEColumn& Column) const {
  if (HasOption(soUseFieldNameAsCaption) || Column.GetTitle().GetCaption().empty())
    return Column.GetFieldName();
  return Column.GetTitle().GetCaption();
}

// Each caption cell gets Row 0 and its visible column's index counted from 0. The title's font,
// alignment and color are used instead of the column's own.
void TSMExportToCellFile::WriteCaptions() {
  if (!GetAddTitle() || !TitleIsSupported()) return;
  const std::vector<const TSMEColumn*>& Columns = GetVisibleColumns();
  WriteRowStart(true);
  for (std::size_t I = 0; I < Columns.size(); ++I) {
    const TSMEColumn& Column = *Columns[I];
    const std::string Caption = CaptionOf(Column);
    WriteData(Caption, ctString, 0, static_cast<int32_t>(I), TFieldValue::FromText(Caption),
              &Column.GetTitle().GetFont(), Column.GetTitle().GetAlignment(),
              Column.GetTitle().GetColor());
  }
  WriteRowEnd(true);
  if (HasOption(soBlankRowAfterCaptions)) WriteBlankRow();
}

void TSMExportToCellFile::WriteBlankRow() {
  WriteRowStart(true);
  WriteRowEnd(true);
}

// FInData is set after WriteDataBegin and before the captions, so the caption row and its blank
// row belong to the data section. The header lines before it see FInData false.
void TSMExportToCellFile::WriteFileOpening() {
  WriteFileBegin();
  FFile->EndUnit();
  WriteHeader();
  WriteDataBegin();
  FInData = true;
  WriteCaptions();
  FFile->EndUnit();
}

// FInData is cleared first, so WriteDataEnd and the footer lines see the writer outside the data
// section.
void TSMExportToCellFile::WriteFileClosing() {
  FInData = false;
  WriteDataEnd();
  FFile->EndUnit();
  WriteFooter();
  WriteFileEnd();
  FFile->EndUnit();
}

void TSMExportToCellFile::CreateFileStream(const std::string& FileName, int32_t FileIndex) {
  FFileIndex = FileIndex;
  FFileRows = 0;
  InternalFileCreate(FileName);
  WriteFileOpening();
}

// The empty check counts rows across all parts, not just this one. With ExportIfEmpty off, a run
// with no rows leaves no file, while a later part that received no rows is still kept. A second
// call after the file is gone does nothing.
void TSMExportToCellFile::CloseFileStream() {
  if (!FFile) return;
  WriteFileClosing();
  if (FTotalRows == 0 && !GetExportIfEmpty())
    FFile->Abandon();
  else
    FFile->Commit();
  FFile.reset();
}

// Part 0 keeps the name unchanged; other parts put the index plus 1 before the extension, so
// "/out/Unit.csv" with FileIndex 1 gives "/out/Unit_2.csv". A dot found only in a directory name,
// or a leading dot of the file name, is not treated as an extension, so ".csv" gives ".csv_2".
std::string TSMExportToCellFile::PartFileName(int32_t FileIndex) const {
  const std::string& Name = GetFileName();
  if (FileIndex <= 0) return Name;
  const std::size_t Slash = Name.rfind('/');
  std::size_t Dot = Name.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash) ||
      Dot == (Slash == std::string::npos ? 0 : Slash + 1))
    Dot = Name.size();
  return Name.substr(0, Dot) + "_" + std::to_string(FileIndex + 1) + Name.substr(Dot);
}

bool TSMExportToCellFile::GetWritesIntoExistingDocument() const {
  return HasOption(soMergeData) && MergeIsSupported();
}

// Columns are made from the mapped names, each 20 wide, only when the target has none.
// InternalBeforeProcess must run before the file opens, because it builds the visible columns and
// format settings that the opening and caption writers read.
void TSMExportToCellFile::BeginExport(const std::vector<std::string>& MappedNames) {
  if (!WriterAvailable()) NotAvailable();
  if (GetFileName().empty()) throw EFCreateError("The export target has no file name");
  if (GetColumns().GetCount() == 0)
    for (const std::string& Name : MappedNames) GetColumns().AddColumn(Name).SetWidth(20);
  Prepare();
  InternalBeforeProcess();
  FTotalRows = 0;
  FFile.reset();
  CreateFileStream(PartFileName(0), 0);
}

// Values match visible columns by position, and a missing or null pointer writes a null value. Row
// is this part's row count plus one, and it is committed only after the row's unit is ended.
void TSMExportToCellFile::WriteExportRow(const std::vector<const TFieldValue*>& Values) {
  if (!FFile) throw EWriteError("The export has not begun");
  const std::vector<const TSMEColumn*>& Columns = GetVisibleColumns();
  static const TFieldValue Null;
  const int64_t Row = FFileRows + 1;
  try {
    WriteRowStart(false);
    for (std::size_t I = 0; I < Columns.size(); ++I) {
      const TFieldValue& Value = I < Values.size() && Values[I] ? *Values[I] : Null;
      const TSMEColumn& Column = *Columns[I];
      WriteData(GetFieldStr(Value), Column.GetDataType(), Row, static_cast<int32_t>(I), Value,
                &Column.GetFont(), Column.GetAlignment(),
                GetExportStyle().RowColor(Row, Column.GetColor()));
    }
    WriteRowEnd(false);
    FFile->EndUnit();
  } catch (...) {
    FFile->DiscardUnit();
    throw;
  }
  FFileRows = Row;
  ++FTotalRows;
}

// FFileIndex is read for both arguments before CreateFileStream changes it, so file index 0 is
// followed by part "_2".
void TSMExportToCellFile::NewExportPage() {
  CloseFileStream();
  CreateFileStream(PartFileName(FFileIndex + 1), FFileIndex + 1);
}

// InternalAfterProcess runs after the last part is in place; it drops the columns made at
// BeginExport unless the columns are custom.
void TSMExportToCellFile::EndExport() {
  CloseFileStream();
  InternalAfterProcess();
}

// Drops the open file without CloseFileStream, so no closing text is written and no Commit is
// made.
void TSMExportToCellFile::AbortExport() {
  FFile.reset();
  FInData = false;
}
