/*
 * Checks how typed date entries become packed date words, and how dates and times become display
 * text. The first two tests run tables of entries against one fixed day, so their results do not
 * depend on the machine's clock. The next walks the calendar from 1980 to 2107 to tie day counts
 * and calendar dates together. The last group gives a Dos object a clock that the fixture sets,
 * and so shows when the current day is read and how long it is kept.
 */
#include "dates/dates.h"

#include <gtest/gtest.h>

#include <map>

#include "dos/dos.h"

namespace {

using dates::pack_date;
using dates::parse_date_entry;

// 20 March is day 80 of the leap year 1992, so an entry of 80 must land on 31 December 1991, and
// 445, a further 365 days, on 31 December 1990. Choosing another day means working out the day
// count table again.
const int32_t kToday = dates::day_count(1992, 3, 20);

struct EntryCase {
  const char* text;
  int result;
  uint16_t word;  // when result is 0
};

TEST(DateEntry, CalendarForms) {
  const EntryCase cases[] = {
      {"D:(15MAR92", 0, pack_date(1992, 3, 15)},
      {"D:(3/15/92", 0, pack_date(1992, 3, 15)},
      {"D:(03-15-92", 0, pack_date(1992, 3, 15)},
      {"D:(12/31-92", 0, pack_date(1992, 12, 31)},
      {"D:(1jan92", 0, pack_date(1992, 1, 1)},
      {"d:=1Jan80", 0, pack_date(1980, 1, 1)},
      {"D:)31DEC99", 0, pack_date(1999, 12, 31)},
      {"D:(2/29/92", 0, pack_date(1992, 2, 29)},
      {"D:(2/29/93", -1, 0},
      {"D:(4/31/92", -1, 0},
      {"D:(6/30/92", 0, pack_date(1992, 6, 30)},
      {"D:(1/1/79", 0, pack_date(2079, 1, 1)},  // two-digit years 00-79 are 2000-2079
      {"D:(1DEC26", 0, pack_date(2026, 12, 1)},
      {"D:(12-15-26", 0, pack_date(2026, 12, 15)},
      {"D:(29FEB00", 0, pack_date(2000, 2, 29)},
      {"D:(1/1/1992", 0, pack_date(1992, 1, 1)},  // four-digit years
      {"D:(12/15/2026", 0, pack_date(2026, 12, 15)},
      {"D:(31DEC2107", 0, pack_date(2107, 12, 31)},
      {"D:(1/1/2108", -1, 0},  // beyond what a date word holds
      {"D:(1/1/1979", -1, 0},
      {"D:(1/1/199", -1, 0},    // three year digits
      {"D:(1/1/19920", -1, 0},  // five
      {"D:(13/1/92", -1, 0},
      {"D:(0/1/92", -1, 0},
      {"D:(1/0/92", -1, 0},
      {"D:(15-MAR-92", -1, 0},
      {"D:(MAR1592", -1, 0},
      {"D:(15MAY92", 0, pack_date(1992, 5, 15)},
      {"D:(15MAX92", -1, 0},
      {"D:(15MA/92", -1, 0},
      {"D:(15MAR92X", 0, pack_date(1992, 3, 15)},  // letters after the year's digits
      {"D:(3/15/92/", 0, pack_date(1992, 3, 15)},  // the third field's end is consumed
      {"D:(3/15/92/1", -1, 0},                     // a fourth field
      {"D:(3/15/9 ", -1, 0},                       // a blank is no part of a date
      {"D:(12/15/", -1, 0},                        // an empty year
      {"D:(031592", -1, 0},                        // a third digit in a field
      {"D:3/15/92", 0, pack_date(1992, 3, 15)},    // no bracket: the entry follows the colon
      {"D:(", -1, 0},
      {"D:", -1, 0},
      {"(3/15/92", -1, 0},  // no marker
      {"X:(3/15/92", -1, 0},
      {"", -1, 0},
  };
  for (const auto& c : cases) {
    // 0xBEEF unpacks as 15 July 2075, a date no row expects, so an entry accepted without storing
    // a word is caught, as is a rejected one that overwrites the caller's value.
    uint16_t word = 0xBEEF;
    EXPECT_EQ(parse_date_entry(c.text, kToday, word), c.result) << c.text;
    if (c.result == 0)
      EXPECT_EQ(word, c.word) << c.text;
    else
      EXPECT_EQ(word, 0xBEEF) << c.text << ": result untouched";
  }
}

// The count is subtracted from today, so a negative entry gives a later day: -7 from 20 March is
// 27 March.
TEST(DateEntry, DayCountsCountBackFromToday) {
  const EntryCase cases[] = {
      {"D:(0", 0, pack_date(1992, 3, 20)},
      {"D:(1", 0, pack_date(1992, 3, 19)},
      {"D:(30", 0, pack_date(1992, 2, 19)},  // through a leap February
      {"D:(-7", 0, pack_date(1992, 3, 27)},
      {"D:(1/1/9", 0, pack_date(1992, 3, 19)},  // five characters: a count of 1
      {"D:(  +2", 0, pack_date(1992, 3, 18)},
      {"D:(abc", 0, pack_date(1992, 3, 20)},  // no number reads as 0
      {"D:(80", 0, pack_date(1991, 12, 31)},
      {"D:(445", 0, pack_date(1990, 12, 31)},
      // Beyond the range a date word holds: the nearest end of it.
      {"D:(99999", 0, pack_date(1980, 1, 1)},
      {"D:(-9999", 0, pack_date(2019, 8, 5)},
  };
  for (const auto& c : cases) {
    uint16_t word = 0;
    ASSERT_EQ(parse_date_entry(c.text, kToday, word), c.result) << c.text;
    EXPECT_EQ(word, c.word) << c.text;
  }
  uint16_t word = 0;
  // 9999 days is over 27 years, so counting on from 2100 would pass 2107 and has to stop at the
  // last day. From 1992 the same entry stays in range, which is why the upper end needs a later
  // today.
  ASSERT_EQ(parse_date_entry("D:(-9999", dates::day_count(2100, 1, 1), word), 0);
  EXPECT_EQ(word, pack_date(2107, 12, 31));
}

// n starts at 0 for 1 January 1980 and grows by one per day, so a skipped or doubled day shows at
// the first date it affects. After the loop n is the number of days, one more than the last day's
// number.
TEST(DateEntry, DayCountArithmeticRoundTripsEveryDay) {
  int32_t n = 0;
  for (int y = 1980; y <= 2107; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= dates::days_in_month(y, m); ++d, ++n) {
        ASSERT_EQ(dates::day_count(y, m, d), n);
        int yy, mm, dd;
        dates::from_day_count(n, yy, mm, dd);
        ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
      }
  EXPECT_EQ(dates::last_day(), n - 1);
  // The loop takes its month lengths from days_in_month itself, so these fixed numbers check the
  // leap rule independently.
  EXPECT_EQ(dates::days_in_month(2000, 2), 29);
  EXPECT_EQ(dates::days_in_month(1900 + 93, 2), 28);
}

// The two words are handled separately: a date that cannot be shown returns 1 and an empty date
// text, while the time text is still written. Seconds are dropped, so 12:05:58 reads 12:05p.
TEST(DateText, ShowsDayMonthYearAndTwelveHourTime) {
  struct Case {
    uint16_t date, time;
    int result;
    const char *date_text, *time_text;
  } cases[] = {
      {pack_date(1992, 3, 15), dates::pack_time(15, 45, 0), 0, "15MAR92", " 3:45p"},
      {pack_date(1992, 3, 3), 0, 0, " 3MAR92", "12:00a"},
      {0, 0, 1, "", "12:00a"},
      {pack_date(2001, 6, 1), dates::pack_time(12, 5, 58), 0, " 1JUN01", "12:05p"},
      {pack_date(2026, 12, 1), 0, 0, " 1DEC26", "12:00a"},
      {pack_date(2099, 12, 31), 0, 0, "31DEC99", "12:00a"},
      {pack_date(2100, 1, 1), 0, 1, "", "12:00a"},  // two digits would read as 2000
      {pack_date(1999, 12, 31), dates::pack_time(11, 59, 0), 0, "31DEC99", "11:59a"},
      {pack_date(1980, 1, 1), dates::pack_time(1, 2, 0), 0, " 1JAN80", " 1:02a"},
      {uint16_t(13 * 32 + 1), dates::pack_time(23, 0, 0), 1, "", "11:00p"},  // month 13
      {uint16_t(1 * 32 + 0), 0, 1, "", "12:00a"},                            // day 0
  };
  for (const auto& c : cases) {
    // Starting from junk proves that a refused date clears the old text; empty strings would hide
    // a call that left them alone.
    std::string d = "junk", t = "junk";
    EXPECT_EQ(dates::DATETEXT(c.date, c.time, d, t), c.result);
    EXPECT_EQ(d, c.date_text);
    EXPECT_EQ(t, c.time_text);
  }
}

class ClockTest : public ::testing::Test {
 protected:
  // The lambda reads now_ at each call, so a later set() moves the clock without rebuilding dos_.
  // It holds this, so now_ has to live as long as dos_ can ask for the time.
  ClockTest() : dos_({}) {
    dos_.set_clock([this] { return now_; });
  }
  void set(int y, int mo, int d, int h, int mi, int s) {
    now_.year = uint16_t(y);
    now_.month = uint8_t(mo);
    now_.day = uint8_t(d);
    now_.hour = uint8_t(h);
    now_.minute = uint8_t(mi);
    now_.second = uint8_t(s);
    // Nearly a full second more, so code that rounds instead of cutting off would show.
    now_.hundredths = 99;
  }
  dos::DateTime now_;
  dos::Dos dos_;
};

TEST_F(ClockTest, PackedWordsAndTitleTexts) {
  set(1992, 3, 5, 9, 5, 59);
  EXPECT_EQ(dates::TODAYDOS(dos_), (1992 - 1980) * 512 + 3 * 32 + 5);
  // A time word counts seconds in twos: 59 is stored as 29.
  EXPECT_EQ(dates::NOWDOS(dos_), 9 * 2048 + 5 * 32 + 29);
  std::string text;
  dates::TODAYTEXT(dos_, text);
  // This text pads the day with a zero, where DATETEXT pads with a blank.
  EXPECT_EQ(text, "05MAR92");
  dates::NOWTEXT(dos_, text);
  EXPECT_EQ(text, "09:05a");
  set(2024, 11, 30, 12, 30, 0);
  EXPECT_EQ(dates::TODAYDOS(dos_), 44 * 512 + 11 * 32 + 30);
  dates::TODAYTEXT(dos_, text);
  EXPECT_EQ(text, "30NOV24");
  dates::NOWTEXT(dos_, text);
  EXPECT_EQ(text, "12:30p");
  set(2024, 11, 30, 0, 7, 0);
  dates::NOWTEXT(dos_, text);
  EXPECT_EQ(text, "12:07a");
}

TEST_F(ClockTest, TodayIsTakenOnceAtTheFirstEntry) {
  dates::DateState state;
  set(1992, 3, 20, 23, 59, 58);
  uint16_t word = 0;
  ASSERT_EQ(dates::DATEPARSE(dos_, state, "D:(3/15/92", word), 0);  // any entry fixes today
  set(1992, 3, 21, 0, 0, 5);                                        // past midnight
  ASSERT_EQ(dates::DATEPARSE(dos_, state, "D:(0", word), 0);
  EXPECT_EQ(word, pack_date(1992, 3, 20));
  // The kept day belongs to the state object, so a new one reads the clock again and gets the
  // 21st.
  dates::DateState fresh;
  ASSERT_EQ(dates::DATEPARSE(dos_, fresh, "D:(0", word), 0);
  EXPECT_EQ(word, pack_date(1992, 3, 21));
}

}  // namespace
