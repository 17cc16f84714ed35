// One call of a built-in function per iteration, its arguments read from variables so that
// nothing is folded at translation; beside each, the runtime-kit call it wraps, in the same
// run, so the ratio shows what the expression machinery adds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>

#include "expression/context.h"
#include "expression/functions/logical_functions.h"
#include "libutil/date_format.h"
#include "libutil/date_time.h"
#include "libutil/text.h"

namespace {

// A translator bound to a list with the variables S (text), D (date-time) and N (integer).
class TCall {
 public:
  explicit TCall(std::string_view Text) {
    RegisterBaseFunctions(FTranslator.GetFunctions());
    FTranslator.SetVarList(&FVars);
    FText = Define("S", etString);
    FDate = Define("D", etDateTime);
    FCount = Define("N", etInteger);
    FText->PutString("Mixed Case Text with Ümlauts 中文");
    FDate->PutDateTime(45356.5);
    FCount->PutInteger(3);
    SetTranslator(&FTranslator);
    FRoot = FTranslator.Translate(Text);
    SetTranslator(nullptr);
  }
  bool Ok() const { return FRoot != nullptr; }
  void Run() {
    FDate->PutDateTime(FDate->GetDateTime() + 1.0 / 86400);
    FRoot->Evaluate(NextSyncFlag(FRoot->GetSyncFlag()));
    benchmark::DoNotOptimize(FRoot->GetValue());
  }

 private:
  TExpression* Define(std::string_view Name, TExpDataType Type) {
    auto Var = std::make_unique<TExpression>();
    Var->SetDataType(Type);
    FVars.SetVarExp(Name, Var.get());
    return Var.release();
  }

  TVarList FVars;
  TExpTranslator FTranslator;
  std::unique_ptr<TExpression> FRoot;
  TExpression* FText = nullptr;  // Not owned: variables of FVars.
  TExpression* FDate = nullptr;
  TExpression* FCount = nullptr;
};

void RunCall(benchmark::State& State, std::string_view Text) {
  TCall Call(Text);
  if (!Call.Ok()) {
    State.SkipWithError("the text does not translate");
    return;
  }
  for (auto _ : State) Call.Run();
}

void BM_Upper(benchmark::State& State) {
  RunCall(State, "Upper(S)");
}
void BM_Copy(benchmark::State& State) {
  RunCall(State, "Copy(S, ToInt(N), 5)");
}
void BM_Like(benchmark::State& State) {
  RunCall(State, "Like(S, 'Mixed*Text*中文')");
}
void BM_FormatDateTime(benchmark::State& State) {
  RunCall(State, "FormatDateTime('yyyy-mm-dd hh:nn:ss', D)");
}
void BM_IncDay(benchmark::State& State) {
  RunCall(State, "IncDay(D, ToInt(N))");
}

// The same work without the expression machinery.
const std::string Text = "Mixed Case Text with Ümlauts 中文";
void BM_UpperCaseDirect(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(UpperCase(Text));
}
void BM_CopyDirect(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(Text.substr(2, 5));
}
void BM_LikeDirect(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(LikeMatch(Text, "Mixed*Text*中文"));
}
void BM_FormatDateTimeDirect(benchmark::State& State) {
  const TFormatSettings& Settings = DefaultFormatSettings();
  double Value = 45356.5;
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatDateTime("yyyy-mm-dd hh:nn:ss", Value, Settings));
    Value += 1.0 / 86400;
  }
}
void BM_IncDayDirect(benchmark::State& State) {
  double Value = 45356.5;
  for (auto _ : State) {
    benchmark::DoNotOptimize(IncDay(Value, 3));
    Value += 1.0 / 86400;
  }
}

BENCHMARK(BM_Upper);
BENCHMARK(BM_UpperCaseDirect);
BENCHMARK(BM_Copy);
BENCHMARK(BM_CopyDirect);
BENCHMARK(BM_Like);
BENCHMARK(BM_LikeDirect);
BENCHMARK(BM_FormatDateTime);
BENCHMARK(BM_FormatDateTimeDirect);
BENCHMARK(BM_IncDay);
BENCHMARK(BM_IncDayDirect);

}  // namespace
