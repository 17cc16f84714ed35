// TXFTextDataSet: settings, persistence and the pattern run of text file sources.
#include "engine/datasets/text_dataset.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/environment/messages.h"
#include "expression/functions/logical_functions.h"
#include "datalayer/field_def.h"
#include "platform/string_list.h"

TXFTextDataSet::TXFTextDataSet()
    : FTextFile(std::make_shared<TTextFileDataset>()),
      FInfo(std::make_unique<TTextFileDatasetInfo>()) {
  SetName("Text");
  // The record set is shared with the base adapter. Its AfterOpen forwards to DataSetAfterOpen so
  // the field definitions follow each opened file.
  SetDataSet(FTextFile);
  FTextFile->AfterOpen = [this] { DataSetAfterOpen(FTextFile); };
}

TXFTextDataSet::~TXFTextDataSet() {
  // The callback captures this, so it is cleared in case the shared record set outlives the
  // adapter.
  FTextFile->AfterOpen = nullptr;
}

void TXFTextDataSet::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TXFCustomDataSet::EnumrateProperties(Proc, Mode);
  // On write, the info object is refreshed from the live record set before it is enumerated, so
  // the stored settings are current.
  if (Mode == emWrite) SaveDataSetInfo();
  EnumObjectProp(Proc, FInfo, "TextFileDatasetInfo");
  // A read that leaves no info object gets default settings, so FInfo is never null afterwards.
  if (Mode == emRead && !FInfo) FInfo = std::make_unique<TTextFileDatasetInfo>();
}

void TXFTextDataSet::BeforeSave(TObjWriter& Writer) {
  TXFCustomDataSet::BeforeSave(Writer);
  SaveDataSetInfo();
}

void TXFTextDataSet::AfterLoad(TObjReader& Reader) {
  TXFCustomDataSet::AfterLoad(Reader);
  // Pushes the loaded settings onto the record set after the base has finished loading.
  LoadDataSetInfo();
}

void TXFTextDataSet::SaveDataSetInfo() {
  FInfo->CopyFrom(*FTextFile);
}

void TXFTextDataSet::LoadDataSetInfo() {
  FInfo->ApplyTo(*FTextFile);
}

void TXFTextDataSet::CopySettings(const TTextFileDataset& From, bool WithFileName) {
  // Settings pass through a temporary info object. The file name is kept unless WithFileName is
  // set, and the persisted copy is refreshed afterwards.
  TTextFileDatasetInfo Settings;
  Settings.CopyFrom(From);
  const std::string FileName = FTextFile->GetTableName();
  Settings.ApplyTo(*FTextFile);
  if (!WithFileName) FTextFile->SetTableName(FileName);
  SaveDataSetInfo();
}

void TXFTextDataSet::Assign(const TBaseObject& Source) {
  // Assigning from itself is skipped, which would otherwise copy the settings onto the same record
  // set.
  if (const auto* Other = dynamic_cast<const TXFTextDataSet*>(&Source); Other && Other != this)
    CopySettings(*Other->FTextFile, true);
  TXFCustomDataSet::Assign(Source);
}

void TXFTextDataSet::CopyGeneralProperty(const TXFBaseDataSet& Other) {
  if (const auto* Text = dynamic_cast<const TXFTextDataSet*>(&Other); Text && Text != this)
    CopySettings(*Text->FTextFile, false);
}

void TXFTextDataSet::BeforeImport() {
  // The record set's file name is taken as the pattern and saved so that AfterImport can put it
  // back.
  FSavedTableName = FTextFile->GetTableName();
  FInRun = true;
  FPendingFiles.clear();
  // A run of the error data reads the failed rows only, never the files.
  if (ReadsErrorData()) return TXFCustomDataSet::BeforeImport();
  const std::filesystem::path Path(FSavedTableName);
  FFolder = Path.parent_path().string();
  // The trailing "/" lets FFolder plus a file name form a path. An empty folder means the current
  // directory, and file names are then used bare.
  if (!FFolder.empty() && FFolder.back() != '/') FFolder += '/';
  const std::string Pattern = Path.filename().string();
  std::error_code Error;
  std::filesystem::directory_iterator It(FFolder.empty() ? "." : FFolder, Error);
  // A folder that cannot be listed leaves the list empty, so the pattern itself stays as the file
  // name.
  if (!Error) {
    for (const auto& Entry : It) {
      // Folders whose names match are not tables.
      std::error_code TypeError;
      if (!Entry.is_regular_file(TypeError)) continue;
      std::string Name = Entry.path().filename().string();
      if (LikeMatch(Name, Pattern)) FPendingFiles.push_back(std::move(Name));
    }
  }
  // Files are read in name order. The first one becomes the record set's file, and the rest wait
  // for OpenNextTable.
  std::sort(FPendingFiles.begin(), FPendingFiles.end());
  if (!FPendingFiles.empty()) {
    FTextFile->SetTableName(FFolder + FPendingFiles.front());
    FPendingFiles.erase(FPendingFiles.begin());
  }
  TXFCustomDataSet::BeforeImport();
}

