// DOS packed dates and times: reading a typed date, today's date and the
// current time as packed words, file stamps, and the short texts shown in
// lists and the title bar.
//
// date word: bits 15-9 year - 1980, bits 8-5 month, bits 4-0 day (0 = no date)
// time word: bits 15-11 hour, bits 10-5 minute, bits 4-0 seconds / 2
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {
class Dos;
}

namespace dates {

// Today, for relative date entries ("30" = thirty days ago): read from the
// clock at the first DATEPARSE of the run and kept as a day count, so an
// entry typed after midnight still counts from the same day.
struct DateState {
  std::optional<int32_t> today;  // days since 1 January 1980
};

// Calendar arithmetic of this system: February has 29 days in every year
// divisible by four, nothing else.
int32_t day_count(int year, int month, int day);  // days since 1 January 1980
void from_day_count(int32_t days, int& year, int& month, int& day);
int days_in_month(int year, int month);
uint16_t pack_date(int year, int month, int day);
uint16_t pack_time(int hour, int minute, int second);

// "JAN" .. "DEC" for months 1..12.
std::string month_abbrev(int month);
// 12-hour clock: 0 -> 12 'a', 1..11 'a', 12 -> 12 'p', 13.. -> hour - 12 'p'.
char twelve_hour(int hour, int& shown);

// Day counts a packed date word can hold: 1 January 1980 to 31 December 2107.
constexpr int32_t kFirstDay = 0;
int32_t last_day();

// The entry parser on its own, with today given as a day count. The text is
// the caller's marker and entry ("D:(30", "D:(15MAR92"). 0 and the date word
// in result, or -1 for an invalid entry (result untouched).
int parse_date_entry(std::string_view text, int32_t today, uint16_t& result);

int DATEPARSE(const dos::Dos& dos, DateState& state, std::string_view text, uint16_t& result);
uint16_t TODAYDOS(const dos::Dos& dos);
uint16_t NOWDOS(const dos::Dos& dos);
// Sets the date and time of an open file; 0 or the DOS error code.
int SETSTAMP(dos::Dos& dos, int handle, uint16_t date, uint16_t time);
// "15MAR92" / " 3MAR92" / " 1DEC26" and "12:00a" / " 3:45p". Returns 1, with
// an empty date text, when the date word gives no showable date (0, or after
// 2099, which two digits cannot tell from 2000-2007).
int DATETEXT(uint16_t date, uint16_t time, std::string& date_text, std::string& time_text);
void TODAYTEXT(const dos::Dos& dos, std::string& text);  // "05MAR92"
void NOWTEXT(const dos::Dos& dos, std::string& text);    // "09:05a"

}  // namespace dates
