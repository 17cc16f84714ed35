// The control functions that need a node class of their own: Iif, Case and Decode evaluate
// only the arguments they select; Case, Decode and LikeAny keep their arguments in lists of
// their own, so they take more than the eight operand slots hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "expression/function.h"

// Arguments that the open-ended functions take beyond their fixed ones.
inline constexpr int MaxOpenParamCount = 9999;

// Like(Text, Pattern): "*" any run, "?" one character, "\" makes the next one literal; a
// greedy walk without back-tracking, case significant, on bytes.
bool LikeMatch(std::string_view Text, std::string_view Pattern);

// Iif(c, a, b): evaluates c, then only a or only b, and takes that value with its type and
// null flag. Its type is known only at evaluation (etAny at translation).
class TExp_Iif : public TFunction {
 public:
  int FixedParamCount() const override { return 3; }
  bool TransOverOK() override;
  void Evaluate(int32_t Flag) override;
  void Calculate() override;
};

// Case(c1, r1, c2, r2, ..., [default]): the result of the first true condition, else the
// default; with neither, an error. Never constant.
class TExp_Case : public TFunction {
 public:
  int FixedParamCount() const override { return 2; }
  int OptionalParamCount() const override { return MaxOpenParamCount; }
  bool SetSubExp(int Index, std::unique_ptr<TExpression> Exp) override;
  // Sets the default apart and needs at least one pair; the type is the first result's.
  bool TransOverOK() override;
  bool IsConst() const override { return false; }
  std::unique_ptr<TExpression> CopySelf() const override;
  void Evaluate(int32_t Flag) override;
  // Evaluates the chosen result in the current pass and takes its value.
  void Calculate() override;
  // The node whose value the call takes in pass Flag, after evaluating what the choice
  // needs; null when nothing matches and there is no default.
  virtual TExpression* ResultExp(int32_t Flag);

  int PairCount() const { return static_cast<int>(FResults.size()); }
  const TExpression* GetCondition(int Index) const { return FConditions.at(Index).get(); }
  const TExpression* GetResult(int Index) const { return FResults.at(Index).get(); }
  const TExpression* GetDefault() const { return FDefault.get(); }

 protected:
  // Copies the lists into Copy, a node of this class.
  void CopyListsTo(TExp_Case& Copy) const;

  // One condition (Decode: one key) per result; the default held apart.
  std::vector<std::unique_ptr<TExpression>> FConditions;
  std::vector<std::unique_ptr<TExpression>> FResults;
  std::unique_ptr<TExpression> FDefault;
};

// Decode(e, k1, r1, k2, r2, ..., [default]): the result of the first key whose text equals
// e's text (byte for byte). e is evaluated once per pass, the keys in turn.
class TExp_Decode : public TExp_Case {
 public:
  int FixedParamCount() const override { return 3; }
  bool SetSubExp(int Index, std::unique_ptr<TExpression> Exp) override;
  bool TransOverOK() override;
  std::unique_ptr<TExpression> CopySelf() const override;
  TExpression* ResultExp(int32_t Flag) override;

  const TExpression* GetSubject() const { return FSubject.get(); }

 private:
  std::unique_ptr<TExpression> FSubject;
};

// LikeAny(s, p1, p2, ...): whether s matches one of the patterns. s is evaluated; the
// patterns are read as they stand (normally folded literals), in order, up to the first match.
class TExp_LikeAny : public TFunction {
 public:
  int FixedParamCount() const override { return 2; }
  int OptionalParamCount() const override { return MaxOpenParamCount; }
  bool SetSubExp(int Index, std::unique_ptr<TExpression> Exp) override;
  bool TransOverOK() override;
  bool IsConst() const override;
  std::unique_ptr<TExpression> CopySelf() const override;
  void Evaluate(int32_t Flag) override;
  void Calculate() override;

  int PatternCount() const { return static_cast<int>(FPatterns.size()); }
  const TExpression* GetPattern(int Index) const { return FPatterns.at(Index).get(); }

 private:
  std::vector<std::unique_ptr<TExpression>> FPatterns;
};
