// Formatting an integer, a real and a date-time with the runtime kit, each beside the C
// library doing the same job in the same run (snprintf, strftime), so the ratio is what
// matters, not the absolute time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

#include "libutil/date_format.h"
#include "libutil/float_format.h"
#include "libutil/format.h"

namespace {

const TFormatSettings& Settings() {
  static const TFormatSettings S;  // fixed settings, independent of the machine's locale
  return S;
}

void BM_FormatInteger(benchmark::State& State) {
  int64_t Value = 1234567890123;
  for (auto _ : State) benchmark::DoNotOptimize(Format("%d", {Value++}, Settings()));
}
void BM_SnprintfInteger(benchmark::State& State) {
  long long Value = 1234567890123;
  char Buffer[64];
  for (auto _ : State) {
    std::snprintf(Buffer, sizeof Buffer, "%lld", Value++);
    benchmark::DoNotOptimize(std::string(Buffer));
  }
}

void BM_FormatReal(benchmark::State& State) {
  long double Value = 12345.678901;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Format("%g", {Value}, Settings()));
    Value += 0.25L;
  }
}
void BM_SnprintfReal(benchmark::State& State) {
  long double Value = 12345.678901;
  char Buffer[64];
  for (auto _ : State) {
    std::snprintf(Buffer, sizeof Buffer, "%.15Lg", Value);
    benchmark::DoNotOptimize(std::string(Buffer));
    Value += 0.25L;
  }
}

void BM_FloatToStr(benchmark::State& State) {
  long double Value = 12345.678901;
  for (auto _ : State) {
    benchmark::DoNotOptimize(FloatToStr(Value, Settings()));
    Value += 0.25L;
  }
}

void BM_FormatDateTime(benchmark::State& State) {
  double Value = 45356.5;
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatDateTime("yyyy-mm-dd hh:nn:ss", Value, Settings()));
    Value += 1.0 / 86400;
  }
}
void BM_Strftime(benchmark::State& State) {
  std::time_t Value = 1709640000;
  char Buffer[64];
  for (auto _ : State) {
    std::tm Parts;
    gmtime_r(&Value, &Parts);
    std::strftime(Buffer, sizeof Buffer, "%Y-%m-%d %H:%M:%S", &Parts);
    benchmark::DoNotOptimize(std::string(Buffer));
    ++Value;
  }
}

BENCHMARK(BM_FormatInteger);
BENCHMARK(BM_SnprintfInteger);
BENCHMARK(BM_FormatReal);
BENCHMARK(BM_SnprintfReal);
BENCHMARK(BM_FloatToStr);
BENCHMARK(BM_FormatDateTime);
BENCHMARK(BM_Strftime);

}  // namespace
