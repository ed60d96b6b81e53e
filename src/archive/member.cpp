#include "archive/member.h"

#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>

#include "base/result.h"
#include "base/text.h"
#include "base/text_format.h"
#include "catalog/file_index.h"
#include "dates/dates.h"
#include "dos/clock.h"
#include "dos/dos.h"
#include "dos/handle.h"
#include "dos/host_file.h"
#include "dos/host_names.h"

namespace archive {

using catalog::get_i32;
using catalog::get_u16;
using catalog::put_u16;
using catalog::put_u32;

std::vector<uint8_t> encode(const MemberHeader& h) {
  const size_t reclen = h.reclen();
  std::vector<uint8_t> b(reclen + 2, 0);
  uint8_t* p = b.data();
  put_u16(p + mhdr::kReclen, uint16_t(reclen));
  std::memcpy(p + mhdr::kTag, mhdr::kTagText, 8);
  for (size_t i = 0; i < h.filename.size() && i < 12; ++i)
    p[mhdr::kFilename + i] = uint8_t(h.filename[i]);
  put_u32(p + mhdr::kGroupid, uint32_t(h.groupid));
  put_u16(p + mhdr::kFdate, h.fdate);
  put_u16(p + mhdr::kFtime, h.ftime);
  put_u32(p + mhdr::kFsize, uint32_t(h.fsize));
  put_u16(p + mhdr::kFattr, h.fattr);
  put_u16(p + mhdr::kArcdate, h.arcdate);
  put_u16(p + mhdr::kArctime, h.arctime);
  put_u16(p + mhdr::kExpdt, h.expdt);
  p[mhdr::kCtype] = uint8_t(h.ctype);
  p[mhdr::kBlank] = ' ';
  std::memset(p + mhdr::kXs, 'X', 20);
  size_t at = mhdr::kStrings;
  for (const std::string* s : {&h.dir, &h.desc, &h.str3, &h.str4, &h.str5}) {
    if (s == &h.str5 && s->empty()) break;
    std::memcpy(p + at, s->data(), s->size());
    at += s->size() + 1;  // the terminator is already 0
  }
  return b;
}

bool decode_member_header(const uint8_t* bytes, size_t size, MemberHeader& out) {
  if (size < 2) return false;
  const size_t reclen = get_u16(bytes);
  if (reclen < mhdr::kFixedReclen || reclen + 2 > size) return false;
  if (std::memcmp(bytes + mhdr::kTag, mhdr::kTagText, 8) != 0) return false;
  MemberHeader h;
  size_t n = 0;
  while (n < 12 && bytes[mhdr::kFilename + n] != 0) ++n;
  h.filename.assign(reinterpret_cast<const char*>(bytes + mhdr::kFilename), n);
  h.groupid = get_i32(bytes + mhdr::kGroupid);
  h.fdate = get_u16(bytes + mhdr::kFdate);
  h.ftime = get_u16(bytes + mhdr::kFtime);
  h.fsize = get_i32(bytes + mhdr::kFsize);
  h.fattr = get_u16(bytes + mhdr::kFattr);
  h.arcdate = get_u16(bytes + mhdr::kArcdate);
  h.arctime = get_u16(bytes + mhdr::kArctime);
  h.expdt = get_u16(bytes + mhdr::kExpdt);
  h.ctype = char(bytes[mhdr::kCtype]);
  const size_t end = reclen + 2;
  size_t at = mhdr::kStrings;
  for (std::string* s : {&h.dir, &h.desc, &h.str3, &h.str4}) {
    const uint8_t* start = bytes + at;
    const void* nul = std::memchr(start, 0, end - at);
    if (!nul) return false;
    size_t len = size_t(static_cast<const uint8_t*>(nul) - start);
    s->assign(reinterpret_cast<const char*>(start), len);
    at += len + 1;
    if (at > end) return false;
  }
  if (at < end) {
    const uint8_t* start = bytes + at;
    if (const void* nul = std::memchr(start, 0, end - at))
      h.str5.assign(reinterpret_cast<const char*>(start),
                    size_t(static_cast<const uint8_t*>(nul) - start));
  }
  out = std::move(h);
  return true;
}

namespace {
constexpr const char* kHostTag = "LX1";
constexpr int64_t kNanos = 1000000000;

// Digits of `base` making up all of `text`, into a value no larger than `max`.
std::optional<uint64_t> number(const std::string& text, unsigned base, uint64_t max) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    const unsigned d = unsigned(c - '0');
    if (c < '0' || d >= base || v > (max - d) / base) return std::nullopt;
    v = v * base + d;
  }
  return v;
}

