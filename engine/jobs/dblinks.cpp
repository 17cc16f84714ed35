// TDBLinks: the shared DBLinks of a list, kept in step with the lines that carry them.
#include "engine/jobs/dblinks.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/datasets/custom_dataset.h"
#include "persistence/kl_string_list.h"
#include "persistence/list_container.h"

// The "List" property: writing shows the inner string list as the stored string list does;
// reading hands the list read over to AdoptRead, freeing hands nothing (Clear).
class TDBLinksSlot final : public TObjectSlot {
 public:
  // The slot only refers to the list; EnumrateProperties builds it on the stack for the span of a
  // single Proc call.
  explicit TDBLinksSlot(TDBLinks& Links) : FLinks(Links) {}
  // Hands out the inner string list itself, so writing shows the lines and their DBLink pointers
  // as the stored string list would.
  TObject* Get() const override { return &FLinks.GetList(); }
  // A non-null Obj is the list just read and goes to AdoptRead, which checks it and takes its
  // DBLinks; a null Obj is the freeing pass, and Clear drops the lines and releases their holds.
  void Reset(std::unique_ptr<TObject> Obj) override {
    if (Obj)
      FLinks.AdoptRead(std::move(Obj));
    else
      FLinks.Clear();
  }

 private:
  TDBLinks& FLinks;
};

// The held shared pointers are released after this body, when FHeld itself is destroyed.
TDBLinks::~TDBLinks() {
  // The inner list frees what its lines carry: it must not see the shared DBLinks.
  TKLStringList& Lines = GetList();
  for (int I = 0; I < Lines.GetCount(); ++I) Lines.SetObject(I, nullptr);
}

// Only the slot is enumerated for the lines, so the inner list never owns a DBLink.
void TDBLinks::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  // The stored string list's own enumeration would let the inner list own the DBLinks.
  TBaseObject::EnumrateProperties(Proc, Mode);
  TDBLinksSlot Slot(*this);
  Proc(&Slot, "List", ptObjects, true, nullptr);
}

// A line with no object, or with an object that is not a TDBLink, reads as null.
TDBLink* TDBLinks::GetObj(int Index) const {
  return dynamic_cast<TDBLink*>(GetList().GetObject(Index));
}

// Looks up the shared pointer held for the line's raw pointer; null when the line carries no
// DBLink or none is held for it.
std::shared_ptr<TDBLink> TDBLinks::GetDBLink(int Index) const {
  TDBLink* Link = GetObj(Index);
  if (!Link) return nullptr;
  auto Found = FHeld.find(Link);
  return Found != FHeld.end() ? Found->second : nullptr;
}

// Null passes through as null. A wrong class throws before any line changes. If a shared_ptr
// already owns the DBLink, its ownership is shared; otherwise the new shared_ptr takes ownership
// of the raw pointer.
std::shared_ptr<TDBLink> TDBLinks::ShareOf(TBaseObject* Obj) {
  if (!Obj) return nullptr;
  auto* Link = dynamic_cast<TDBLink*>(Obj);
  if (!Link)
    throw EConvertError("A DBLink list cannot hold an object of class " +
                        ClassNameOf(typeid(*Obj)));
  if (std::shared_ptr<TDBLink> Shared = Link->weak_from_this().lock()) return Shared;
  return std::shared_ptr<TDBLink>(Link);
}

// emplace keeps an existing entry, so a DBLink carried on two lines is held once; a null link is
// ignored.
void TDBLinks::Hold(const std::shared_ptr<TDBLink>& Link) {
  if (Link) FHeld.emplace(Link.get(), Link);
}

// Collects the objects every line carries, then drops each held entry whose key is not among them.
// Example: lines carry A and B while FHeld holds A, B and C, so only C is released.
void TDBLinks::Prune() {
  std::unordered_set<const TObject*> Present;
  const TKLStringList& Lines = GetList();
  for (int I = 0; I < Lines.GetCount(); ++I) Present.insert(Lines.GetObject(I));
  std::vector<std::shared_ptr<TDBLink>> Released;
  // erase returns the next iterator, so the loop advances only when nothing was erased.
  for (auto It = FHeld.begin(); It != FHeld.end();) {
    if (Present.count(It->first)) {
      ++It;
      continue;
    }
    Released.push_back(std::move(It->second));
    It = FHeld.erase(It);
  }
  // Released here, once the list is consistent again.
}

// ShareOf runs first, so a bad Obj throws before the line changes. Prune runs after the line is
// set, so the DBLink it replaced is released only when no other line still carries it.
void TDBLinks::SetObj(int Index, TBaseObject* Obj) {
  std::shared_ptr<TDBLink> Link = ShareOf(Obj);
  TStoredStrList::SetObj(Index, Link.get());
  Hold(Link);
  Prune();
}

// Nothing leaves the list here, so no Prune is needed.
int TDBLinks::AddObject(std::string_view Name, TBaseObject* Obj) {
  std::shared_ptr<TDBLink> Link = ShareOf(Obj);
  const int Index = TStoredStrList::AddObject(Name, Link.get());
  Hold(Link);
  return Index;
}

void TDBLinks::InsertObject(int Index, std::string_view Name, TBaseObject* Obj) {
  std::shared_ptr<TDBLink> Link = ShareOf(Obj);
  TStoredStrList::InsertObject(Index, Name, Link.get());
  Hold(Link);
}

