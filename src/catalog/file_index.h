// The file index: FILEINDX records in the order the files were archived.
// IOMF is its record I/O, RFR its reader; the handle is Catalog::filhand.
#pragma once

#include <cstdint>

#include "catalog/catalog.h"

namespace catalog {

// IOMF(operation, position, record). Operations:
//   'F' read record 1; position becomes 1
//   'G' read the record after record number `position`; position becomes its number
//   'U' rewrite record number `position` with `rec` (same reclen as stored)
//   'D' mark record number `position` deleted; `rec` receives the stored record
//       (it must come with the stored reclen, as a copy of that record does)
//   'A' append `rec` at the end; position is not changed
// Other letters do nothing. 0 on success, -1 at the end of the file; every
// other failure is reported and ends the program with status 8.
int IOMF(Catalog& cat, const Services& svc, char operation, int32_t& position, FileRecord& rec);
// The same on a decoded record: encoded before the call, decoded after it.
int IOMF(Catalog& cat, const Services& svc, char operation, int32_t& position, FILEINDX& rec);

// Reads one record at the current position of the file index. 0, or -1 when
// not even one byte of a length could be read.
int RFR(Catalog& cat, const Services& svc, FileRecord& rec);

}  // namespace catalog
