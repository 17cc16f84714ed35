// Function nodes and the registry through which a function name in a text becomes a node.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expression/expression.h"

// The base of every function node: how many arguments it takes. A negative
// OptionalParamCount means no upper limit (the function keeps its own argument list).
class TFunction : public TExpression {
 public:
  virtual int FixedParamCount() const { return 1; }
  virtual int OptionalParamCount() const { return 0; }
  // Constant when every argument present among the first Fixed + Optional is.
  bool IsConst() const override;
};

using TExpClassFactory = std::unique_ptr<TExpression> (*)();

template <class T>
std::unique_ptr<TExpression> MakeExpNode() {
  return std::make_unique<T>();
}

// One registry entry: the class of a function, as its factory.
struct TFuncionRegisterInfo {
  TExpClassFactory FuncClass;
};

// The function registry: names in registration order (duplicates kept; look-up takes the
// first, without regard to case).
class TFunctionList {
 public:
  void AddFunction(std::string_view Name, TExpClassFactory FuncClass);
  struct TEntry {
    std::string_view Name;
    TExpClassFactory FuncClass;
  };
  void AddFunctions(std::span<const TEntry> Entries);
  // Null when the name is unknown.
  TExpClassFactory GetFuncClass(std::string_view Name) const;
  // A new node of the named function; null when the name is unknown.
  std::unique_ptr<TExpression> CreateFunction(std::string_view Name) const;
  int GetCount() const { return static_cast<int>(FEntries.size()); }
  const std::string& GetName(int Index) const { return FEntries.at(Index).Name; }

 private:
  struct TRegistered {
    std::string Name;
    TFuncionRegisterInfo Info;
  };
  std::vector<TRegistered> FEntries;
};
