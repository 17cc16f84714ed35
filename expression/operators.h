// The operator nodes of the language and the nodes of variables: references, definitions
// and assignments. Operand 0 is the left operand, operand 1 the right one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "expression/expression.h"
#include "expression/var_list.h"

// Base of ^ * / -: operands must be numbers, date-times or of a type not yet known.
class TExp_MathCalc : public TExpression {
 public:
  bool SetSubExp(int Index, std::unique_ptr<TExpression> Exp) override;
  bool TransOverOK() override;
};

class TExp_Power : public TExp_MathCalc {
 public:
  void Calculate() override;
};

class TExp_Mul : public TExp_MathCalc {
 public:
  void Calculate() override;
};

class TExp_Div : public TExp_MathCalc {
 public:
  void Calculate() override;
};

class TExp_Sub : public TExp_MathCalc {
 public:
  void Calculate() override;
};

class TExp_Add : public TExpression {
 public:
  bool TransOverOK() override;
  void Calculate() override;
};

// Base of the comparisons: the result is a Boolean.
class TExp_Boolean : public TExpression {
 public:
  bool TransOverOK() override;
};

class TExp_Equ : public TExp_Boolean {
 public:
  void Calculate() override;
};

class TExp_NotEqu : public TExp_Equ {
 public:
  void Calculate() override;
};

class TExp_Great : public TExp_Boolean {
 public:
  void Calculate() override;
};

class TExp_GorE : public TExp_Boolean {
 public:
  void Calculate() override;
};

class TExp_Less : public TExp_GorE {
 public:
  void Calculate() override;
};

class TExp_LorE : public TExp_Great {
 public:
  void Calculate() override;
};

// L $ R: L occurs in R.
class TExp_In : public TExp_Boolean {
 public:
  void Calculate() override;
};

class TExp_And : public TExpression {
 public:
  bool TransOverOK() override;
  void Calculate() override;
};

class TExp_Or : public TExpression {
 public:
  bool TransOverOK() override;
  void Calculate() override;
};

// A name in a text: operand 0 holds the name; the node is bound to the translator's variable
// list when it is accepted and reads the variable's current value at each calculation.
class TExp_VarRef : public TExpression {
 public:
  bool TransOverOK() override;
  void Calculate() override;
  // The name is a constant: only the node itself calculates.
  void Evaluate(int32_t Flag) override;
  // A reference read from a stream binds to the translator's list as a translated one does.
  void AfterLoad(TObjReader& Reader) override;
  bool IsConst() const override { return false; }
  std::unique_ptr<TExpression> CopySelf() const override;
  TVarList* GetBoundList() const { return FVarList.Get(); }
  // Binds the node to List (null: to none); TransOverOK binds the translator's list.
  void SetBoundList(TVarList* List);

 protected:
  // The variable's node, or null when the name is unknown or the list is gone. The node
  // found is kept while no variable list changes (TVarList::GetVersion), so a row costs no
  // look-up, and a replaced or removed variable is never read through a stale pointer.
  TExpression* FindVar();

  TVarListHandle FVarList;

 private:
  TExpression* FFoundVar = nullptr;  // Not owned; valid while the version is FFoundVersion.
  uint64_t FFoundVersion = 0;
};

class TExp_VarDef : public TExp_VarRef {};

// name := value: operand 0 the name, operand 1 the value.
class TExp_VarAssign : public TExp_VarDef {
 public:
  bool TransOverOK() override;
  void Calculate() override;
  // Evaluates the value operand, as every other node does (a reference does not).
  void Evaluate(int32_t Flag) override;
};
