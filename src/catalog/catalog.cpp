#include "catalog/catalog.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/help_topics.h"
#include "base/text.h"
#include "base/text_format.h"

namespace catalog {
namespace {

int close_handle(const Services& svc, int& handle) {
  int err = 0;
  if (handle >= 0) err = svc.dos.close(handle);
  handle = -1;
  return err;
}

// Creates every missing directory level of `path`. A level that cannot be
// made ends the program with status 1; access denied also covers an
// existing name and is passed over.
void make_path(const Services& svc, const std::string& path) {
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') start = 2;
  if (start < path.size() && path[start] == '\\') ++start;
  size_t i = start;
  while (i < path.size()) {
    size_t next = path.find('\\', i);
    if (next == std::string::npos) next = path.size();
    if (next > i) {
      std::string level = path.substr(0, next);
      uint8_t attrib = 0;
      if (svc.dos.get_attrib(level, attrib) != 0 || !(attrib & dos::attr::kDirectory)) {
        int err = svc.dos.make_dir(level);
        if (err != 0 && err != dos::kAccessDenied)
          base::terminate_program(base::exit_status::BadSetup,
                                  base::strprintf("Error %d (%s) creating directory %s\n", err,
                                                  dos::error_text(err), level.c_str()));
      }
    }
    i = next + 1;
  }
}

bool run_orderly_exit(const Services& svc) {
  if (svc.orderly_exit) svc.orderly_exit();
  return false;
}

// Opens an index file for reading and writing, creating it empty when it
// does not exist. kDone, or kFailed after a report.
base::Result open_index(const Services& svc, const std::string& name, int& handle,
                        const char* create_msg, const char* open_msg) {
  close_handle(svc, handle);
  int err = svc.dos.open(name, dos::OpenMode::ReadWrite, handle);
  if (err == dos::kFileNotFound) {
    err = svc.dos.create(name, 0, handle);
    if (err != 0) {
      handle = -1;
      svc.reporter.report_dos(create_msg, err);
      return base::kFailed;
    }
    return base::kDone;
  }
  if (err != 0) {
    handle = -1;
    svc.reporter.report_dos(open_msg, err);
    return base::kFailed;
  }
  return base::kDone;
}

// Creates the options file with the default record, positioned at 0.
base::Result create_options_file(Catalog& cat, const Services& svc, const std::string& name) {
  cat.options = default_options(dos_date(svc.dos.now()));
  int err = svc.dos.create(name, 0, cat.opthand);
  if (err != 0) {
    cat.opthand = -1;
    svc.reporter.report_dos("Error creating options file...", err);
    return base::kFailed;
  }
  auto bytes = encode(cat.options);
  uint32_t written = 0;
  err = svc.dos.write(cat.opthand, bytes.data(), uint32_t(bytes.size()), written);
  if (err != 0) {
    svc.reporter.report_dos(base::strprintf("Error %d creating options file...", err), err);
    close_handle(svc, cat.opthand);
    return base::kFailed;
  }
  if (written < bytes.size()) {
    svc.reporter.report("Disk full writing options file");
    close_handle(svc, cat.opthand);
    return base::kFailed;
  }
  uint32_t pos = 0;
  err = svc.dos.seek(cat.opthand, 0, dos::Whence::Start, pos);
  if (err != 0) {
    svc.reporter.report_dos(base::strprintf("Error %d repositioning options file..., errno", err),
                            err);
    close_handle(svc, cat.opthand);
    return base::kFailed;
  }
  return base::kDone;
}

// Follows the length words of an index file from its start to its end; the
// damage met, or "" when the file ends exactly at a record's end (or holds a
// length too large to follow). Stray bytes
// at the end (a write cut short by a full disk or a kill) are noted so that
// no run appends after them, marks a record deleted or saves them to a
// volume; reading reports damage of its own as it meets it. The file is
// left at its start.
std::string framing_damage(const Services& svc, int handle, const std::string& name,
                           const char* kind, size_t max_reclen) {
  uint32_t end = 0, pos = 0, at = 0;
  std::string problem;
  if (svc.dos.seek(handle, 0, dos::Whence::End, end) != 0) return problem;
  // The length words are taken from blocks of the file read in turn.
  std::vector<uint8_t> block(32768);
  uint32_t block_at = 0, held = 0;
  while (at < end && problem.empty()) {
    uint32_t got = 2;
    if (at < block_at || at + 2 > block_at + held) {
      if (svc.dos.seek(handle, int32_t(at), dos::Whence::Start, pos) != 0 ||
          svc.dos.read(handle, block.data(), uint32_t(block.size()), held) != 0)
        break;
      block_at = at;
      got = std::min<uint32_t>(held, 2);
    }
    uint8_t len[2] = {0, 0};
    std::copy_n(block.begin() + (at - block_at), got, len);
    const uint32_t reclen = get_u16(len);
    if (got < 2 || end - at - 2 < reclen)
      problem = base::strprintf("partial record at offset %u", unsigned(at));
    else if (reclen > max_reclen)
      break;  // where records end is unknown; reading stops there with its own message
    else
      at += 2 + reclen;
  }
  // The first read of the index seeks to its start again when this fails.
  (void)svc.dos.seek(handle, 0, dos::Whence::Start, pos);
  if (problem.empty()) return problem;
  return base::strprintf("Damaged %s index %s: %s", kind, name.c_str(), problem.c_str());
}

// One process per program directory: DISK.FIL and the indexes are shared
// by every installation ID, so a second program on the directory is
// refused before it opens or empties anything. The lock stays for the
// program's life, across the utilities' close and open again.
void hold_program_dir(const Catalog& cat, const Services& svc) {
  long holder = 0;
  const int err = svc.dos.hold_exclusive(cat.lock_file(), holder);
  if (err == 0) return;
  if (err == dos::kSharingViolation) immediate_stop(svc, catalogue_in_use(cat.program_dir, holder));
  immediate_stop_dos(svc, base::strprintf("Error %d locking %s", err, cat.lock_file().c_str()),
                     err);
}

}  // namespace

std::string catalogue_in_use(const std::string& program_dir, long holder) {
  if (holder > 0)
    return base::strprintf(
        "The catalogue in %s is in use by process %ld; try again when it has ended",
        program_dir.c_str(), holder);
  return base::strprintf(
      "The catalogue in %s is in use by another process; try again when it has ended",
      program_dir.c_str());
}

std::string Catalog::file_name(const char* name_template) const {
  std::string name = name_template;
  for (size_t i = 0; i < 3 && i < id.size(); ++i) name[i] = id[i];
  return program_dir + name;
}

uint16_t dos_date(const dos::DateTime& t) {
  return uint16_t((t.year - 1980) * 512 + t.month * 32 + t.day);
}

void immediate_stop(const Services& svc, const std::string& message) {
  svc.reporter.report(message);
  base::terminate_program(base::exit_status::Failure);
}

void immediate_stop_dos(const Services& svc, const std::string& message, int dos_error) {
  svc.reporter.report_dos(message, dos_error);
  base::terminate_program(base::exit_status::Failure);
}

bool protected_file(dos::Dos& dos, const std::string& program_dir, const std::string& path) {
  if (own_file(program_dir, path) || restore_work_name(path) || dos.own_or_diskette_file(path))
    return true;
  // The catalogue by its folder's identity: a link or a second drive that
  // leads to the program directory spells it otherwise.
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos || program_dir.empty()) return false;
  const std::string name = path.substr(slash + 1);
  return own_file(program_dir, program_dir + name) &&
         dos.same_host_file(path.substr(0, slash == 2 ? 3 : slash), program_dir);
}

