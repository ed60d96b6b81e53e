// Date entries of any bytes: the parser must give 0 with a date word it can
// show again, or -1, and never read outside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dates/dates.h"
#include "dos/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dos::Dos dos({});
  std::string text(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1)) text = "D:(" + text.substr(1);

  // Today anywhere in the range a date word holds.
  int32_t today = 0;
  if (size >= 2) today = (data[size - 1] << 8 | data[size - 2]) % (dates::last_day() + 1);
  uint16_t word = 0;
  int r = dates::parse_date_entry(text, today, word);
  if (r != 0 && r != -1) std::abort();
  if (r == 0) {
    int month = (word >> 5) & 15, day = word & 31;
    if (month < 1 || month > 12 || day < 1 || day > dates::days_in_month(1980 + (word >> 9), month))
      std::abort();
  }
  dates::DateState state;
  dates::DATEPARSE(dos, state, text, word);

  if (size >= 4) {
    std::string d, t;
    int shown =
        dates::DATETEXT(uint16_t(data[0] | data[1] << 8), uint16_t(data[2] | data[3] << 8), d, t);
    if ((shown == 0) == d.empty() || t.size() != 6) std::abort();
  }
  return 0;
}
