#include "restore/zoltr.h"

#include <cstring>
#include <exception>
#include <vector>

#include "archive/name_match.h"
#include "archive/process.h"
#include "base/text.h"
#include "base/text_format.h"
#include "catalog/catalog.h"
#include "catalog/records.h"
#include "dates/dates.h"
#include "dos/dos.h"
#include "dos/handle.h"
#include "dos/host_attributes.h"
#include "dos/host_names.h"
#include "ui/boxes.h"

namespace restore {

namespace {
constexpr const char* kExpandError = "error decompressing/reading archive data";
// What the writer's expansion of a member tells (StoreFailure step Prepare).
constexpr int kBehindDamaged = 1;
constexpr int kBehindCheckDiffers = 2;
constexpr uint8_t kFileAttributes =
    dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem | dos::attr::kArchive;
constexpr uint8_t kSearchAll =
    dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem | dos::attr::kArchive;

bool plain_component(const std::string& c) {
  return c != "." && c != ".." && dos::valid_83_name(c) && dos::device_name(c).empty();
}

// The catalogue files a catalogue copy may bring back, after the ID.
bool catalogue_file_name(const std::string& name) {
  if (name.size() != 12) return false;
  const std::string tail = name.substr(3);
  for (const char* t : {catalog::kOptionsTemplate, catalog::kVolumeIndexTemplate,
                        catalog::kGroupIndexTemplate, catalog::kFileIndexTemplate})
    if (tail == t + 3) return true;
  return false;
}
}  // namespace

bool valid_file_name(const std::string& name) { return plain_component(name); }

bool valid_dos_dir(const std::string& dir) {
  // As long as an archived file's directory may be: the record's path
  // holds 99 characters with the name.
  if (dir.size() >= archive::proc::kPathSize) return false;
  size_t at = 0;
  if (dir.size() >= 2 && dir[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(dir[0]))) return false;
    at = 2;
  }
  if (at < dir.size() && dir[at] == '\\') ++at;
  while (at < dir.size()) {
    size_t end = dir.find('\\', at);
    if (end == std::string::npos) end = dir.size();
    if (end == at) return false;  // "\\" inside the path
    if (!plain_component(dir.substr(at, end - at))) return false;
    at = end + 1;
  }
  return true;
}

int check_member_header(const uint8_t* bytes, size_t size, archive::MemberHeader& out) {
  if (size < 2) return 1;
  const size_t reclen = catalog::get_u16(bytes);
  if (reclen < archive::mhdr::kFixedReclen || reclen > kMaxHeaderBody) return 1;
  if (!archive::decode_member_header(bytes, size, out)) return 1;
  if (!valid_file_name(out.filename)) return 2;
  // The directory a file was archived from is absolute: drive, colon,
  // backslash.
  if (out.dir.size() < 3 || out.dir[1] != ':' || out.dir[2] != '\\' || out.dir.back() != '\\' ||
      !valid_dos_dir(out.dir))
    return 2;
  if (out.fsize < 0 || (out.fattr & ~uint16_t(kFileAttributes)) != 0) return 2;
  if (std::strchr("N123", out.ctype) == nullptr || out.ctype == 0) return 2;
  return 0;
}

std::string file_host_name(const archive::MemberHeader& h) {
  return dos::host_name_gives(h.str3, h.filename) ? h.str3 : std::string();
}

