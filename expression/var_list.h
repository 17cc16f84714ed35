// Variable lists: names bound to expression nodes, searched from the innermost list outward
// through enabled parents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "expression/expression.h"
#include "persistence/stored_str_list.h"

class TVarList;

// A handle that knows whether its variable list still exists. Compiled trees and
// translators hold these instead of raw pointers, so a tree that outlives the list it was
// bound to finds no variables (a reference then keeps its previous value) instead of
// reading freed memory.
class TVarListHandle {
 public:
  TVarListHandle() = default;
  explicit TVarListHandle(const TVarList* List);
  // Null once the list has been destroyed.
  TVarList* Get() const;
  explicit operator bool() const { return Get() != nullptr; }

 private:
  std::weak_ptr<TVarList*> FLive;
};

class TVarList : public TStoredStrList {
 public:
  TVarList();
  explicit TVarList(TVarList* Parent);
  // A list that is the current translator's list hands that role to its parent.
  ~TVarList() override;

  // The variable's node, searching enabled parents; null when unknown. Names compare
  // without regard to case.
  TExpression* GetVarExp(std::string_view Name) const;
  // Defines, replaces (freeing the old node unless it is Exp) or, for a null Exp, removes
  // (without freeing) a variable of this list; parents are not searched.
  virtual void SetVarExp(std::string_view Name, TExpression* Exp);
  // Resets every variable that has an initial value, then the enabled parent.
  void Init();
  // Removes every variable and frees its node.
  void Clear();

  // Adding, replacing and copying through the list's own operations count as changes too.
  int AddObject(std::string_view Name, TBaseObject* Obj) override;
  void InsertObject(int Index, std::string_view Name, TBaseObject* Obj) override;
  void SetObj(int Index, TBaseObject* Obj) override;
  void Assign(const TBaseObject& Source) override;
  void Assign(const TStringList& Source);

  TVarList* GetParent() const { return FParent.Get(); }
  // EConvertError when the list would become its own ancestor.
  void SetParent(TVarList* Parent);
  bool GetParentEnabled() const { return FParentEnabled; }
  void SetParentEnabled(bool Value);

  // The node of line Index; null when the line carries none.
  TExpression* GetVar(int Index) const;

  // Increases whenever any variable list defines, replaces or removes a variable, is
  // cleared, assigned or destroyed, or changes its parent link, so that a reference may
  // keep the node it found while the number stays the same. Changes made to the inner list
  // directly (GetList) are not counted.
  static uint64_t GetVersion();

 private:
  friend class TVarListHandle;
  std::shared_ptr<TVarList*> FLive;
  TVarListHandle FParent;
  bool FParentEnabled = true;
};

std::unique_ptr<TVarList> CreateVarList(TVarList* Parent);
TVarList* GetVarListParent(const TVarList* List);
void SetVarListParent(TVarList* List, TVarList* Parent);
bool VarListParentEnabled(const TVarList* List);
void EnableVarListParent(TVarList* List, bool Enabled);
TExpression* GetVarExp(const TVarList* List, std::string_view Name);
void SetVarExp(TVarList* List, std::string_view Name, TExpression* Exp);