// A null Link adds a line with no object, and Hold ignores it.
int TDBLinks::AddDBLink(std::string_view Name, std::shared_ptr<TDBLink> Link) {
  const int Index = TStoredStrList::AddObject(Name, Link.get());
  Hold(Link);
  return Index;
}

int TDBLinks::AddDBLink(std::shared_ptr<TDBLink> Link) {
  // A null Link gets an empty name.
  const std::string Name = Link ? Link->GetName() : std::string();
  return AddDBLink(Name, std::move(Link));
}

// Objects are nulled before the inherited Clear so it cannot free the DBLinks. The swap empties
// FHeld first; the DBLinks are released only when Released goes out of scope at the end.
void TDBLinks::Clear() {
  TKLStringList& Lines = GetList();
  for (int I = 0; I < Lines.GetCount(); ++I) Lines.SetObject(I, nullptr);
  TStoredStrList::Clear();
  std::unordered_map<const TDBLink*, std::shared_ptr<TDBLink>> Released;
  Released.swap(FHeld);
}

// Same nulling as Clear; Prune keeps the DBLink if another line still carries it.
void TDBLinks::Delete(int Index) {
  GetList().SetObject(Index, nullptr);
  TStoredStrList::Delete(Index);
  Prune();
}

// Both checks throw EReadError before this list or the read list changes.
void TDBLinks::AdoptRead(std::unique_ptr<TObject> List) {
  auto* Lines = dynamic_cast<TKLStringList*>(List.get());
  if (!Lines) {
    const TObject& Given = *List;
    throw EReadError("Invalid property value: an object of class " + ClassNameOf(typeid(Given)) +
                     " where a DBLink list's lines (TKLStringList) are expected");
  }
  for (int I = 0; I < Lines->GetCount(); ++I) {
    const TObject* Obj = Lines->GetObject(I);
    if (Obj && !dynamic_cast<const TDBLink*>(Obj))
      throw EReadError("Invalid property value: a DBLink list holds an object of class " +
                       ClassNameOf(typeid(*Obj)));
  }
  // Every DBLink is held before any line changes, so nothing leaks if adding fails.
  std::vector<std::pair<std::string, std::shared_ptr<TDBLink>>> Read;
  // Each read line's object is nulled before the shared_ptr adopts it, so freeing the read list
  // with List cannot free it a second time. A null object gives an empty shared_ptr and, later, a
  // line with no object.
  for (int I = 0; I < Lines->GetCount(); ++I) {
    auto* Raw = static_cast<TDBLink*>(Lines->GetObject(I));
    Lines->SetObject(I, nullptr);
    std::shared_ptr<TDBLink> Link(Raw);
    Read.emplace_back(Lines->GetString(I), std::move(Link));
  }
  // The old lines go only after every read DBLink is owned; the names come from the read lines.
  Clear();
  for (auto& [Name, Link] : Read) AddDBLink(Name, std::move(Link));
}

// Lines of Other with no DBLink are skipped, so this list can end shorter than Other.
void TDBLinks::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TDBLinks*>(&Source);
  // The stored string list's Assign would let two lists own the same DBLinks.
  if (!Other) return TBaseObject::Assign(Source);
  // Without this return, Clear would release the very DBLinks to be copied.
  if (Other == this) return;
  std::vector<std::shared_ptr<TDBLink>> Copies;
  for (int I = 0; I < Other->GetCount(); ++I) {
    const TDBLink* Link = Other->GetObj(I);
    if (!Link) continue;
    auto Copy = std::make_shared<TDBLink>();
    Copy->Assign(*Link);
    Copies.push_back(std::move(Copy));
  }
  Clear();
  for (auto& Copy : Copies) AddDBLink(std::move(Copy));
}

// Two null lines at a position count as equal; one null does not. Line names are not compared.
bool TDBLinks::EqualTo(const TDBLinks& Other) const {
  if (GetCount() != Other.GetCount()) return false;
  for (int I = 0; I < GetCount(); ++I) {
    const TDBLink* A = GetObj(I);
    const TDBLink* B = Other.GetObj(I);
    if (!A || !B) {
      if (A || B) return false;
      continue;
    }
    if (!A->EqualTo(*B)) return false;
  }
  return true;
}

int TDBLinks::FindDBLinkIndex(std::string_view SourceName, std::string_view TargetName) const {
  for (int I = GetCount() - 1; I >= 0; --I) {
    const TDBLink* Link = GetObj(I);
    if (!Link || !Link->GetSourceDataSet() || !Link->GetDestDataSet()) continue;
    if (Link->GetSourceDataSet()->GetName() == SourceName &&
        Link->GetDestDataSet()->GetName() == TargetName)
      return I;
  }
  return -1;
}

std::shared_ptr<TDBLink> TDBLinks::FindDBLink(std::string_view SourceName,
                                              std::string_view TargetName) const {
  const int Index = FindDBLinkIndex(SourceName, TargetName);
  return Index < 0 ? nullptr : GetDBLink(Index);
}

// Counts each line's DBLink by IsRunning; lines with no DBLink are skipped.
int TDBLinks::GetRunningCount() const {
  int Count = 0;
  for (int I = 0; I < GetCount(); ++I)
    if (const TDBLink* Link = GetObj(I); Link && Link->IsRunning()) ++Count;
  return Count;
}