bool restore_work_name(const std::string& path) {
  const size_t slash = path.find_last_of("\\:");
  const std::string name = base::upper(slash == std::string::npos ? path : path.substr(slash + 1));
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return name.size() == 12 && name.compare(0, 6, "BRIMRS") == 0 && hex(name[6]) && hex(name[7]) &&
         name.compare(8, 4, ".$$$") == 0;
}

bool own_file(const std::string& program_dir, const std::string& path) {
  const std::string full = base::upper(path);
  const std::string dir = base::upper(program_dir);
  if (dir.empty() || full.size() <= dir.size() || full.compare(0, dir.size(), dir) != 0)
    return false;
  const std::string name = full.substr(dir.size());
  if (name.find('\\') != std::string::npos) return false;
  for (const char* work : {kWorkFileName, kLockFileName, "BRIMVALE.DEL", "BRIM.TMP"})
    if (name == work) return true;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.size() == 12 && name.compare(0, 6, "SORTWK") == 0 && digit(name[6]) && digit(name[7]) &&
      name.compare(8, 4, ".$$$") == 0)
    return true;
  if (name.size() != 12) return false;
  for (const char* t :
       {kOptionsTemplate, kFileIndexTemplate, kVolumeIndexTemplate, kGroupIndexTemplate})
    if (name.compare(3, 9, t + 3) == 0) return true;
  return false;
}