// "<seconds>.<nine digits>", the seconds maybe negative.
std::optional<int64_t> exact_time(const std::string& text) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos || text.size() - dot - 1 != 9) return std::nullopt;
  const bool negative = !text.empty() && text[0] == '-';
  const auto sec =
      number(text.substr(negative, dot - negative), 10, uint64_t(INT64_MAX / kNanos) - 1);
  const auto ns = number(text.substr(dot + 1), 10, uint64_t(kNanos) - 1);
  if (!sec || !ns) return std::nullopt;
  const int64_t whole = int64_t(*sec) * kNanos;
  return negative ? -whole + int64_t(*ns) : whole + int64_t(*ns);
}
}  // namespace

std::string encode_host_attributes(const dos::HostAttributes& a) {
  if (a.empty()) return {};
  std::string s = kHostTag;
  if (a.mode) s += base::strprintf(" m%o", unsigned(*a.mode & 07777));
  if (a.dir_mode) s += base::strprintf(" d%o", unsigned(*a.dir_mode & 07777));
  if (a.mtime_ns) {
    // "-S.N" is -S seconds and then N nanoseconds on from there.
    const dos::SecondsAndNanos t = dos::split_nanoseconds(*a.mtime_ns);
    const bool negative = t.seconds < 0;
    const int64_t shown = negative ? -t.seconds : t.seconds;
    s += base::strprintf(" t%s%lld.%09lld", negative ? "-" : "", (long long)shown,
                         (long long)t.nanos);
  }
  if (a.uid) s += base::strprintf(" u%u", unsigned(*a.uid));
  if (a.gid) s += base::strprintf(" g%u", unsigned(*a.gid));
  return s;
}

bool within_dos_stamp(int64_t mtime_ns, uint16_t fdate, uint16_t ftime) {
  uint16_t date = 0, time = 0;
  dos::host_time_to_dos(dos::split_nanoseconds(mtime_ns).seconds, date, time);
  return date == fdate && time == ftime;
}

dos::HostAttributes decode_host_attributes(const std::string& text) {
  dos::HostAttributes a;
  size_t at = text.find(' ');
  if (text.substr(0, at) != kHostTag) return a;
  while (at != std::string::npos) {
    const size_t start = at + 1;
    at = text.find(' ', start);
    const std::string field = text.substr(start, at == std::string::npos ? at : at - start);
    if (field.size() < 2) continue;
    const std::string value = field.substr(1);
    switch (field[0]) {
      case 'm':
        if (auto v = number(value, 8, 07777)) a.mode = uint32_t(*v);
        break;
      case 'd':
        if (auto v = number(value, 8, 07777)) a.dir_mode = uint32_t(*v);
        break;
      case 't':
        if (auto v = exact_time(value)) a.mtime_ns = *v;
        break;
      case 'u':
        if (auto v = number(value, 10, UINT32_MAX)) a.uid = uint32_t(*v);
        break;
      case 'g':
        if (auto v = number(value, 10, UINT32_MAX)) a.gid = uint32_t(*v);
        break;
      default:
        break;  // a field of a later version
    }
  }
  return a;
}

std::array<uint8_t, mtrl::kSize> encode(const MemberTrailer& t) {
  std::array<uint8_t, mtrl::kSize> b{};
  put_u16(b.data() + mtrl::kReclen, 14);
  std::memcpy(b.data() + mtrl::kTag, mtrl::kTagText, 4);
  put_u32(b.data() + mtrl::kCsize, uint32_t(t.csize));
  put_u32(b.data() + mtrl::kCheck, t.check);
  return b;
}

bool decode_member_trailer(const uint8_t* bytes, size_t size, MemberTrailer& out) {
  if (size < mtrl::kSize) return false;
  if (get_u16(bytes) != 14 || std::memcmp(bytes + mtrl::kTag, mtrl::kTagText, 4) != 0) return false;
  out.csize = get_i32(bytes + mtrl::kCsize);
  out.check = catalog::get_u32(bytes + mtrl::kCheck);
  return true;
}

