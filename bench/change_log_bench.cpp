// The change log of the in-memory table: editing every row and saving the table with its log
// must take time in proportion to the rows (the log finds a row's entry through an index).
// Run with --benchmark_filter=. and read the complexity lines: O(N) with a small RMS.
#include <benchmark/benchmark.h>

#include "datalayer/memory_table.h"
#include "platform/stream.h"

namespace {

// 5,000 to 40,000 rows, doubling: a linear log doubles its time from one to the next.
void Doublings(benchmark::internal::Benchmark* B) {
  for (int64_t Rows = 5000; Rows <= 40000; Rows *= 2) B->Arg(Rows);
}

// Rows (ID, NAME) 1..Rows, the log on.
void Fill(TMemoryTable& T, int64_t Rows) {
  T.EditFieldDefs().Add("ID", ftInteger);
  T.EditFieldDefs().Add("NAME", ftString, 40);
  T.CreateDataSet();
  for (int64_t I = 1; I <= Rows; ++I) {
    T.Append();
    T.SetValue(0, TFieldValue::FromInteger(I));
    T.SetValue(1, TFieldValue::FromText("row"));
    T.Post();
  }
  T.SetLogChanges(true);
}

void EditEveryRow(TMemoryTable& T) {
  for (T.First(); !T.Eof(); T.Next()) {
    T.Edit();
    T.SetValue(1, TFieldValue::FromText("edited"));
    T.Post();
  }
}

// Every row edited twice: the second edit finds the row's entry.
void BM_EditEveryRowTwice(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    TMemoryTable T;
    Fill(T, State.range(0));
    State.ResumeTiming();
    EditEveryRow(T);
    EditEveryRow(T);
    benchmark::DoNotOptimize(T.ChangeCount());
  }
  State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_EditEveryRowTwice)->Apply(Doublings)->Complexity(benchmark::oN);

// Every row edited, the edits marked applied, every row edited again (a new entry each).
void BM_EditAfterApplied(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    TMemoryTable T;
    Fill(T, State.range(0));
    EditEveryRow(T);
    State.ResumeTiming();
    for (int I = 0; I < T.ChangeCount(); ++I) T.MarkApplied(I);
    EditEveryRow(T);
    benchmark::DoNotOptimize(T.ChangeCount());
  }
  State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_EditAfterApplied)->Apply(Doublings)->Complexity(benchmark::oN);

// Saving a table whose every row has a log entry.
void BM_SaveWithLog(benchmark::State& State) {
  TMemoryTable T;
  Fill(T, State.range(0));
  EditEveryRow(T);
  for (auto _ : State) {
    TMemoryStream S;
    T.SaveToStream(S);
    benchmark::DoNotOptimize(S.GetSize());
  }
  State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_SaveWithLog)->Apply(Doublings)->Complexity(benchmark::oN);

}  // namespace
