// Fixed drives on a host folder.
//
// Every regular file and folder shows under a DOS name (src/dos/host_names.h):
// host names that are 8.3 names keep them, upper-cased; of several host
// spellings of one 8.3 name the upper-case one wins, then the lower-case one,
// then the first in byte order, and the others show under aliases like every
// other name. Names that cannot be shown (not UTF-8, control characters) are
// left out and counted. Symbolic links are followed only when their target
// lies inside the drive root and is not an ancestor of the link (no escape,
// no loops).
//
// Attributes: read-only is the owner-write permission. Hidden, system and
// archive live in user.DOSATTRIB as "0x" and hex digits. When the archive
// bit is cleared the file's mtime is recorded in kArchiveStampXattr; a later
// mtime (another program wrote the file) reads as archive set. A file that
// has no DOSATTRIB, or a file system without user xattrs, reads as archive;
// one whose host name begins with "." and has no DOSATTRIB reads as hidden.
//
// Sizes: a file of 2 GiB or more is marked too_large in its directory entry
// and its size reads as 0x7FFFFFFF; opening it gives 5 (access denied), so
// no 32-bit position can ever wrap inside it.
#include "dos/fixed_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>

#include "base/text.h"
#include "dos/clock.h"
#include "dos/drive_cache.h"
#include "dos/folder_names.h"
#include "dos/folder_watch.h"
#include "dos/host_names.h"
#include "dos/host_ops.h"
#include "dos/host_stamp.h"
#include "dos/names_83.h"
#include "dos/processors.h"
#include "dos/write_behind.h"

