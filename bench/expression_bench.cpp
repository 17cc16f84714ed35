// Evaluating a field mapping row by row: ten entries of the usual shapes over the variables of
// an order row, compiled once, beside the same computation written as plain C++ on the same
// values. The counter allocs/row shows what evaluation allocates per row.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expression/context.h"
#include "expression/expression.h"
#include "expression/translator.h"
#include "expression/var_list.h"
#include "tests/support/allocation_counter.h"

namespace {

struct TOrderRow {
  long double Amount;
  int64_t Qty;
  std::string Name;
  double Date;
};

std::vector<TOrderRow> MakeRows() {
  std::vector<TOrderRow> Rows;
  for (int I = 0; I < 1024; ++I)
    Rows.push_back(
        {I * 3.75L + 0.5L, I % 37, "Customer " + std::to_string(I % 100), 45000.0 + I % 365});
  return Rows;
}

const std::vector<TOrderRow>& Rows() {
  static const std::vector<TOrderRow> Made = MakeRows();
  return Made;
}

// The entries as a user writes them. The mapping has a function call when the built-in
// library offers Round.
struct TEntry {
  std::string_view Text;
  bool Numeric;  // no text value anywhere in the entry
};

constexpr TEntry MappingEntries[] = {
    {"Orders.Amount", true},
    {"Orders.Name", false},
    {"Orders.Amount * Orders.Qty", true},
    {"Orders.Amount * Orders.Qty * 1.19", true},
    {"(Orders.Qty * 3 + 1) / 4", true},
    {"Orders.Qty > 10", true},
    {"(Orders.Qty >= 5) & (Orders.Amount < 1000)", true},
    {"'Order ' + Orders.Name + ' x' + Orders.Qty", false},
    {"Orders.Date + 30", true},
    {"Rows := Rows + 1", true},
};
constexpr TEntry FunctionEntry{"Round(Orders.Amount * Orders.Qty * 1.19)", true};

// A compiled mapping bound to the variables of one row.
class TMapping {
 public:
  explicit TMapping(bool NumericOnly) {
    RegisterBaseFunctions(FTranslator.GetFunctions());
    FTranslator.SetVarList(&FVars);
    SetTranslator(&FTranslator);
    FAmount = Define("Orders.Amount", etReal);
    FQty = Define("Orders.Qty", etInteger);
    FName = Define("Orders.Name", etString);
    FDate = Define("Orders.Date", etDateTime);
    Define("Rows", etInteger);
    HasFunction = FTranslator.GetFunctions().GetFuncClass("Round") != nullptr;
    for (const TEntry& Entry : MappingEntries) {
      // With a function available it takes the place of the plain tax entry.
      const TEntry& Used =
          HasFunction && Entry.Text == "Orders.Amount * Orders.Qty * 1.19" ? FunctionEntry : Entry;
      if (NumericOnly && !Used.Numeric) continue;
      std::unique_ptr<TExpression> Root = FTranslator.Translate(Used.Text);
      if (!Root) {
        Error = FTranslator.ErrorMsg();
        break;
      }
      FRoots.push_back(std::move(Root));
    }
    SetTranslator(nullptr);
  }

  void Row(const TOrderRow& Row) {
    FAmount->PutReal(Row.Amount);
    FQty->PutInteger(Row.Qty);
    FName->PutString(Row.Name);
    FDate->PutDateTime(Row.Date);
    for (const auto& Root : FRoots) {
      Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
      // Read as a target would: the null flag, then the value by its type.
      benchmark::DoNotOptimize(Root->GetIsNull());
      switch (Root->GetDataType()) {
        case etInteger:
          benchmark::DoNotOptimize(Root->GetInteger());
          break;
        case etReal:
          benchmark::DoNotOptimize(Root->GetReal());
          break;
        case etBoolean:
          benchmark::DoNotOptimize(Root->GetBoolean());
          break;
        case etDateTime:
          benchmark::DoNotOptimize(Root->GetDateTime());
          break;
        default:
          benchmark::DoNotOptimize(Root->GetValue().Text.data());
          break;
      }
    }
  }