std::vector<std::string> dir_components(const std::string& dir) {
  std::vector<std::string> comps;
  for (size_t at = 3; at < dir.size();) {
    size_t end = dir.find('\\', at);
    if (end == std::string::npos) end = dir.size();
    if (end > at) comps.push_back(dir.substr(at, end - at));
    at = end + 1;
  }
  return comps;
}

void host_strings(dos::Dos& dos, const std::string& dir, const std::string& name, std::string& str3,
                  std::string& str4) {
  str3.clear();
  str4.clear();
  std::vector<std::string> hosts;
  if (dos.host_names(dir + name, hosts) != 0) return;
  host_strings(hosts, dir, name, str3, str4);
}

void host_strings(const std::vector<std::string>& hosts, const std::string& dir,
                  const std::string& name, std::string& str3, std::string& str4) {
  str3.clear();
  str4.clear();
  if (hosts.empty()) return;
  if (hosts.back() != name) str3 = hosts.back();
  const std::vector<std::string> comps = dir_components(base::upper(dir));
  if (comps.size() + 1 != hosts.size()) return;
  bool differs = false;
  std::string joined;
  for (size_t i = 0; i < comps.size(); ++i) {
    differs = differs || hosts[i] != comps[i];
    joined += (i ? "/" : "") + hosts[i];
  }
  if (differs) str4 = joined;
}

// The drive's root is looked up once per drive: each path below it is then
// split without another look.
bool MemberWriter::host_names(const std::string& path, const std::string& host,
                              std::vector<std::string>& names) {
  const std::string drive = path.substr(0, 2);
  if (drive != root_drive_) {
    root_drive_ = drive;
    root_host_ = ctx_.dos().host_path(drive + "\\");
  }
  if (!host.empty() && dos::host_components(root_host_, host, names) &&
      names.size() == dir_components(path.substr(0, path.rfind('\\') + 1)).size() + 1)
    return true;
  return ctx_.dos().host_names(path, names) == 0;
}

// A file whose size is not the one it was chosen at was rewritten since:
// its size, date and time as the open `source` tells them go into `h`.
// False when the handle cannot tell them.
bool MemberWriter::as_opened(dos::Handle& source, MemberHeader& h) {
  dos::Dos& dos = ctx_.dos();
  uint32_t end = 0, start = 0;
  uint16_t date = 0, time = 0;
  if (dos.seek(source.get(), 0, dos::Whence::End, end) != 0 ||
      dos.seek(source.get(), 0, dos::Whence::Start, start) != 0)
    return false;
  if (int64_t(end) == int64_t(h.fsize)) return true;
  if (dos.get_file_time(source.get(), date, time) != 0) return false;
  h.fsize = end >= uint32_t(INT32_MAX) ? INT32_MAX : int32_t(end);
  h.fdate = date;
  h.ftime = time;
  return true;
}

// The bits of the host folder `dir` ("C:\\WORK\\"), asked once for the files
// of one folder.
std::optional<uint32_t> MemberWriter::folder_mode(const std::string& dir) {
  if (dir != mode_dir_) {
    mode_dir_ = dir;
    std::string folder = dir;
    if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    mode_of_dir_ = dos::host_folder_mode(ctx_.dos().host_path(folder));
  }
  return mode_of_dir_;
}

namespace {
bool changed_since(const std::string& host, const dos::HostStamp& opened) {
  dos::HostStamp now;
  return !dos::host_stamp(host, now) || !(now == opened);
}
}  // namespace

