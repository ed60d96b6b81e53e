/*
 * Copies the records worth keeping from the file index into a temporary file and then swaps that
 * file in. The order protects the old index: write, commit and close the copy, close the
 * catalogue, and only then replace. A failure before the replacement removes the copy, while a
 * failed replacement leaves both files in place.
 */
#include "catalog/pack.h"

#include <vector>

#include "base/text_format.h"
#include "catalog/file_index.h"
#include "dos/handle.h"

namespace catalog {
namespace {

// A flush threshold, not a limit: the buffer passes it by up to one record before it is written.
constexpr size_t kChunk = 32768;

// An expdt of 0 means no expiry date. The comparison is strict, so a record that expires today is
// still kept.
bool expired_record(const FileRecord& rec, uint16_t today) {
  const uint16_t expdt = get_u16(rec.data() + fidx::kExpdt);
  return expdt != 0 && expdt < today;
}

// Writes the whole buffer; false on an error or a short count (disk full).
bool write_all(dos::Dos& dos, int handle, std::vector<uint8_t>& out, int& error) {
  uint32_t written = 0;
  // An empty buffer skips the write and counts as success, since 0 bytes written equals its size.
  if (!out.empty()) error = dos.write(handle, out.data(), uint32_t(out.size()), written);
  const bool ok = error == 0 && written == out.size();
  out.clear();
  return ok;
}

// An error of 0 here means that the write came up short, which DOS signals by the count alone.
void report_not_written(const Services& svc, const std::string& temp, int error) {
  const std::string message =
      base::strprintf("Error writing %s.  The archive index was not changed.", temp.c_str());
  if (error != 0)
    svc.reporter.report_dos(message, error);
  else
    svc.reporter.report(message + "  The disk is full.");
}

}  // namespace

PackResult pack_file_index(Catalog& cat, const Services& svc, bool expired, uint16_t today) {
  dos::Dos& dos = svc.dos;
  const std::string temp = cat.program_dir + kPackTemp;
  const std::string index = cat.file_index();
  dos::Handle file(dos);
  if (file.create(temp, 0) != 0) {
    svc.reporter.report("File open error");
    if (svc.orderly_exit) svc.orderly_exit();
    base::terminate_program(base::exit_status::Failure);
  }

  bool ok = true;
  int error = 0;
  {
    std::vector<uint8_t> out;
    FileRecord rec{};
    int32_t position = 0;
    while (ok && IOMF(cat, svc, RecordOp::ReadNext, position, rec) == 0) {
      // Only the copy in memory is marked; the index on disk stays as it is.
      if (expired && expired_record(rec, today)) rec[fidx::kRecflag] = 'D';
      if (rec[fidx::kRecflag] == 'D') continue;
      // The length word plus its own two bytes gives the stored size, so the record is copied
      // unchanged.
      out.insert(out.end(), rec.begin(), rec.begin() + get_u16(rec.data()) + 2);
      if (out.size() >= kChunk) ok = write_all(dos, file.get(), out, error);
    }
    // Writes the remainder that never reached kChunk.
    if (ok) ok = write_all(dos, file.get(), out, error);
  }
  if (ok) {
    error = dos.commit(file.get());
    ok = error == 0;
  }
  // Closed even after a failure, so that the file can be removed. An earlier error takes
  // precedence over the close error in the report.
  const int close_error = file.close();
  if (ok && close_error != 0) {
    error = close_error;
    ok = false;
  }
  if (!ok) {
    (void)dos.remove(temp);  // the write error is reported
    report_not_written(svc, temp, error);
    return PackResult::NotWritten;
  }

  if (close_catalog(cat, svc) != 0) {
    (void)dos.remove(temp);  // the copy is not wanted
    return PackResult::NotWritten;
  }
  error = dos.replace(temp, index);
  if (error != 0) {
    svc.reporter.report(
        base::strprintf("Error renaming %s to %s %d", temp.c_str(), index.c_str(), error));
    svc.reporter.report(base::strprintf("The archive index is still %s; the packed copy is %s",
                                        index.c_str(), temp.c_str()));
    return PackResult::NotReplaced;
  }
  return PackResult::Packed;
}

}  // namespace catalog
