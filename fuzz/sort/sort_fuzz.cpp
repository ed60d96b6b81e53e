// SORTFILE on a file of any bytes: a result code, never a crash, and on
// success an output of whole records holding as many bytes as the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dos/dos.h"
#include "sort/sortfile.h"
#include "support/memory_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dos::Dos dos({});
  static sort::SortState state;
  auto drive = std::make_unique<dos::MemoryDrive>(dos, 0);
  dos::MemoryDrive& a = *drive;
  a.set_geometry(4, 512, 4000);
  dos.mount('A', std::move(drive));
  // Raw bytes, or (first byte's bit 6) the bytes cut into well-framed
  // records so that runs and merges are reached too.
  std::vector<uint8_t> file(data, data + size);
  if (size > 0 && (data[0] & 0x40)) {
    file.clear();
    for (size_t i = 1; i < size;) {
      size_t want = data[i++] % 64;
      size_t n = std::min(want, size - i);
      file.push_back(uint8_t(n));
      file.push_back(0);
      file.insert(file.end(), data + i, data + i + n);
      i += n;
    }
  }
  int h;
  uint32_t w;
  if (dos.create("A:\\DISK.FIL", 0, h) != 0) std::abort();
  (void)dos.write(h, file.data(), uint32_t(file.size()), w);  // a failed setup leaves less to parse
  (void)dos.close(h);

  // The key list of the directory order, with the first bytes choosing a
  // few keys of their own in front of it.
  std::vector<sort::SORTKEY> keys;
  for (size_t i = 0; i + 2 < size && i < 6 && (data[i] & 0x80); i += 2)
    keys.push_back({int16_t(data[i] & 0x7F), int16_t(data[i + 1] & 0x3F), int16_t(data[i + 1] >> 6),
                    int16_t(data[i] & 1)});
  for (sort::SORTKEY k :
       {sort::SORTKEY{71, 100, 0, 0}, {8, 13, 0, 0}, {22, 2, 2, 0}, {24, 2, 2, 0}, {-1, 0, 0, 0}})
    keys.push_back(k);

  int16_t r = sort::SORTFILE(dos, state, "A:\\DISK.FIL", "A:\\DISK.FIL", keys, "A:\\");
  if (r > 0) std::abort();
  if (r == 0) {
    std::vector<uint8_t> out = a.contents("\\DISK.FIL");
    if (out.size() != file.size()) std::abort();
    size_t i = 0;
    while (i + 2 <= out.size()) i += 2 + size_t(out[i] | out[i + 1] << 8);
    if (i != out.size()) std::abort();
  }
  return 0;
}