MemberResult MemberWriter::ASTART(const MemberRequest& request) {
  ++members_attempted;
  dos::Dos& dos = ctx_.dos();
  const std::string& dir = request.dir;
  const std::string& name = request.name;
  const std::string path = dir + name;
  MemberResult failed;  // kFailed
  // The size fields are signed 32-bit: a file of 2 GiB or more (its size
  // reads 0x7FFFFFFF) cannot be described and is never written.
  if (request.fsize < 0 || request.fsize == INT32_MAX) {
    ctx_.reporter.report(base::strprintf("%s is too large to archive", path.c_str()));
    return failed;
  }
  if (!gate_.output() && gate_.ZOLTOARC(0) != 0) return failed;

  dos::Handle source(dos);
  const int rc = source.open(path, dos::OpenMode::Read);
  if (rc == dos::kFileNotFound || rc == dos::kPathNotFound) {
    // Removed since it was chosen: nothing of it is written, the others go on.
    ctx_.reporter.report(
        base::strprintf("%s is no longer there; it is not archived", path.c_str()));
    failed.gone = true;
    return failed;
  }
  if (rc != 0) {
    ctx_.reporter.report(base::strprintf("Error %d accessing file %s", rc, path.c_str()));
    return failed;
  }
  keep_motor_on(dos, true);

  MemberHeader h;
  h.filename = name;
  h.groupid = request.groupid;
  h.fdate = request.fdate;
  h.ftime = request.ftime;
  h.fsize = request.fsize;
  // The member is the file as it is now: it may have been rewritten since
  // it was chosen, and a larger file would otherwise keep only its start.
  if (!as_opened(source, h)) {
    (void)source.close();  // read only: nothing to lose
    ctx_.reporter.report(base::strprintf("Error %d accessing file %s", rc, path.c_str()));
    return failed;
  }
  if (h.fsize == INT32_MAX) {
    (void)source.close();  // read only: nothing to lose
    ctx_.reporter.report(base::strprintf("%s is too large to archive", path.c_str()));
    return failed;
  }
  // The stamp of the file opened, not of whatever its name leads to by
  // now: a change during the read, or a file put in its place, shows.
  dos::HostStamp opened;
  const bool has_stamp = dos.file_stamp(source.get(), opened) == 0;
  // The host path the file was opened by, when the drive tells it.
  const std::string opened_host = dos.file_host_path(source.get());
  // A file compressed ahead was read by the host path the look-ahead
  // found; its bytes are this file's when that is the path opened here (or
  // the path leads to it still) and the file is as the worker opened it
  // (device, inode, size and times).
  const Prepared* ahead = request.prepared;
  if (ahead && !(has_stamp && ahead->stamp == opened &&
                 (opened_host.empty() ? ahead->still_current()
                                      : ahead->usable && opened_host == ahead->host_path)))
    ahead = nullptr;
  const std::string host = request.host           ? *request.host
                           : !opened_host.empty() ? opened_host
                           : ahead                ? ahead->host_path
                                                  : dos.host_path(path);
  const bool stamped = !host.empty() && has_stamp;
  h.fattr = request.fattr;
  h.arcdate = dates::TODAYDOS(dos);
  h.arctime = dates::NOWDOS(dos);
  h.expdt = request.expdt;
  h.ctype = request.ctype;
  h.dir = dir;
  h.desc = request.description;
  h.str3 = request.str3;
  h.str4 = request.str4;
  if (stamped && !do_not_catalogue) {
    dos::HostAttributes kept = dos::attributes_of(opened);
    kept.dir_mode = folder_mode(dir);
    // A time that is not the header's (the file was touched since it was
    // chosen) is left out: the header's date stays the one restored.
    if (!within_dos_stamp(*kept.mtime_ns, h.fdate, h.ftime)) kept.mtime_ns.reset();
    h.str5 = encode_host_attributes(kept);
  }
  if (request.str3.empty() && request.str4.empty() && !do_not_catalogue) {
    std::vector<std::string> hosts;
    if (host_names(path, host, hosts)) host_strings(hosts, dir, name, h.str3, h.str4);
    // The names matter more than the bits: the bits go first, and come
    // back when the names cannot be kept anyway.
    const std::string bits = h.str5;
    if (h.reclen() > mhdr::kMaxReclen) h.str5.clear();
    if (h.reclen() > mhdr::kMaxReclen) {
      h.str3.clear();
      h.str4.clear();
      ctx_.reporter.report(base::strprintf("Host names of %s too long to keep; it comes back as %s",
                                           path.c_str(), name.c_str()));
      h.str5 = bits;
      if (h.reclen() > mhdr::kMaxReclen) h.str5.clear();
    }
  }

  MemberResult done{base::kDone, {}};
  done.stamped = stamped;
  done.stamp = opened;
  done.host = host;
  catalog::FILEINDX& rec = done.rec;
  rec.path = dir;
  rec.desc = request.description;
  rec.reserved = request.str3 + '\0' + request.str4 + '\0';
  // The catalogue record repeats the header's strings; strings it cannot
  // hold would make the record disagree with the member.
  if (name.size() > 12 || rec.reclen() > catalog::fidx::kMaxReclen) {
    (void)source.close();  // read only: nothing to lose
    ctx_.reporter.report(base::strprintf("Error archiving %s", name.c_str()));
    return failed;
  }

  Placed placed;
  Transferred data;
  InPieces in_pieces{request.pieces, host, opened};
  const bool pieces = request.pieces && request.pieces->enabled() && stamped &&
                      h.fsize > int32_t(whole_limit) && h.ctype >= '1' && h.ctype <= '3';
  if (write_data(source, h, ahead, pieces ? &in_pieces : nullptr, placed, data) != 0) {
    if (!zip_.source_changed) return failed;
    ctx_.reporter.report(
        base::strprintf("%s changed while it was read; it is not archived", path.c_str()));
    failed.gone = true;
    return failed;
  }
  if (write_trailer(data) != 0) return failed;
  // Bytes a worker read of the file as opened, found unchanged by name as
  // they went out, need no second look.
  const bool read_here = !data.replayed_ahead;
  if (stamped && read_here && changed_since(host, opened)) {
    // The member's bytes may mix two versions: it stays uncatalogued.
    ctx_.reporter.report(
        base::strprintf("%s changed while it was read; it is not archived", path.c_str()));
    failed.gone = true;
    return failed;
  }

  catalog::AOPTREC& opt = ctx_.options();
  opt.lastdisk = ctx_.run.curvol;
  opt.lastleft = ctx_.stream.ARCSPACE;
  catalogue(rec, h, placed, data);
  if (do_not_catalogue) return done;
  waiting_.push_back(Waiting{rec, ctx_.run.curvol, ptell(gate_.output())});
  if (catalogue_written(true) != 0) {
    waiting_.pop_back();  // this member fails; those before it wait on
    return failed;
  }
  return done;
}

