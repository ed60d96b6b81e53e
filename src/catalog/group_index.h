// The group index: one GRPINDX record per group, in the order added.
// IOMG is its record I/O, RGR its reader; the handle is Catalog::grphand.
// Deleted records are never returned.
#pragma once

#include <cstdint>

#include "catalog/catalog.h"

namespace catalog {

// IOMG(operation, key, record). Operations:
//   'F' read the first live record; key becomes its groupid
//   'G' read the next live record after group number `key`; key becomes its groupid
//   'U' rewrite the live record whose groupid equals rec's (same reclen as stored)
//   'D' mark that record deleted; `rec` receives the stored record (it must
//       come with the stored reclen, as a copy of that record does)
//   'A' append rec as a new group; its groupid is set to the next group number
// Other letters do nothing. 0 on success, -1 at the end of the file without
// a result; every other failure is reported and ends the program with status 8.
int IOMG(Catalog& cat, const Services& svc, char operation, int32_t& key, GroupRecord& rec);
// The same on a decoded record: encoded before the call, decoded after it.
int IOMG(Catalog& cat, const Services& svc, char operation, int32_t& key, GRPINDX& rec);

// Reads one record at the current position. 0, or -1 when not even one byte
// of a length could be read.
int RGR(Catalog& cat, const Services& svc, GroupRecord& rec);

}  // namespace catalog
