// TDBVarList: record sets published as variables, and the free forms of its operations.
#include "expression/db_var_list.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "expression/context.h"
#include "expression/functions/db_functions.h"
#include "expression/record_set_handles.h"
#include "platform/ascii_text.h"
#include "datalayer/record_set.h"

namespace {

// Removes a variable of List and frees its node (SetVarExp with null only unlinks it).
void RemoveVar(TVarList& List, std::string_view Name) {
  // Finds the first variable whose name matches Name, ignoring ASCII case, and does nothing when
  // none does. Node takes ownership before SetVarExp unlinks the entry, so the node is freed only
  // after the list no longer points at it.
  for (int I = 0; I < List.GetCount(); ++I) {
    if (!SameTextAscii(List.GetString(I), Name)) continue;
    const std::unique_ptr<TExpression> Node(List.GetVar(I));
    List.SetVarExp(Name, nullptr);
    return;
  }
}

// Builds the variable name of one field, for example Name "Orders" and field "Ship Date" give
// "Orders.Ship_Date", and an empty Name gives just "Ship_Date".
std::string FieldVarName(std::string_view Name, std::string_view Field) {
  if (Name.empty()) return GetRightVarName(Field);
  std::string Var(Name);
  Var += '.';
  Var += GetRightVarName(Field);
  return Var;
}

}  // namespace

// Releases every handle still bound here; the record sets themselves are not owned and are left
// alone.
TDBVarList::~TDBVarList() {
  for (const TBinding& Binding : FBindings) TRecordSetHandles::Release(Binding.Handle);
}

// One binding per record set address: defining the same record set again returns its existing
// handle and only renames the binding, so after defining it as "A" and then "B",
// UndefineDataSet("A") no longer finds it.
int64_t TDBVarList::Bind(const std::shared_ptr<TRecordSet>& DataSet, std::string_view Name) {
  for (TBinding& Binding : FBindings) {
    if (Binding.DataSet == DataSet.get()) {
      // Defined again (opened again): the same reference, so trees keep working.
      Binding.Name = Name;
      return Binding.Handle;
    }
  }
  FBindings.push_back({DataSet.get(), std::string(Name), TRecordSetHandles::Register(DataSet)});
  return FBindings.back().Handle;
}

// Index must be valid. Erasing shifts the later bindings down, so callers stop searching after one
// release.
void TDBVarList::Release(std::size_t Index) {
  TRecordSetHandles::Release(FBindings[Index].Handle);
  FBindings.erase(FBindings.begin() + static_cast<std::ptrdiff_t>(Index));
}

// A null record set does nothing; an empty Name binds the record set and makes no variable for it.
void TDBVarList::DefineDataSet(const std::shared_ptr<TRecordSet>& DataSet, std::string_view Name) {
  if (!DataSet) return;
  const int64_t Handle = Bind(DataSet, Name);
  if (!Name.empty()) SetVarExp(Name, CreateIntExp(Handle).release());
}

void TDBVarList::DefineFields(const std::shared_ptr<TRecordSet>& DataSet, std::string_view Name) {
  if (!DataSet) return;
  DefineDataSet(DataSet, Name);
  const int64_t Handle = GetDataSetHandle(*DataSet);
  const TFieldDefs& Defs = DataSet->FieldDefs();
  // Where each name stands (the first of its spellings, ASCII case folded), as SetVarExp
  // would find it: a source of many thousands of fields made a search per field quadratic.
  std::unordered_map<std::string, int, TAsciiCaseHash, TAsciiCaseEqual> Positions;
  // Built once from the existing variables; try_emplace keeps the earliest index when a name
  // occurs twice.
  for (int I = 0; I < GetCount(); ++I) Positions.try_emplace(GetString(I), I);
  for (int I = 0; I < Defs.Count(); ++I) {
    std::unique_ptr<TExpression> Field = CreateDBFieldNode(Handle, I);
    // Settles the type from the field and loads the current row.
    Field->Evaluate(NextSyncFlag(Field->GetSyncFlag()));
    const std::string Var = FieldVarName(Name, Defs[I].Name);
    // A new name is mapped to GetCount(), the index AddObject gives it, which keeps the map in
    // step with the list.
    const auto [Slot, Added] = Positions.try_emplace(Var, GetCount());
    if (Added) {
      AddObject(Var, Field.release());
      continue;
    }
    // The name already exists, so the new field node takes its slot and the old node is freed. Two
    // fields that map to one name, such as "A B" and "A_B", leave only the later one.
    const std::unique_ptr<TExpression> Old(GetVar(Slot->second));
    SetObj(Slot->second, Field.release());
  }
}

// Removes the variable first, then releases the first binding last defined under Name (ASCII case
// ignored).
void TDBVarList::UndefineDataSet(std::string_view Name) {
  if (Name.empty()) return;
  RemoveVar(*this, Name);
  for (std::size_t I = 0; I < FBindings.size(); ++I) {
    if (SameTextAscii(FBindings[I].Name, Name)) {
      Release(I);
      return;
    }
  }
}

// Field names come from the record set's field definitions at this moment; the binding is found by
// the record set's address, not by Name.
void TDBVarList::UndefineFields(const TRecordSet& DataSet, std::string_view Name) {
  const TFieldDefs& Defs = DataSet.FieldDefs();
  for (int I = 0; I < Defs.Count(); ++I) {
    RemoveVar(*this, FieldVarName(Name, Defs[I].Name));
  }
  for (std::size_t I = 0; I < FBindings.size(); ++I) {
    if (FBindings[I].DataSet == &DataSet) {
      Release(I);
      return;
    }
  }
}

// Base variables go first, then every handle is released and the bindings are emptied.
void TDBVarList::Clear() {
  TVarList::Clear();
  for (const TBinding& Binding : FBindings) TRecordSetHandles::Release(Binding.Handle);
  FBindings.clear();
}

// Linear search by address over the bindings.
int64_t TDBVarList::GetDataSetHandle(const TRecordSet& DataSet) const {
  for (const TBinding& Binding : FBindings)
    if (Binding.DataSet == &DataSet) return Binding.Handle;
  return 0;
}

std::unique_ptr<TDBVarList> CreateDBVarList(TVarList* Parent) {
  return std::make_unique<TDBVarList>(Parent);
}

// The free forms do nothing when List is null.
void DefineDataSet(TDBVarList* List, const std::shared_ptr<TRecordSet>& DataSet,
                   std::string_view Name) {
  if (List) List->DefineDataSet(DataSet, Name);
}

void DefineFields(TDBVarList* List, const std::shared_ptr<TRecordSet>& DataSet,
                  std::string_view Name) {
  if (List) List->DefineFields(DataSet, Name);
}

void UndefineDataSet(TDBVarList* List, std::string_view Name) {
  if (List) List->UndefineDataSet(Name);
}

void UndefineFields(TDBVarList* List, const TRecordSet& DataSet, std::string_view Name) {
  if (List) List->UndefineFields(DataSet, Name);
}
