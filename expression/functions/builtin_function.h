// The built-in functions as tables: one row per function with its name, argument counts and
// kinds, result type, flags and computation. Each row becomes a node class of its own
// (TBuiltin<Table, Index>), registered under "TExp_" + name so that trees copy and persist.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "expression/function.h"
#include "persistence/class_registry.h"

// What a function accepts as an argument (the letters of the function catalogue).
enum TArgKind : uint8_t {
  akAny,          // A: any type
  akNumber,       // N: integer, real, date-time or not yet known
  akText,         // T: character, text or not yet known
  akInteger,      // I: integer or not yet known
  akIntegerOnly,  // I!: integer only (a variable reference must be wrapped in ToInt)
  akChar,         // C: character or not yet known
};
bool ArgKindAccepts(TArgKind Kind, TExpDataType Type);

// The result type of a function, fixed when the translator accepts it.
enum TResultRule : uint8_t {
  rrArg0,  // the type of argument 0 (settled at the first evaluation when that is etAny)
  rrInteger,
  rrReal,
  rrBoolean,
  rrChar,
  rrString,
  rrDateTime,
  rrAny,  // known only at evaluation (Null)
};

enum TFunctionFlag : uint8_t {
  ffNone = 0,
  ffNeverConst = 1,   // never folded at translation (Order, Random)
  ffSideEffects = 2,  // acts outside the tree: not folded while validating
};

class TBuiltinFunction;
using TFunctionCalc = void (*)(TBuiltinFunction& F);

struct TFunctionDef {
  std::string_view Name;
  int Fixed;               // arguments that must be given
  int Optional;            // arguments that may follow
  std::string_view Kinds;  // one letter per argument: A N T I ! (I!) C; the last one repeats
  TResultRule Result;
  uint8_t Flags;
  TFunctionCalc Calc;  // null for a row whose node is a class of its own (CustomClass)
  TExpClassFactory CustomClass = nullptr;  // lazy and list-keeping functions
};

// "TExp_" + name; "Div" is "TExp_DivFunction".
std::string BuiltinClassName(std::string_view FunctionName);

// The node of a table-driven function. Arguments sit in the operand slots (at most 8).
class TBuiltinFunction : public TFunction {
 public:
  explicit TBuiltinFunction(const TFunctionDef& Def) : FDef(Def) {}

  int FixedParamCount() const override { return FDef.Fixed; }
  int OptionalParamCount() const override { return FDef.Optional; }
  bool SetSubExp(int Index, std::unique_ptr<TExpression> Exp) override;
  bool TransOverOK() override;
  bool IsConst() const override;
  bool HasSideEffects() const override { return (FDef.Flags & ffSideEffects) != 0; }
  void Calculate() override { FDef.Calc(*this); }

  const TFunctionDef& Def() const { return FDef; }
  // Argument Index (null when it was not given).
  const TExpression* Arg(int Index) const { return FSubExp[Index].get(); }
  int ArgCount() const;
  // The kind of argument Index by the row's letters (the last letter repeats).
  TArgKind ArgKind(int Index) const;

 private:
  const TFunctionDef& FDef;
};

// One class per row, so the registry and the object stream can tell the functions apart.
template <const auto& Table, std::size_t Index>
class TBuiltin final : public TBuiltinFunction {
 public:
  TBuiltin() : TBuiltinFunction(Table[Index]) {}
};

namespace BuiltinDetail {

// Through a reference, so that a row whose factory is a known function does not draw
// "address will never be NULL" warnings.
constexpr bool HasCustomClass(const TFunctionDef& Def) {
  return Def.CustomClass != nullptr;
}

template <const auto& Table, std::size_t Index>
std::unique_ptr<TExpression> MakeNode() {
  if (HasCustomClass(Table[Index])) return Table[Index].CustomClass();
  return std::make_unique<TBuiltin<Table, Index>>();
}

template <const auto& Table, std::size_t... Indexes>
void AddAll(TFunctionList& Functions, std::index_sequence<Indexes...>) {
  (Functions.AddFunction(Table[Indexes].Name, MakeNode<Table, Indexes>), ...);
}

template <const auto& Table, std::size_t... Indexes>
void RegisterAll(std::index_sequence<Indexes...>) {
  // Rows with a class of their own register that class themselves.
  ((HasCustomClass(Table[Indexes])
        ? void()
        : RegisterPersistentClass<TBuiltin<Table, Indexes>>(BuiltinClassName(Table[Indexes].Name))),
   ...);
}

template <const auto& Table, std::size_t... Indexes>
void UnregisterAll(std::index_sequence<Indexes...>) {
  ((HasCustomClass(Table[Indexes])
        ? void()
        : TClassRegistry::Instance().Unregister(BuiltinClassName(Table[Indexes].Name))),
   ...);
}

}  // namespace BuiltinDetail

// Adds the table's functions to a registry, in table order.
template <const auto& Table>
void AddFunctionTable(TFunctionList& Functions) {
  BuiltinDetail::AddAll<Table>(Functions, std::make_index_sequence<std::size(Table)>());
}

// Registers (and unregisters) the table's node classes as persistent classes; each group
// does this from a static TLibraryClasses object.
template <const auto& Table>
void RegisterFunctionTableClasses() {
  BuiltinDetail::RegisterAll<Table>(std::make_index_sequence<std::size(Table)>());
}
template <const auto& Table>
void UnregisterFunctionTableClasses() {
  BuiltinDetail::UnregisterAll<Table>(std::make_index_sequence<std::size(Table)>());
}

// The six groups, in registration order.
void RegisterMathFunctions(TFunctionList& Functions);      // 53
void RegisterTextFunctions(TFunctionList& Functions);      // 29
void RegisterConvertFunctions(TFunctionList& Functions);   // 11
void RegisterDateTimeFunctions(TFunctionList& Functions);  // 132
void RegisterLogicalFunctions(TFunctionList& Functions);   // 10
void RegisterFileFunctions(TFunctionList& Functions);      // 5
