// The help file reader on arbitrary bytes: HELP_LOAD of every panel number
// the input names must end with a line count within the limits or -1, and
// never read or write outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/report.h"
#include "help/help_file.h"

namespace {
struct Silent final : base::Reporter {
  void report(const std::string&) override {}
  void report_dos(const std::string&, int) override {}
  void report_explained(const std::string&, int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int panels[] = {data[0] % 201, 0, 1};  // 200 is refused with a message
  Silent silent;
  help::HelpFile file(silent, [data, size](int&, std::string&) -> std::unique_ptr<help::Input> {
    return std::make_unique<help::MemoryInput>(data + 1, size - 1);
  });
  for (int n : panels) {
    std::vector<std::string> lines;
    const int count = file.HELP_LOAD(n, lines);
    if (count < -1 || count > help::kMaxRows + 1) std::abort();
    if (count >= 0 && lines.size() != size_t(count)) std::abort();
    for (const std::string& l : lines)
      if (l.size() > help::kMaxColumns + 1) std::abort();
  }
  return 0;
}
