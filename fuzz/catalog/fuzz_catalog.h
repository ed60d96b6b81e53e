// A catalogue on an in-memory drive A: whose index file holds the fuzz
// input. The readers under test must neither crash nor write.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "dos/dos.h"
#include "support/memory_drive.h"

namespace catalog_fuzz {

class QuietReporter : public base::Reporter {
 public:
  void report(const std::string&) override {}
  void report_dos(const std::string&, int) override {}
  void report_explained(const std::string&, int) override {}
};

struct Harness {
  dos::Dos dos{std::map<char, dos::DriveSpec>{}};
  dos::MemoryDrive* drive = nullptr;
  QuietReporter reporter;
  catalog::Services svc{dos, reporter, nullptr, nullptr, nullptr, true};
  catalog::Catalog cat;

  Harness() {
    auto d = std::make_unique<dos::MemoryDrive>(dos, uint8_t(0));
    drive = d.get();
    dos.mount('A', std::move(d));
  }

  void put(const std::string& name, const uint8_t* data, size_t size) {
    int h = -1;
    uint32_t written = 0;
    if (dos.create("A:\\" + name, 0, h) != 0) std::abort();
    if (size && (dos.write(h, data, uint32_t(size), written) != 0 || written != size)) std::abort();
    (void)dos.close(h);  // a failed setup leaves less to parse
  }
  std::vector<uint8_t> get(const std::string& name) const { return drive->contents("\\" + name); }

  // Opens the catalogue with `name` holding the input; false when the open failed.
  bool open_with(const std::string& name, const uint8_t* data, size_t size) {
    put(name, data, size);
    return catalog::open_catalog(cat, svc, "A:\\") == 0;
  }

  static void check_unchanged(const std::vector<uint8_t>& now, const uint8_t* data, size_t size) {
    if (now.size() != size || (size && !std::equal(now.begin(), now.end(), data))) std::abort();
  }
};

// Half of the inputs (first byte odd) are reshaped into mostly well-framed
// records, so that random bytes also reach past the first record: each
// length byte gives a length a little beyond `max_reclen` at most.
inline std::vector<uint8_t> shaped(const uint8_t* data, size_t size, size_t max_reclen) {
  if (size == 0 || !(data[0] & 1)) return std::vector<uint8_t>(data, data + size);
  std::vector<uint8_t> out;
  size_t i = 1;
  while (i < size) {
    size_t len = data[i++] % (max_reclen + 4);
    out.push_back(uint8_t(len));
    out.push_back(uint8_t(len >> 8));
    for (size_t k = 0; k < len && i < size; ++k) out.push_back(data[i++]);
  }
  return out;
}

// Runs `fn`; the program ending (an immediate stop) is a fine outcome.
template <typename Fn>
void allowing_stop(Fn&& fn) {
  try {
    fn();
  } catch (const base::ProgramExit&) {
  }
}

}  // namespace catalog_fuzz
