// Host file-system steps the fixed drive and its writer threads share.
#pragma once

#include <cstdint>
#include <string>

#include "dos/errors.h"

namespace dos {

// Where hidden, system and archive live on the host ("0x" and hex digits).
inline constexpr const char* kDosAttribXattr = "user.DOSATTRIB";

// The DOS error code for an errno; `missing` for ENOENT.
[[nodiscard]] int dos_error_of(int e, int missing = kFileNotFound);
// The DOSATTRIB text of attribute bits: "0x21".
std::string dosattrib_text(uint8_t attrib);
// Renames `from` to `to` only when nothing is at `to` (also on file
// systems without RENAME_NOREPLACE): 0, or an errno (EEXIST when taken).
[[nodiscard]] int rename_no_replace(const std::string& from, const std::string& to);

}  // namespace dos
