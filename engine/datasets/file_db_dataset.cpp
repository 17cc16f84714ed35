// TXFFileDBDataSet: settings, the pattern run, table creation and emptying of dBase files.
#include "engine/datasets/file_db_dataset.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/odbc_dataset.h"
#include "engine/datasets/server_dataset.h"
#include "engine/datasets/table_catalogue.h"
#include "expression/functions/logical_functions.h"
#include "datalayer/data_error.h"
#include "datalayer/dbase/dbf_table.h"
#include "platform/string_list.h"

// The table is handed to the base dataset through SetDataSet, and its open hooks call back into
// this object.
TXFFileDBDataSet::TXFFileDBDataSet() : FTable(std::make_shared<TDbfTable>()) {
  SetName("FileDB");
  SetDataSet(FTable);
  FTable->BeforeOpen = [this] { DataSetBeforeOpen(*FTable); };
  FTable->AfterOpen = [this] { DataSetAfterOpen(FTable); };
}

TXFFileDBDataSet::~TXFFileDBDataSet() {
  // The hooks capture this, and the shared table may outlive this object, so they are cleared
  // before this object is destroyed.
  FTable->BeforeOpen = nullptr;
  FTable->AfterOpen = nullptr;
}

void TXFFileDBDataSet::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TXFCustomTableDataSet::EnumrateProperties(Proc, Mode);
  // Any value other than dBase III and IV creates FoxPro files, so none is refused.
  EnumProp<ptByte>(Proc, FDbfType, "DbfType");
}

void TXFFileDBDataSet::Assign(const TBaseObject& Source) {
  // DbfType is taken only from another file-database adapter; from any other source it keeps its
  // value.
  if (const auto* Other = dynamic_cast<const TXFFileDBDataSet*>(&Source))
    FDbfType = Other->FDbfType;
  TXFCustomTableDataSet::Assign(Source);
}

void TXFFileDBDataSet::CopyGeneralProperty(const TXFBaseDataSet& Other) {
  if (const auto* File = dynamic_cast<const TXFFileDBDataSet*>(&Other)) FDbfType = File->FDbfType;
  TXFCustomTableDataSet::CopyGeneralProperty(Other);
}

void TXFFileDBDataSet::AssignMetaDataFrom(const TXFBaseDataSet& Other) {
  const auto* Custom = dynamic_cast<const TXFCustomDataSet*>(&Other);
  // Non-custom sources, self-assignment and other file-database adapters go straight to the base;
  // only foreign kinds are translated.
  if (!Custom || Custom == this || dynamic_cast<const TXFFileDBDataSet*>(&Other))
    return TXFCustomTableDataSet::AssignMetaDataFrom(Other);
  const auto* Odbc = dynamic_cast<const TXFODBCDataSet*>(&Other);
  // An ODBC source names its system by its DatabaseType; any other source's system comes from
  // ServerSystemName.
  const std::string_view SourceSystem =
      Odbc ? std::string_view(Odbc->GetDatabaseType()) : ServerSystemName(Other);
  // The translation runs on a scratch copy, so Other's definitions are left unchanged.
  TXFFileDBDataSet Translated;
  Translated.SetFieldDefs(Custom->GetFieldDefs());
  if (Custom->GetIndexDefs()) Translated.SetIndexDefs(*Custom->GetIndexDefs());
  TXFFieldDefs& Defs = Translated.GetFieldDefs();
  TranslateDataTypes(Defs, SourceSystem, SystemDBase);
  // A type name the dBase vocabulary does not know (a text file's "string", a system the
  // metadata lacks) would create no field: it is taken from the field's data type instead.
  TStringList Known;
  GetAllDataTypes(SystemDBase, Known);
  for (int I = 0; I < Defs.GetCount(); ++I) {
    TXFFieldDef* Def = Defs.GetObj(I);
    if (!Def || Known.IndexOf(Def->GetDataTypeName()) >= 0) continue;
    // The generic name is built from the field's data type, then mapped to a dBase name with its
    // size and scale.
    const std::string Odbc = OdbcTypeName(Def->ToFieldDef());
    Def->SetDataTypeName(ODBCToDBDataType(SystemDBase, Odbc, Def->GetSize(), Def->GetScale()));
  }
  TXFCustomTableDataSet::AssignMetaDataFrom(Translated);
}