namespace dos {
namespace {

constexpr int64_t kTooLarge = int64_t(1) << 31;
// Files written behind: the largest taken, the bytes that may wait at once,
// and the free space left over that a file needs to be taken.
constexpr uint64_t kLargestBehind = uint64_t(8) << 20;
constexpr size_t kBehindBudget = size_t(32) << 20;
constexpr uint64_t kSpareBehind = uint64_t(16) << 20;
constexpr unsigned kStoresPerFreeCheck = 32;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string stamp_text(const timespec& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld.%09ld", (long long)t.tv_sec, (long)t.tv_nsec);
  return buf;
}

// Reads the leading "0x.." of a DOSATTRIB value (newer Samba versions put a
// binary blob after the text; only the text matters here).
bool parse_dosattrib(const char* buf, ssize_t n, uint8_t& value) {
  if (n < 3 || buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return false;
  unsigned v = 0;
  int digits = 0;
  for (ssize_t i = 2; i < n && digits < 8; ++i, ++digits) {
    char c = buf[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    v = v * 16 + unsigned(d);
  }
  if (digits == 0) return false;
  value = uint8_t(v & 0xFF);
  return true;
}

class FixedDrive final : public Drive {
 public:
  explicit FixedDrive(const std::string& root) {
    char* real = ::realpath(root.c_str(), nullptr);
    if (real) {
      root_ = real;
      std::free(real);
      struct stat st;
      root_ok_ = ::stat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } else {
      root_ = root;
    }
  }
  ~FixedDrive() override {
    behind_.reset();  // every file written behind is in place first
    for (auto& [id, f] : files_) ::close(f.fd);
  }

  bool removable() const override { return false; }
  std::string host_root() const override { return root_ok_ ? root_ : std::string(); }
  std::string host_path(const std::string& path) override {
    settle_behind();
    std::vector<std::string> comps;
    if (!split(path, comps)) return {};
    // A folder the drive's own files are going into is known without a look.
    if (const KnownFolder* known = folders_.find(KnownFolders::key(comps, comps.size()));
        known && !comps.empty() && busy_behind(known->host))
      return known->host;
    std::string host;
    struct stat st;
    Folder dir;
    return locate(comps, host, st, dir, false) == 0 ? host : std::string();
  }

  // The entry a lookup finds is never a link: its lstat is its stat.
  bool host_identity(const std::string& path, std::string& host, uint64_t& dev,
                     uint64_t& ino) override {
    settle_behind();
    host.clear();
    dev = ino = 0;
    std::vector<std::string> comps;
    if (!split(path, comps)) return false;
    struct stat st;
    Folder dir;
    if (locate(comps, host, st, dir) != 0) {
      host.clear();
      return false;
    }
    dev = uint64_t(st.st_dev);
    ino = uint64_t(st.st_ino);
    return true;
  }

  int create(const std::string& path, uint8_t attrib, bool must_be_new, int& file) override {
    return create_named(path, {}, attrib, must_be_new, file);
  }

  int create_named(const std::string& path, const std::string& spelling, uint8_t attrib,
                   bool must_be_new, int& file) override {
    settle_behind();
    Folder parent;
    std::string name;
    if (int rc = parent_of(path, parent, name)) return rc;
    if (attrib & (attr::kVolume | attr::kDirectory)) return kAccessDenied;
    std::string host;
    struct stat st;
    int fd;
    bool made = false;  // a new file has no attributes to take away
    if (lookup(parent, name, host, st)) {
      if (S_ISDIR(st.st_mode)) return kAccessDenied;
      if (must_be_new) return kFileExists;
      if (!(st.st_mode & S_IWUSR)) return kAccessDenied;
      fd = ::open(host.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    } else {
      const bool named = host_name_gives(spelling, name);
      const std::string first = named ? spelling : name;
      host = join(parent.host, first);
      ListingCache::Entry l = watch(parent);
      fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) added(l, parent, first, named ? name : std::string());
      made = true;
      if (fd >= 0 && named && !shows_as(parent, name, host)) {
        // Another entry holds that alias already: the file takes its DOS name.
        ::close(fd);
        l = watch(parent);
        if (::unlink(host.c_str()) == 0) removed_host(l, parent, first);
        host = join(parent.host, name);
        l = watch(parent);
        fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) added(l, parent, name);
      }
    }
    // A name the drive's picture of the folder lacks can still be taken on
    // the host: a writer's work file, made while the listing kept for the
    // folder is trusted. To a new file that is a file that exists.
    if (fd < 0 && errno == EEXIST && must_be_new) return kFileExists;
    if (fd < 0) return dos_error_of(errno, kPathNotFound);
    // Attributes before the read-only bit: user xattrs need write permission.
    // A new file without hidden or system reads as archive without any.
    const uint8_t stored =
        uint8_t((attrib & (attr::kHidden | attr::kSystem | attr::kReadOnly)) | attr::kArchive);
    if (!made || (stored & (attr::kHidden | attr::kSystem))) write_dosattrib_fd(fd, stored);
    if (!made) ::fremovexattr(fd, kArchiveStampXattr);
    if (attrib & attr::kReadOnly) {
      struct stat now;
      if (::fstat(fd, &now) == 0) ::fchmod(fd, now.st_mode & ~mode_t(0222));
    }
    file = add_file(fd, host, true);
    return kOk;
  }

  int open(const std::string& path, OpenMode mode, int& file) override {
    settle_behind();
    std::string host;
    struct stat st;
    if (int rc = locate(path, host, st)) return rc;
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    if (mode != OpenMode::Read && !(st.st_mode & S_IWUSR)) return kAccessDenied;
    if (st.st_size >= kTooLarge) return kAccessDenied;
    int flags = mode == OpenMode::Read ? O_RDONLY : mode == OpenMode::Write ? O_WRONLY : O_RDWR;
    int fd = ::open(host.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return dos_error_of(errno);
    file = add_file(fd, host, false);
    return kOk;
  }

  int read(int file, void* buf, uint32_t count, uint32_t& got) override {
    got = 0;
    File* f = find_file(file);
    if (!f) return kInvalidHandle;
    auto* p = static_cast<char*>(buf);
    while (got < count) {
      ssize_t n = ::read(f->fd, p + got, count - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EBADF ? kAccessDenied : kReadFault;
      }
      if (n == 0) break;
      got += uint32_t(n);
    }
    return kOk;
  }

  int write(int file, const void* buf, uint32_t count, uint32_t& written) override {
    written = 0;
    File* f = find_file(file);
    if (!f) return kInvalidHandle;
    if (count && !f->marked) {
      mark_archive(f->fd);
      f->marked = true;
    }
    if (count) f->written_since_stamp = true;
    const auto* p = static_cast<const char*>(buf);
    while (written < count) {
      ssize_t n = ::write(f->fd, p + written, count - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
          break;  // DOS: short count, no error
        return kAccessDenied;
      }
      written += uint32_t(n);
    }
    return kOk;
  }

  int seek(int file, int32_t offset, Whence whence, uint32_t& pos) override {
    File* f = find_file(file);
    if (!f) return kInvalidHandle;
    int w = whence == Whence::Start ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
    off_t base = 0;
    if (whence == Whence::Start) {
      // DOS takes the offset of method 0 as unsigned.
      base = off_t(uint32_t(offset));
      w = SEEK_SET;
      offset = 0;
    }
    off_t r = ::lseek(f->fd, base + off_t(offset), w);
    if (r < 0) return kInvalidFunction;
    pos = r > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(r);
    return kOk;
  }

  int truncate(int file) override {
    File* f = find_file(file);
    if (!f) return kInvalidHandle;
    off_t at = ::lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(f->fd, at) != 0) return kAccessDenied;
    f->written_since_stamp = true;
    if (!f->marked) {
      mark_archive(f->fd);
      f->marked = true;
    }
    return kOk;
  }

  int close(int file) override {
    auto it = files_.find(file);
    if (it == files_.end()) return kInvalidHandle;
    if (it->second.has_time && it->second.written_since_stamp) apply_time(it->second);
    ::close(it->second.fd);
    files_.erase(it);
    return kOk;
  }

  int get_file_time(int file, uint16_t& date, uint16_t& time) override {
    File* f = find_file(file);
    if (!f) return kInvalidHandle;
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return kAccessDenied;
    host_time_to_dos(st.st_mtim.tv_sec, date, time);
    return kOk;
  }

  int file_stamp(int file, HostStamp& out) override {
    File* f = find_file(file);
    if (!f) return kInvalidHandle;
    return host_stamp_of(f->fd, out) ? kOk : kAccessDenied;
  }

  void stop_watching() override { watch_.stop(); }

  std::string file_host_path(int file) override {
    const File* f = find_file(file);
    return f ? f->host : std::string();
  }

  int set_file_time(int file, uint16_t date, uint16_t time) override {
    File* f = find_file(file);
    if (!f) return kInvalidHandle;
    f->has_time = true;
    f->mtime = dos_time_to_host(date, time);
    // Set now, and again at close when written since, as DOS keeps a set
    // stamp over later writes.
    f->written_since_stamp = false;
    return apply_time(*f) ? kOk : kAccessDenied;
  }

  int remove(const std::string& path) override {
    settle_behind();
    std::string host;
    struct stat st;
    Folder dir;
    if (int rc = locate(path, host, st, dir)) return rc;
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return kAccessDenied;
    ListingCache::Entry l = watch(dir);
    if (::unlink(host.c_str()) != 0) return dos_error_of(errno);
    removed(l, dir, last_component(path), host);
    return kOk;
  }

  int rename(const std::string& from, const std::string& to) override {
    settle_behind();
    std::vector<std::string> from_comps, to_comps;
    if (!split(from, from_comps)) return kPathNotFound;
    if (!split(to, to_comps)) return kPathNotFound;
    std::string host_from, name_to, dummy;
    struct stat st, st2;
    Folder from_dir, to_dir;
    if (int rc = locate(from_comps, host_from, st, from_dir)) return rc;
    const bool same_folder =
        !from_comps.empty() && !to_comps.empty() &&
        std::equal(from_comps.begin(), from_comps.end() - 1, to_comps.begin(), to_comps.end() - 1);
    if (same_folder) {
      to_dir = from_dir;
      name_to = to_comps.back();
    } else if (int rc = parent_of(to_comps, to_dir, name_to)) {
      return rc;
    }
    if (lookup(to_dir, name_to, dummy, st2)) return kAccessDenied;
    // DOS renames a directory only within its own parent.
    const bool dir = S_ISDIR(st.st_mode);
    if (dir && (from_comps.empty() || from_dir.host != to_dir.host)) return kAccessDenied;
    if (dir) wait_behind();  // files written behind into it know it by its host path
    std::string target = join(to_dir.host, name_to);
    ListingCache::Entry from_listing = watch(from_dir);
    ListingCache::Entry to_listing = from_dir.host == to_dir.host ? from_listing : watch(to_dir);
    if (const int e = rename_no_replace(host_from, target)) return dos_error_of(e);
    if (dir)
      folders_.move(KnownFolders::key(from_comps, from_comps.size()),
                    KnownFolders::key(to_comps, to_comps.size()), target);
    const bool same_listing = from_listing == to_listing;
    if (removed(from_listing, from_dir, from_comps.back(), host_from) && same_listing)
      from_listing->names.add(name_to);
    else if (!same_listing)
      added(to_listing, to_dir, name_to);
    return kOk;
  }

  int replace(const std::string& from, const std::string& to) override {
    settle_behind();
    std::string host_from, host_to;
    struct stat st, st2;
    Folder from_dir, to_dir;
    if (int rc = locate(from, host_from, st, from_dir)) return rc;
    if (int rc = locate(to, host_to, st2, to_dir)) return rc;
    if (!S_ISREG(st.st_mode) || !S_ISREG(st2.st_mode) || !(st2.st_mode & S_IWUSR))
      return kAccessDenied;
    // rename(2) swaps the name over in one step: the old file holds it until then.
    ListingCache::Entry from_listing = watch(from_dir);
    ListingCache::Entry to_listing = from_dir.host == to_dir.host ? from_listing : watch(to_dir);
    if (::rename(host_from.c_str(), host_to.c_str()) != 0) return dos_error_of(errno);
    removed(from_listing, from_dir, last_component(from), host_from);
    if (to_listing != from_listing) restamp(to_listing, to_dir);
    return kOk;
  }

  int get_attrib(const std::string& path, uint8_t& attrib) override {
    settle_behind();
    std::string host;
    struct stat st;
    if (int rc = locate(path, host, st)) return rc;
    attrib = attributes(host, st);
    return kOk;
  }

  int set_attrib(const std::string& path, uint8_t attrib) override {
    if (attrib & (attr::kVolume | attr::kDirectory)) return kAccessDenied;
    settle_behind();
    std::string host;
    struct stat st;
    if (int rc = locate(path, host, st)) return rc;
    if (host == root_) return kAccessDenied;
    bool dir = S_ISDIR(st.st_mode);
    mode_t final_mode =
        (attrib & attr::kReadOnly) ? (st.st_mode & ~mode_t(0222)) : (st.st_mode | S_IWUSR);
    final_mode &= 07777;
    bool opened_up = false;
    if (!(st.st_mode & S_IWUSR)) {
      if (::chmod(host.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return kAccessDenied;
      opened_up = true;
    }
    uint8_t stored =
        uint8_t((attrib & (attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive)) |
                (dir ? attr::kDirectory : 0));
    std::string text = dosattrib_text(stored);
    int rc = kOk;
    if (::setxattr(host.c_str(), kDosAttribXattr, text.data(), text.size(), 0) == 0) {
      if (!dir && !(attrib & attr::kArchive)) {
        std::string stamp = stamp_text(st.st_mtim);
        ::setxattr(host.c_str(), kArchiveStampXattr, stamp.data(), stamp.size(), 0);
      } else {
        ::removexattr(host.c_str(), kArchiveStampXattr);
      }
    } else if (errno == ENOTSUP || errno == EOPNOTSUPP) {
      // No xattrs here: read-only still works, archive always reads as set.
      if (attrib & (attr::kHidden | attr::kSystem)) rc = kAccessDenied;
    } else {
      rc = kAccessDenied;
    }
    if ((opened_up || (final_mode != (st.st_mode & 07777))) &&
        ::chmod(host.c_str(), final_mode) != 0)
      rc = kAccessDenied;
    return rc;
  }

  int make_dir(const std::string& path) override { return make_dir_named(path, {}); }

  int make_dir_named(const std::string& path, const std::string& spelling) override {
    settle_behind();
    std::vector<std::string> comps;
    if (!split(path, comps)) return kPathNotFound;
    Folder parent;
    std::string name, host;
    struct stat st;
    if (int rc = parent_of(comps, parent, name)) return rc;
    if (lookup(parent, name, host, st)) return kAccessDenied;
    const bool named = host_name_gives(spelling, name);
    const std::string first = named ? spelling : name;
    host = join(parent.host, first);
    folders_.forget(KnownFolders::key(comps, comps.size()));
    ListingCache::Entry l = watch(parent);
    if (::mkdir(host.c_str(), 0777) != 0) return dos_error_of(errno, kPathNotFound);
    added(l, parent, first, named ? name : std::string());
    if (named && !shows_as(parent, name, host)) {
      l = watch(parent);
      if (::rmdir(host.c_str()) == 0) removed_host(l, parent, first);
      l = watch(parent);
      if (::mkdir(join(parent.host, name).c_str(), 0777) != 0)
        return dos_error_of(errno, kPathNotFound);
      added(l, parent, name);
    }
    return kOk;
  }

  int host_names(const std::string& path, std::vector<std::string>& names) override {
    settle_behind();
    names.clear();
    std::vector<std::string> comps;
    if (!split(path, comps) || !root_ok_) return kPathNotFound;
    // Each component is one folder level of the host path it leads to.
    std::string host;
    struct stat st;
    Folder dir;
    if (int rc = locate(comps, host, st, dir)) return rc;
    return host_components(root_, host, names) && names.size() == comps.size() ? kOk
                                                                               : kPathNotFound;
  }

  uint32_t unshown_names(const std::string& dir) override {
    const Listing* l = settled_listing(dir);
    return l ? l->unshown() : 0;
  }

  uint32_t links_left_out(const std::string& dir) override {
    const Listing* l = settled_listing(dir);
    return l ? l->links : 0;
  }

  // The listing of the DOS folder `dir` once the files written behind are
  // in; null when it is no folder.
  const Listing* settled_listing(const std::string& dir) {
    settle_behind();
    std::string host;
    struct stat st;
    if (locate(dir, host, st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    Folder folder{host, st, true};
    return listing(folder);
  }

  int remove_dir(const std::string& path) override {
    wait_behind();  // work files of files written behind may still be inside
    std::vector<std::string> comps;
    if (!split(path, comps)) return kPathNotFound;
    std::string host;
    struct stat st;
    Folder parent;
    int rc = locate(comps, host, st, parent);
    if (rc == kFileNotFound) return kPathNotFound;
    if (rc) return rc;
    if (host == root_) return kCurrentDirectory;
    if (!S_ISDIR(st.st_mode)) return kPathNotFound;
    ListingCache::Entry l = watch(parent);
    if (::rmdir(host.c_str()) != 0) return dos_error_of(errno, kPathNotFound);
    removed(l, parent, comps.back(), host);
    listings_.drop(host);
    listings_.unpin_all(host);
    folders_.forget(KnownFolders::key(comps, comps.size()));
    return kOk;
  }

  bool holds_hidden_entries(const std::string& path) override {
    settle_behind();
    std::string host;
    struct stat st;
    if (locate(path, host, st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (behind_) behind_->wait_for_folder(host);
    DIR* d = ::opendir(host.c_str());
    if (!d) return true;  // what cannot be looked into is not known to be empty
    bool any = false;
    while (struct dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        any = true;
        break;
      }
    ::closedir(d);
    return any;
  }

  bool is_dir(const std::string& path) override {
    settle_behind();
    std::string host;
    struct stat st;
    return locate(path, host, st) == 0 && S_ISDIR(st.st_mode);
  }

  int find(FindData& out) override {
    settle_behind();
    FindData::Search& s = out.search;
    std::string dir_host;
    struct stat dst;
    int rc = locate(s.dir, dir_host, dst);
    if (rc || !S_ISDIR(dst.st_mode)) return kPathNotFound;
    // A search shows the folder with its files written behind in place.
    if (busy_behind(dir_host)) {
      behind_->wait_for_folder(dir_host);
      settle_behind(true);
      if (::stat(dir_host.c_str(), &dst) != 0) return kPathNotFound;
    }
    if (s.attrib == attr::kVolume) return kNoMoreFiles;  // fixed drives carry no label
    bool root = dir_host == root_;
    // Candidates in order: ".", ".." (subfolders only), then names.
    auto after_last = [&](int kind, const std::string& name) {
      if (s.next == 0) return true;
      int last_kind = s.last == "." ? 0 : s.last == ".." ? 1 : 2;
      if (kind != last_kind) return kind > last_kind;
      return kind == 2 && name > s.last;
    };
    auto accept = [&](const std::string& name, uint8_t a, const struct stat& st) {
      if (a & (attr::kHidden | attr::kSystem | attr::kDirectory) & ~s.attrib) return false;
      if (!match_83(s.pattern, name)) return false;
      out.name = name;
      out.attrib = a;
      host_time_to_dos(st.st_mtim.tv_sec, out.date, out.time);
      out.too_large = !S_ISDIR(st.st_mode) && st.st_size >= kTooLarge;
      out.size = S_ISDIR(st.st_mode) ? 0 : out.too_large ? 0x7FFFFFFFu : uint32_t(st.st_size);
      s.last = name;
      ++s.next;
      return true;
    };
    if (!root) {
      if (after_last(0, ".") && accept(".", attr::kDirectory, dst)) return kOk;
      if (after_last(1, "..")) {
        struct stat pst;
        if (::stat(parent_host(dir_host).c_str(), &pst) != 0) pst = dst;
        if (accept("..", attr::kDirectory, pst)) return kOk;
      }
    }
    // A search starts on what the folder holds now, even when it changed
    // within its mtime's resolution; it goes on from the name it gave last.
    Folder dir{dir_host, dst, true};
    const Listing* l = listing(dir, s.next == 0);
    if (!l) return kNoMoreFiles;
    const std::map<std::string, std::string>& list = l->names.entries();
    auto it =
        s.next != 0 && s.last != "." && s.last != ".." ? list.upper_bound(s.last) : list.begin();
    // The stat and xattr calls below never touch the cache.
    for (; it != list.end(); ++it) {
      std::string full = join(dir_host, it->second);
      struct stat st;
      if (!visible(dir_host, full, st)) continue;
      if (accept(it->first, attributes(full, st), st)) return kOk;
    }
    return kNoMoreFiles;
  }

  int free_space(DiskFree& out) override {
    struct statvfs v;
    if (!root_ok_ || ::statvfs(root_.c_str(), &v) != 0) return kInvalidDrive;
    unsigned long long unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    out = disk_free_fields(uint64_t(v.f_blocks) * unit, uint64_t(v.f_bavail) * unit);
    return kOk;
  }

  // The figures screens show (a restore draws them after every file): asked
  // of the host at most every kSpaceShown; free_space is always asked.
  int disk_space(DiskSpace& out) override {
    const auto now = std::chrono::steady_clock::now();
    if (space_asked_ && now - space_asked_at_ < kSpaceShown) {
      out = space_shown_;
      return kOk;
    }
    struct statvfs v;
    if (!root_ok_ || ::statvfs(root_.c_str(), &v) != 0) return kInvalidDrive;
    const uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    out.total_bytes = uint64_t(v.f_blocks) * unit;
    out.free_bytes = uint64_t(v.f_bavail) * unit;
    out.cluster_bytes = uint32_t(std::max<uint64_t>(1, std::min<uint64_t>(v.f_bsize, 1u << 20)));
    space_asked_ = true;
    space_asked_at_ = now;
    space_shown_ = out;
    return kOk;
  }

  void flush() override {
    wait_behind();
    for (auto& [id, f] : files_) ::fdatasync(f.fd);
  }

  // A disk reset (at every diskette change) makes the next look at each
  // folder a fresh one; a listing whose folder has not changed since is
  // kept, as naming a folder of many thousands of names again costs more
  // than the rest of a run's work in it.
  void reset() override {
    wait_behind();
    folders_.clear();
    listings_.want_fresh_looks();
  }

  // The free space is looked at again every few files, and whenever what
  // was taken since might not fit.
  bool writes_behind(uint64_t size) override {
    if (!root_ok_ || size > kLargestBehind) return false;
    const uint64_t queued = behind_ ? behind_->bytes_queued() : 0;
    const uint64_t wanted = queued + size + kSpareBehind;
    if (stores_since_ >= kStoresPerFreeCheck || free_seen_ < taken_since_ + wanted) {
      struct statvfs v;
      if (::statvfs(root_.c_str(), &v) != 0) return false;
      const uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
      free_seen_ = uint64_t(v.f_bavail) * unit;
      taken_since_ = 0;
      stores_since_ = 0;
      return free_seen_ >= wanted;
    }
    return true;
  }

  int store_behind(const std::string& path, const std::string& caller, StoreRequest req) override {
    settle_behind();
    Folder parent;
    std::string name, host;
    if (int rc = parent_of(path, parent, name)) return rc;
    struct stat st;
    const bool there = lookup(parent, name, host, st);  // waits for a store of the same file
    if (there && (!req.replace || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)))
      return kAccessDenied;
    if (!there && req.replace) return kFileNotFound;
    // The folder's listing answers for the folder while files are written
    // into it behind: it must be at hand, and it shows the file at once.
    if (!listing(parent)) return kPathNotFound;
    if (!there) host = join(parent.host, settle_new_name(parent, name, req.host_name));
    WholeFile f;
    f.folder = parent.host;
    f.name = name;
    f.host = host;
    f.caller = caller;
    f.replace = req.replace;
    f.budget = size_t(req.file_size());
    f.bytes = std::move(req.bytes);
    f.prepare = std::move(req.prepare);
    f.mtime = dos_time_to_host(req.date, req.time);
    f.attrib = req.attrib;
    f.kept = req.kept;
    f.kept_mode = req.kept_mode;
    f.serial = serial_++;
    f.short_write = req.short_write;
    if (!behind_) {
      // One writer per processor the program may run on, up to 8.
      behind_ =
          std::make_unique<WriteBehind>(std::clamp(usable_processors(), 1u, 8u), kBehindBudget);
      // From now on the drive's own writes change its folders all the
      // time: watching them would tell of little else, and the kernel's
      // watch takes a grace period to let go of at the program's end.
      watch_.stop();
    }
    behind_folders_.insert(parent.host);
    last_behind_ = parent.host;
    taken_since_ += f.budget;
    ++stores_since_;
    behind_->submit(std::move(f));
    return kOk;
  }

  void store_failures(bool wait, std::vector<StoreFailure>& out) override {
    if (!behind_) return;
    if (wait) wait_behind();
    settle_behind();
    behind_->take_failures(out);
  }

 private:
  struct File {
    int fd = -1;
    std::string host;
    bool marked = false;  // archive bit already set for this open
    bool has_time = false;
    bool written_since_stamp = false;
    int64_t mtime = 0;
  };
  // A host folder one DOS call works in, with its stat when this call took
  // one already (used again until the drive itself changes the folder).
  struct Folder {
    std::string host;
    struct stat st {};
    bool stat_known = false;
    std::vector<FolderStamp> named_by{};  // as in KnownFolder
    bool caught_up = false;               // the watch's news were read in this call
  };

  std::string root_;
  bool root_ok_ = false;
  std::map<int, File> files_;
  int next_file_ = 1;
  ListingCache listings_;
  KnownFolders folders_;
  FolderWatch watch_;                     // the folders that gave known folders' components
  std::unique_ptr<WriteBehind> behind_;   // made with the first file written behind
  std::set<std::string> behind_folders_;  // host folders with such files not yet settled
  std::string last_behind_;               // the folder of the latest
  // The free space last seen, and what was taken since.
  uint64_t free_seen_ = 0, taken_since_ = 0;
  unsigned stores_since_ = 0;
  unsigned serial_ = 0;  // picks each such file's first work name
  static constexpr std::chrono::milliseconds kSpaceShown{200};
  bool space_asked_ = false;
  std::chrono::steady_clock::time_point space_asked_at_;
  DiskSpace space_shown_;

  // Called first by every call that looks at paths: a folder whose files
  // written behind are all in place takes the mtime they gave it (one
  // where a file failed is read afresh next time). The folder files are
  // going into now is left until files go elsewhere (or `all`): its
  // listing is good as it is, and a stat per file would wait on the files
  // being made in it.
  void settle_behind(bool all = false) {
    if (!behind_) return;
    for (const std::string& folder : behind_->take_failed_folders()) listings_.drop(folder);
    for (auto at = behind_folders_.begin(); at != behind_folders_.end();) {
      const std::string folder = *at;
      if ((!all && folder == last_behind_) || behind_->folder_busy(folder)) {
        ++at;
        continue;
      }
      at = behind_folders_.erase(at);
      ListingCache::Entry it = listings_.find(folder);
      if (it == listings_.end()) continue;
      struct stat st;
      if (::stat(folder.c_str(), &st) != 0 || st.st_ino != it->ino) {
        listings_.erase(it);
        continue;
      }
      it->mtime = st.st_mtim;
      retake_watch(*it);
    }
  }
  void wait_behind() {
    if (!behind_) return;
    behind_->wait_for_all();
    settle_behind(true);
  }
  // True from a folder's first file written behind until settle_behind
  // takes the mtime the last of them gave it.
  bool busy_behind(const std::string& folder) const { return behind_folders_.count(folder) != 0; }

  int add_file(int fd, const std::string& host, bool marked) {
    while (files_.count(next_file_) || next_file_ <= 0)
      next_file_ = next_file_ <= 0 ? 1 : next_file_ + 1;
    int id = next_file_++;
    File f;
    f.fd = fd;
    f.host = host;
    f.marked = marked;
    files_[id] = f;
    return id;
  }
  File* find_file(int file) {
    auto it = files_.find(file);
    return it == files_.end() ? nullptr : &it->second;
  }

  bool apply_time(const File& f) {
    timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = time_t(f.mtime);
    ts[1].tv_nsec = 0;
    return ::futimens(f.fd, ts) == 0;
  }

  void write_dosattrib_fd(int fd, uint8_t v) {
    std::string text = dosattrib_text(v);
    ::fsetxattr(fd, kDosAttribXattr, text.data(), text.size(), 0);
  }

  // Our own write: the archive bit goes on (and any clearing stamp goes).
  void mark_archive(int fd) {
    char buf[64];
    ssize_t n = ::fgetxattr(fd, kDosAttribXattr, buf, sizeof buf);
    uint8_t v = 0;
    if (n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) return;
    if (n >= 0 && parse_dosattrib(buf, n, v) && (v & attr::kArchive)) {
      ::fremovexattr(fd, kArchiveStampXattr);
      return;
    }
    write_dosattrib_fd(fd, uint8_t(v | attr::kArchive));
    ::fremovexattr(fd, kArchiveStampXattr);
  }

  uint8_t attributes(const std::string& host, const struct stat& st) {
    uint8_t a = 0;
    bool dir = S_ISDIR(st.st_mode);
    if (dir) a |= attr::kDirectory;
    if (!(st.st_mode & S_IWUSR)) a |= attr::kReadOnly;
    char buf[64];
    ssize_t n = ::getxattr(host.c_str(), kDosAttribXattr, buf, sizeof buf);
    uint8_t x = 0;
    bool have = n >= 0 && parse_dosattrib(buf, n, x);
    if (have) a |= x & (attr::kHidden | attr::kSystem);
    // A dot name with no DOSATTRIB reads as hidden (Samba's "hide dot files").
    if (!have && host.compare(host.rfind('/') + 1, 1, ".") == 0) a |= attr::kHidden;
    if (dir) {
      if (have) a |= x & attr::kArchive;
      return a;
    }
    bool archive = true;
    if (have && !(x & attr::kArchive)) {
      archive = false;
      char sb[64];
      ssize_t m = ::getxattr(host.c_str(), kArchiveStampXattr, sb, sizeof sb - 1);
      if (m >= 0) {
        sb[m] = 0;
        if (stamp_text(st.st_mtim) != sb) archive = true;
      }
    }
    if (archive) a |= attr::kArchive;
    return a;
  }

  bool inside_root(const std::string& real) const {
    if (root_ == "/") return true;
    return real == root_ ||
           (real.size() > root_.size() && real.compare(0, root_.size(), root_) == 0 &&
            real[root_.size()] == '/');
  }

  // Stats a host entry as DOS sees it; false when it is invisible.
  // `known` is an lstat of it taken just before. A symbolic link is
  // structure, not data: DOS never sees it, so no run archives, deletes,
  // stubs or restores over it; what it leads to is seen where it lies.
  bool visible(const std::string& dir_host, const std::string& full, struct stat& st,
               const struct stat* known = nullptr) const {
    (void)dir_host;
    if (known)
      st = *known;
    else if (::lstat(full.c_str(), &st) != 0)
      return false;
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
  }

  // The listing of a folder, read again when the folder changed since (its
  // mtime or inode differ) or, with `fresh`, when the folder changed within
  // the last two seconds: a change inside the resolution of its mtime would
  // go unseen otherwise.
  const Listing* listing(Folder& dir, bool fresh = false) {
    if (busy_behind(dir.host)) {
      // The drive's own files are still going in: the listing it keeps
      // shows them already; without one, the folder is read once they are in.
      ListingCache::Entry it = listings_.find(dir.host);
      if (it != listings_.end()) return &listings_.use(it);
      behind_->wait_for_folder(dir.host);
      dir.stat_known = false;
    }
    ListingCache::Entry it = listings_.find(dir.host);
    if (it != listings_.end() && it->watched) {
      if (watched_current(*it, dir)) {
        it->fresh_look_wanted = false;
        return &listings_.use(it);
      }
      listings_.erase(it);
      it = listings_.end();
    }
    if (!stat_of(dir)) return nullptr;
    const struct stat& dst = dir.st;
    if (it != listings_.end()) {
      timespec now;
      ::clock_gettime(CLOCK_REALTIME, &now);
      const bool settled = now.tv_sec - dst.st_mtim.tv_sec >= 2;
      if (ListingCache::stamped(*it, dst) && (settled || !(fresh || it->fresh_look_wanted))) {
        it->fresh_look_wanted = false;
        return &listings_.use(it);
      }
      listings_.erase(it);
    }
    Listing l;
    l.host = dir.host;
    l.mtime = dst.st_mtim;
    l.ino = dst.st_ino;
    take_watch(l);
    DIR* d = ::opendir(dir.host.c_str());
    if (!d) return nullptr;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (e->d_type == DT_LNK ||
          (e->d_type == DT_UNKNOWN && ::lstat(join(dir.host, name).c_str(), &st) == 0 &&
           S_ISLNK(st.st_mode))) {
        ++l.links;
        continue;
      }
      if (!showable_host_name(name)) {
        if (visible(dir.host, join(dir.host, name), st)) ++l.unshowable;
        continue;
      }
      names.push_back(std::move(name));
    }
    ::closedir(d);
    l.names = FolderNames(std::move(names), listings_.pins_of(dir.host));
    return &listings_.add(std::move(l));
  }

  // For a watched listing, true when the watch tells it is the folder as it
  // is now: no entry of it and no folder on its way changed since. Its
  // mtime cannot tell that: another program may put it back.
  bool watched_current(Listing& l, Folder& dir) {
    if (l.watched == 0) return false;
    if (!dir.caught_up) watch_.catch_up();
    dir.caught_up = true;
    if (!watch_.unchanged(l.host, l.watched)) return false;
    if (l.lineage == watch_.lineage()) return true;
    // A folder elsewhere changed: the path still leads to this folder when
    // it is the same directory, and its entries are as the watch says.
    const uint64_t lineage = watch_.watch_lineage(l.host);
    if (lineage == 0 || !stat_of(dir) || dir.st.st_ino != l.ino) return false;
    l.lineage = lineage;
    return true;
  }
  // The watch's facts for a listing about to be read.
  void take_watch(Listing& l) {
    l.lineage = watch_.watch_lineage(l.host);
    l.watched = l.lineage ? watch_.generation(l.host) : 0;
  }
  // ... and for one the drive just changed (its folder's stat shows it is
  // the same directory): the changes told since are the drive's own.
  void retake_watch(Listing& l) {
    if (l.watched == 0) return;
    watch_.catch_up();
    if (l.lineage != watch_.lineage()) l.lineage = watch_.watch_lineage(l.host);
    l.watched = l.lineage ? watch_.generation(l.host) : 0;
  }

  // The stat of a folder taken in this call; taken now when there is none.
  static bool stat_of(Folder& dir) {
    if (!dir.stat_known) dir.stat_known = ::stat(dir.host.c_str(), &dir.st) == 0;
    return dir.stat_known;
  }

  // The drive's own changes keep the listing of the folder they change: the
  // listing is taken before the change while it is still current (dropped
  // otherwise), changed with it, and given the folder's new mtime after.
  ListingCache::Entry watch(Folder& dir) {
    ListingCache::Entry it = listings_.find(dir.host);
    if (it == listings_.end()) return it;
    if (busy_behind(dir.host)) return it;  // its mtime is taken once the files are in
    if (it->watched ? watched_current(*it, dir)
                    : stat_of(dir) && ListingCache::stamped(*it, dir.st))
      return it;
    listings_.erase(it);
    return listings_.end();
  }
  // After a change to `dir`: the folder's stat taken before is out of date.
  bool restamp(ListingCache::Entry it, Folder& dir) {
    dir.stat_known = false;
    if (it == listings_.end()) return false;
    if (busy_behind(dir.host)) return true;
    if (!stat_of(dir) || dir.st.st_ino != it->ino) {
      listings_.erase(it);
      return false;
    }
    it->mtime = dir.st.st_mtim;
    retake_watch(*it);
    return true;
  }
  // `as`: the DOS name the new host name was made to show under. A later
  // alias of it is pinned, so that a restore brings files back under the
  // aliases they were archived under, in any order.
  void added(ListingCache::Entry it, Folder& dir, const std::string& name,
             const std::string& as = {}) {
    const bool pin = FolderNames::pinnable(name, as);
    if (pin) listings_.pin(dir.host, name, as);
    if (!restamp(it, dir)) return;
    if (pin) it->names.pin(name, as);
    it->names.add(name);
  }
  // False when the listing is gone.
  bool removed(ListingCache::Entry it, Folder& dir, const std::string& dos,
               const std::string& host) {
    listings_.unpin(dir.host, host.substr(host.rfind('/') + 1));
    if (!restamp(it, dir)) return false;
    if (it->names.remove(dos, host.substr(host.rfind('/') + 1))) return true;
    listings_.erase(it);
    return false;
  }
  // A host name the drive itself just made and took away again.
  void removed_host(ListingCache::Entry it, Folder& dir, const std::string& name) {
    listings_.unpin(dir.host, name);
    if (!restamp(it, dir)) return;
    const std::string* dos = it->names.dos_of(name);
    // One left without a DOS name has none; remove() erases the entry `dos` lives in.
    it->names.remove(dos ? std::string(*dos) : std::string(), name);
  }

  // The host name a file written behind takes in the folder whose listing
  // was used last, put in the listing at once: its own `spelling` when that
  // is free and shows there as `name` (pinned, as create_named pins it),
  // else `name` itself.
  std::string settle_new_name(Folder& dir, const std::string& name, const std::string& spelling) {
    FolderNames& names = listings_.newest().names;
    if (spelling != name && host_name_gives(spelling, name) && !names.dos_of(spelling)) {
      const bool pin = FolderNames::pinnable(spelling, name);
      if (pin) {
        listings_.pin(dir.host, spelling, name);
        names.pin(spelling, name);
      }
      names.add(spelling);
      if (const std::string* shown = names.host_of(name); shown && *shown == spelling)
        return spelling;
      // Another entry holds that alias already: the file takes its DOS name.
      if (pin) listings_.unpin(dir.host, spelling);
      const std::string* dos = names.dos_of(spelling);
      names.remove(dos ? std::string(*dos) : std::string(), spelling);
    }
    names.add(name);
    return name;
  }

  static std::string parent_host(const std::string& host) {
    return host.substr(0, std::max<size_t>(host.rfind('/'), 1));
  }
  static std::string last_component(const std::string& path) {
    std::vector<std::string> comps;
    return split(path, comps) && !comps.empty() ? comps.back() : std::string();
  }

  // True when the DOS name `name` of the folder leads to the host entry `host`.
  bool shows_as(Folder& parent, const std::string& name, const std::string& host) {
    std::string found;
    struct stat st;
    return lookup(parent, name, found, st) && found == host;
  }

  // Finds the visible entry `name` (upper-case DOS name) in a host folder.
  // `plain` tells an entry found under its own upper-case spelling that is
  // no symbolic link: no other host name can take its DOS name.
  bool lookup(Folder& dir, const std::string& name, std::string& full, struct stat& st,
              bool* plain = nullptr) {
    if (plain) *plain = false;
    if (busy_behind(dir.host)) {
      // The listing the drive keeps answers while its own files go in; a
      // file on its way is waited for by its host name, which stays while
      // other names in the folder may move it to another alias.
      if (!listings_.holds(dir.host)) {
        behind_->wait_for_folder(dir.host);
      } else {
        const std::string* host = listing(dir)->names.host_of(name);
        if (!host) return false;
        full = join(dir.host, *host);
        behind_->wait_for(full);
        return visible(dir.host, full, st);
      }
    }
    // A listing read from the folder as it is now answers for every name.
    if (ListingCache::Entry held = listings_.find(dir.host);
        held != listings_.end() &&
        (held->watched ? watched_current(*held, dir)
                       : dir.stat_known && ListingCache::stamped(*held, dir.st))) {
      const std::string* host = listings_.use(held).names.host_of(name);
      if (!host) return false;
      full = join(dir.host, *host);
      struct stat lst;
      if (::lstat(full.c_str(), &lst) != 0) return false;
      if (plain) *plain = *host == name && !S_ISLNK(lst.st_mode);
      return visible(dir.host, full, st, &lst);
    }
    // The upper-case and then the lower-case spelling own the name when they
    // exist; the listing is read only for other spellings and aliases. A
    // listing at hand answers for the lower-case spelling too.
    if (short_dos_name(name) == name) {
      std::string exact = join(dir.host, name);
      struct stat lst;
      if (::lstat(exact.c_str(), &lst) == 0) {
        full = exact;
        if (plain) *plain = !S_ISLNK(lst.st_mode);
        return visible(dir.host, full, st, &lst);
      }
    }
    if (short_dos_name(name) == name && !listings_.holds(dir.host)) {
      struct stat lst;
      std::string low = join(dir.host, lower(name));
      if (::lstat(low.c_str(), &lst) == 0) {
        full = low;
        return visible(dir.host, full, st, &lst);
      }
    }
    const Listing* l = listing(dir);
    if (!l) return false;
    const std::string* host = l->names.host_of(name);
    if (!host) return false;
    full = join(dir.host, *host);
    return visible(dir.host, full, st);
  }

  static bool split(const std::string& path, std::vector<std::string>& comps) {
    comps.clear();
    if (path.empty() || path[0] != '\\') return false;
    size_t i = 1;
    while (i < path.size()) {
      size_t j = path.find('\\', i);
      if (j == std::string::npos) j = path.size();
      std::string c = base::upper(path.substr(i, j - i));
      if (!c.empty()) {
        if (!valid_83_name(c)) return false;
        comps.push_back(c);
      }
      i = j + 1;
    }
    return true;
  }

  // Resolves the first n components as folders. The deepest folder known
  // from an earlier walk is trusted after one lstat shows it is still the
  // same directory and the folders whose listings gave its components
  // (those not found under their own upper-case names) are unchanged; the
  // components found under their own upper-case names need no check, as a
  // path of such names leads elsewhere only when a component changed, which
  // changes the deepest folder's inode too. No known path holds a link.
  int walk(const std::vector<std::string>& comps, size_t n, Folder& out) {
    if (!root_ok_) return kPathNotFound;
    return walk_on(comps, known_depth(comps, n, out), n, out);
  }
  // The deepest folder of the first n components known from an earlier walk
  // and still the same directory, in `out` (the root when none is): its depth.
  size_t known_depth(const std::vector<std::string>& comps, size_t n, Folder& out) {
    out = Folder{root_};
    for (size_t k = n; k > 0; --k) {
      const std::string key = KnownFolders::key(comps, k);
      KnownFolder* found = folders_.find(key);
      if (!found) continue;
      KnownFolder& known = *found;
      if (busy_behind(known.host)) {
        // Trusted while the drive's own files go in.
        out = Folder{known.host, {}, false, known.named_by};
        return k;
      }
      // No folder on the way changed since it was last seen: no look.
      watch_.catch_up();
      out.caught_up = true;
      if (known.lineage != 0 && known.lineage == watch_.lineage() && names_hold(known.named_by)) {
        out = Folder{known.host, {}, false, known.named_by, true};
        return k;
      }
      const uint64_t lineage = watch_.watch_lineage(known.host);
      struct stat st;
      if (::lstat(known.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == known.dev &&
          st.st_ino == known.ino && names_hold(known.named_by)) {
        known.lineage = lineage;
        out = Folder{known.host, st, true, known.named_by, true};
        return k;
      }
      folders_.forget(key);
      return 0;
    }
    return 0;
  }
  // True while every folder whose listing gave a component is as it was.
  // The watch's news are read (catch_up) before.
  bool names_hold(const std::vector<FolderStamp>& named_by) {
    if (named_by.empty()) return true;
    for (const FolderStamp& f : named_by) {
      if (watch_.unchanged(f.host, f.watched)) continue;
      struct stat st;
      if (::stat(f.host.c_str(), &st) != 0 || !f.holds(st)) return false;
    }
    return true;
  }
  // Goes on from `out`, the folder of the first i components, to n.
  int walk_on(const std::vector<std::string>& comps, size_t i, size_t n, Folder& out) {
    bool stamped = true;  // every component's folder stamp is known
    for (; i < n; ++i) {
      std::string next;
      struct stat st;
      bool plain;
      // The folder as it is before the look: a name it gives is stamped with it.
      stat_of(out);
      if (!lookup(out, comps[i], next, st, &plain) || !S_ISDIR(st.st_mode)) return kPathNotFound;
      std::vector<FolderStamp> named_by = std::move(out.named_by);
      if (!plain) stamped = stamped && stamp_of(out, named_by);
      if (stamped) folders_.remember(KnownFolders::key(comps, i + 1), next, st, named_by);
      out = Folder{next, st, true, std::move(named_by), out.caught_up};
    }
    return kOk;
  }
  // The folder as it was when it gave a name: the stamp of the listing that
  // gave it, else the stat taken before; false with neither.
  bool stamp_of(const Folder& dir, std::vector<FolderStamp>& named_by) {
    FolderStamp stamp{dir.host};
    ListingCache::Entry l = listings_.find(dir.host);
    if (l != listings_.end()) {
      stamp.ino = l->ino;
      stamp.mtime = l->mtime;
    } else if (dir.stat_known) {
      stamp.ino = dir.st.st_ino;
      stamp.mtime = dir.st.st_mtim;
    } else {
      return false;
    }
    // Watched from now on, when the folder is still as the stamp says: the
    // stamp then holds without a look until a change is told.
    watch_.catch_up();
    if (const uint64_t generation = watch_.watch(dir.host)) {
      struct stat st;
      if (::stat(dir.host.c_str(), &st) == 0 && stamp.holds(st)) stamp.watched = generation;
    }
    named_by.push_back(std::move(stamp));
    return true;
  }

  // 0 with the host path; 2 when only the last component is missing; 3.
  // `dir` is the folder that holds it.
  // `st` is left unset for a known folder when `with_stat` is false.
  int locate(const std::vector<std::string>& comps, std::string& host, struct stat& st, Folder& dir,
             bool with_stat = true) {
    if (comps.empty()) {
      if (!root_ok_ || ::stat(root_.c_str(), &st) != 0) return kPathNotFound;
      host = root_;
      dir = Folder{root_, st, true};
      return kOk;
    }
    if (!root_ok_) return kPathNotFound;
    // A known folder is found with the one check; anything else by its folder.
    const size_t n = comps.size();
    const size_t depth = known_depth(comps, n, dir);
    if (depth == n) {
      if (with_stat && !stat_of(dir)) return kPathNotFound;
      host = dir.host;
      st = dir.st;
      dir = Folder{parent_host(host)};
      return kOk;
    }
    if (int rc = walk_on(comps, depth, n - 1, dir)) return rc;
    if (!lookup(dir, comps.back(), host, st)) return kFileNotFound;
    return kOk;
  }
  int locate(const std::string& path, std::string& host, struct stat& st, Folder& dir) {
    std::vector<std::string> comps;
    if (!split(path, comps)) return kPathNotFound;
    return locate(comps, host, st, dir);
  }
  int locate(const std::string& path, std::string& host, struct stat& st) {
    Folder dir;
    return locate(path, host, st, dir);
  }

  // Resolves the folder of a path that is to be made; `name` is the last
  // component as given (upper case).
  int parent_of(const std::vector<std::string>& comps, Folder& parent, std::string& name) {
    if (comps.empty()) return kAccessDenied;
    if (int rc = walk(comps, comps.size() - 1, parent)) return rc;
    name = comps.back();
    return kOk;
  }
  int parent_of(const std::string& path, Folder& parent, std::string& name) {
    std::vector<std::string> comps;
    if (!split(path, comps)) return kPathNotFound;
    return parent_of(comps, parent, name);
  }
};

}  // namespace

DiskFree disk_free_fields(uint64_t total, uint64_t avail) {
  uint64_t spc = 1;
  while (spc < 64 && total / (spc * 512) > 65535) spc *= 2;
  uint64_t cl = spc * 512;
  DiskFree out;
  out.bytes_per_sector = 512;
  out.sectors_per_cluster = uint16_t(spc);
  out.total_clusters = uint16_t(std::min<uint64_t>(total / cl, 65535));
  out.free_clusters = uint16_t(std::min<uint64_t>(avail / cl, out.total_clusters));
  return out;
}

std::unique_ptr<Drive> make_fixed_drive(const std::string& host_root) {
  return std::make_unique<FixedDrive>(host_root);
}

}  // namespace dos
