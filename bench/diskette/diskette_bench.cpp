// Writing and reading back a 1.4 MB file on a 1.44M diskette image, beside a
// plain host file write of the same size, and the same write onto a real
// drive's device (device-1.44M:) that is a plain image file, where every
// DOS call looks at the medium again. Transfers go in 16 KB pieces.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos/diskette/box.h"
#include "dos/diskette/diskette_drive.h"
#include "dos/diskette/media.h"
#include "support/temp_dos.h"

namespace {

constexpr uint32_t kFileBytes = 1400 * 1000;
// A file takes 85 full pieces and a last one of 7,360 bytes, so each transfer loop has to shorten
// its final request.
constexpr uint32_t kChunk = 16 * 1024;

// Answers every critical error at once with Fail, so a drive error comes back as a return code and
// no benchmark waits for a choice.
struct FailAll : dos::CriticalRaiser {
  dos::CriticalAnswer raise(const dos::CriticalError&) override {
    return dos::CriticalAnswer::Fail;
  }
};

std::vector<char> payload() {
  std::vector<char> v(kFileBytes);
  // The product alone repeats every 256 bytes, which would make all 512-byte sectors alike. Adding
  // the sector number makes neighbours differ: byte 0 is 0 and byte 512 is 1. A sector read from
  // the wrong place can then show up in the comparison.
  for (size_t i = 0; i < v.size(); ++i) v[i] = char(i * 131 + (i >> 9));
  return v;
}

std::string fresh_image(const brim_test::TempDir& dir) {
  std::string path = dir.path() + "/BENCH.IMG", e;
  ::unlink(path.c_str());
  dos::diskette::create_image(path, *dos::fat12::geometry_by_name("1.44M"), true, 1, e);
  return path;
}

void write_file(dos::Drive& d, const std::vector<char>& data, benchmark::State& state) {
  int f = -1;
  if (d.create("\\BIG.DAT", 0, false, f)) state.SkipWithError("create failed");
  for (uint32_t at = 0; at < data.size(); at += kChunk) {
    // A full DOS disk shows itself as a short count without an error code, so the count is checked
    // as well.
    uint32_t n = std::min<uint32_t>(kChunk, uint32_t(data.size()) - at), w = 0;
    if (d.write(f, data.data() + at, n, w) || w != n) state.SkipWithError("write failed");
  }
  d.close(f);
}

// One file written onto a fresh 1.44M image, through the medium `make`
// gives for it (an image file, or the same file taken as a device).
void write_onto(benchmark::State& state,
                std::unique_ptr<dos::diskette::Medium> (*make)(const std::string&)) {
  brim_test::TempDir dir;
  auto data = payload();
  FailAll raiser;
  for (auto _ : state) {
    state.PauseTiming();
    std::string img = fresh_image(dir);
    dos::diskette::DisketteDrive d('A', make(img), "1.44M", raiser, nullptr);
    state.ResumeTiming();
    write_file(d, data, state);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

void BM_DisketteWrite(benchmark::State& state) {
  write_onto(state, dos::diskette::make_image_medium);
}

void BM_DeviceWrite(benchmark::State& state) {
  write_onto(state, dos::diskette::make_device_medium);
}

void BM_DisketteReadBack(benchmark::State& state) {
  brim_test::TempDir dir;
  auto data = payload();
  FailAll raiser;
  std::string img = fresh_image(dir);
  dos::diskette::DisketteDrive d('A', dos::diskette::make_image_medium(img), "1.44M", raiser,
                                 nullptr);
  // The file is written once before the loop; only open, read and close are timed.
  write_file(d, data, state);
  std::vector<char> back(kFileBytes);
  for (auto _ : state) {
    int f = -1;
    d.open("\\BIG.DAT", dos::OpenMode::Read, f);
    for (uint32_t at = 0; at < kFileBytes; at += kChunk) {
      uint32_t got = 0;
      d.read(f, back.data() + at, std::min(kChunk, kFileBytes - at), got);
    }
    d.close(f);
  }
  // Compared once after the loop, so the check costs no measured time. It sees the bytes of the
  // last pass.
  if (back != data) state.SkipWithError("read back differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

void BM_HostFileWrite(benchmark::State& state) {
  brim_test::TempDir dir;
  auto data = payload();
  std::string path = dir.path() + "/plain.dat";
  for (auto _ : state) {
    // Truncating makes each pass write the file from the start. Nothing is synced, so this
    // measures handing the data to the host system and not its arrival on the disk.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (uint32_t at = 0; at < kFileBytes; at += kChunk)
      if (::write(fd, data.data() + at, std::min(kChunk, kFileBytes - at)) < 0)
        state.SkipWithError("write failed");
    ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

}  // namespace

BENCHMARK(BM_DisketteWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisketteReadBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
