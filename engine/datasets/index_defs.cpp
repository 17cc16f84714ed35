// TXFIndexDef and TXFIndexDefs.
#include "engine/datasets/index_defs.h"

#include <algorithm>
#include <memory>

#include "libutil/text.h"

namespace {

// {"A", "B"} joined with ";" gives "A;B"; an empty vector gives "".
std::string Joined(const std::vector<std::string>& Items, std::string_view Separator) {
  std::string Result;
  for (std::size_t I = 0; I < Items.size(); ++I) {
    if (I > 0) Result += Separator;
    Result += Items[I];
  }
  return Result;
}

}  // namespace

// Each string argument is the property's stored name in the stream.
void TXFIndexDef::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptString>(Proc, FName, "FName");
  EnumProp<ptString>(Proc, FSource, "FSource");
  EnumProp<ptString>(Proc, FFieldExpression, "FFieldExpression");
  EnumProp<ptString>(Proc, FDescFields, "FDescFields");
  EnumProp<ptString>(Proc, FCaseInsFields, "FCaseInsFields");
  EnumProp<ptSet8>(Proc, FOptions, "FOptions");
  EnumProp<ptInteger>(Proc, FGroupingLevel, "FGroupingLevel");
}

void TXFIndexDef::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TXFIndexDef*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  FName = Other->FName;
  FSource = Other->FSource;
  FFieldExpression = Other->FFieldExpression;
  FDescFields = Other->FDescFields;
  FCaseInsFields = Other->FCaseInsFields;
  FOptions = Other->FOptions;
  FGroupingLevel = Other->FGroupingLevel;
}

std::vector<std::string> TXFIndexDef::KeyColumns() const {
  std::vector<std::string> Columns;
  std::size_t Start = 0;
  // The <= test lets the loop read the segment after the last ';'. For example, " A ; ;B;" splits
  // into " A ", " ", "B" and "", giving {"A", "B"}, and an empty expression yields no column.
  while (Start <= FFieldExpression.size()) {
    std::size_t End = FFieldExpression.find(';', Start);
    if (End == std::string::npos) End = FFieldExpression.size();
    std::string Column = Trim(std::string_view(FFieldExpression).substr(Start, End - Start));
    if (!Column.empty()) Columns.push_back(std::move(Column));
    Start = End + 1;
  }
  return Columns;
}

TXFIndexDefs::~TXFIndexDefs() = default;

void TXFIndexDefs::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TXFIndexDefs*>(&Source);
  if (!Other) return TStoredStrList::Assign(Source);
  if (Other == this) return;
  Clear();
  for (int I = 0; I < Other->GetCount(); ++I) {
    const TXFIndexDef* Def = Other->GetObj(I);
    // Null definitions and definitions without key columns are dropped, so the copy can have fewer
    // lines and different positions than the source.
    if (!Def || Def->GetFieldExpression().empty()) continue;
    auto Copy = std::make_unique<TXFIndexDef>();
    Copy->Assign(*Def);
    TStoredStrList::AddObject(Other->GetString(I), Copy.get());
    Copy.release();
  }
}

TXFIndexDef* TXFIndexDefs::GetObj(int Index) const {
  return dynamic_cast<TXFIndexDef*>(TStoredStrList::GetObj(Index));
}

void TXFIndexDefs::SetObj(int Index, TBaseObject* Obj) {
  // The old object is fetched before it is replaced and freed only when it differs, so setting the
  // same pointer again does not free it.
  TBaseObject* Old = TStoredStrList::GetObj(Index);
  TStoredStrList::SetObj(Index, Obj);
  if (Old != Obj) delete Old;
}

TXFIndexDef& TXFIndexDefs::AddIndexDef() {
  auto Def = std::make_unique<TXFIndexDef>();
  TXFIndexDef& Added = *Def;
  // The line starts empty; callers name it with SetString afterwards.
  TStoredStrList::AddObject("", Def.get());
  Def.release();
  return Added;
}

void TXFIndexDefs::Clear() {
  // Going backwards keeps the indexes of the lines still to be deleted from shifting.
  for (int I = GetCount() - 1; I >= 0; --I) Delete(I);
}

void TXFIndexDefs::Delete(int Index) {
  // The slot is set to null before the base Delete runs, and the unique_ptr frees the object even
  // if that Delete throws.
  std::unique_ptr<TObject> Old(GetList().GetObject(Index));
  GetList().SetObject(Index, nullptr);
  TStoredStrList::Delete(Index);
}

void TXFIndexDefs::AssignFromIndexDefs(const std::vector<TSqlIndexInfo>* Indexes) {
  // A null pointer leaves the list as it was, whereas an empty vector clears it.
  if (!Indexes) return;
  Clear();
  std::vector<const TSqlIndexInfo*> Ordered;
  for (const TSqlIndexInfo& Info : *Indexes) Ordered.push_back(&Info);
  // Primary indexes move to the front and the relative order is kept: [U1, PK, U2] becomes [PK,
  // U1, U2].
  std::stable_partition(Ordered.begin(), Ordered.end(),
                        [](const TSqlIndexInfo* Info) { return Info->Primary; });
  for (const TSqlIndexInfo* Info : Ordered) {
    TXFIndexDef& Def = AddIndexDef();
    Def.SetName(Info->Name);
    Def.SetFieldExpression(Joined(Info->Columns, ";"));
    // Only the primary and unique bits are set; ioDescending and ioCaseInsensitive are never set
    // here.
    Def.SetOptions(uint8_t((Info->Primary ? ioPrimary : 0) | (Info->Unique ? ioUnique : 0)));
    SetString(GetCount() - 1, Info->Name);
  }
}

std::vector<TSqlIndexInfo> TXFIndexDefs::AssignToIndexDefs() const {
  std::vector<TSqlIndexInfo> Indexes;
  for (int I = 0; I < GetCount(); ++I)
    if (const TXFIndexDef* Def = GetObj(I))
      Indexes.push_back({Def->GetName() + "Indx", Def->KeyColumns(), true, true});
  return Indexes;
}

std::vector<std::string> TXFIndexDefs::PrimaryKeyColumns() const {
  // A null first entry also gives an empty result.
  const TXFIndexDef* First = GetCount() > 0 ? GetObj(0) : nullptr;
  return First ? First->KeyColumns() : std::vector<std::string>{};
}