base::Result open_catalog(Catalog& cat, const Services& svc, const std::string& program_path) {
  size_t slash = program_path.rfind('\\');
  cat.program_dir = slash == std::string::npos ? std::string() : program_path.substr(0, slash + 1);
  if (!cat.program_dir.empty()) make_path(svc, cat.program_dir);
  hold_program_dir(cat, svc);

  if (cat.diskfil_buffer.empty()) {
    try {
      cat.diskfil_buffer.resize(kWorkBufferSize);
    } catch (const std::bad_alloc&) {
      if (svc.set_help_topic) svc.set_help_topic(base::topic::NoMemory);
      svc.reporter.report("Error getting memory for disk buffer");
      run_orderly_exit(svc);
      return base::kFailed;
    }
  }

  // A second open without a close first closes what is still open.
  for (int* h : {&cat.opthand, &cat.volhand, &cat.filhand, &cat.grphand, &cat.diskfil})
    close_handle(svc, *h);

  const std::string options_name = cat.options_file();
  int err = svc.dos.open(options_name, dos::OpenMode::ReadWrite, cat.opthand);
  cat.created = err == dos::kFileNotFound;
  if (err == dos::kFileNotFound) {
    if (create_options_file(cat, svc, options_name) != 0) return base::kFailed;
  } else if (err != 0) {
    cat.opthand = -1;
    svc.reporter.report_dos("Error opening options/status file", err);
    return base::kFailed;
  }

  // Read the record whole or not at all; a file that cannot be read whole is
  // closed so that it is never written back.
  std::array<uint8_t, AOPTREC::kSize> bytes{};
  uint32_t got = 0;
  err = svc.dos.read(cat.opthand, bytes.data(), uint32_t(bytes.size()), got);
  if (err != 0) {
    svc.reporter.report_dos(base::strprintf("Error %d reading options file", err), err);
    close_handle(svc, cat.opthand);
    return base::kFailed;
  }
  if (got < AOPTREC::kSize) {
    svc.reporter.report(base::strprintf("Invalid options file.  %d characters read, %d expected",
                                        int(got), int(AOPTREC::kSize)));
    close_handle(svc, cat.opthand);
    return base::kFailed;
  }
  cat.options = decode_options(bytes.data());
  apply_read_rules(cat.options);
  cat.textured_background = cat.options.textured != 'N' && svc.colour_display;

  const std::string work = cat.work_file();
  err = svc.dos.create(work, 0, cat.diskfil);
  if (err != 0) {
    cat.diskfil = -1;
    svc.reporter.report(base::strprintf("File open error on %s", work.c_str()));
    run_orderly_exit(svc);
    return base::kFailed;
  }

  if (open_index(svc, cat.volume_index(), cat.volhand, "Error creating volume index file...",
                 "Error opening volume index file") != 0)
    return base::kFailed;
  if (open_index(svc, cat.file_index(), cat.filhand, "Error creating file index file...",
                 "Error opening file index file") != 0)
    return base::kFailed;
  if (open_index(svc, cat.group_index(), cat.grphand, "Error creating group index file...",
                 "Error opening group index file") != 0)
    return base::kFailed;
  cat.volix.damage =
      framing_damage(svc, cat.volhand, cat.volume_index(), "volume", vidx::kSize - 2);
  cat.fileix.damage = framing_damage(svc, cat.filhand, cat.file_index(), "file", fidx::kMaxReclen);
  cat.grpix.damage = framing_damage(svc, cat.grphand, cat.group_index(), "group", gidx::kMaxReclen);

  // Fresh record I/O state: the files may have been rewritten while closed.
  cat.fileix.read_count = 0;
  cat.fileix.in_step = true;
  cat.fileix.ahead_at = cat.fileix.ahead_held = 0;
  cat.volix.read_count = 0;
  cat.volix.key = 0;
  cat.volix.offset = -1;
  cat.volix.in_step = true;
  cat.grpix.current = 0;
  cat.grpix.in_step = true;
  if (cat.grpix.next_known) cat.grpix.next_recheck = true;

  cat.program_path = program_path;
  return base::kDone;
}