void TXFFileDBDataSet::AfterImport() {
  // TRestore's destructor runs after the base AfterImport returns or throws, so the saved name
  // comes back in both cases; FInRun keeps a run that never started from overwriting the name.
  FPendingFiles.clear();
  struct TRestore {
    TXFFileDBDataSet& Self;
    ~TRestore() {
      if (Self.FInRun) Self.SetTableName(Self.FSavedTableName);
      Self.FInRun = false;
    }
  } Restore{*this};
  TXFCustomTableDataSet::AfterImport();
}

void TXFFileDBDataSet::BeforeImport() {
  TXFCustomTableDataSet::BeforeImport();
  // The table name may be a pattern that is replaced below by the first match, so it is saved for
  // AfterImport to restore.
  FSavedTableName = GetTableName();
  FInRun = true;
  FPendingFiles.clear();
  // A new table is created under the table name exactly as it is; no folder search is made.
  if (GetNewTable()) {
    CreateTable();
    return;
  }
  const std::string& Folder = GetDataBaseInfo().GetPath();
  std::error_code Error;
  // An empty path means the current folder; the error_code overload reports failure instead of
  // throwing.
  std::filesystem::directory_iterator It(Folder.empty() ? "." : Folder, Error);
  if (Error) return;  // opening the table reports the missing folder
  for (const auto& Entry : It) {
    // A sub-folder whose name matches is not a table.
    std::error_code TypeError;
    if (!Entry.is_regular_file(TypeError)) continue;
    std::string Name = Entry.path().filename().string();
    // The table name serves as the pattern matched against each file name.
    if (LikeMatch(Name, GetTableName())) FPendingFiles.push_back(std::move(Name));
  }
  // The files are read in byte order of their names, so upper-case names sort before lower-case
  // ones: "B.dbf" comes before "a.dbf".
  std::sort(FPendingFiles.begin(), FPendingFiles.end());
  // When nothing matches, the table name stays the pattern itself.
  if (FPendingFiles.empty()) return;
  // The first match becomes the table now; the rest wait for OpenNextTable.
  SetTableName(FPendingFiles.front());
  FPendingFiles.erase(FPendingFiles.begin());
}

std::string TXFFileDBDataSet::GetObjectName() const {
  return "FileDB DataSet";
}

TStringList& TXFFileDBDataSet::GetSummary() {
  TStringList& Summary = TXFCustomTableDataSet::GetSummary();
  AddInfoToSummary("Path: " + GetDataBaseInfo().GetPath());
  AddInfoToSummary("User Name: " + GetDataBaseInfo().GetUserName());
  AddInfoToSummary("Table Name: " + GetTableName());
  return Summary;
}

bool TXFFileDBDataSet::EqualTo(const TXFBaseDataSet& Other) const {
  return dynamic_cast<const TXFFileDBDataSet*>(&Other) && TXFCustomTableDataSet::EqualTo(Other);
}

bool TXFFileDBDataSet::OpenNextTable() {
  // Returns false once the list is used up; otherwise it switches to the next file and reports
  // whether that file opened.
  if (FPendingFiles.empty()) return false;
  FTable->Close();
  SetTableName(FPendingFiles.front());
  FPendingFiles.erase(FPendingFiles.begin());
  FTable->Open();
  return FTable->Active();
}

void TXFFileDBDataSet::DataSetBeforeOpen(TRecordSet&) {
  // The folder and name are pushed into the table on every open, so the names a pattern run sets
  // take effect.
  FTable->SetDatabaseName(GetDataBaseInfo().GetPath());
  FTable->SetTableName(GetTableName());
}

void TXFFileDBDataSet::DataSetAfterOpen(const std::shared_ptr<TRecordSet>& DataSet) {
  TXFCustomTableDataSet::DataSetAfterOpen(DataSet);
  if (TXFIndexDefs* Indexes = GetIndexDefs()) Indexes->Clear();  // the files carry no index
  TXFFieldDefs& Defs = GetFieldDefs();
  for (int I = 0; I < Defs.GetCount(); ++I) {
    TXFFieldDef* Def = Defs.GetObj(I);
    if (!Def) continue;
    const int FieldNo = FTable->FieldNo(Def->GetName());
    // FieldNo counts from 1 and is positive only when the file has a field of that name; only then
    // do the width and decimals come from the file's descriptor.
    if (FieldNo > 0) {
      const TDbfField& Field = FTable->FieldDescriptor(FieldNo);
      Def->SetSize(Field.Length);
      Def->SetScale(Field.Decimals);
    }
    // For a name the file lacks, the type is taken from the table's definition at the same
    // position I.
    const std::string Generic = OdbcTypeName(FTable->FieldDefs()[FieldNo > 0 ? FieldNo - 1 : I]);
    Def->SetDataTypeName(ODBCToDBDataType(SystemDBase, Generic, Def->GetSize(), Def->GetScale()));
  }
}