std::vector<std::string> dir_host_names(const archive::MemberHeader& h) {
  if (h.str4.empty() || h.dir.size() < 3) return {};
  const std::vector<std::string> comps = archive::dir_components(h.dir);
  std::vector<std::string> hosts;
  for (size_t at = 0;;) {
    size_t end = h.str4.find('/', at);
    hosts.push_back(h.str4.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (hosts.size() != comps.size()) return {};
  for (size_t i = 0; i < hosts.size(); ++i)
    if (!dos::host_name_gives(hosts[i], comps[i])) return {};
  return hosts;
}

HostNames header_host_names(const archive::MemberHeader& h) {
  return HostNames{file_host_name(h), dir_host_names(h)};
}

int Restorer::damaged(const std::string& what) {
  ctx_.reporter.report(what);
  return kFailed;
}

bool Restorer::newer_than_disk(const std::string& path) {
  dos::FindData fd;
  if (ctx_.dos().find_first(path, kSearchAll, fd) != 0) {
    ctx_.reporter.report("Fatal:  Findfirst error");
    if (ctx_.svc.orderly_exit) ctx_.svc.orderly_exit();
    return false;  // the orderly exit did not end the program: keep the file
  }
  return header.fdate > fd.date || (header.fdate == fd.date && header.ftime > fd.time);
}

// The file exists: the overwrite option, or the user, decides whether it
// is replaced. An unattended run (/BA) asks nothing: it replaces a stub of
// the member, as 'U' does, and keeps any other file, naming it; a kept file
// is a failure of the run.
bool Restorer::replace_existing(const std::string& path) {
  char& overlay = ctx_.options().overlay;
  switch (overlay) {
    case 'N':
      return false;
    case 'Y':
      return true;
    case 'U':
      return newer_than_disk(path);
    default:
      break;
  }
  shell::Program& p = ctx_.program;
  if (p.run.no_prompt) {
    dos::FindData stub;
    if (ctx_.dos().find_first(path, kSearchAll, stub) == 0 && stub.size == 0 && !stub.too_large &&
        stub.date == header.fdate && stub.time == 0)
      return newer_than_disk(path);
    p.failure_reported = true;
    ctx_.reporter.inform(
        base::strprintf("%s already exists: kept, not restored (/BA)", path.c_str()));
    return false;
  }
  p.help_topic = base::topic::ReplaceExisting;
  if (tone) tone(1);
  archive::keep_motor_on(ctx_.dos(), false);
  dos::FindData fd;
  std::string disk_date, disk_time, arc_date, arc_time;
  if (ctx_.dos().find_first(path, kSearchAll, fd) == 0)
    dates::DATETEXT(fd.date, fd.time, disk_date, disk_time);
  dates::DATETEXT(header.fdate, header.ftime, arc_date, arc_time);
  const int answer = ui::choice_box(
      p.screen, -1, -1,
      {base::strprintf("File %s already exists.  Ok to replace?", header.filename.c_str()),
       base::strprintf("On disk %s / %s, in archives %s / %s", disk_date.c_str(), disk_time.c_str(),
                       arc_date.c_str(), arc_time.c_str())},
      {"Yes", "No", "Update", "Cont. update", "cont. Replace", "cont. nO replace"}, 1);
  switch (answer) {
    case 1:
      return true;
    case 3:
      return newer_than_disk(path);
    case 4:
      overlay = 'U';
      return newer_than_disk(path);
    case 5:
      overlay = 'Y';
      return true;
    case 6:
      overlay = 'N';
      return false;
    default:
      return false;  // "No" or Esc
  }
}

int Restorer::ZOLTR(const std::string& target_dir) {
  catalog::FILEINDX& rec = ctx_.run.fileindx;
  if (action != 'R' && action != 'X')
    catalog::immediate_stop(ctx_.svc, base::strprintf("ZOLTR invalid action of %c", action));
  target.clear();
  header = archive::MemberHeader{};
  host_names = HostNames{};
  kept = dos::HostAttributes{};

  // A catalogue record is outside input too: it must point somewhere real.
  if (rec.disknbr <= 0 || rec.ldisknbr < rec.disknbr || rec.offset < 0 || rec.csize < 0)
    return damaged(base::strprintf("ZOLTR:  Damaged catalogue record for %s; file skipped",
                                   catalog::text_of(rec.filename).c_str()));
  if (const int r = mount_and_seek(rec); r != kGoOn) return r;
  if (const int r = read_header(rec); r != kGoOn) return r;
  std::string dir, path;
  if (const int r = target_path(target_dir, dir, path); r != kGoOn) return r;

  // Files this run must not write: the catalogue in use (only the index
  // rebuild brings catalogue files back) and anything on the drive the
  // volumes are read from.
  if (!verify_run) {
    if (const int r = refuse_target(path); r != kGoOn) return r;
  }

  // The target directory, made when it is missing.
  if (housekeeping::ENSUREDIR(ctx_.dos(), dirs_, dir, host_names.dirs, folder_bits(dir)) != 0)
    return kFailed;
  if (!verify_run) remove_stale_work_files(dir);

  if (const int r = restore_behind(rec, path); r != kGoOn) return r;
  // Every way out of the call, the program's end and Abort in the DOS
  // error box included, takes the work file with it; the handle (made
  // after the guard) is closed first.
  WorkFileGuard guard{*this};
  dos::Handle out(ctx_.dos());
  if (const int r = create_target(dir, path, out); r != kGoOn) return r;
  narrow_work_file();
  zip_.WKHAND = out.get();
  const int result = write_data(rec, path, out);
  if (result != kRestored) return result;
  if (const int r = set_attributes(path); r != kGoOn) return r;
  if (const int r = give_kept(path); r != kGoOn) return r;
  return compare_check(rec, path);
}

// The archived bits less the umask, as tar gives them to a user's files;
// a read-only file stays without write bits.
std::optional<uint32_t> Restorer::restored_bits() {
  if (!kept.mode) return std::nullopt;
  uint32_t bits = dos::restored_mode(*kept.mode, process_umask());
  if (header.fattr & dos::attr::kReadOnly) bits &= ~uint32_t(0222);
  return bits;
}

// A folder made for a file that goes back where it came from gets the
// bits its folder had (less the umask); its owner keeps the right to put
// the file in it.
std::optional<uint32_t> Restorer::folder_bits(const std::string& dir) {
  if (!kept.dir_mode || verify_run || base::upper(dir) != base::upper(header.dir))
    return std::nullopt;
  return dos::restored_mode(*kept.dir_mode, process_umask()) | 0700;
}

uint32_t Restorer::process_umask() {
  if (!umask_) umask_ = dos::process_umask();
  return *umask_;
}

// The work file takes no more than the archived bits before the data goes
// in (a private file is never readable by others meanwhile); its owner
// may still write and remove it.
void Restorer::narrow_work_file() {
  const std::optional<uint32_t> bits = restored_bits();
  if (verify_run || !bits || temp_.empty()) return;
  const std::string host = ctx_.dos().host_path(temp_);
  if (!host.empty()) (void)dos::give_host_attributes(host, {}, *bits | 0600);  // set again later
}

// The owner (as root), the permission bits and the exact time the member
// keeps, given to the file in its place.
int Restorer::give_kept(const std::string& path) {
  if (verify_run || kept.empty()) return kGoOn;
  const std::string host = ctx_.dos().host_path(path);
  if (host.empty()) return kGoOn;  // a drive without Linux files
  if (dos::give_host_attributes(host, kept, restored_bits()) != 0) {
    ctx_.reporter.report(base::strprintf("DOS error changing file attribute on %s", path.c_str()));
    return kFailed;
  }
  return kGoOn;
}

Restorer::WorkFileGuard::~WorkFileGuard() {
  if (std::uncaught_exceptions() == 0 || r.temp_.empty()) return;
  dos::Dos& dos = r.ctx_.dos();
  (void)dos.set_attrib(r.temp_, 0);  // the program is ending: nothing is reported
  (void)dos.remove(r.temp_);
  r.temp_.clear();
  r.drop_holder(r.target);
}

// Work files of this program's naming that a killed run left in a folder,
// removed at the first restore into it: only regular files (a search shows
// no link), only names of the restore work pattern.
void Restorer::remove_stale_work_files(const std::string& dir) {
  if (!cleaned_dirs_.insert(base::upper(dir)).second) return;
  dos::Dos& dos = ctx_.dos();
  std::vector<std::string> stale;
  dos::FindData found;
  const uint8_t any = dos::attr::kHidden | dos::attr::kSystem | dos::attr::kReadOnly;
  for (int rc = dos.find_first(dir + "BRIMRS??.$$$", any, found); rc == 0;
       rc = dos.find_next(found))
    if (!(found.attrib & dos::attr::kDirectory) && catalog::restore_work_name(found.name))
      stale.push_back(dir + found.name);
  for (const std::string& name : stale) {
    (void)dos.set_attrib(name, 0);  // one that cannot go is passed over
    (void)dos.remove(name);
  }
}

// Mount the volume of the record and position at its member.
int Restorer::mount_and_seek(const catalog::FILEINDX& rec) {
  if (ctx_.run.curvol != rec.disknbr || gate_.input() == nullptr) {
    if (gate_.ZOLTOARC(1) != 0) return kFailed;
  }
  archive::PFILE* in = gate_.input();
  if (!in) return kFailed;
  if (archive::pseek(ctx_.stream, in, rec.offset, 0) != 0) {
    ctx_.reporter.report(base::strprintf("Error %d seeking archive file", int(in->error)));
    return kFailed;
  }
  return kGoOn;
}

// The member header, checked as outside input.
int Restorer::read_header(const catalog::FILEINDX& rec) {
  base::Reporter& rep = ctx_.reporter;
  archive::PFILE* in = gate_.input();
  std::vector<uint8_t> buf(2);
  int16_t n = archive::pread(ctx_.stream, rep, buf.data(), 2, in);
  if (n < 0) {
    rep.report(base::strprintf("Error %d reading file header rec len...", int(in->error)));
    return kFailed;
  }
  if (n < 2) {
    rep.report(base::strprintf("ERROR:  Read %d needed %d", int(n), 2));
    if (ctx_.svc.orderly_exit) ctx_.svc.orderly_exit();
    return kFailed;
  }
  archive::keep_motor_on(ctx_.dos(), true);
  const uint16_t len = catalog::get_u16(buf.data());
  auto damage = [&rec] {
    return base::strprintf("ZOLTR:  Damaged member header on volume %d at offset %ld; file skipped",
                           int(rec.disknbr), long(rec.offset));
  };
  if (len < archive::mhdr::kFixedReclen || len > kMaxHeaderBody) return damaged(damage());
  buf.resize(size_t(len) + 2);
  n = archive::pread(ctx_.stream, rep, buf.data() + 2, len, in);
  if (n < 0) {
    rep.report(base::strprintf("Error %d reading file header rec...", int(in->error)));
    return kFailed;
  }
  if (n < int(len)) {
    rep.report(base::strprintf("ERROR:  Read %d needed %d", int(n), int(len)));
    if (ctx_.svc.orderly_exit) ctx_.svc.orderly_exit();
    return kFailed;
  }
  archive::keep_motor_on(ctx_.dos(), true);
  if (check_member_header(buf.data(), buf.size(), header) != 0) return damaged(damage());
  // The member must be the one the catalogue record names; a record that
  // points at another member would restore that one under its own name.
  // Catalogue copies (rebuild) have no record of their own and come back
  // by the names in their headers.
  if (action == 'R' && header.filename != catalog::text_of(rec.filename))
    return damaged(base::strprintf("ZOLTR:  Volume %d offset %ld holds %s, not %s; file skipped",
                                   int(rec.disknbr), long(rec.offset), header.filename.c_str(),
                                   catalog::text_of(rec.filename).c_str()));
  return kGoOn;
}

// The target directory (with its backslash) and path.
int Restorer::target_path(const std::string& target_dir, std::string& dir, std::string& path) {
  dir = target_dir.empty() ? header.dir : target_dir;
  if (dir != checked_dir_ && !valid_dos_dir(dir))
    return damaged(base::strprintf("ZOLTR:  Invalid directory %s; file %s skipped", dir.c_str(),
                                   header.filename.c_str()));
  checked_dir_ = dir;
  base::add_backslash(dir);
  std::string name = header.filename;
  if (action == 'X' && !catalogue_file_name(name))
    return damaged(
        base::strprintf("ZOLTR:  %s is not a catalogue file; not restored", name.c_str()));
  if (ctx_.run.rebuild && name.size() >= 3) name.replace(0, 3, ctx_.cat.id.substr(0, 3));
  path = dir + name;
  // Host names come back with the file; those of the directories only when
  // it goes back where it came from. Catalogue copies keep their DOS names.
  if (action == 'R') {
    host_names.file = file_host_name(header);
    // The folder's names are those of the file before, mostly.
    if (header.dir != dir_names_.dir || header.str4 != dir_names_.str4)
      dir_names_ = {header.dir, header.str4, dir_host_names(header)};
    if (base::upper(dir) == base::upper(header.dir)) host_names.dirs = dir_names_.names;
    kept = archive::decode_host_attributes(header.str5);
    if (kept.mtime_ns && !archive::within_dos_stamp(*kept.mtime_ns, header.fdate, header.ftime))
      kept.mtime_ns.reset();  // not the time the header gives: that one is restored
  }
  if (names_read) names_read(host_names);
  if (zip_.WKHAND != -1) catalog::immediate_stop(ctx_.svc, "Unexpected open of WKHAND");
  if (verify_run) path = "nul";
  target = path;
  return kGoOn;
}

// Dos::full_path of a target path. An absolute folder ("X:\\DIR\\") has the
// same full form for each file in it; the name is a checked 8.3 one.
std::string Restorer::full_target(const std::string& path) {
  const size_t slash = path.rfind('\\');
  const bool absolute = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
  const std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  if (!absolute || base::upper(name) != name || !dos::valid_83_name(name))
    return ctx_.dos().full_path(path);
  if (path.compare(0, slash + 1, full_dir_.given) != 0 || full_dir_.given.size() != slash + 1) {
    full_dir_.given = path.substr(0, slash + 1);
    full_dir_.full = ctx_.dos().full_path(full_dir_.given + "X");
    if (full_dir_.full.empty()) return {};
    full_dir_.full.pop_back();
  }
  return full_dir_.full.empty() ? std::string() : full_dir_.full + name;
}

// kRestored after a message when this run must not write `path`, else kGoOn.
int Restorer::refuse_target(const std::string& path) {
  dos::Dos& dos = ctx_.dos();
  const std::string full = full_target(path);
  const char arcdrive = char(std::toupper(static_cast<unsigned char>(ctx_.options().arcdrive)));
  std::string refusal;
  // The program directory in the same full form ("C:\BRIM\").
  if (ctx_.cat.program_dir != program_dir_.given) {
    program_dir_.given = ctx_.cat.program_dir;
    program_dir_.full = dos.full_path(ctx_.cat.program_dir + "X");
    if (!program_dir_.full.empty()) program_dir_.full.pop_back();
  }
  const std::string& program_dir = program_dir_.full;
  const size_t slash = full.rfind('\\');
  // The catalogue's folder by identity: a link to the program directory
  // spells it otherwise.
  const bool catalogue_file =
      slash != std::string::npos && catalogue_file_name(full.substr(slash + 1)) &&
      (full.compare(0, slash + 1, program_dir) == 0 ||
       dos.same_host_file(full.substr(0, slash == 2 ? 3 : slash), program_dir));
  if (!full.empty() && full[0] == arcdrive)
    refusal = base::strprintf("ZOLTR:  %s is on the archive drive %c:; not restored", full.c_str(),
                              arcdrive);
  else if (action == 'R' && !ctx_.run.rebuild && catalogue_file)
    refusal = base::strprintf("ZOLTR:  %s is a catalogue file in use; not restored", full.c_str());
  else if (action == 'R' && !catalogue_file &&
           catalog::protected_file(dos, ctx_.cat.program_dir, full))
    refusal =
        base::strprintf("ZOLTR:  %s is one of the program's own files; not restored", full.c_str());
  if (refusal.empty()) return kGoOn;
  ctx_.reporter.report(refusal);
  if (header.fsize != 0 && skipped) skipped(uint32_t(header.fsize));
  return kRestored;
}

// Decide about the file that is there, then open the file the data goes
// to: a new one beside the target, which takes the target's place only
// once the data is complete, so that a kill or a full disk leaves the file
// (or stub) that was there as it was.
int Restorer::create_target(const std::string& dir, const std::string& path, dos::Handle& out) {
  dos::Dos& dos = ctx_.dos();
  temp_.clear();
  old_attrib_ = -1;
  holding_ = false;
  int rc = 0;
  if (verify_run) {
    rc = out.create(path, 0);
  } else {
    uint8_t now = 0;
    if (dos.get_attrib(path, now) == 0) {
      if (!replace_existing(path)) {
        if (header.fsize != 0 && skipped) skipped(uint32_t(header.fsize));
        return kRestored;
      }
      old_attrib_ = now;
    } else if (!host_names.file.empty()) {
      // A new file under a host name of its own: an empty one holds the
      // name (stamped 1 Jan 1980, older than any member) until the data
      // takes its place.
      if (const int r = hold_host_name(path); r != kGoOn) return r;
    }
    rc = dos::kFileExists;
    for (int n = 0; n < 256 && rc == dos::kFileExists; ++n) {
      temp_ = dir + base::strprintf("BRIMRS%02X.$$$", n);
      rc = out.create_new(temp_, 0);
    }
  }
  if (rc != 0) {
    temp_.clear();
    ctx_.reporter.report(base::strprintf("Error %d creating restore file %s", rc, path.c_str()));
    drop_holder(path);
    return kFailed;
  }
  return kGoOn;
}

int Restorer::hold_host_name(const std::string& path) {
  dos::Handle holder(ctx_.dos());
  int rc = holder.create_new_named(path, host_names.file, 0);
  if (rc == 0) rc = dates::SETSTAMP(ctx_.dos(), holder.get(), 0x21, 0);
  if (const int closed = holder.close(); rc == 0) rc = closed;
  if (rc != 0) {
    ctx_.reporter.report(base::strprintf("Error %d creating restore file %s", rc, path.c_str()));
    (void)ctx_.dos().remove(path);  // no empty file is left that looks restored
    return kFailed;
  }
  old_attrib_ = 0;
  holding_ = true;
  return kGoOn;
}

// The complete file takes the target's name: 0, or kFailed after a report.
int Restorer::put_in_place(const std::string& path) {
  dos::Dos& dos = ctx_.dos();
  int rc = 0;
  if (old_attrib_ >= 0) {
    if ((old_attrib_ & (dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem)) &&
        dos.set_attrib(path, 0) != 0) {
      ctx_.reporter.report(base::strprintf("ZOLTR:  Error changing attribute on %s", path.c_str()));
      (void)dos.remove(temp_);  // the old file stays; the failure is reported
      return kFailed;
    }
    rc = dos.replace(temp_, path);
    // A drive that cannot swap the names in one step: the old file goes
    // first, the new one is complete by now.
    if (rc == dos::kInvalidFunction) {
      rc = dos.remove(path);
      if (rc == 0) rc = dos.rename(temp_, path);
    }
  } else {
    rc = dos.rename(temp_, path);
  }
  if (rc == 0) {
    temp_.clear();  // the name is the file's now
    return 0;
  }
  ctx_.reporter.report(base::strprintf("Error %d creating restore file %s", rc, path.c_str()));
  (void)dos.remove(temp_);  // the failure is reported
  drop_holder(path);
  return kFailed;
}

void Restorer::drop_holder(const std::string& path) {
  if (holding_) (void)ctx_.dos().remove(path);  // only the empty name holder goes
  holding_ = false;
}

// The data, the date stamp and the close of WKHAND (marked closed
// on every way out).
int Restorer::write_data(const catalog::FILEINDX& rec, const std::string& path, dos::Handle& out) {
  dos::Dos& dos = ctx_.dos();
  base::Reporter& rep = ctx_.reporter;
  archive::keep_motor_on(dos, true);
  int result = kRestored;
  if (rec.csize > 0 && zip_.zip_restore(header.ctype, rec.csize) != 0) result = kFailed;
  // Data that does not come to the size the header gives is damaged too.
  if (result == kRestored && zip_.bytes_moved != uint32_t(header.fsize) &&
      (rec.csize > 0 || header.fsize > 0))
    result = kFailed;
  // A failed write to the file was said already: the data was fine.
  if (result == kFailed && !zip_.target_write_failed) rep.report(kExpandError);
  if (!verify_run && result == kRestored) {
    const int rc = dates::SETSTAMP(dos, out.get(), header.fdate, header.ftime);
    if (rc != 0) {
      rep.report(base::strprintf("DOS error %d setting file's date stamp %s", rc, path.c_str()));
      (void)out.close();  // the stamp failure is the one reported
      zip_.WKHAND = -1;
      (void)dos.remove(temp_);  // the file that was there stays
      drop_holder(path);
      return kStampFailed;
    }
  }
  const int rc = out.close();
  zip_.WKHAND = -1;
  if (rc != 0 || result == kFailed) {
    // What was written is not the file: the file that was there stays.
    if (rc != 0) rep.report("Error closing restore file...");
    if (!verify_run) (void)dos.remove(temp_);  // the failure is the result
    drop_holder(path);
    return kFailed;
  }
  if (!verify_run && put_in_place(path) != 0) return kFailed;
  return kRestored;
}

// The whole restore of a file the target drive writes behind the program's
// back, from the decision about the file that is there to its attributes: the
// data is expanded into memory and checked, and the drive writes it beside
// its place (a new one under its host name) and renames it there while the
// next file is expanded. kGoOn when the file goes the usual way: too large,
// or replacing a file whose attributes must be taken away first.
int Restorer::restore_behind(const catalog::FILEINDX& rec, const std::string& path) {
  dos::Dos& dos = ctx_.dos();
  if (verify_run || action != 'R' || header.fsize > kLargestBehind ||
      !dos.stores_behind(path, uint64_t(header.fsize)))
    return kGoOn;
  dos::StoreRequest req;
  req.host_name = host_names.file;
  uint8_t now = 0;
  if (dos.get_attrib(path, now) == 0) {
    if (now & ~dos::attr::kArchive) return kGoOn;
    if (!replace_existing(path)) {
      if (header.fsize != 0 && skipped) skipped(uint32_t(header.fsize));
      return kRestored;
    }
    req.replace = true;
  }
  archive::keep_motor_on(dos, true);
  // A member on one volume is read here and expanded by the writer; one
  // that spans volumes is expanded as it is read, asking for each volume.
  const bool expand_behind = rec.csize > 0 && rec.disknbr == rec.ldisknbr;
  bool whole = true;
  if (expand_behind) {
    whole = zip_.read_packed(req.bytes, rec.csize) == 0;
    req.size = uint64_t(header.fsize);
    req.prepare = expansion(header.ctype, header.fsize, uint32_t(rec.check));
    if (whole) zip_.show_restored_file(uint32_t(header.fsize));
  } else {
    req.bytes.reserve(size_t(header.fsize));
    whole = rec.csize <= 0 || zip_.zip_restore_into(req.bytes, header.ctype, rec.csize) == 0;
    // Data that does not come to the size the header gives is damaged too.
    if (whole && req.bytes.size() != size_t(header.fsize)) whole = false;
  }
  if (!whole) {
    ctx_.reporter.report(kExpandError);
    return kFailed;
  }
  req.date = header.fdate;
  req.time = header.ftime;
  req.attrib =
      uint8_t(header.fattr & (dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem));
  req.kept = kept;
  req.kept_mode = restored_bits();
  if (const int rc = dos.store_behind(path, std::move(req))) {
    ctx_.reporter.report(base::strprintf("Error %d creating restore file %s", rc, path.c_str()));
    return kFailed;
  }
  return expand_behind ? kRestored : compare_check(rec, path);
}

// The writer's part of a member expanded behind: the data must come to the
// size the header gives (else nothing is written); a check value that
// differs is told once the file is in place, as it is after a restore
// through a handle.
std::function<dos::StorePrepared(std::vector<uint8_t>&)> Restorer::expansion(char ctype,
                                                                             int32_t fsize,
                                                                             uint32_t check) {
  return [ctype, fsize, check](std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    out.reserve(size_t(fsize));
    uint32_t value = 0;
    if (!archive::Zip::expand_packed(ctype, bytes, out, value) || out.size() != size_t(fsize))
      return dos::StorePrepared{kBehindDamaged, false};
    bytes = std::move(out);
    return dos::StorePrepared{check != 0 && check != value ? kBehindCheckDiffers : 0, true};
  };
}

int Restorer::files_behind_result(bool wait, bool* of_last) {
  int result = kRestored;
  for (const dos::StoreFailure& f : ctx_.dos().store_failures(wait)) {
    const int r = report_store_failure(f);
    if (result != kFailed) result = r;
    if (of_last && f.path == target) *of_last = true;
  }
  return result;
}

// As the step is reported when it is done through a handle: the result
// that file's restore would have had.
int Restorer::report_store_failure(const dos::StoreFailure& f) {
  base::Reporter& rep = ctx_.reporter;
  using Step = dos::StoreFailure::Step;
  switch (f.step) {
    case Step::Prepare:
      if (f.error == kBehindCheckDiffers) {
        show_check_error(f.path);
        return kCheckFailed;
      }
      rep.report(kExpandError);
      break;
    case Step::Write:
      rep.report(archive::target_write_error(f.error));
      break;
    case Step::Stamp:
      rep.report(
          base::strprintf("DOS error %d setting file's date stamp %s", f.error, f.path.c_str()));
      break;
    case Step::Attributes:
      rep.report(base::strprintf("DOS error changing file attribute on %s", f.path.c_str()));
      break;
    case Step::Create:
    case Step::Place:
      rep.report(base::strprintf("Error %d creating restore file %s", f.error, f.path.c_str()));
      break;
  }
  return kFailed;
}

// The attributes a plain file does not have.
int Restorer::set_attributes(const std::string& path) {
  const uint8_t fattr = uint8_t(header.fattr);
  if (!verify_run && (fattr & (dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem))) {
    if (ctx_.dos().set_attrib(path, uint8_t(fattr | dos::attr::kArchive)) != 0) {
      ctx_.reporter.report(
          base::strprintf("DOS error changing file attribute on %s", path.c_str()));
      return kFailed;
    }
  }
  return kGoOn;
}

// The check value the catalogue record holds, against the one of the data.
int Restorer::compare_check(const catalog::FILEINDX& rec, const std::string& path) {
  if (rec.check == 0 || uint32_t(rec.check) == zip_.check_value()) return kRestored;
  show_check_error(verify_run ? header.filename : path);
  return kCheckFailed;
}

void Restorer::show_check_error(const std::string& shown) {
  ctx_.program.help_topic = base::topic::CrcError;
  ui::message_box(ctx_.program.screen, -1, -1,
                  {base::strprintf("CRC error on file %s", shown.c_str()),
                   "Disk error in archive data.  File has errors"});
}

}  // namespace restore
