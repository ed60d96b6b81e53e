// The file index: FILEINDX records in the order the files were archived.
// IOMF is its record I/O, RFR its reader; the handle is Catalog::filhand.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "catalog/catalog.h"
#include "catalog/record_op.h"

namespace catalog {

// IOMF(operation, position, record). Operations:
//   ReadFirst    read record 1; position becomes 1
//   ReadNext     read the record after record number `position`; position
//                becomes its number
//   Rewrite      rewrite record number `position` with `rec` (same reclen as stored)
//   MarkDeleted  mark record number `position` deleted; `rec` receives the
//                stored record (it must come with the stored reclen, as a copy
//                of that record does)
//   Append       append `rec` at the end; position is not changed
// Others do nothing. kDone on success, kStopped at the end of the file; every
// other failure is reported and ends the program with status 8.
[[nodiscard]] base::Result IOMF(Catalog& cat, const Services& svc, RecordOp operation,
                                int32_t& position, FileRecord& rec);
// The same on a decoded record: encoded before the call, decoded after it.
[[nodiscard]] base::Result IOMF(Catalog& cat, const Services& svc, RecordOp operation,
                                int32_t& position, FILEINDX& rec);

// Reads one record at the current position of the file index. kDone, or
// kStopped when not even one byte of a length could be read.
[[nodiscard]] base::Result RFR(Catalog& cat, const Services& svc, FileRecord& rec);

}  // namespace catalog
