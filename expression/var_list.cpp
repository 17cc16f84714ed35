// Variable lists: names bound to expression nodes, the parent chain, initial values, and the
// handles through which trees notice that a list is gone.
#include "expression/var_list.h"

#include <atomic>

#include "expression/context.h"
#include "platform/ascii_text.h"

namespace {

// One count for all lists: a look-up may pass through the parents, so a change anywhere in
// the chain must show.
std::atomic<uint64_t> Version{0};

void Changed() {
  Version.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

TVarListHandle::TVarListHandle(const TVarList* List) {
  if (List) FLive = List->FLive;
}

TVarList* TVarListHandle::Get() const {
  const std::shared_ptr<TVarList*> Live = FLive.lock();
  return Live ? *Live : nullptr;
}

TVarList::TVarList() : FLive(std::make_shared<TVarList*>(this)) {}

TVarList::TVarList(TVarList* Parent) : TVarList() {
  FParent = TVarListHandle(Parent);
}

TVarList::~TVarList() {
  // Asked while the handles still see this list: the translator's list is one of them.
  if (GetVarList() == this) SetVarList(GetParent());
  FLive.reset();
  Changed();
  // The inner list frees the variable nodes.
}

TExpression* TVarList::GetVarExp(std::string_view Name) const {
  // Parent links cannot form a cycle (SetParent refuses one), so the walk ends.
  for (const TVarList* List = this; List;) {
    for (int I = 0; I < List->GetCount(); ++I)
      if (SameTextAscii(List->GetString(I), Name))
        if (TExpression* Exp = List->GetVar(I)) return Exp;
    if (!List->FParentEnabled) break;
    List = List->GetParent();
  }
  return nullptr;
}

void TVarList::SetVarExp(std::string_view Name, TExpression* Exp) {
  int Index = -1;
  for (int I = 0; I < GetCount() && Index < 0; ++I)
    if (SameTextAscii(GetString(I), Name)) Index = I;
  if (Index < 0) {
    if (Exp) TStoredStrList::AddObject(Name, Exp);
  } else if (Exp) {
    TObject* Old = GetList().GetObject(Index);
    if (Old != Exp) {
      TStoredStrList::SetObj(Index, Exp);
      delete Old;
    }
  } else {
    // The caller keeps the node of a removed variable.
    Delete(Index);
  }
  Changed();
}

void TVarList::Init() {
  for (TVarList* List = this; List;) {
    for (int I = 0; I < List->GetCount(); ++I) {
      TExpression* Var = List->GetVar(I);
      if (Var && Var->GetInitValue()) Var->AssignValue(*Var->GetInitValue());
    }
    if (!List->FParentEnabled) break;
    List = List->GetParent();
  }
}

void TVarList::Clear() {
  for (int I = GetCount() - 1; I >= 0; --I) {
    TObject* Node = GetList().GetObject(I);
    GetList().SetObject(I, nullptr);
    delete Node;
  }
  TStoredStrList::Clear();
  Changed();
}

int TVarList::AddObject(std::string_view Name, TBaseObject* Obj) {
  const int Index = TStoredStrList::AddObject(Name, Obj);
  Changed();
  return Index;
}

void TVarList::InsertObject(int Index, std::string_view Name, TBaseObject* Obj) {
  TStoredStrList::InsertObject(Index, Name, Obj);
  Changed();
}

void TVarList::SetObj(int Index, TBaseObject* Obj) {
  TStoredStrList::SetObj(Index, Obj);
  Changed();
}

void TVarList::Assign(const TBaseObject& Source) {
  TStoredStrList::Assign(Source);
  Changed();
}

void TVarList::Assign(const TStringList& Source) {
  // The inner list frees the nodes it held.
  TStoredStrList::Assign(Source);
  Changed();
}

void TVarList::SetParent(TVarList* Parent) {
  for (const TVarList* Ancestor = Parent; Ancestor; Ancestor = Ancestor->GetParent())
    if (Ancestor == this)
      throw EConvertError("A variable list cannot be the parent of one of its own ancestors");
  FParent = TVarListHandle(Parent);
  Changed();
}

void TVarList::SetParentEnabled(bool Value) {
  FParentEnabled = Value;
  Changed();
}

TExpression* TVarList::GetVar(int Index) const {
  return dynamic_cast<TExpression*>(GetList().GetObject(Index));
}

uint64_t TVarList::GetVersion() {
  return Version.load(std::memory_order_relaxed);
}

// ---- free functions --------------------------------------------------------------------

std::unique_ptr<TVarList> CreateVarList(TVarList* Parent) {
  return std::make_unique<TVarList>(Parent);
}

TVarList* GetVarListParent(const TVarList* List) {
  return List ? List->GetParent() : nullptr;
}

void SetVarListParent(TVarList* List, TVarList* Parent) {
  if (List) List->SetParent(Parent);
}

bool VarListParentEnabled(const TVarList* List) {
  return List && List->GetParentEnabled();
}

void EnableVarListParent(TVarList* List, bool Enabled) {
  if (List) List->SetParentEnabled(Enabled);
}

TExpression* GetVarExp(const TVarList* List, std::string_view Name) {
  return List ? List->GetVarExp(Name) : nullptr;
}

// Without a list nothing happens and Exp stays with the caller.
void SetVarExp(TVarList* List, std::string_view Name, TExpression* Exp) {
  if (List) List->SetVarExp(Name, Exp);
}
