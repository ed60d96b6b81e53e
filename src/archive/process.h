// PROCESS: the 166-byte record of one file chosen for archiving, and the
// list of them the archive run works through. The list is either in memory
// (the PR array of the manual browser) or back to back in the work file
// DISK.FIL (automatic selection, the DISKSCAN mode): record i at 166 * i.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace archive {

namespace proc {
constexpr size_t kPath = 0, kFdate = 100, kFtime = 102, kFsize = 104, kFattr = 108, kDesc = 109,
                 kSize = 166;
constexpr size_t kPathSize = 100, kDescSize = 57, kMaxDesc = 55;
}  // namespace proc
static_assert(proc::kPath + proc::kPathSize == proc::kFdate && proc::kFattr + 1 == proc::kDesc &&
              proc::kDesc + proc::kDescSize == proc::kSize && proc::kSize == 166);

struct PROCESS {
  static constexpr size_t kSize = proc::kSize;
  std::string path;  // "C:\DIR\NAME.EXT", at most 99 characters
  uint16_t fdate = 0;
  uint16_t ftime = 0;
  int32_t fsize = 0;
  uint8_t fattr = 0;
  std::string desc;  // at most 55 characters; empty when none
};

// Texts longer than their fields are cut (path to 99, description to 55
// characters); bytes after each terminator are zero.
std::array<uint8_t, PROCESS::kSize> encode(const PROCESS& rec);
// Exactly 166 bytes; a text without a terminator ends at its field's end.
PROCESS decode_process(const uint8_t* bytes);

// The run's list of files.
struct ProcessList {
  bool diskscan = false;                     // work-file form (DISK.FIL)
  std::vector<std::unique_ptr<PROCESS>> pr;  // memory form: the PR array
  int32_t records = 0;                       // work-file form: records in DISK.FIL
  int64_t total_bytes = 0;  // sum of fsize (work-file form: summed by the selection)

  int32_t count() const { return diskscan ? records : int32_t(pr.size()); }
};

// Reads PROCESS record `index` of DISK.FIL (catalogue handle diskfil). A
// record that cannot be read whole gives "Read error in GETARCREC" and the
// immediate stop.
void GETARCREC(catalog::Catalog& cat, const catalog::Services& svc, int32_t index, PROCESS& rec);
// Record `index` of the list in whichever form it is.
void fetch(const ProcessList& list, catalog::Catalog& cat, const catalog::Services& svc,
           int32_t index, PROCESS& rec);
// For looking ahead: up to `count` records from `first` on, read at once,
// in `out`; fewer (maybe none) where the list ends or a record cannot be
// read whole, instead of the immediate stop. Their number.
size_t peek_run(const ProcessList& list, catalog::Catalog& cat, dos::Dos& dos, int32_t first,
                size_t count, std::vector<PROCESS>& out);
// Frees the memory form. In the work-file form nothing is freed and
// "Error, tried to free pr array in DISKSCAN mode." is reported.
void free_pr(ProcessList& list, base::Reporter& reporter);

// Splits a path at its last backslash into the directory (with the
// backslash) and the name.
void split_path(const std::string& path, std::string& dir, std::string& name);

}  // namespace archive