int MemberWriter::catalogue_written(bool when_due) {
  PFILE* out = gate_.output();
  if (!out) return 0;
  size_t count = 0;
  while (count < waiting_.size() && waiting_[count].volume == ctx_.run.curvol &&
         waiting_[count].end <= out->bufpos)
    ++count;
  if (count == 0) return 0;
  if (updated_volume_ != ctx_.run.curvol) {
    updated_volume_ = ctx_.run.curvol;
    updated_at_ = 0;
  }
  // Each update costs a real drive a seek to the FAT and back: the records
  // wait longer there (a kill loses more of them, never more than that).
  const uint32_t interval = ctx_.dos().update_interval(out->handle.get());
  if (when_due && interval != 0 && int64_t(out->bufpos) - updated_at_ < int64_t(interval)) return 0;
  // A diskette's FAT and directory entry are otherwise brought up to date
  // only when the file closes: a run killed later would leave the
  // catalogue naming data the volume lacks. They need not be durable yet:
  // the run commits the volume after its last member, before anything is
  // removed.
  if (const int rc = ctx_.dos().update_directory(out->handle.get()); rc != 0) {
    ctx_.reporter.report(base::strprintf("Error %d writing arc trailer record...", rc));
    return base::kFailed;
  }
  updated_at_ = out->bufpos;
  return append_waiting(count);
}

int MemberWriter::catalogue_all() {
  PFILE* out = gate_.output();
  if (waiting_.empty()) return 0;
  // Records wait only while their output is open (its close appends
  // them); without one their bytes cannot be vouched for.
  if (!out || write_out_and_commit(out) != 0) return base::kFailed;
  return append_waiting(waiting_.size());
}

void MemberWriter::volume_closed() { (void)append_waiting(waiting_.size()); }

int MemberWriter::commit_index_copy() {
  PFILE* out = gate_.output();
  if (!out || ctx_.dos().update_interval(out->handle.get()) == 0) return 0;
  return write_out_and_commit(out);
}

