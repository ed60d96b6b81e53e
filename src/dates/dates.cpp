#include "dates/dates.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace dates {
namespace {

constexpr const char kMonths[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kLastYear = 1980 + 127;

bool leap(int year) { return year % 4 == 0; }
int year_days(int year) { return leap(year) ? 366 : 365; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Leading decimal number as the C library's atoi reads it: blanks, a sign,
// digits up to the first other character; no number reads as 0.
int32_t leading_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                          s[i] == '\v' || s[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int32_t value = 0;
  while (i < s.size() && is_digit(s[i]) && value < 10000000) value = value * 10 + (s[i++] - '0');
  return negative ? -value : value;
}

// A numeric field: it must start with a digit and reads, like atoi, the
// digits up to the first other character ("92X" is 92).
bool field_number(const std::string& f, int& value) {
  if (f.empty() || !is_digit(f[0])) return false;
  value = 0;
  for (size_t i = 0; i < f.size() && is_digit(f[i]); ++i) value = value * 10 + (f[i] - '0');
  return true;
}

size_t leading_digits(const std::string& f) {
  size_t n = 0;
  while (n < f.size() && is_digit(f[n])) ++n;
  return n;
}

// The year of the third field: two digits 80-99 are 1980-1999 and 00-79 are
// 2000-2079; four digits are the year itself. 0 when it is neither, or
// outside what a date word can hold.
int full_year(const std::string& f) {
  int value = 0;
  if (!field_number(f, value)) return 0;
  const size_t digits = leading_digits(f);
  if (digits <= 2) return value >= 80 ? 1900 + value : 2000 + value;
  if (digits == 4 && value >= 1980 && value <= kLastYear) return value;
  return 0;
}

}  // namespace

int days_in_month(int year, int month) {
  return month == 2 && leap(year) ? 29 : kMonthDays[month - 1];
}

std::string month_abbrev(int month) { return std::string(kMonths + 3 * (month - 1), 3); }

char twelve_hour(int hour, int& shown) {
  if (hour == 0) {
    shown = 12;
    return 'a';
  }
  if (hour < 12) {
    shown = hour;
    return 'a';
  }
  shown = hour == 12 ? 12 : hour - 12;
  return 'p';
}

int32_t day_count(int year, int month, int day) {
  int32_t days = 0;
  for (int y = 1980; y < year; ++y) days += year_days(y);
  for (int m = 1; m < month; ++m) days += days_in_month(year, m);
  return days + day - 1;
}

void from_day_count(int32_t days, int& year, int& month, int& day) {
  year = 1980;
  while (days >= year_days(year)) days -= year_days(year++);
  month = 1;
  while (days >= days_in_month(year, month)) days -= days_in_month(year, month++);
  day = int(days) + 1;
}

int32_t last_day() { return day_count(kLastYear, 12, 31); }

uint16_t pack_date(int year, int month, int day) {
  return uint16_t((year - 1980) * 512 + month * 32 + day);
}

uint16_t pack_time(int hour, int minute, int second) {
  return uint16_t(hour * 2048 + minute * 32 + second / 2);
}

int parse_date_entry(std::string_view text, int32_t today, uint16_t& result) {
  if (text.size() < 2 || base::upper(text[0]) != 'D' || text[1] != ':') return -1;
  std::string_view entry = text.substr(2);
  if (!entry.empty() && (entry[0] == '(' || entry[0] == ')' || entry[0] == '='))
    entry.remove_prefix(1);
  if (entry.empty()) return -1;

  if (entry.size() <= 5) {
    // A day count back from today. A result outside what a date word can
    // hold (before 1980, after 2107) is taken as the nearest end of that
    // range: "99999" still means "older than anything on the disk".
    int32_t days = std::clamp<int32_t>(today - leading_number(entry), kFirstDay, last_day());
    int y, m, d;
    from_day_count(days, y, m, d);
    result = pack_date(y, m, d);
    return 0;
  }

  std::string field[3];
  int index = 0;    // field being filled
  int letters = 0;  // letters in the current field
  bool seen_letter = false;
  size_t i = 0;
  while (i < entry.size()) {
    if (index == 3) return -1;  // three fields must use the whole entry
    char c = entry[i];
    if (is_digit(c)) {
      // Day and month take two digits; the year two or four.
      if (field[index].size() >= (index == 2 ? 4u : 2u)) return -1;
      field[index] += c;
      ++i;
    } else if (c == '/' || c == '-') {
      ++index;
      letters = 0;
      ++i;
    } else if (is_letter(c)) {
      if (!seen_letter) {
        // The first letter ends the field before it and is read again.
        seen_letter = true;
        ++index;
        letters = 0;
        continue;
      }
      field[index] += c;
      ++i;
      if (++letters == 3) {
        ++index;
        letters = 0;
      }
    } else {
      return -1;
    }
  }
  if (index < 3) ++index;  // the end of the entry ends the current field
  if (index < 3) return -1;

  int month = 0, day = 0, year = 0;
  if (!field[1].empty() && is_letter(field[1][0])) {
    std::string name;
    for (char c : field[1]) name += base::upper(c);
    for (int m = 1; m <= 12 && month == 0; ++m)
      if (name == month_abbrev(m)) month = m;
    if (month == 0) return -1;
    if (!field_number(field[0], day)) return -1;
  } else if (!field_number(field[0], month) || !field_number(field[1], day)) {
    return -1;
  }
  year = full_year(field[2]);
  if (month < 1 || month > 12 || year == 0) return -1;
  if (day < 1 || day > days_in_month(year, month)) return -1;
  result = pack_date(year, month, day);
  return 0;
}

int DATETEXT(uint16_t date, uint16_t time, std::string& date_text, std::string& time_text) {
  // Two-digit years: 1980-2099 can be shown without ambiguity.
  int year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
  int result = 0;
  char buf[32];
  if (month < 1 || month > 12 || day < 1 || year > 2099) {
    date_text.clear();
    result = 1;
  } else {
    std::snprintf(buf, sizeof buf, "%2d%s%02d", day, month_abbrev(month).c_str(), year % 100);
    date_text = buf;
  }
  int shown;
  char half = twelve_hour(time >> 11, shown);
  std::snprintf(buf, sizeof buf, "%2d:%02d%c", shown, (time >> 5) & 63, half);
  time_text = buf;
  return result;
}

}  // namespace dates
