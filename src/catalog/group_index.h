// The group index: one GRPINDX record per group, in the order added.
// IOMG is its record I/O, RGR its reader; the handle is Catalog::grphand.
// Deleted records are never returned.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "catalog/catalog.h"
#include "catalog/record_op.h"

namespace catalog {

// IOMG(operation, key, record). Operations:
//   ReadFirst    read the first live record; key becomes its groupid
//   ReadNext     read the next live record after group number `key`; key
//                becomes its groupid
//   Rewrite      rewrite the live record whose groupid equals rec's (same
//                reclen as stored)
//   MarkDeleted  mark that record deleted; `rec` receives the stored record
//                (it must come with the stored reclen, as a copy of that
//                record does)
//   Append       append rec as a new group; its groupid is set to the next
//                group number
// Others do nothing. kDone on success, kStopped at the end of the file
// without a result; every other failure is reported and ends the program
// with status 8.
[[nodiscard]] base::Result IOMG(Catalog& cat, const Services& svc, RecordOp operation, int32_t& key,
                                GroupRecord& rec);
// The same on a decoded record: encoded before the call, decoded after it.
[[nodiscard]] base::Result IOMG(Catalog& cat, const Services& svc, RecordOp operation, int32_t& key,
                                GRPINDX& rec);

// Reads one record at the current position. kDone, or kStopped when not even
// one byte of a length could be read.
[[nodiscard]] base::Result RGR(Catalog& cat, const Services& svc, GroupRecord& rec);

}  // namespace catalog
