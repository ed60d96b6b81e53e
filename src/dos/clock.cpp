// The clock: the host's local time, a fixed moment for end-to-end tests
// (BRIMVALE_NOW="YYYY-MM-DD HH:MM:SS", read once when Dos is made), or a
// clock set by set_clock; and the conversions between host time and packed
// DOS dates and times.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "dos/dos.h"

namespace dos {
namespace {

// Days since 1 Jan 1970 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

uint8_t weekday_of(int y, int m, int d) {
  int64_t days = days_from_civil(y, unsigned(m), unsigned(d));
  return uint8_t(((days % 7) + 11) % 7);  // 1 Jan 1970 was a Thursday (4)
}

bool parse_now(const char* text, DateTime& out) {
  int y, mo, d, h, mi, s;
  char extra;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &extra) != 6) return false;
  if (y < 1980 || y > 2107 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)
    return false;
  out.year = uint16_t(y);
  out.month = uint8_t(mo);
  out.day = uint8_t(d);
  out.hour = uint8_t(h);
  out.minute = uint8_t(mi);
  out.second = uint8_t(s);
  out.hundredths = 0;
  out.weekday = weekday_of(y, mo, d);
  return true;
}

DateTime host_now() {
  DateTime t;
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  ::localtime_r(&ts.tv_sec, &tm);
  t.year = uint16_t(std::max(1980, tm.tm_year + 1900));
  t.month = uint8_t(tm.tm_mon + 1);
  t.day = uint8_t(tm.tm_mday);
  t.hour = uint8_t(tm.tm_hour);
  t.minute = uint8_t(tm.tm_min);
  t.second = uint8_t(std::min(59, tm.tm_sec));
  t.hundredths = uint8_t(ts.tv_nsec / 10000000);
  t.weekday = uint8_t(tm.tm_wday);
  return t;
}

}  // namespace

std::optional<DateTime> clock_override_from_environment() {
  DateTime t;
  const char* fixed = std::getenv("BRIMVALE_NOW");
  if (fixed && parse_now(fixed, t)) return t;
  return std::nullopt;
}

DateTime Dos::now() const {
  if (clock_) return clock_();
  if (fixed_now_) return *fixed_now_;
  return host_now();
}

void host_time_to_dos(int64_t seconds, uint16_t& date, uint16_t& time) {
  time_t t = time_t(seconds);
  struct tm tm;
  if (!::localtime_r(&t, &tm) || tm.tm_year + 1900 < 1980) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  if (tm.tm_year + 1900 > 2107) {
    date = uint16_t((127 << 9) | (12 << 5) | 31);
    time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = uint16_t(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

void pack_date_time(const DateTime& t, uint16_t& date, uint16_t& time) {
  date = uint16_t(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  time = uint16_t((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

int64_t dos_time_to_host(uint16_t date, uint16_t time) {
  struct tm tm {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = std::max(1, (date >> 5) & 15) - 1;
  tm.tm_mday = std::max(1, date & 31);
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return int64_t(::mktime(&tm));
}

}  // namespace dos
