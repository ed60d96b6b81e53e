// The parts that read the clock or touch a file: kept apart from the pure
// conversions so those link without the DOS layer.
#include <algorithm>
#include <cstdio>

#include "dates/dates.h"
#include "dos/dos.h"

namespace dates {
namespace {
// Forces the clock into the years a date word can hold. The day is limited last, since its maximum
// depends on the corrected year and month; 31 December 1979 becomes 31 December 1980.
int32_t clock_day_count(const dos::Dos& dos) {
  dos::DateTime t = dos.now();
  int year = std::clamp<int>(t.year, 1980, 1980 + 127);
  int month = std::clamp<int>(t.month, 1, 12);
  int day = std::clamp<int>(t.day, 1, days_in_month(year, month));
  return day_count(year, month, day);
}

}  // namespace

int DATEPARSE(const dos::Dos& dos, DateState& state, std::string_view text, uint16_t& result) {
  // The day is read once per state, so relative entries parsed with the same state count back from
  // the same date even past midnight.
  if (!state.today) state.today = clock_day_count(dos);
  return parse_date_entry(text, *state.today, result);
}

uint16_t TODAYDOS(const dos::Dos& dos) {
  int y, m, d;
  from_day_count(clock_day_count(dos), y, m, d);
  return pack_date(y, m, d);
}

uint16_t NOWDOS(const dos::Dos& dos) {
  dos::DateTime t = dos.now();
  return pack_time(t.hour, t.minute, t.second);
}

int SETSTAMP(dos::Dos& dos, int handle, uint16_t date, uint16_t time) {
  return dos.set_file_time(handle, date, time);
}

void TODAYTEXT(const dos::Dos& dos, std::string& text) {
  dos::DateTime t = dos.now();
  // The month selects a name from a table and must be 1 to 12; 5 March 1993 gives "05MAR93".
  int month = std::clamp<int>(t.month, 1, 12);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%s%02d", int(t.day), month_abbrev(month).c_str(),
                t.year % 100);
  text = buf;
}

void NOWTEXT(const dos::Dos& dos, std::string& text) {
  dos::DateTime t = dos.now();
  int shown;
  // 13:05 is shown as "01:05p" and 00:07 as "12:07a".
  char half = twelve_hour(t.hour, shown);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d%c", shown, int(t.minute), half);
  text = buf;
}

}  // namespace dates
