// A variable list that publishes an open record set to expressions: the variable N holding
// the record set's reference and one variable N.F per field that reads the field of the
// current row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expression/var_list.h"

class TRecordSet;

// Lifetime: each record set defined here gets a handle (TRecordSetHandles) that lives until
// its variables are undefined, the list is cleared through Clear below, or the list is
// destroyed. The list keeps only a weak reference, so a record set freed first makes its
// variables raise a clear error instead of reading freed memory.
class TDBVarList : public TVarList {
 public:
  TDBVarList() = default;
  explicit TDBVarList(TVarList* Parent) : TVarList(Parent) {}
  ~TDBVarList() override;

  // When Name is not empty, the variable Name holds the record set's reference (replacing a
  // variable of that name).
  void DefineDataSet(const std::shared_ptr<TRecordSet>& DataSet, std::string_view Name);
  // DefineDataSet, then per field F, in field order, the variable Name.F (F alone when Name
  // is empty; blanks in F replaced by "_"), loaded from the current row.
  void DefineFields(const std::shared_ptr<TRecordSet>& DataSet, std::string_view Name);
  // Removes the variable Name and releases the handle of the record set defined under it.
  void UndefineDataSet(std::string_view Name);
  // Removes the field variables that DefineFields makes for the record set's current fields
  // and releases its handle.
  void UndefineFields(const TRecordSet& DataSet, std::string_view Name);
  // Removes every variable (freeing its node) and releases every handle. Hides
  // TVarList::Clear: a list cleared through its base keeps its handles until it goes.
  void Clear();

  // The reference under which the record set is defined here; 0 when it is not.
  int64_t GetDataSetHandle(const TRecordSet& DataSet) const;

 private:
  struct TBinding {
    const TRecordSet* DataSet;  // Not owned; only compared.
    std::string Name;           // the name it was last defined under
    int64_t Handle;
  };
  int64_t Bind(const std::shared_ptr<TRecordSet>& DataSet, std::string_view Name);
  void Release(std::size_t Index);

  std::vector<TBinding> FBindings;
};

std::unique_ptr<TDBVarList> CreateDBVarList(TVarList* Parent);
void DefineDataSet(TDBVarList* List, const std::shared_ptr<TRecordSet>& DataSet,
                   std::string_view Name);
void DefineFields(TDBVarList* List, const std::shared_ptr<TRecordSet>& DataSet,
                  std::string_view Name);
void UndefineDataSet(TDBVarList* List, std::string_view Name);
void UndefineFields(TDBVarList* List, const TRecordSet& DataSet, std::string_view Name);