// Everything that waits in the buffer goes onto the volume, and the FAT and
// directory entry with it. A failed write fails: the stream's error and
// waiting bytes say so, not the flush's count.
int MemberWriter::write_out_and_commit(PFILE* out) {
  (void)pwrite(ctx_.stream, ctx_.reporter, nullptr, 0, out);
  if (out->error != 0 || out->filled > 0) {
    if (!ctx_.program.critical_error)
      ctx_.reporter.report(
          base::strprintf("Error %d writing arc trailer record...", int(out->error)));
    return base::kFailed;
  }
  if (const int rc = ctx_.dos().commit(out->handle.get()); rc != 0) {
    ctx_.reporter.report(base::strprintf("Error %d writing arc trailer record...", rc));
    return base::kFailed;
  }
  return 0;
}

// The last volume and what it has left go to disk before the records: a
// run that ends abnormally after this leaves the next one continuing after
// the members, never on an older volume whose label it would rechain away
// from a member's last part.
int MemberWriter::append_waiting(size_t count) {
  if (count == 0) return 0;
  if (catalog::save_options(ctx_.cat, ctx_.svc) != 0) return base::kFailed;
  // Taken out of the list first: an append that fails ends the program,
  // whose closing of the volume files must not append the rest after it.
  std::vector<Waiting> all = std::move(waiting_);
  waiting_.clear();
  for (size_t i = 0; i < count; ++i) {
    int32_t position = 0;
    // An append adds the record or ends the program.
    (void)catalog::IOMF(ctx_.cat, ctx_.svc, catalog::RecordOp::Append, position, all[i].rec);
  }
  waiting_.assign(std::make_move_iterator(all.begin() + std::ptrdiff_t(count)),
                  std::make_move_iterator(all.end()));
  return 0;
}

// The header goes whole onto one volume, the next one when it does not fit
// in what is left; `placed` says where it went.
int MemberWriter::write_header(const MemberHeader& h, dos::Handle& source, Placed& placed) {
  const std::vector<uint8_t> header = encode(h);
  if (int32_t(header.size()) > ctx_.stream.ARCSPACE && gate_.ZOLTOARC(2) != 0) return base::kFailed;
  PFILE* out = gate_.output();
  placed.disknbr = ctx_.run.curvol;
  placed.offset = ptell(out);
  if (placed.offset == -1) {
    (void)source.close();  // read only: nothing to lose
    ctx_.reporter.report(
        base::strprintf("Error %d telling archive file position...", out ? out->error : 0));
    return base::kFailed;
  }
  if (pwrite(ctx_.stream, ctx_.reporter, header.data(), uint16_t(header.size()), out) <
      header.size()) {
    (void)source.close();  // read only: nothing to lose
    ctx_.reporter.report(
        base::strprintf("Error %d writing arc header record...", out ? out->error : 0));
    return base::kFailed;
  }
  return 0;
}

namespace {
// Compressed data is at most 9 bits a byte (a flag and the literal), and
// the kit holds back less than this of what it has read.
constexpr uint64_t kKitHoldsBack = 8192;

// True when compressed data of which `packed` bytes came out of the first
// `read` of `size` bytes cannot end up larger than the file.
bool surely_smaller(uint64_t packed, uint64_t read, uint64_t size) {
  const uint64_t rest = size > read ? size - read : 0;
  return packed + rest + rest / 8 + kKitHoldsBack <= size;
}

uint64_t bytes_read(const Prepared& prepared) {
  uint64_t n = 0;
  for (const Prepared::Step& step : prepared.steps) {
    if (step.call == Prepared::Call::ReadError) return UINT64_MAX;  // the replay reports it
    if (step.call == Prepared::Call::Read) n += step.count;
  }
  return n;
}
}  // namespace

