// The volume index: one VOLINDX record per archive volume ever labelled.
// IOMV is its record I/O, RVR its reader; the handle is Catalog::volhand.
#pragma once

#include <cstdint>

#include "catalog/catalog.h"

namespace catalog {

// IOMV(operation, position, record). Operations:
//   'F' read record 1; position becomes 1
//   'G' read the record after record number `position`; position becomes its number
//   'K' find the record whose volser equals rec.volser; position becomes its number
//   'U' rewrite the record whose volser equals rec.volser; position becomes the read count
//   'A' append rec; it becomes the key, so it can be rewritten without a search
// Other letters do nothing. 0 on success, -1 at the end of the file; every
// other failure is reported and ends the program with status 8.
int IOMV(Catalog& cat, const Services& svc, char operation, int32_t& position, VOLINDX& rec);

// Reads one record at the current position; it becomes the key. 0, or -1
// when not even one byte of a length could be read.
int RVR(Catalog& cat, const Services& svc, VOLINDX& rec);

}  // namespace catalog
