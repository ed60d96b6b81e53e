// Work a restore repeats for every file: turning the DOS stamp of each of
// 2426 files into host time. (Reading a diskette file in pieces is timed by
// BM_DisketteReadBack in diskette_bench.cpp.)
#include <benchmark/benchmark.h>

#include <vector>

#include "dos/dos.h"

namespace {

constexpr int kFiles = 2426;

// Stamps of a tree whose files come in groups of `per_hour` written within
// the same hour, the groups a few days apart from 1990 on.
std::vector<std::pair<uint16_t, uint16_t>> stamps(int per_hour) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (int i = 0; i < kFiles; ++i) {
    const int group = i / per_hour, year = 10 + group / 300, month = 1 + group / 25 % 12;
    const int day = 1 + group % 25, hour = group * 7 % 24, minute = i * 13 % 60;
    out.emplace_back(uint16_t(year << 9 | month << 5 | day),
                     uint16_t(hour << 11 | minute << 5 | (i % 30)));
  }
  return out;
}

void BM_DosTimeToHost(benchmark::State& state) {
  const auto all = stamps(int(state.range(0)));
  for (auto _ : state)
    for (const auto& [date, time] : all)
      benchmark::DoNotOptimize(dos::dos_time_to_host(date, time));
  state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

}  // namespace

BENCHMARK(BM_DosTimeToHost)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