// The header, then the file's bytes: stored, or compressed unless the
// compressed data would be larger than the file (the header's ctype then
// says 'N'), which is known only once the file is compressed. The output
// of the compression is therefore held until it is sure to be smaller or
// the file is read, up to hold_limit bytes; past that only its size is
// counted and the file is read again, stored or compressed a second time.
int MemberWriter::write_data(dos::Handle& source, MemberHeader& h, const Prepared* prepared,
                             const InPieces* pieces, Placed& placed, Transferred& data) {
  data.fsize = h.fsize;
  bool header_failed = false;
  auto header = [&] {
    header_failed = write_header(h, source, placed) != 0;
    return !header_failed;
  };
  int transfer = 0;
  if (h.fsize <= 0) {
    if (!header()) return base::kFailed;
  } else {
    zip_.WKHAND = source.get();
    transfer = transfer_data(h, source, prepared, pieces, header, data.replayed_ahead);
    zip_.WKHAND = -1;
    zip_.quiet_reads = false;
    if (header_failed) return base::kFailed;  // reported, the source closed
    data.csize = int32_t(zip_.bytes_moved);
    data.check = zip_.check_value();
    data.fsize = int32_t(zip_.bytes_read);
  }
  (void)source.close();  // read only: nothing to lose
  if (transfer != 0 || (h.fsize > 0 && zip_.zip_status != 0)) {
    if (!ctx_.program.critical_error && !zip_.source_changed)
      ctx_.reporter.report(base::strprintf("Error archiving %s", h.filename.c_str()));
    return base::kFailed;
  }
  // A file that shrank while it was read: the member holds fewer bytes than
  // the header said. The header is put right so every size agrees.
  if (data.fsize != h.fsize && fix_header_size(placed.offset, placed.disknbr, data.fsize) != 0) {
    ctx_.reporter.report(base::strprintf("Error archiving %s", h.filename.c_str()));
    return base::kFailed;
  }
  return 0;
}

// The transfer of a file of fsize > 0 with WKHAND open on it; `header`
// writes the header as h says then (false after its report).
int MemberWriter::transfer_data(MemberHeader& h, dos::Handle& source, const Prepared* prepared,
                                const InPieces* pieces, const std::function<bool()>& header,
                                bool& replayed_ahead) {
  const uint32_t limit = uint32_t(h.fsize);
  // The same stream, on the workers in pieces or here as it is read.
  auto compress = [&](char ctype, const Zip::Sink& sink) {
    return pieces ? zip_.zip_compress_pieces(*pieces->pool, pieces->host, pieces->stamp, ctype,
                                             limit, sink)
                  : zip_.zip_compress_to(ctype, limit, sink);
  };
  // Back to the file's start for its second reading.
  auto rewind = [&] {
    uint32_t at = 0;
    const int rc = ctx_.dos().seek(source.get(), 0, dos::Whence::Start, at);
    if (rc != 0)
      ctx_.reporter.report(base::strprintf("Error reading file being archived (%d)", rc));
    zip_.quiet_reads = true;
    return rc == 0;
  };
  auto store = [&](bool read_before, bool shown_before) {
    h.ctype = 'N';
    if (!header() || (read_before && !rewind())) return int(base::kFailed);
    zip_.quiet_reads = shown_before;
    return zip_.zip_compress('N', limit);
  };
  // Stored, or a type the transfer refuses.
  if (h.ctype < '1' || h.ctype > '3')
    return header() ? zip_.zip_compress(h.ctype, limit) : base::kFailed;
  // A file small enough is compressed whole into memory (ahead, or now) and
  // then written as the kit's calls were recorded.
  std::unique_ptr<Prepared> now;
  // ASTART passes a file compressed ahead only while it is current.
  const bool ahead = prepared && prepared->limit == limit && prepared->ctype == h.ctype;
  if (!ahead && limit <= whole_limit) {
    auto fill = [](void* zip, uint8_t* b, uint32_t count, uint32_t& got) {
      Zip& z = *static_cast<Zip*>(zip);
      return z.read_disk_file(b, count, got);
    };
    now = record_compression(fill, &zip_, limit, h.ctype);
    if (!now->usable && now->steps.empty()) now.reset();  // no memory: streamed below
    prepared = now.get();
  }
  if (ahead && prepared->stored) {  // larger compressed: the worker kept the bytes to store
    h.ctype = 'N';
    replayed_ahead = true;
    return header() ? zip_.zip_replay(*prepared, limit) : base::kFailed;
  }
  if (ahead || now) {
    const uint64_t read = bytes_read(*prepared);
    if (read != UINT64_MAX && prepared->out.size() > read) return store(bool(now), false);
    replayed_ahead = ahead;
    return header() ? zip_.zip_replay(*prepared, limit) : base::kFailed;
  }
  enum class Held { Holding, Writing, Counting } held = Held::Holding;
  std::vector<uint8_t> bytes;
  uint64_t packed = 0;
  const char ctype = h.ctype;
  auto start_writing = [&] {
    held = Held::Writing;
    if (!header()) {
      ctx_.stream.io_abort = 1;  // nothing more is read
      return;
    }
    zip_.write_archive(bytes.data(), unsigned(bytes.size()));
    std::vector<uint8_t>().swap(bytes);
  };
  int rc = compress(ctype, [&](const uint8_t* b, unsigned n) {
    if (held == Held::Writing) return zip_.write_archive(b, n);
    packed += n;
    if (held == Held::Counting) return;
    bytes.insert(bytes.end(), b, b + n);
    if (surely_smaller(packed, zip_.bytes_read, limit)) {
      start_writing();
    } else if (bytes.size() > hold_limit) {
      held = Held::Counting;
      std::vector<uint8_t>().swap(bytes);
    }
  });
  if (held == Held::Writing || rc != 0 || zip_.zip_status != 0) return rc;
  if (packed > zip_.bytes_read) return store(true, true);
  if (held == Held::Holding) {
    start_writing();
    return zip_.zip_status != 0 || ctx_.stream.io_abort ? int(base::kFailed) : 0;
  }
  // Smaller after all, but too large to have been held: compressed again.
  if (!header() || !rewind()) return base::kFailed;
  return compress(ctype, [this](const uint8_t* b, unsigned n) { zip_.write_archive(b, n); });
}