void TXFTextDataSet::AfterImport() {
  FPendingFiles.clear();
  // The restore runs in a destructor, so the saved name comes back even when the base AfterImport
  // throws. FInRun keeps a second call from overwriting the name.
  struct TRestore {
    TXFTextDataSet& Self;
    ~TRestore() {
      if (Self.FInRun) Self.FTextFile->SetTableName(Self.FSavedTableName);
      Self.FInRun = false;
    }
  } Restore{*this};
  TXFCustomDataSet::AfterImport();
}

bool TXFTextDataSet::OpenNextTable() {
  // Returns false once the list is empty. Otherwise it closes the current file, moves to the next,
  // and reports whether that file opened.
  if (FPendingFiles.empty()) return false;
  FTextFile->Close();
  FTextFile->SetTableName(FFolder + FPendingFiles.front());
  FPendingFiles.erase(FPendingFiles.begin());
  OpenDataSet();
  return FTextFile->Active();
}

std::string TXFTextDataSet::GetObjectName() const {
  return "Text File";
}

TStringList& TXFTextDataSet::GetSummary() {
  TStringList& Summary = TXFCustomDataSet::GetSummary();
  AddInfoToSummary(STextFileSummary.Format(GetTableName()));
  return Summary;
}

bool TXFTextDataSet::EqualTo(const TXFBaseDataSet& Other) const {
  const auto* Text = dynamic_cast<const TXFTextDataSet*>(&Other);
  if (!Text) return false;
  const TTextFileDataset& A = *FTextFile;
  const TTextFileDataset& B = *Text->FTextFile;
  // Compares the record-set settings and the adapter name only; the other TXFCustomDataSet fields
  // are not compared.
  return A.GetMaxFieldsWarn() == B.GetMaxFieldsWarn() &&
         A.GetColumnSeperator() == B.GetColumnSeperator() &&
         A.GetColumnWidths() == B.GetColumnWidths() &&
         A.GetExtractColumnNamesFromFirstLine() == B.GetExtractColumnNamesFromFirstLine() &&
         A.GetRowSeperator() == B.GetRowSeperator() && A.GetSkipRows() == B.GetSkipRows() &&
         A.GetStringQualifier() == B.GetStringQualifier() &&
         A.GetTextFileType() == B.GetTextFileType() &&
         A.GetLoadBadRecords() == B.GetLoadBadRecords() && A.GetTableName() == B.GetTableName() &&
         A.GetCodePage() == B.GetCodePage() && GetName() == Other.GetName();
}

std::shared_ptr<TRecordSet> TXFTextDataSet::GetDataset() {
  // During a run of the error data the DBLink has put the failed rows in place of the file.
  if (ReadsErrorData()) return TXFCustomDataSet::GetDataset();
  return FTextFile;
}

void TXFTextDataSet::DataSetAfterOpen(const std::shared_ptr<TRecordSet>& DataSet) {
  TXFCustomDataSet::DataSetAfterOpen(DataSet);
  if (!DataSet) return;
  // The definitions are rebuilt from the opened file's own fields, and each type name is taken
  // from its data type.
  GetFieldDefs().AssignFromFieldDefs(DataSet->FieldDefs());
  for (int I = 0; I < GetFieldDefs().GetCount(); ++I)
    if (TXFFieldDef* Def = GetFieldDefs().GetObj(I))
      Def->SetDataTypeName(FieldTypeName(Def->GetDataType()));
}

void TXFTextDataSet::InitDatabase() {}

std::string TXFTextDataSet::GetDataSetTableName() {
  return FTextFile->GetTableName();
}
