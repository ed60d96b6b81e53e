// Mounts arbitrary bytes as a diskette and lists, reads and writes it. The
// first byte chooses where the bytes go: the whole image as given, or laid
// over a formatted 360K diskette at its boot sector, its FATs or its root
// directory, so the damage reaches past the boot sector checks; the next bit
// makes it a real drive's medium. A write outside the image, a changed image
// size or a crash is a finding; damaged structures must come back as DOS
// error codes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/diskette/diskette_drive.h"
#include "dos/diskette/fat12.h"
#include "dos/diskette/media.h"

namespace {

struct Guarded : dos::diskette::MemoryMedium {
  using MemoryMedium::MemoryMedium;
  int write(uint64_t offset, uint32_t len, const uint8_t* buf) override {
    if (offset > bytes.size() || len > bytes.size() - offset) std::abort();  // outside the image
    return MemoryMedium::write(offset, len, buf);
  }
  int resize(uint64_t) override { std::abort(); }
};

struct FailAll : dos::CriticalRaiser {
  dos::CriticalAnswer raise(const dos::CriticalError&) override {
    return dos::CriticalAnswer::Fail;
  }
};

bool dos_code(int rc) { return rc >= 0 && rc <= 90; }

void walk(dos::Drive& d, const std::string& dir, int depth, int& budget) {
  dos::FindData f;
  f.search.dir = dir;
  f.search.pattern = "*.*";
  f.search.attrib = 0x16;
  std::vector<std::string> subdirs;
  int rc;
  while (budget-- > 0 && (rc = d.find(f)) == 0) {
    if (f.name == "." || f.name == "..") continue;
    std::string path = (dir == "\\" ? "\\" : dir + "\\") + f.name;
    if (f.attrib & dos::attr::kDirectory) {
      subdirs.push_back(path);
      continue;
    }
    int h = -1;
    if (d.open(path, dos::OpenMode::Read, h) == 0) {
      std::vector<uint8_t> buf(8192);
      uint32_t got = 0;
      for (int i = 0; i < 8 && d.read(h, buf.data(), uint32_t(buf.size()), got) == 0 && got; ++i) {
      }
      (void)d.close(h);  // only a crash counts here
    }
  }
  if (depth < 4)
    for (const auto& s : subdirs) walk(d, s, depth + 1, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t mode = data[0] & 3;
  const bool real_drive = data[0] & 4;  // compares the medium with what it keeps, at every look
  ++data;
  --size;
  std::vector<uint8_t> img;
  if (mode == 0) {
    img.assign(data, data + size);
  } else {
    const auto* g = dos::fat12::geometry_by_name("360K");
    img = dos::fat12::make_system_area(*g, 1);
    img.resize(g->bytes(), 0);
    size_t at = mode == 1 ? 0 : mode == 2 ? 512 : 5 * 512;
    std::memcpy(img.data() + at, data, std::min(size, img.size() - at));
  }
  const size_t image_size = img.size();
  auto medium = std::make_unique<Guarded>(std::move(img));
  Guarded& m = *medium;
  m.real = real_drive;
  FailAll raiser;
  dos::diskette::DisketteDrive d('A', std::move(medium), "1.2M", raiser, nullptr);
  int budget = 400;
  walk(d, "\\", 0, budget);
  int h = -1;
  uint32_t n = 0;
  std::string text(3000, 'z');
  if (d.create("\\FUZZ.DAT", 0, false, h) == 0) {
    if (!dos_code(d.write(h, text.data(), uint32_t(text.size()), n))) std::abort();
    d.close(h);
  }
  d.make_dir("\\FZDIR");
  if (d.create("\\FZDIR\\IN.TXT", 0, false, h) == 0) {
    d.write(h, text.data(), 700, n);
    d.close(h);
  }
  d.rename("\\FUZZ.DAT", "\\FZDIR\\MOVED.DAT");
  d.remove("\\FZDIR\\IN.TXT");
  dos::DiskFree df;
  d.free_space(df);
  budget = 400;
  walk(d, "\\", 0, budget);
  if (m.bytes.size() != image_size) std::abort();
  return 0;
}
