// name_match on any name and pattern, and the buffered stream reading a
// file of any bytes with seeks and reads the input chooses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/name_match.h"
#include "archive/stream.h"
#include "base/report.h"
#include "dos/dos.h"
#include "support/memory_drive.h"

namespace {
struct QuietReporter : base::Reporter {
  void report(const std::string&) override {}
  void report_dos(const std::string&, int) override {}
  void report_explained(const std::string&, int) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // name_match: the first byte splits the rest into name and pattern.
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
  std::string name = rest.substr(0, cut), pattern = rest.substr(cut);
  for (std::string p : {pattern, "~" + pattern, ";" + pattern, "!" + pattern, "^" + pattern}) {
    int r = archive::name_match(name, p);
    if (r != 0 && r != 1) std::abort();
  }

  // The stream: the input is the file; its bytes also drive the calls.
  static dos::Dos dos({});
  dos.mount('A', std::make_unique<dos::MemoryDrive>(dos, 0));
  int h;
  uint32_t w;
  if (dos.create("A:\\ARCHIVE.DAT", 0, h) != 0) std::abort();
  (void)dos.write(h, data, uint32_t(size), w);  // a failed setup leaves less to parse
  (void)dos.close(h);
  archive::StreamState st;
  QuietReporter rep;
  archive::Stream stream = archive::popen(dos, st, "A:\\ARCHIVE.DAT", "rb", data[0] * 257u);
  if (stream == nullptr) std::abort();
  archive::PFILE* pf = stream.get();
  std::vector<uint8_t> buf(40000);
  for (size_t i = 1; i + 3 <= size && i < 200; i += 3) {
    int32_t arg = int32_t(data[i + 1] | data[i + 2] << 8);
    switch (data[i] % 4) {
      case 0: {
        int16_t n = archive::pread(st, rep, buf.data(), uint16_t(arg), pf);
        if (n > arg || n < -1) std::abort();
        break;
      }
      case 1:
        (void)archive::pseek(st, pf, arg - 1000, data[i] % 3);  // damaged input may not seek
        break;
      case 2:
        (void)archive::pseek(st, pf, arg, 0);  // damaged input may not seek
        break;
      default:
        if (archive::ptell(pf) < 0) std::abort();
    }
  }
  if (archive::pclose(stream) != 0) std::abort();
  return 0;
}
