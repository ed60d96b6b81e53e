// The clock: the host's local time, a fixed moment for end-to-end tests
// (BRIMVALE_NOW="YYYY-MM-DD HH:MM:SS", read once when Dos is made), or a
// clock set by set_clock; and the conversions between host time and packed
// DOS dates and times.
#include "dos/clock.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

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

// Host times of DOS stamps as mktime (tm_isdst = -1) gives them, without
// calling mktime for every stamp: glibc's mktime reads the time zone again on
// each call (a stat of /etc/localtime when TZ is unset), localtime_r does not.
// On a day whose UTC offset holds from more than a day before it to more than
// a day after its last stamp (hour 31, minute 63), every stamp has one answer
// whatever mktime starts from: the wall clock seconds less the offset. Such
// days are remembered. A day near a change of offset (the gap when clocks go
// forward, the repeated hour when they go back, a skipped day) is asked of
// mktime for each stamp. The remembered days are forgotten when TZ changes.
class LocalStamps {
 public:
  int64_t to_host(uint16_t date, uint16_t time) {
    follow_tz();
    const int64_t into = (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
    Day& day = days_[(date * 2654435761u) >> (32 - kDayBits)];
    if (!day.known || day.date != date) day = look_at(date);
    if (!day.steady) return asked(date, time);
    guess_stale_ = true;
    return last_ = day.start + into;
  }

 private:
  static constexpr int kDayBits = 8;
  static constexpr int64_t kLastStamp = 31 * 3600 + 63 * 60 + 62;
  // Wider than any jump of a UTC offset (a skipped or doubled day) and than
  // any offset. No zone changes its offset twice within a week (the closest
  // changes of 1980 to 2107 are seven days apart), so the same offset at both
  // ends of a day and its margins is the same offset all through them.
  static constexpr int64_t kMargin = 27 * 3600;
  struct Day {
    uint16_t date = 0;
    bool known = false;
    bool steady = false;
    int64_t start = 0;  // host time of 0:00:00
  };

  static struct tm stamp_tm(uint16_t date, uint16_t time) {
    struct tm tm {};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = std::max(1, (date >> 5) & 15) - 1;
    tm.tm_mday = std::max(1, date & 31);
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    tm.tm_isdst = -1;
    return tm;
  }

  // Seconds since 1970 of a wall clock, counting months, days and hours past
  // their ends on into the next as mktime does.
  static int64_t wall_seconds(const struct tm& tm) {
    const int64_t months = int64_t(tm.tm_year + 1900) * 12 + tm.tm_mon;
    const int64_t days =
        days_from_civil(months / 12, unsigned(months % 12 + 1), 1) + tm.tm_mday - 1;
    return days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  }

  // The UTC offset at host time t; false where the local clock does not run
  // evenly with it (a zone counting leap seconds).
  static bool offset_at(int64_t t, long& offset) {
    time_t at = time_t(t);
    struct tm tm;
    if (!::localtime_r(&at, &tm) || wall_seconds(tm) - tm.tm_gmtoff != t) return false;
    offset = tm.tm_gmtoff;
    return true;
  }

  // The offset of the day looked at before is the first guess, the offset
  // at the day's midnight the second.
  Day look_at(uint16_t date) {
    Day day;
    day.date = date;
    day.known = true;
    const int64_t midnight = wall_seconds(stamp_tm(date, 0));
    if (steady_from(midnight, offset_, day)) return day;
    long offset = 0;
    if (offset_at(midnight, offset) && offset != offset_ && steady_from(midnight, offset, day))
      offset_ = offset;
    return day;
  }

  // Whether both ends of the day's span have the offset.
  static bool steady_from(int64_t midnight, long offset, Day& day) {
    long before = 0, after = 0;
    day.start = midnight - offset;
    day.steady = offset_at(day.start - kMargin, before) && before == offset &&
                 offset_at(day.start + kLastStamp + kMargin, after) && after == offset;
    return day.steady;
  }

  // mktime answers a time of the repeated hour by the offset of its previous
  // answer. After answers that did not come from mktime, that previous answer
  // is asked of it first, so that the answer is the one a mktime for every
  // stamp would have given.
  int64_t asked(uint16_t date, uint16_t time) {
    if (guess_stale_) {
      time_t at = time_t(last_);
      struct tm tm;
      if (::localtime_r(&at, &tm)) {
        tm.tm_isdst = -1;
        ::mktime(&tm);
      }
      guess_stale_ = false;
    }
    struct tm tm = stamp_tm(date, time);
    return int64_t(::mktime(&tm));
  }

  // localtime_r reads TZ only when tzset is called.
  void follow_tz() {
    const char* tz = std::getenv("TZ");
    if (tz_known_ && (tz != nullptr) == tz_set_ && (!tz || tz_ == tz)) return;
    tz_known_ = true;
    tz_set_ = tz != nullptr;
    tz_ = tz ? tz : "";
    ::tzset();
    days_.fill(Day{});
    offset_ = 0;
    guess_stale_ = false;
  }

  std::array<Day, size_t(1) << kDayBits> days_{};
  bool tz_known_ = false, tz_set_ = false;
  std::string tz_;
  long offset_ = 0;           // of the latest steady day
  bool guess_stale_ = false;  // last_ did not come from mktime
  int64_t last_ = 0;          // the latest answer
};

}  // namespace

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

std::optional<DateTime> clock_override_from_environment() {
  DateTime t;
  const char* fixed = std::getenv("BRIMVALE_NOW");
  if (fixed && parse_now(fixed, t)) return t;
  return std::nullopt;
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
  // Per thread, so that no lock is needed; every thread follows TZ alike.
  thread_local LocalStamps stamps;
  return stamps.to_host(date, time);
}

}  // namespace dos
