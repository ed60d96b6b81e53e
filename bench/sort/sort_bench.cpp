// SORTFILE on selection-file-like records (120 data bytes, name order keys)
// in a temporary fixed drive, beside std::sort of the same records in memory
// with the same comparison, the ceiling for any sort of them.
//
//   brim_sort_bench                 all sizes
//   brim_sort_bench --benchmark_filter=10000$
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sort/sortfile.h"
#include "support/temp_dos.h"

namespace {

constexpr size_t kData = 120;

// Name order of the list browser: filename, then fdate and ftime descending.
const sort::SORTKEY kNameOrder[] = {
    {8, 13, sort::kString, 0}, {22, 2, sort::kUint16, 1}, {24, 2, sort::kUint16, 1}, {-1, 0, 0, 0}};

// Framed records: random 8.3 names from a small alphabet (many repeats, as
// in a catalogue of several versions of the same files), dates and times.
std::string make_file(size_t count) {
  std::mt19937 rng{uint32_t(count)};
  std::string out;
  out.reserve(count * (kData + 2));
  const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  for (size_t i = 0; i < count; ++i) {
    char rec[kData] = {};
    int len = 1 + int(rng() % 8);
    for (int k = 0; k < len; ++k) rec[8 + k] = letters[rng() % 37];
    std::memcpy(rec + 8 + len, ".DAT", 4);
    uint16_t date = uint16_t(rng()), stamp = uint16_t(rng());
    rec[22] = char(date), rec[23] = char(date >> 8), rec[24] = char(stamp),
    rec[25] = char(stamp >> 8);
    for (size_t k = 71; k < kData; ++k) rec[k] = letters[rng() % 26];
    out += char(kData & 0xFF);
    out += char(kData >> 8);
    out.append(rec, kData);
  }
  return out;
}

void BM_SortFile(benchmark::State& bs) {
  size_t count = size_t(bs.range(0));
  std::string input = make_file(count);
  brim_test::TempDos t;
  std::filesystem::create_directories(t.c_root + "/WORK");
  sort::SortState state;
  uint64_t io = 0;
  int work_files = 0;
  for (auto _ : bs) {
    bs.PauseTiming();
    t.put("C:\\DISK.FIL", input);
    uint64_t before = state.bytes_read + state.bytes_written;
    int made = state.work_files_made;
    bs.ResumeTiming();
    int16_t r =
        sort::SORTFILE(t.dos, state, "C:\\DISK.FIL", "C:\\DISK.FIL", kNameOrder, "C:\\WORK\\");
    if (r != 0) bs.SkipWithError("SORTFILE failed");
    io = state.bytes_read + state.bytes_written - before;
    work_files = state.work_files_made - made;
  }
  bs.SetItemsProcessed(int64_t(bs.iterations() * count));
  bs.counters["io_bytes"] = double(io);
  bs.counters["io_per_input_byte"] = double(io) / double(input.size());
  bs.counters["work_files"] = work_files;
}

void BM_StdSortInMemory(benchmark::State& bs) {
  size_t count = size_t(bs.range(0));
  std::string input = make_file(count);
  std::vector<const uint8_t*> records(count);
  for (auto _ : bs) {
    bs.PauseTiming();
    for (size_t i = 0; i < count; ++i)
      records[i] = reinterpret_cast<const uint8_t*>(input.data()) + i * (kData + 2) + 2;
    bs.ResumeTiming();
    std::sort(records.begin(), records.end(), [](const uint8_t* a, const uint8_t* b) {
      return sort::compare_records(kNameOrder, a, kData, b, kData) < 0;
    });
    benchmark::DoNotOptimize(records.data());
  }
  bs.SetItemsProcessed(int64_t(bs.iterations() * count));
}

BENCHMARK(BM_SortFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortFile)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StdSortInMemory)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
