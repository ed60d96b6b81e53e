// The volume index: one VOLINDX record per archive volume ever labelled.
// IOMV is its record I/O, RVR its reader; the handle is Catalog::volhand.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "catalog/catalog.h"
#include "catalog/record_op.h"

namespace catalog {

// IOMV(operation, position, record). Operations:
//   ReadFirst  read record 1; position becomes 1
//   ReadNext   read the record after record number `position`; position
//              becomes its number
//   FindKey    find the record whose volser equals rec.volser; position
//              becomes its number
//   Rewrite    rewrite the record whose volser equals rec.volser; position
//              becomes the read count
//   Append     append rec; it becomes the key, so it can be rewritten without
//              a search
// Others do nothing. kDone on success, kStopped at the end of the file; every
// other failure is reported and ends the program with status 8.
[[nodiscard]] base::Result IOMV(Catalog& cat, const Services& svc, RecordOp operation,
                                int32_t& position, VOLINDX& rec);

// Reads one record at the current position; it becomes the key. kDone, or
// kStopped when not even one byte of a length could be read.
[[nodiscard]] base::Result RVR(Catalog& cat, const Services& svc, VOLINDX& rec);

}  // namespace catalog
