// The export targets' column list.
#include "engine/exports/export_columns.h"

#include "engine/datasets/stored_enum.h"

TSMEColumnTitle::TSMEColumnTitle() : FBaseFont(std::make_unique<TBaseFontData>()) {}

TSMEColumnTitle::~TSMEColumnTitle() = default;

// The same method writes and reads the title's properties. After a read, the stored alignment goes
// through CheckStoredEnum with SMEAlignmentLast as its bound. A font missing from the stored data
// is recreated, so GetFont always has an object to dereference.
void TSMEColumnTitle::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptString>(Proc, FCaption, "Caption");
  EnumProp<ptLongint>(Proc, FColor, "Color");
  EnumProp<ptByte>(Proc, FAlignment, "Alignment");
  EnumObjectProp(Proc, FBaseFont, "BaseFont");
  if (Mode == emRead) {
    CheckStoredEnum(FAlignment, SMEAlignmentLast, "Alignment");
    if (!FBaseFont) FBaseFont = std::make_unique<TBaseFontData>();
  }
}

// A source of another type is handed to TBaseObject::Assign, and assigning a title to itself does
// nothing. The font is copied into the existing object rather than replaced, so references
// obtained from GetFont stay valid.
void TSMEColumnTitle::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TSMEColumnTitle*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  if (Other == this) return;
  FCaption = Other->FCaption;
  FColor = Other->FColor;
  FAlignment = Other->FAlignment;
  FBaseFont->Assign(*Other->FBaseFont);
}

TSMEColumn::TSMEColumn()
    : FBaseFont(std::make_unique<TBaseFontData>()), FTitle(std::make_unique<TSMEColumnTitle>()) {}

TSMEColumn::~TSMEColumn() = default;

// The quoted strings are the names the properties are enumerated under, prefix included. Changing
// one means data stored under the old name is no longer matched.
void TSMEColumn::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptString>(Proc, FFieldName, "FFieldName");
  EnumProp<ptLongint>(Proc, FColor, "FColor");
  EnumProp<ptInteger>(Proc, FWidth, "FWidth");
  EnumProp<ptInteger>(Proc, FPrecision, "FPrecision");
  EnumObjectProp(Proc, FBaseFont, "BaseFont");
  EnumProp<ptByte>(Proc, FAlignment, "FAlignment");
  EnumProp<ptBoolean>(Proc, FVisible, "FVisible");
  EnumObjectProp(Proc, FTitle, "FTitle");
  EnumProp<ptByte>(Proc, FDataType, "FDataType");
  EnumProp<ptByte>(Proc, FColumnKind, "FColumnKind");
  // After a read, the three byte-sized enums are checked against their Last bounds. A missing font
  // or title is recreated, so GetFont and GetTitle can always dereference.
  if (Mode == emRead) {
    CheckStoredEnum(FAlignment, SMEAlignmentLast, "FAlignment");
    CheckStoredEnum(FDataType, CellTypeLast, "FDataType");
    CheckStoredEnum(FColumnKind, SMEColumnKindLast, "FColumnKind");
    if (!FBaseFont) FBaseFont = std::make_unique<TBaseFontData>();
    if (!FTitle) FTitle = std::make_unique<TSMEColumnTitle>();
  }
}

// The font and title are assigned into the objects this column already owns, so pointers and
// references to them survive the copy.
void TSMEColumn::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TSMEColumn*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  if (Other == this) return;
  FFieldName = Other->FFieldName;
  FColor = Other->FColor;
  FWidth = Other->FWidth;
  FPrecision = Other->FPrecision;
  FBaseFont->Assign(*Other->FBaseFont);
  FAlignment = Other->FAlignment;
  FVisible = Other->FVisible;
  FTitle->Assign(*Other->FTitle);
  FDataType = Other->FDataType;
  FColumnKind = Other->FColumnKind;
}

TSMEColumns::~TSMEColumns() = default;

// Clear frees this list's columns first. Each line is then copied with its text. A line without a
// TSMEColumn gets a null object, since GetObj casts dynamically. The unique_ptr keeps the copy
// until AddObject returns, so a throwing AddObject does not leak it.
void TSMEColumns::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TSMEColumns*>(&Source);
  if (!Other) return TStoredStrList::Assign(Source);
  if (Other == this) return;
  Clear();
  for (int I = 0; I < Other->GetCount(); ++I) {
    std::unique_ptr<TSMEColumn> Copy;
    if (const TSMEColumn* Column = Other->GetObj(I)) {
      Copy = std::make_unique<TSMEColumn>();
      Copy->Assign(*Column);
    }
    TStoredStrList::AddObject(Other->GetString(I), Copy.get());
    Copy.release();
  }
}

// Returns null for a line that carries no object or carries an object that is not a TSMEColumn.
TSMEColumn* TSMEColumns::GetObj(int Index) const {
  return dynamic_cast<TSMEColumn*>(TStoredStrList::GetObj(Index));
}

// The old object is freed only after the new one is stored. It is not freed when the same pointer
// is set again, which would leave the slot pointing at freed memory.
void TSMEColumns::SetObj(int Index, TBaseObject* Obj) {
  TBaseObject* Old = TStoredStrList::GetObj(Index);
  TStoredStrList::SetObj(Index, Obj);
  if (Old != Obj) delete Old;
}

// Example: AddColumn("Price") appends the line "Price" with a column whose field name and title
// caption are both "Price". The reference is taken before release, while the unique_ptr still
// guards against a throwing AddObject.
TSMEColumn& TSMEColumns::AddColumn(std::string_view FieldName) {
  auto Column = std::make_unique<TSMEColumn>();
  Column->SetFieldName(std::string(FieldName));
  Column->GetTitle().SetCaption(std::string(FieldName));
  TSMEColumn& Added = *Column;
  TStoredStrList::AddObject(FieldName, Column.get());
  Column.release();
  return Added;
}

// Deleting from the last index down means each Delete never shifts a line still to be visited.
void TSMEColumns::Clear() {
  for (int I = GetCount() - 1; I >= 0; --I) Delete(I);
}

// The object is moved into a unique_ptr and its slot is nulled before the line is removed. It is
// freed on return even if the base Delete throws.
void TSMEColumns::Delete(int Index) {
  std::unique_ptr<TObject> Old(GetList().GetObject(Index));
  GetList().SetObject(Index, nullptr);
  TStoredStrList::Delete(Index);
}

// Only field name, width, visibility and title caption are compared; colour, precision, font,
// alignment, data type and kind are ignored. A null column matches only a null column. Example:
// lists equal except for a width of 10 versus 12 give false.
bool TSMEColumns::SameColumns(const TSMEColumns& Other) const {
  if (GetCount() != Other.GetCount()) return false;
  for (int I = 0; I < GetCount(); ++I) {
    const TSMEColumn* A = GetObj(I);
    const TSMEColumn* B = Other.GetObj(I);
    if (!A || !B) {
      if (A != B) return false;
      continue;
    }
    if (A->GetFieldName() != B->GetFieldName() || A->GetWidth() != B->GetWidth() ||
        A->GetVisible() != B->GetVisible() ||
        A->GetTitle().GetCaption() != B->GetTitle().GetCaption())
      return false;
  }
  return true;
}
