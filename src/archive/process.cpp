/*
 * Converts file records to and from their fixed 166-byte form and reads them from whichever form
 * the run's list has. fetch and peek_run hide the choice between the memory array and the work
 * file; they differ in how they treat failure, since fetch insists on its record and peek_run
 * returns what it could get. Each work-file read seeks first, so the calls can be mixed in any
 * order on the shared handle.
 */
#include "archive/process.h"

#include <algorithm>

#include "base/report.h"

namespace archive {

using catalog::get_i32;
using catalog::get_u16;
using catalog::put_u16;
using catalog::put_u32;

namespace {
void put_text(uint8_t* field, size_t size, const std::string& text, size_t max) {
  // One byte of the field is held back for the terminator, which is not written here: the caller's
  // array must already be zeroed.
  const size_t n = std::min({text.size(), max, size - 1});
  std::copy_n(text.begin(), n, field);
}
std::string get_text(const uint8_t* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}
}  // namespace

std::array<uint8_t, PROCESS::kSize> encode(const PROCESS& rec) {
  std::array<uint8_t, PROCESS::kSize> b{};
  put_text(b.data() + proc::kPath, proc::kPathSize, rec.path, proc::kPathSize - 1);
  put_u16(b.data() + proc::kFdate, rec.fdate);
  put_u16(b.data() + proc::kFtime, rec.ftime);
  put_u32(b.data() + proc::kFsize, uint32_t(rec.fsize));
  b[proc::kFattr] = rec.fattr;
  put_text(b.data() + proc::kDesc, proc::kDescSize, rec.desc, proc::kMaxDesc);
  return b;
}

PROCESS decode_process(const uint8_t* bytes) {
  PROCESS r;
  r.path = get_text(bytes + proc::kPath, proc::kPathSize);
  r.fdate = get_u16(bytes + proc::kFdate);
  r.ftime = get_u16(bytes + proc::kFtime);
  r.fsize = get_i32(bytes + proc::kFsize);
  r.fattr = bytes[proc::kFattr];
  r.desc = get_text(bytes + proc::kDesc, proc::kDescSize);
  return r;
}

namespace {
// On failure `rec` is left as it was. The offset is computed in 64 bits and checked before it is
// narrowed for the seek; record 3 lies at 498. A short read counts as a failure.
bool read_process(catalog::Catalog& cat, dos::Dos& dos, int32_t index, PROCESS& rec) {
  uint8_t buf[PROCESS::kSize];
  uint32_t pos = 0, got = 0;
  const int64_t offset = int64_t(index) * int64_t(PROCESS::kSize);
  if (index < 0 || offset > INT32_MAX || cat.diskfil < 0 ||
      dos.seek(cat.diskfil, int32_t(offset), dos::Whence::Start, pos) != 0 ||
      dos.read(cat.diskfil, buf, sizeof buf, got) != 0 || got != sizeof buf)
    return false;
  rec = decode_process(buf);
  return true;
}
}  // namespace

void GETARCREC(catalog::Catalog& cat, const catalog::Services& svc, int32_t index, PROCESS& rec) {
  if (!read_process(cat, svc.dos, index, rec))
    catalog::immediate_stop(svc, "Read error in GETARCREC");
}

void fetch(const ProcessList& list, catalog::Catalog& cat, const catalog::Services& svc,
           int32_t index, PROCESS& rec) {
  if (list.diskscan) {
    GETARCREC(cat, svc, index, rec);
    return;
  }
  // at() throws for an index outside the array; a negative one turns into a huge size_t and is
  // caught the same way.
  rec = *list.pr.at(size_t(index));
}

size_t peek_run(const ProcessList& list, catalog::Catalog& cat, dos::Dos& dos, int32_t first,
                size_t count, std::vector<PROCESS>& out) {
  out.clear();
  if (first < 0 || first >= list.count()) return 0;
  // Clipped to the end of the list: from record 8 of 10, a request for 5 becomes 2.
  count = std::min(count, size_t(list.count() - first));
  if (!list.diskscan) {
    for (size_t k = 0; k < count; ++k) out.push_back(*list.pr[size_t(first) + k]);
    return out.size();
  }
  const int64_t offset = int64_t(first) * int64_t(PROCESS::kSize);
  std::vector<uint8_t> bytes(count * PROCESS::kSize);
  uint32_t pos = 0, got = 0;
  if (offset > INT32_MAX || cat.diskfil < 0 ||
      dos.seek(cat.diskfil, int32_t(offset), dos::Whence::Start, pos) != 0 ||
      dos.read(cat.diskfil, bytes.data(), uint32_t(bytes.size()), got) != 0)
    return 0;
  // Only whole records are decoded: if 400 bytes arrive, two records are returned and the last 68
  // bytes are dropped.
  for (size_t at = 0; at + PROCESS::kSize <= got; at += PROCESS::kSize)
    out.push_back(decode_process(bytes.data() + at));
  return out.size();
}

void free_pr(ProcessList& list, base::Reporter& reporter) {
  if (list.diskscan) {
    reporter.report("Error, tried to free pr array in DISKSCAN mode.");
    return;
  }
  list.pr.clear();
  list.total_bytes = 0;
}

void split_path(const std::string& path, std::string& dir, std::string& name) {
  const size_t cut = path.rfind('\\');
  if (cut == std::string::npos) {
    dir.clear();
    name = path;
    return;
  }
  dir = path.substr(0, cut + 1);
  name = path.substr(cut + 1);
}

}  // namespace archive
