// Auto-restore stubs: a file cut to length 0 with its date kept and its
// time set to 00:00:00 ("12:00a"), attributes unchanged. A later restore
// with the update setting replaces it, because nothing is older in a day.
#pragma once

#include <string>

#include "catalog/catalog.h"

namespace housekeeping {

// Makes a stub of `path`. 0; a path that does not exist is left alone.
// Every failure is reported and ends the program through the orderly exit
// of `svc` (status 8 should it come back).
int MAKESTUB(const catalog::Services& svc, const std::string& path);

// Creates a missing archived file as a stub: the missing directory levels,
// then the empty file dated `fdate` at 00:00:00 with the attributes
// `fattr`. 0; every failure is reported and ends the program as above.
int create_stub(const catalog::Services& svc, const std::string& path, uint16_t fdate,
                uint8_t fattr);

}  // namespace housekeeping
