// Work a restore repeats for every file: turning the DOS stamp of each of
// 2426 files into host time, and reading a 1.4 MB file from a 1.44M diskette
// held in memory in 32 KB pieces.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dos/diskette/fat12.h"
#include "dos/dos.h"

namespace {

namespace fat12 = dos::fat12;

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

struct MemorySectors : fat12::Sectors {
  std::vector<uint8_t> bytes;
  int read(uint32_t first, uint32_t count, uint8_t* buf) override {
    std::memcpy(buf, &bytes[size_t(first) * fat12::kSectorSize],
                size_t(count) * fat12::kSectorSize);
    return 0;
  }
  int write(uint32_t first, uint32_t count, const uint8_t* buf) override {
    std::memcpy(&bytes[size_t(first) * fat12::kSectorSize], buf,
                size_t(count) * fat12::kSectorSize);
    return 0;
  }
};

void BM_VolumeRead32K(benchmark::State& state) {
  constexpr uint32_t kBytes = 1400 * 1000, kPiece = 32 * 1024;
  const auto* g = fat12::geometry_by_name("1.44M");
  MemorySectors io;
  io.bytes = fat12::make_system_area(*g, 1);
  io.bytes.resize(g->bytes());
  fat12::Layout layout;
  fat12::check_boot_sector(io.bytes.data(), g->total_sectors, layout);
  fat12::Volume vol(io, layout);
  vol.load_fat();
  std::vector<uint8_t> data(kBytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + (i >> 9));
  fat12::Node file;
  uint32_t done = 0;
  if (vol.write(file, 0, data.data(), kBytes, done) || done != kBytes)
    state.SkipWithError("write failed");
  std::vector<uint8_t> back(kBytes);
  for (auto _ : state) {
    for (uint32_t at = 0; at < kBytes; at += kPiece) {
      uint32_t got = 0;
      vol.read(file, at, back.data() + at, std::min(kPiece, kBytes - at), got);
    }
  }
  if (back != data) state.SkipWithError("read back differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

}  // namespace

BENCHMARK(BM_DosTimeToHost)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VolumeRead32K)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
