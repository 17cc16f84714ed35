// TStoredStrList: a persistent string list whose lines carry owned objects.
#include "persistence/stored_str_list.h"

TStoredStrList::TStoredStrList() : FList(std::make_unique<TKLStringList>()) {}

TStoredStrList::~TStoredStrList() = default;

void TStoredStrList::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumObjectsProp(Proc, FList, "List");
}

void TStoredStrList::AfterLoad(TObjReader& Reader) {
  TBaseObject::AfterLoad(Reader);
  // A stream may hold a list of no kind; the list must still be usable.
  if (!FList) FList = std::make_unique<TKLStringList>();
}

TBaseObject* TStoredStrList::GetObj(int Index) const {
  return dynamic_cast<TBaseObject*>(FList->GetObject(Index));
}

void TStoredStrList::SetObj(int Index, TBaseObject* Obj) {
  FList->SetObject(Index, Obj);
}

int TStoredStrList::AddObject(std::string_view Name, TBaseObject* Obj) {
  return FList->AddObject(Name, Obj);
}

void TStoredStrList::InsertObject(int Index, std::string_view Name, TBaseObject* Obj) {
  FList->InsertObject(Index, Name, Obj);
}

void TStoredStrList::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TStoredStrList*>(&Source);
  if (!Other) {
    TBaseObject::Assign(Source);
    return;
  }
  FList->Assign(*Other->FList);
}
