// Packing the file index: every record not marked deleted is copied, as
// stored, into BRIM.TMP in the program directory, which then takes the
// index's place in one step. The old index stays whole until then.
#pragma once

#include <cstdint>

#include "catalog/catalog.h"

namespace catalog {

constexpr const char* kPackTemp = "BRIM.TMP";

enum class PackResult {
  Packed,       // the file index holds the packed records; the catalogue is closed
  NotWritten,   // BRIM.TMP could not be written whole (reported); the index is untouched
  NotReplaced,  // the index is untouched and BRIM.TMP holds the packed copy (both reported)
};

// With `expired`, a record whose `expdt` is set and lies before `today`
// counts as deleted too. The catalogue is closed before the replacement;
// the caller opens it again. A BRIM.TMP that cannot be created is reported
// as "File open error" and ends the program through the orderly exit.
[[nodiscard]] PackResult pack_file_index(Catalog& cat, const Services& svc, bool expired,
                                         uint16_t today);

}  // namespace catalog
