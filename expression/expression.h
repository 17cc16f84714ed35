// The node of every expression tree: a typed value with conversion accessors, up to eight
// owned operands, an optional format and initial value, and the evaluation stamp that keeps
// each node to one calculation per pass.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "persistence/base_object.h"

enum TExpDataType : uint8_t {
  etInteger,   // signed 64-bit integer
  etReal,      // 80-bit extended real
  etBoolean,   // one byte, 0 false
  etChar,      // one byte
  etString,    // bytes of UTF-8 text
  etDateTime,  // days since 1899-12-30 as a double
  etAny,       // not known until the node is first evaluated
};

// The value of a node: the text, one ordinal byte (Boolean, character) and one numeric slot
// (integer, real, date-time). Only the part matching the node's type is meaningful; copying
// copies all three.
struct TExpValueRec {
  std::string Text;
  uint8_t Ordinal = 0;
  union {
    int64_t Integer;
    long double Real;
    double DateTime;
  };
  TExpValueRec() : Real(0) {}
  void ClearNumeric() { Real = 0; }
};

inline constexpr int MaxSubExp = 8;
inline constexpr int32_t InitialSyncFlag = 2147483647;

class TExpression : public TBaseObject {
 public:
  TExpression();
  ~TExpression() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void AfterLoad(TObjReader& Reader) override;

  // ---- virtual operations, in the order the node classes override them ----
  virtual bool GetIsNull() const { return FIsNull; }
  virtual void SetIsNull(bool Value) { FIsNull = Value; }
  // Computes the value from the operands' current values; the base does nothing.
  virtual void Calculate() {}
  // Called by the translator when all operands are set: fixes the result type and says
  // whether the operands are acceptable. Base: the type of operand 0 (etReal without one).
  virtual bool TransOverOK();
  // Operand Index (0..7); null for other indexes.
  virtual TExpression* GetSubExp(int Index) const;
  // Stores operand Index (0..7), replacing (and freeing) the one there; other indexes are
  // ignored (the operand is freed).
  virtual void PutSubExp(int Index, std::unique_ptr<TExpression> Exp);
  // False for a null operand; otherwise PutSubExp and true. Function classes check the
  // operand's type here; a refused operand is freed.
  virtual bool SetSubExp(int Index, std::unique_ptr<TExpression> Exp);
  // Whether the value cannot change between evaluations. Base: every present operand is.
  virtual bool IsConst() const;
  // Whether computing the node acts on the world outside the tree (files, programs,
  // databases); such nodes are not folded when validating. Base: false.
  virtual bool HasSideEffects() const { return false; }
  // A deep copy: a new node of the same class, operands 0, 1, ... copied up to the first
  // null one, then AssignFormatValue from this node.
  virtual std::unique_ptr<TExpression> CopySelf() const;
  // Nothing when Flag equals the stamp; otherwise stores Flag, evaluates operands 0..7,
  // settles an etAny type from operand 0, and calls Calculate.
  virtual void Evaluate(int32_t Flag);

  // ---- accessors: convert between the stored type and the one asked for ----
  std::string GetString() const;
  std::string GetFormatStr() const;
  char GetChar() const;
  int64_t GetInteger() const;
  long double GetReal() const;
  bool GetBoolean() const;
  double GetDateTime() const;
  void PutString(std::string_view S);
  void PutChar(char C);
  void PutInteger(int64_t I);
  void PutReal(long double R);
  void PutBoolean(bool B);
  void PutDateTime(double D);
  // Stores S as the text part without conversion.
  void SetStrValue(std::string_view S) { FValue.Text = S; }
  // Null flag, type and value of Src (a text through GetString and PutString).
  void AssignValue(const TExpression& Src);
  // AssignValue, and a copy of Src's format when this node has none.
  void AssignFormatValue(const TExpression& Src);
  void SetFormatExp(std::unique_ptr<TExpression> Exp);
  // The initial value becomes a new plain node holding Exp's value; Exp is not kept.
  void SetInitValue(const TExpression* Exp);
  // Sets the stamp of the whole subtree.
  void SetSyncFlag(int32_t Flag);

  TExpDataType GetDataType() const { return FDataType; }
  void SetDataType(TExpDataType Value) { FDataType = Value; }
  int32_t GetSyncFlag() const { return FSyncFlag; }
  void SetOwnSyncFlag(int32_t Value) { FSyncFlag = Value; }
  const TExpValueRec& GetValue() const { return FValue; }
  TExpression* GetFormatExp() const { return FFormatExp.get(); }
  TExpression* GetInitValue() const { return FInitValue.get(); }
  // Takes operand Index out of the node (the translator's folding and Case use it).
  std::unique_ptr<TExpression> ExtractSubExp(int Index);

 protected:
  // "DataType", "Value" and "FormatExp": the part of the stored form that references share.
  void EnumrateValueProperties(TPropProcessor& Proc, TEnumMode Mode);

  TExpDataType FDataType = etInteger;
  TExpValueRec FValue;
  bool FIsNull = false;
  int32_t FSyncFlag = InitialSyncFlag;
  std::unique_ptr<TExpression> FFormatExp;
  std::unique_ptr<TExpression> FInitValue;
  std::array<std::unique_ptr<TExpression>, MaxSubExp> FSubExp;

 private:
  // The value of a non-text node as the extended real that "Value" stores.
  long double ValueAsExtended() const;
  // Takes the value of a non-text node from FValueImage, in either stored form.
  void LoadValueImage();

  long double FValueImage = 0;  // "Value" of a non-text node while it is written or read
};

// A node that stands for another, shared node (operand 0, not owned).
class TExp_Ref : public TExpression {
 public:
  TExp_Ref() = default;
  explicit TExp_Ref(TExpression* Target);
  ~TExp_Ref() override;
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Calculate() override;
  bool IsConst() const override;
  std::unique_ptr<TExpression> CopySelf() const override;
  TExpression* GetSubExp(int Index) const override;
  void PutSubExp(int Index, std::unique_ptr<TExpression> Exp) override;
  void SetTarget(TExpression* Target) { FTarget = Target; }

 private:
  TExpression* FTarget = nullptr;  // Not owned.
};

// Reports a format string that does not fit its value (caption "Format string error" and
// the formatter's message); the evaluation goes on. A front end installs a handler that
// shows a message box; without one the report is dropped.
using TExpFormatErrorHandler = void (*)(const std::string& Caption, const std::string& Message);
void SetExpFormatErrorHandler(TExpFormatErrorHandler Handler);

// "Integer", "Real", "Boolean", "Char", "String", "DateTime" or "Any".
const char* ExpDataTypeName(TExpDataType Type);

// Thin wrappers of the accessors and of node creation.
std::string ExpAsString(const TExpression* E);
char ExpAsChar(const TExpression* E);
int64_t ExpAsInteger(const TExpression* E);
long double ExpAsReal(const TExpression* E);
bool ExpAsBoolean(const TExpression* E);
double ExpAsDateTime(const TExpression* E);
bool IsExpression(const TObject* O);
// A plain node of type etChar for a one-character text, else etString.
std::unique_ptr<TExpression> CreateStrExp(std::string_view S);
std::unique_ptr<TExpression> CreateIntExp(int64_t I);
// S with every blank replaced by "_": the name under which a field is published.
std::string GetRightVarName(std::string_view S);