// The trailer, after the data: the member's csize and check value.
int MemberWriter::write_trailer(const Transferred& data) {
  const auto trailer = encode(MemberTrailer{data.csize, data.check});
  if (int32_t(trailer.size()) > ctx_.stream.ARCSPACE && gate_.ZOLTOARC(2) != 0)
    return base::kFailed;
  PFILE* out = gate_.output();
  if (pwrite(ctx_.stream, ctx_.reporter, trailer.data(), uint16_t(trailer.size()), out) <
      trailer.size()) {
    ctx_.reporter.report(
        base::strprintf("Error %d writing arc trailer record...", out ? out->error : 0));
    return base::kFailed;
  }
  // The index copy's members are on the volume before the label names
  // them (a real drive's wait for commit_index_copy); a file's member
  // waits for the buffer to fill (catalogue_written).
  if (do_not_catalogue && ctx_.dos().update_interval(out->handle.get()) == 0 &&
      write_out_and_commit(out) != 0)
    return base::kFailed;
  return 0;
}

// The file index record of the member: where it lies and what the header
// says of the file.
void MemberWriter::catalogue(catalog::FILEINDX& rec, const MemberHeader& h, const Placed& placed,
                             const Transferred& data) const {
  dos::Dos& dos = ctx_.dos();
  rec.disknbr = placed.disknbr;
  rec.ldisknbr = ctx_.run.curvol;
  rec.offset = placed.offset;
  catalog::set_text(rec.filename, h.filename);
  rec.recflag = ' ';
  rec.fdate = h.fdate;
  rec.ftime = h.ftime;
  rec.fsize = data.fsize;
  rec.check = int32_t(data.check);
  rec.fattr = h.fattr;
  rec.csize = data.csize;
  rec.arcdate = dates::TODAYDOS(dos);
  rec.arctime = dates::NOWDOS(dos);
  rec.expdt = h.expdt;
  rec.ctype = h.ctype;
  rec.blank49 = ' ';
  rec.groupid = h.groupid;
}

int MemberWriter::fix_header_size(int32_t offset, int16_t disk, int32_t actual) {
  PFILE* out = gate_.output();
  if (!out || disk != ctx_.run.curvol)
    return base::kFailed;  // the header lies on an earlier volume
  const int32_t end = ptell(out);
  uint8_t field[4];
  put_u32(field, uint32_t(actual));
  if (pseek(ctx_.stream, out, offset + int32_t(mhdr::kFsize), 0) != 0 || out->error)
    return base::kFailed;
  if (pwrite(ctx_.stream, ctx_.reporter, field, 4, out) != 4) return base::kFailed;
  if (pseek(ctx_.stream, out, end, 0) != 0 || out->error) return base::kFailed;
  return 0;
}

}  // namespace archive
