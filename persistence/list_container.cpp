// TListContainer and the classification of list objects.
#include "persistence/list_container.h"

#include <string>

#include "persistence/kl_string_list.h"
#include "persistence/stored_str_list.h"
#include "platform/pointer_list.h"
#include "platform/string_list.h"

// The more specific kinds are tested first: a TKLStringList is also a TStringList, so testing
// TStringList first would report it as lcStringList. Any non-null object that is none of these
// kinds is lcUserDefine.
TListClassType GetListClassType(const TObject* Obj) {
  if (!Obj) return lcUnknown;
  if (dynamic_cast<const TStoredStrList*>(Obj)) return lcStoredStrList;
  if (dynamic_cast<const TKLStringList*>(Obj)) return lcKLStringList;
  if (dynamic_cast<const TStringList*>(Obj)) return lcStringList;
  if (dynamic_cast<const TKLStack*>(Obj)) return lcStack;
  if (dynamic_cast<const TList*>(Obj)) return lcList;
  return lcUserDefine;
}

std::unique_ptr<TObject> CreateList(TListClassType ListType) {
  switch (ListType) {
    case lcStoredStrList:
      return std::make_unique<TStoredStrList>();
    case lcKLStringList:
      return std::make_unique<TKLStringList>();
    case lcStringList:
      return std::make_unique<TStringList>();
    case lcStack:
      return std::make_unique<TKLStack>();
    case lcList:
      return std::make_unique<TList>();
    default:
      return nullptr;
  }
}

// A TStoredStrList is tested first because it keeps its lines in an inner list that GetList
// returns, instead of being a string list itself.
TStringList* LinesOf(TObject* List) {
  if (auto* Stored = dynamic_cast<TStoredStrList*>(List)) return &Stored->GetList();
  return dynamic_cast<TStringList*>(List);
}

namespace {

// Shows a list that the container does not own; the reader never goes through it.
class TBorrowedSlot final : public TObjectSlot {
 public:
  explicit TBorrowedSlot(TObject* Obj) : FObj(Obj) {}
  TObject* Get() const override { return FObj; }
  // A null object is accepted and does nothing; any real object fails the read, because a borrowed
  // list is never filled from a stream.
  void Reset(std::unique_ptr<TObject> Obj) override {
    if (Obj) throw EReadError("Invalid property value: a list item cannot be read in place");
  }

 private:
  TObject* FObj;
};

}  // namespace

// FListCount stays 0 for user-defined and unknown kinds, so no Object_<i> records are written for
// them.
TListContainer::TListContainer(TObject* List) : FListType(GetListClassType(List)), FList(List) {
  if (TStringList* Lines = LinesOf(List))
    FListCount = Lines->GetCount();
  else if (auto* Pointers = dynamic_cast<TList*>(List))
    FListCount = Pointers->GetCount();
}

void TListContainer::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, FListType, "ListType", true);
  EnumProp<ptInteger>(Proc, FListCount, "ListCount", true);
  // The lines of a borrowed list are written; the reader builds lists itself.
  if (Mode == emWrite) {
    TBorrowedSlot Lines(FList);
    Proc(&Lines, "Strings", ptStrings, true, nullptr);
    for (int I = 0; I < FListCount; ++I) {
      TBorrowedSlot Item(GetItem(I));
      Proc(&Item, "Object_" + std::to_string(I), ptObject, Item.Get() != nullptr, nullptr);
    }
  }
}

// FList is cleared even when the container only borrowed its list; in that case FOwnedList is
// empty and the result is null.
std::unique_ptr<TObject> TListContainer::ExtractList() {
  FList = nullptr;
  return std::move(FOwnedList);
}

// An index at or past the end of the list gives null rather than failing.
TObject* TListContainer::GetItem(int Index) const {
  if (TStringList* Lines = LinesOf(FList))
    return Index < Lines->GetCount() ? Lines->GetObject(Index) : nullptr;
  if (auto* Pointers = dynamic_cast<TList*>(FList))
    return Index < Pointers->GetCount() ? Pointers->GetItem(Index) : nullptr;
  return nullptr;
}

// Any list adopted earlier is freed when the new one replaces it.
void TListContainer::AdoptList(std::unique_ptr<TObject> List) {
  FOwnedList = std::move(List);
  FList = FOwnedList.get();
}
