// "Archive summary statistics" and the record dump of the Alt-F2 hot key.
#pragma once

#include <cstdint>

#include "shell/session.h"

namespace shell {
struct Statistics {
  int16_t deleted = 0, expired = 0, active = 0, total = 0;
  int32_t deleted_bytes = 0, expired_bytes = 0, active_bytes = 0, total_bytes = 0;
  int32_t compressed = 0;
  int compression = 0;  // percent, as shown
};
// Reads the whole file index (from position 0) and counts its records.
Statistics count_file_index(Session& s, uint16_t today);
// Average compression: 100 - compressed/total x 100 without the fraction;
// a negative figure shows as 100 plus its magnitude.
int average_compression(int32_t compressed, int32_t total);
// The statistics screen (waits for a key).
void summary_statistics(Session& s);
// The record dump over whatever is on the screen (waits for a key).
void record_dump(Session& s);
}  // namespace shell