void TXFFileDBDataSet::ApplyUpdate() {
  // A closed table has nothing to post, so nothing happens.
  if (!FTable->Active()) return;
  FTable->Post();
  FTable->Flush();
}

void TXFFileDBDataSet::EmptyData() {
  // When the base dataset is not this table, the base's emptying is used instead; after emptying
  // here, the table is reopened if it was closed.
  if (GetDataset() != FTable) return TXFCustomTableDataSet::EmptyData();
  FTable->EmptyTable();
  if (!FTable->Active()) FTable->Open();
}

void TXFFileDBDataSet::GetFieldDef() {
  // An open runs DataSetAfterOpen, which refreshes the definitions; the close then puts the table
  // back in its closed state.
  if (FTable->Active()) return;  // read when it opened
  FTable->Open();
  FTable->Close();
}

void TXFFileDBDataSet::InitDatabase() {
  FTable->Close();
  FTable->SetDatabaseName(GetDataBaseInfo().GetPath());
}

void TXFFileDBDataSet::CloseDatabase() {
  FTable->Close();
}

void TXFFileDBDataSet::GetTableNames(TStringList& List) {
  FTable->Close();
  List.Clear();
  for (const std::string& Name : TDbfTable::GetTableNames(GetDataBaseInfo().GetPath()))
    List.Add(Name);
}

bool TXFFileDBDataSet::TableIsExist() {
  struct stat St;
  // Only a regular file counts, so a folder with the table's name is reported as missing.
  return ::stat(GetFileName().c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

std::string TXFFileDBDataSet::GetDataSetTableName() {
  return FTable->TableName();
}

std::string TXFFileDBDataSet::GetFileName() const {
  const std::string& Folder = GetDataBaseInfo().GetPath();
  // "/data" and "a.dbf" give "/data/a.dbf", "/data/" gives no second slash, and an empty folder
  // gives "a.dbf" alone.
  if (Folder.empty() || Folder.back() == '/') return Folder + GetTableName();
  return Folder + "/" + GetTableName();
}

void TXFFileDBDataSet::CreateTable() {
  FTable->Close();
  FTable->SetDatabaseName(GetDataBaseInfo().GetPath());
  FTable->SetTableName(GetTableName());
  // dtFoxpro and any other stored value produce "F".
  const char* Letter = FDbfType == dtDB3 ? "3" : FDbfType == dtDB4 ? "4" : "F";
  // An existing file returns here with only the table's names set, so its structure is never
  // altered.
  if (TableIsExist()) return;
  std::vector<TDbfField> Fields;
  const TXFFieldDefs& Defs = GetFieldDefs();
  for (int I = 0; I < Defs.GetCount(); ++I) {
    const TXFFieldDef* Def = Defs.GetObj(I);
    if (!Def) continue;
    TDbfField Field;
    Field.Name = Def->GetName();
    // The first letter of the type name is the dBase type code: "Character" gives 'C', and an
    // empty name gives '?'.
    Field.Type = Def->GetDataTypeName().empty() ? '?' : Def->GetDataTypeName()[0];
    // The check comes before the uint8_t casts, which would otherwise wrap a width of 300 to 44.
    if (Def->GetSize() < 0 || Def->GetSize() > 255 || Def->GetScale() < 0 || Def->GetScale() > 255)
      throw EDatabaseError("Field '" + Field.Name + "': the width " +
                           std::to_string(Def->GetSize()) + " or decimals " +
                           std::to_string(Def->GetScale()) + " cannot be stored");
    Field.Length = static_cast<uint8_t>(Def->GetSize());
    // A text or number column whose source gave no width gets the widest the type allows,
    // so that no value is refused for a width nobody chose.
    if (Field.Length == 0 && (Field.Type == 'C' || Field.Type == 'c')) Field.Length = 254;
    if (Field.Length == 0 && (Field.Type == 'N' || Field.Type == 'n')) Field.Length = 20;
    Field.Decimals = static_cast<uint8_t>(Def->GetScale());
    Fields.push_back(std::move(Field));
  }
  // Letter picks the file format: "3", "4" or "F".
  TDbfTable::CreateDBF(GetFileName(), Letter, Fields);
}
