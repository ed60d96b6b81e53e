// dos_time_to_host gives what mktime with tm_isdst = -1 gives for the same
// fields: across a year and every 15 minutes around each change of UTC
// offset, in zones with hour, half-hour, seven-hour and whole-day changes (a
// TZ of two offsets 12 or 24 hours apart makes them at noon, both ways), and
// after TZ changes from one zone to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace {

// Sets TZ for a scope and puts back the one before.
class ZoneScope {
 public:
  explicit ZoneScope(const char* tz) {
    if (const char* old = std::getenv("TZ")) had_ = true, old_ = old;
    if (tz)
      ::setenv("TZ", tz, 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ~ZoneScope() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

struct Stamp {
  uint16_t date, time;
};

Stamp raw(int year, int month, int day, int hour, int minute, int second) {
  return {uint16_t((year - 1980) << 9 | month << 5 | day),
          uint16_t(hour << 11 | minute << 5 | second / 2)};
}

// The stamp of a wall clock held in a struct tm as if it were UTC.
Stamp stamp_of(time_t wall) {
  struct tm w;
  ::gmtime_r(&wall, &w);
  return raw(w.tm_year + 1900, w.tm_mon + 1, w.tm_mday, w.tm_hour, w.tm_min, w.tm_sec);
}

int64_t plain_mktime(Stamp s) {
  struct tm tm {};
  tm.tm_year = 80 + (s.date >> 9);
  tm.tm_mon = std::max(1, (s.date >> 5) & 15) - 1;
  tm.tm_mday = std::max(1, s.date & 31);
  tm.tm_hour = s.time >> 11;
  tm.tm_min = (s.time >> 5) & 63;
  tm.tm_sec = (s.time & 31) * 2;
  tm.tm_isdst = -1;
  return int64_t(::mktime(&tm));
}

long offset_at(time_t t) {
  struct tm tm;
  ::localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

time_t new_year(int year) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mday = 1;
  return ::timegm(&tm);
}

// Host times, hour by hour, at which the UTC offset changes during a year.
std::vector<time_t> offset_changes(int year) {
  std::vector<time_t> out;
  const time_t from = new_year(year), to = new_year(year + 1);
  for (time_t t = from; t < to; t += 3600)
    if (offset_at(t) != offset_at(t + 3600)) out.push_back(t + 3600);
  return out;
}

// Every 15 minutes of wall clock from four hours before a change to four
// after, the last second of each hour, and fields only DOS words can hold:
// minute 63 second 62, hours 24 to 31 of the day before (mktime carries
// them into the next day), day 31 of the month before.
void add_around(time_t change, std::vector<Stamp>& out) {
  const time_t wall = change + offset_at(change - 4 * 3600) - 4 * 3600;
  const time_t first = wall - wall % 900;
  for (time_t w = first; w <= first + 8 * 3600; w += 900) {
    Stamp s = stamp_of(w);
    out.push_back(s);
    if (w % 3600 == 0) {
      out.push_back({s.date, uint16_t((s.time & 0xF800) | 59 << 5 | 29)});
      out.push_back({s.date, uint16_t((s.time & 0xF800) | 63 << 5 | 31)});
    }
  }
  const Stamp day_before = stamp_of(wall - 86400);
  for (int hour = 24; hour <= 31; ++hour)
    for (int minute : {0, 30, 63})
      out.push_back({day_before.date, uint16_t(hour << 11 | minute << 5)});
  const Stamp day = stamp_of(wall);
  if (((day.date >> 5) & 15) > 1) {
    const uint16_t month_before = uint16_t((day.date & 0xFE00) | (((day.date >> 5) & 15) - 1) << 5);
    for (int d : {29, 30, 31}) out.push_back({uint16_t(month_before | d), day.time});
  }
}

// A stamp for each day of the year at an hour and minute of its own, and a
// few words outside the calendar (day 0, month 0, months 13 to 15).
void add_year(int year, std::vector<Stamp>& out) {
  for (time_t t = new_year(year) + 12 * 3600; t < new_year(year + 1); t += 86400 + 3 * 3600 + 420)
    out.push_back(stamp_of(t));
  out.push_back(raw(year, 0, 0, 0, 0, 0));
  for (int month : {13, 14, 15}) out.push_back(raw(year, month, 31, 23, 59, 58));
}

struct ZoneCase {
  const char* tz;  // nullptr: TZ unset
  int year;
  // Offset changes in that year; -1 when they depend on the host (its
  // /etc/localtime, or history the time zone data has been known to revise,
  // as Vostok's 1994 jumps of seven hours back and forth).
  int changes;
};

class LocalTime : public testing::TestWithParam<ZoneCase> {};

TEST_P(LocalTime, EveryStampAsPlainMktimeGivesIt) {
  const ZoneCase& c = GetParam();
  ZoneScope zone(c.tz);
  const auto changes = offset_changes(c.year);
  if (c.changes >= 0) {
    ASSERT_EQ(size_t(c.changes), changes.size()) << "time zone data missing?";
  }
  std::vector<Stamp> stamps;
  for (time_t change : changes) add_around(change, stamps);
  add_year(c.year, stamps);
  // Mixed, so that stamps of the repeated hour follow stamps of either
  // offset; mktime's answer to them depends on its previous answer. The
  // first stamp is one far from any change, so that every pass starts alike.
  std::shuffle(stamps.begin(), stamps.end(), std::mt19937(uint32_t(c.year)));
  stamps.insert(stamps.begin(), raw(c.year, 1, 15, 12, 0, 0));
  std::vector<int64_t> expect;
  for (Stamp s : stamps) expect.push_back(plain_mktime(s));
  for (const char* pass : {"first", "second"})
    for (size_t i = 0; i < stamps.size(); ++i)
      ASSERT_EQ(expect[i], dos::dos_time_to_host(stamps[i].date, stamps[i].time))
          << pass << " pass, date " << std::hex << stamps[i].date << " time " << stamps[i].time;
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTime,
    testing::Values(ZoneCase{"Europe/Berlin", 2021, 2}, ZoneCase{"America/New_York", 2021, 2},
                    ZoneCase{"Australia/Lord_Howe", 2021, 2}, ZoneCase{"UTC", 2021, 0},
                    ZoneCase{"Europe/Berlin", 1981, 2}, ZoneCase{"America/New_York", 2106, 2},
                    ZoneCase{"Pacific/Apia", 2011, 3}, ZoneCase{"Antarctica/Vostok", 1994, -1},
                    ZoneCase{"AAA0BBB-12,M3.5.0/12,M10.5.0/12", 2001, 2},
                    ZoneCase{"AAA+12BBB-12,M3.5.0/12,M10.5.0/12", 1995, 2},
                    ZoneCase{"CET-1CEST,M3.5.0,M10.5.0/3", 2107, 2}, ZoneCase{nullptr, 2021, -1}));

TEST(LocalTimeZones, AStampFollowsTzWhenItChanges) {
  const Stamp noon = raw(1992, 6, 15, 12, 0, 0);
  int64_t berlin = 0, new_york = 0;
  {
    ZoneScope zone("Europe/Berlin");
    berlin = dos::dos_time_to_host(noon.date, noon.time);
  }
  {
    ZoneScope zone("America/New_York");
    new_york = dos::dos_time_to_host(noon.date, noon.time);
  }
  EXPECT_EQ(6 * 3600, new_york - berlin);
  ZoneScope zone("Europe/Berlin");
  EXPECT_EQ(berlin, dos::dos_time_to_host(noon.date, noon.time));
}

}  // namespace
