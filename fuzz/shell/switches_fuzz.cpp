// The switch parser and the installation ID scan on any text: they must
// neither crash nor read past the text, and an accepted text never sets a
// volume beyond five digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dos/dos.h"
#include "shell/switches.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  shell::IdScan id = shell::scan_id(text);
  if (id.given && id.id.size() != 3) std::abort();

  static dos::Dos d{{}};
  dates::DateState ds;
  shell::RunSettings run;
  uint16_t expiration = 0;
  auto error = shell::parse_switches(text, run, expiration, d, ds);
  if (!error) {
    if (run.start_volume > 99999 || run.end_volume > 99999 || run.start_volume < 0) std::abort();
    shell::interactive_check(run, expiration);
  }
  return 0;
}