void refuse_damaged_indexes(const Catalog& cat, const Services& svc) {
  for (const std::string* damage : {&cat.volix.damage, &cat.fileix.damage, &cat.grpix.damage})
    if (!damage->empty()) immediate_stop(svc, *damage);
}

base::Result save_options(Catalog& cat, const Services& svc) {
  if (cat.opthand < 0) return base::kDone;
  uint32_t pos = 0;
  int err = svc.dos.seek(cat.opthand, 0, dos::Whence::Start, pos);
  if (err != 0) {
    svc.reporter.report_dos(base::strprintf("Error %d repositioning options file..., errno", err),
                            err);
    return base::kFailed;
  }
  auto bytes = encode(cat.options);
  uint32_t written = 0;
  err = svc.dos.write(cat.opthand, bytes.data(), uint32_t(bytes.size()), written);
  if (err != 0) {
    svc.reporter.report_dos(base::strprintf("Error %d creating options file...", err), err);
    return base::kFailed;
  }
  if (written < bytes.size()) {
    svc.reporter.report("Disk full writing options file");
    return base::kFailed;
  }
  return base::kDone;
}

base::Result close_catalog(Catalog& cat, const Services& svc) {
  if (save_options(cat, svc) != 0) return base::kFailed;
  // The volume files before the indexes: closing the archive output may
  // still catalogue the members it holds.
  if (svc.close_volume_files) svc.close_volume_files();
  for (int* h : {&cat.opthand, &cat.volhand, &cat.filhand, &cat.grphand}) close_handle(svc, *h);
  if (cat.diskfil >= 0) {
    close_handle(svc, cat.diskfil);
    (void)svc.dos.remove(cat.work_file());  // a work file already gone is fine
  }
  return base::kDone;
}

int clean_archive_indexes(Catalog& cat, const Services& svc, const CleanDialog& dialog) {
  if (svc.set_help_topic) svc.set_help_topic(base::topic::CleanIndexes);
  if (!dialog.confirm || !dialog.confirm()) return base::kStopped;
  const AOPTREC before = cat.options;
  cat.options.highvol = 0;
  cat.options.lastdisk = 0;
  cat.options.freevol = 'N';
  cat.options.lastleft = 0;
  if (close_catalog(cat, svc) != 0) {
    // Nothing was closed or deleted: keep the volume state that matches the
    // indexes still in place.
    cat.options = before;
    return base::kStopped;
  }
  (void)svc.dos.remove(cat.file_index());  // a missing index is as good as removed
  (void)svc.dos.remove(cat.group_index());
  (void)svc.dos.remove(cat.volume_index());
  if (dialog.message) dialog.message(kCleanDone);
  return 1;
}

}  // namespace catalog
