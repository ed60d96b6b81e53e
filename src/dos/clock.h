// The clock and the packed DOS dates and times: the host's local time, the
// fixed moment end-to-end tests ask for, and the conversions between host
// time and the DOS date and time words.
#pragma once

#include <cstdint>
#include <optional>

#include "dos/dos_types.h"

namespace dos {

// The host's local time now (years before 1980 read as 1980).
DateTime host_now();
// BRIMVALE_NOW="YYYY-MM-DD HH:MM:SS" as a fixed moment; nothing when it is
// unset or not such a time (years 1980..2107). Dos reads it once, when made.
std::optional<DateTime> clock_override_from_environment();
// Converts between host time and packed DOS words (local time, 2-second
// resolution, before 1980 -> 1 Jan 1980 0:00).
void host_time_to_dos(int64_t seconds, uint16_t& date, uint16_t& time);
int64_t dos_time_to_host(uint16_t date, uint16_t time);
// Packs a moment of 1980 or later into the DOS date and time words.
void pack_date_time(const DateTime& t, uint16_t& date, uint16_t& time);

}  // namespace dos