  std::string Error;
  bool HasFunction = false;

 private:
  TExpression* Define(std::string_view Name, TExpDataType Type) {
    auto Var = std::make_unique<TExpression>();
    Var->SetDataType(Type);
    FVars.SetVarExp(Name, Var.get());
    return Var.release();
  }

  TVarList FVars;
  TExpTranslator FTranslator;
  std::vector<std::unique_ptr<TExpression>> FRoots;
  TExpression* FAmount = nullptr;  // Not owned: variables of FVars.
  TExpression* FQty = nullptr;
  TExpression* FName = nullptr;
  TExpression* FDate = nullptr;
};

void RunMapping(benchmark::State& State, bool NumericOnly) {
  TMapping Mapping(NumericOnly);
  if (!Mapping.Error.empty()) {
    State.SkipWithError(Mapping.Error.c_str());
    return;
  }
  const std::vector<TOrderRow>& Data = Rows();
  std::size_t I = 0;
  int64_t Processed = 0;
  Mapping.Row(Data[0]);  // types settle at the first evaluation
  const int64_t AllocationsBefore = ThreadAllocationCount();
  for (auto _ : State) {
    Mapping.Row(Data[I]);
    if (++I == Data.size()) I = 0;
    ++Processed;
  }
  State.SetItemsProcessed(Processed);
  State.counters["allocs/row"] = static_cast<double>(ThreadAllocationCount() - AllocationsBefore) /
                                 static_cast<double>(Processed);
  State.SetLabel(Mapping.HasFunction ? "with Round()" : "no function registered");
}

void BM_MappingExpressions(benchmark::State& State) {
  RunMapping(State, false);
}
void BM_MappingNumericEntries(benchmark::State& State) {
  RunMapping(State, true);
}

// The same entries written by hand, reading and writing values the way the mapping does.
struct TPlainOutput {
  long double Amount;
  std::string Name;
  long double Total;
  long double Tax;
  int64_t Packs;
  bool Many;
  bool Cheap;
  std::string Label;
  double Due;
  int64_t Rows = 0;
};

void PlainNumeric(const TOrderRow& Row, TPlainOutput& Out) {
  Out.Amount = Row.Amount;
  Out.Total = Row.Amount * static_cast<long double>(Row.Qty);
  Out.Tax = Out.Total * 1.19L;
  Out.Packs = (Row.Qty * 3 + 1) / 4;
  Out.Many = Row.Qty > 10;
  Out.Cheap = Row.Qty >= 5 && Row.Amount < 1000;
  Out.Due = Row.Date + 30;
  ++Out.Rows;
}

void BM_MappingPlainCpp(benchmark::State& State) {
  const std::vector<TOrderRow>& Data = Rows();
  TPlainOutput Out;
  std::size_t I = 0;
  int64_t Processed = 0;
  for (auto _ : State) {
    const TOrderRow& Row = Data[I];
    PlainNumeric(Row, Out);
    Out.Name = Row.Name;
    Out.Label = "Order " + Row.Name + " x" + std::to_string(Row.Qty);
    benchmark::DoNotOptimize(Out);
    benchmark::ClobberMemory();
    if (++I == Data.size()) I = 0;
    ++Processed;
  }
  State.SetItemsProcessed(Processed);
}

void BM_MappingNumericPlainCpp(benchmark::State& State) {
  const std::vector<TOrderRow>& Data = Rows();
  TPlainOutput Out;
  std::size_t I = 0;
  int64_t Processed = 0;
  for (auto _ : State) {
    PlainNumeric(Data[I], Out);
    benchmark::DoNotOptimize(Out);
    benchmark::ClobberMemory();
    if (++I == Data.size()) I = 0;
    ++Processed;
  }
  State.SetItemsProcessed(Processed);
}

BENCHMARK(BM_MappingExpressions);
BENCHMARK(BM_MappingPlainCpp);
BENCHMARK(BM_MappingNumericEntries);
BENCHMARK(BM_MappingNumericPlainCpp);

}  // namespace
