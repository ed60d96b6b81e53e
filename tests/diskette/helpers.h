// Helpers of the diskette tests: a critical-error raiser with a scripted
// answer, a drive on an image in memory, and the dosfstools / mtools peers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/diskette/diskette_drive.h"
#include "dos/diskette/fat12.h"
#include "dos/diskette/media.h"
#include "support/temp_dos.h"

namespace diskette_test {

struct Raiser : dos::CriticalRaiser {
  std::vector<dos::CriticalError> seen;
  std::function<dos::CriticalAnswer(const dos::CriticalError&)> answer;
  dos::CriticalAnswer raise(const dos::CriticalError& e) override {
    seen.push_back(e);
    return answer ? answer(e) : dos::CriticalAnswer::Fail;
  }
};

inline dos::DateTime fixed_clock() {
  dos::DateTime t;
  t.year = 1992;
  t.month = 6;
  t.day = 15;
  t.hour = 13;
  t.minute = 45;
  t.second = 30;
  return t;
}

inline std::vector<uint8_t> formatted(const char* geometry, uint32_t serial = 0x12345678) {
  const auto* g = dos::fat12::geometry_by_name(geometry);
  auto bytes = dos::fat12::make_system_area(*g, serial);
  bytes.resize(g->bytes(), 0);
  return bytes;
}

// A drive on a diskette held in memory.
struct MemDrive {
  Raiser raiser;
  dos::diskette::MemoryMedium* medium = nullptr;
  std::unique_ptr<dos::diskette::DisketteDrive> drive;
  explicit MemDrive(std::vector<uint8_t> image, const std::string& type = "1.44M") {
    auto m = std::make_unique<dos::diskette::MemoryMedium>(std::move(image));
    medium = m.get();
    drive = std::make_unique<dos::diskette::DisketteDrive>('A', std::move(m), type, raiser,
                                                           fixed_clock);
  }
  dos::Drive& d() { return *drive; }
  int put(const std::string& path, const std::string& data) {
    int f = -1;
    if (int rc = drive->create(path, 0, false, f)) return rc;
    uint32_t w = 0;
    int rc = drive->write(f, data.data(), uint32_t(data.size()), w);
    drive->close(f);
    return rc ? rc : (w == data.size() ? 0 : -1);
  }
  std::string get(const std::string& path) {
    int f = -1;
    if (drive->open(path, dos::OpenMode::Read, f)) return "<missing>";
    std::string out(2 * 1024 * 1024, '\0');
    uint32_t got = 0;
    drive->read(f, out.data(), uint32_t(out.size()), got);
    drive->close(f);
    out.resize(got);
    return out;
  }
};

// A 1.44M diskette image holding \\SUB\\A.TXT and \\SUB\\LOOP, a directory
// entry whose first cluster is that of \\SUB itself: a walk that follows it
// comes back where it started, for ever. (Only damage makes such an entry.)
inline std::vector<uint8_t> looping_image() {
  MemDrive m(formatted("1.44M"));
  EXPECT_EQ(0, m.d().make_dir("\\SUB"));
  EXPECT_EQ(0, m.put("\\SUB\\A.TXT", "data"));
  EXPECT_EQ(0, m.d().make_dir("\\SUB\\LOOP"));
  std::vector<uint8_t> b = m.medium->bytes;
  auto entry = [&b](const char* name11) {
    for (size_t at = 0; at + 32 <= b.size(); at += 32)
      if (std::memcmp(&b[at], name11, 11) == 0 && (b[at + 11] & 0x10)) return at;
    return size_t(0);
  };
  const size_t sub = entry("SUB        "), loop = entry("LOOP       ");
  EXPECT_NE(sub, 0u);
  EXPECT_NE(loop, 0u);
  b[loop + 26] = b[sub + 26];
  b[loop + 27] = b[sub + 27];
  return b;
}

// Runs a shell command; returns its exit status and puts its output in `out`.
inline int run(const std::string& cmd, std::string* out = nullptr) {
  std::string full =
      "PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 " + cmd + " 2>&1";
  FILE* p = ::popen(full.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int st = ::pclose(p);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline bool have_peers() {
  return run("command -v fsck.fat && command -v mtype && command -v mkfs.fat") == 0;
}

#define REQUIRE_PEERS()             \
  if (!diskette_test::have_peers()) \
  GTEST_SKIP() << "dosfstools and mtools are not installed (scripts/deps/diskette.apt)"

inline void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string pattern_data(size_t n, unsigned salt) {
  std::string s(n, '\0');
  uint32_t x = salt * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 16);
  }
  return s;
}

}  // namespace diskette_test
