/*
 * Moves raw bytes between the drive code and what stands for a diskette: a vector, an image file,
 * the image a box's slot file names, or a device node. For the file and device kinds, a refresh
 * opens what the path leads to now and records its size, protection and identity. Transfers then
 * work on that stored state without looking at the path again, so nothing can be read before the
 * first refresh. The two image kinds share one ImageFile, which also keeps the bad-track list
 * found beside the image. Failures come back as DOS error codes.
 */
#include "dos/diskette/media.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dos/diskette/box.h"
#include "dos/errors.h"

namespace dos::diskette {

int MemoryMedium::read(uint64_t offset, uint32_t len, uint8_t* buf) {
  if (!inserted) return kNotReady;
  // The offset is tested first so that the subtraction cannot wrap. With 1000 bytes, offset 900
  // and length 200, 200 > 100 gives a read fault; offset 1000 with length 0 passes.
  if (offset > bytes.size() || len > bytes.size() - offset) return kReadFault;
  std::memcpy(buf, bytes.data() + offset, len);
  return 0;
}

int MemoryMedium::write(uint64_t offset, uint32_t len, const uint8_t* buf) {
  if (!inserted) return kNotReady;
  if (protect) return kWriteProtect;
  if (offset > bytes.size() || len > bytes.size() - offset) return kWriteFault;
  std::memcpy(bytes.data() + offset, buf, len);
  return 0;
}

int MemoryMedium::resize(uint64_t n) {
  // assign overwrites the old bytes too, so the result is all zero even when the size stays the
  // same.
  bytes.assign(n, 0);
  return 0;
}

std::string bad_list_path(const std::string& image_path) {
  size_t slash = image_path.rfind('/');
  size_t dot = image_path.rfind('.');
  // A dot counts only after the last slash: in "/a.b/disk" the dot is at 2 and the slash at 4, so
  // the result is "/a.b/disk.bad" and the folder name stays whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return image_path.substr(0, dot) + ".bad";
  return image_path + ".bad";
}

std::set<uint32_t> read_bad_list(const std::string& path) {
  std::set<uint32_t> out;
  std::ifstream in(path);
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 10);
    // The whole word must be a number: "12x" is skipped and reading goes on with the next word.
    // "-5" wraps to a huge value and fails the range test.
    if (end && *end == 0 && v < 100000) out.insert(uint32_t(v));
  }
  return out;
}

ImageFile::~ImageFile() { close(); }

// Setting fd_ to -1 makes a second call harmless, and the destructor relies on that. path_ and the
// bad-track list are kept.
void ImageFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  dev_ = ino_ = size_ = 0;
}

// Keeps the open handle while the path still leads to the same file, and opens again otherwise. A
// missing file, or one that is not a regular file, leaves no diskette present.
void ImageFile::look(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    path_ = path;
    return;
  }
  // The inode is compared as well as the path: a file renamed over the image has the same name,
  // but the old handle would go on reading the replaced file.
  if (fd_ < 0 || path != path_ || uint64_t(st.st_dev) != dev_ || uint64_t(st.st_ino) != ino_) {
    close();
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    writable_fd_ = fd_ >= 0;
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    // Forces the list to be read for the new image, even if its time and size equal those of the
    // list read before.
    bad_mtime_ = -1;
  }
  // Write protection is the permission bits, so it also holds for root.
  protect_ = (st.st_mode & 0222) == 0 || !writable_fd_;
  // Taken at every look, even when the handle is kept, as write() checks its range against this
  // value.
  size_ = uint64_t(st.st_size);
  load_bad_list();
}

void ImageFile::load_bad_list() {
  std::string list = bad_list_path(path_);
  struct stat st;
  if (::stat(list.c_str(), &st) != 0) {
    bad_.clear();
    bad_mtime_ = 0;
    return;
  }
  int64_t m = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // look() comes here each time, so a list with unchanged time and size is not parsed again.
  if (m == bad_mtime_ && uint64_t(st.st_size) == bad_size_) return;
  bad_ = read_bad_list(list);
  bad_mtime_ = m;
  bad_size_ = uint64_t(st.st_size);
}

std::string ImageFile::identity() const {
  if (fd_ < 0) return {};
  // Device and inode are part of the name, so another file put at the same path counts as another
  // diskette.
  return path_ + "|" + std::to_string(dev_) + ":" + std::to_string(ino_);
}

uint64_t ImageFile::stamp() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  // The size is added from bit 40 up, so one byte more changes the stamp even when the
  // modification time is the same.
  return uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec) +
         (uint64_t(st.st_size) << 40);
}

int ImageFile::read(uint64_t offset, uint32_t len, uint8_t* buf) {
  if (fd_ < 0) return kNotReady;
  uint32_t done = 0;
  while (done < len) {
    // pread may deliver less than asked: if 300 of 512 bytes arrive, the next turn asks for 212 at
    // offset + 300. An interrupted call is simply repeated.
    ssize_t n = ::pread(fd_, buf + done, len - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == ENOMEDIUM ? kNotReady : kReadFault;
    if (n == 0) return kReadFault;  // past the end of the image
    done += uint32_t(n);
  }
  return 0;
}

int ImageFile::write(uint64_t offset, uint32_t len, const uint8_t* buf) {
  if (fd_ < 0) return kNotReady;
  if (protect_) return kWriteProtect;
  if (offset + len > size_) return kWriteFault;  // an image never grows by writing
  uint32_t done = 0;
  while (done < len) {
    ssize_t n = ::pwrite(fd_, buf + done, len - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == ENOMEDIUM ? kNotReady : errno == EROFS ? kWriteProtect : kWriteFault;
    done += uint32_t(n);
  }
  return 0;
}

int ImageFile::resize(uint64_t bytes) {
  if (fd_ < 0) return kNotReady;
  if (protect_) return kWriteProtect;
  // Cutting to nothing first discards the old data, so the file reads as zeros afterwards. A
  // single ftruncate to the new size would keep the bytes below it.
  if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, off_t(bytes)) != 0) return kWriteFault;
  size_ = bytes;
  return 0;
}

void ImageFile::sync() {
  if (fd_ >= 0) ::fdatasync(fd_);
}

namespace {

class ImageMedium : public Medium {
 public:
  explicit ImageMedium(std::string path) : path_(std::move(path)) {}
  void refresh() override { img_.look(path_); }
  bool present() const override { return img_.present(); }
  std::string identity() const override { return img_.identity(); }
  uint64_t stamp() const override { return img_.stamp(); }
  bool write_protected() const override { return img_.write_protected(); }
  uint64_t size() const override { return img_.size(); }
  bool bad_track(uint32_t t) const override { return img_.bad_track(t); }
  int read(uint64_t o, uint32_t n, uint8_t* b) override { return img_.read(o, n, b); }
  int write(uint64_t o, uint32_t n, const uint8_t* b) override { return img_.write(o, n, b); }
  int resize(uint64_t n) override { return img_.resize(n); }
  void sync() override { img_.sync(); }

 protected:
  std::string path_;
  ImageFile img_;
};

// Differs from its base only in how the path is found: the base's own path_ stays empty, and each
// refresh builds one from the slot file.
class BoxMedium : public ImageMedium {
 public:
  BoxMedium(std::string box, char letter)
      : ImageMedium({}), box_(std::move(box)), letter_(letter) {}
  void refresh() override {
    // The signature is taken before the slot is read. If the slot changes in between, the stored
    // signature is the older one and the next glance refreshes again.
    slot_seen_ = slot_signature(slot_);
    std::string name = read_slot(box_, letter_);
    // An empty slot, or a name with a slash in it, becomes an empty path, which look() treats as
    // no diskette.
    img_.look(name.empty() || name.find('/') != std::string::npos ? std::string()
                                                                  : box_ + "/" + name);
  }
  // Every change of the slot makes a new file (write_slot renames one over
  // it), so one stat of it tells whether another diskette went in.
  void glance() override {
    if (slot_seen_.empty() || slot_signature(slot_) != slot_seen_) refresh();
  }

 private:
  static std::string slot_signature(const std::string& path) {
    struct stat st;
    // A missing slot file gets a signature of its own, as an empty slot_seen_ means that no
    // refresh has happened yet.
    if (::stat(path.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_nsec);
  }
  std::string box_;
  char letter_;
  // Has to stay declared after box_ and letter_, since members are initialised in the order of
  // declaration.
  std::string slot_ = slot_path(box_, letter_);
  std::string slot_seen_;  // the slot file at the last refresh
};

class DeviceMedium : public Medium {
 public:
  explicit DeviceMedium(std::string path) : path_(std::move(path)) {}
  ~DeviceMedium() override { close(); }
  // Opened again at every look, as the kernel checks for a changed medium
  // on open. The same medium keeps the handle it has (its writes are synced
  // at a file's close, not at every look); another one gets the new handle,
  // the old one synced and closed.
  void refresh() override {
    Look now = look();
    if (now.fd < 0) {
      close();
      return;
    }
    // Nothing has changed, so the handle just opened is the one to close; fd_ stays in use.
    if (fd_ >= 0 && now.id == id_ && now.protect == protect_) {
      ::close(now.fd);
      return;
    }
    close();
    fd_ = now.fd;
    protect_ = now.protect;
    block_ = now.block;
    size_ = now.size;
    id_ = now.id;
  }
  bool present() const override { return fd_ >= 0; }
  std::string identity() const override { return fd_ >= 0 ? id_ : std::string(); }
  bool real_drive() const override { return true; }
  bool write_protected() const override { return protect_; }
  uint64_t size() const override { return size_; }
  int read(uint64_t offset, uint32_t len, uint8_t* buf) override {
    if (fd_ < 0) return kNotReady;
    if (offset + len > size_) return kReadFault;
    uint32_t done = 0;
    while (done < len) {
      ssize_t n = ::pread(fd_, buf + done, len - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 && errno == ENOMEDIUM ? kNotReady : kReadFault;
      done += uint32_t(n);
    }
    return 0;
  }
  int write(uint64_t offset, uint32_t len, const uint8_t* buf) override {
    if (fd_ < 0) return kNotReady;
    if (protect_) return kWriteProtect;
    if (offset + len > size_) return kWriteFault;
    uint32_t done = 0;
    while (done < len) {
      ssize_t n = ::pwrite(fd_, buf + done, len - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes counts as a fault too, as the loop would otherwise make no progress.
      if (n <= 0)
        return n < 0 && errno == ENOMEDIUM ? kNotReady
               : n < 0 && errno == EROFS   ? kWriteProtect
                                           : kWriteFault;
      done += uint32_t(n);
    }
    return 0;
  }
  // A block device has the size of its medium: a USB drive formats only
  // its native capacity, a loop device the size of its file. A plain file
  // standing in for a device takes any size, as an image does.
  int resize(uint64_t bytes) override {
    if (fd_ < 0) return kNotReady;
    if (protect_) return kWriteProtect;
    if (block_) return bytes == size_ ? kOk : kUnknownMedia;
    if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, off_t(bytes)) != 0) return kWriteFault;
    size_ = bytes;
    return kOk;
  }
  void sync() override {
    if (fd_ >= 0) ::fdatasync(fd_);
  }

 private:
  // Whoever calls look() owns the fd in the result and has to keep or close it.
  struct Look {
    int fd = -1;  // -1: no medium
    bool protect = false, block = false;
    uint64_t size = 0;
    std::string id;
  };
  Look look() const {
    Look l;
    l.fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    // Only a refusal to write leads to a second, read-only attempt. Other errors, such as no
    // medium, leave fd at -1.
    if (l.fd < 0 && (errno == EROFS || errno == EACCES)) {
      l.fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      l.protect = true;
    }
    if (l.fd < 0) return l;
    struct stat st;
    std::string node;
    if (::fstat(l.fd, &st) == 0) {
      if (S_ISBLK(st.st_mode)) {
        l.block = true;
        if (::ioctl(l.fd, BLKGETSIZE64, &l.size) != 0) l.size = 0;
        int ro = 0;
        // The kernel can mark a device read-only although it opened for writing, so the flag is
        // asked for separately.
        if (::ioctl(l.fd, BLKROGET, &ro) == 0 && ro) l.protect = true;
        node = "rdev " + std::to_string(st.st_rdev);
      } else if (S_ISREG(st.st_mode)) {
        l.size = uint64_t(st.st_size);
        if ((st.st_mode & 0222) == 0) l.protect = true;
        node = "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
      }
    }
    // No medium: the device opens but has no size, or its first sector
    // cannot be read.
    uint8_t boot[512];
    // The size is still 0 if fstat failed or the node is neither a block device nor a regular
    // file, so those cases end here as well.
    if (l.size < 512 || ::pread(l.fd, boot, 512, 0) != 512) {
      ::close(l.fd);
      l.fd = -1;
      return l;
    }
    // The node the path leads to now (a symbolic link may have been moved
    // to another device), then what the medium says of itself.
    l.id = path_ + "|" + node + "|" + std::string(reinterpret_cast<const char*>(boot + 39), 15) +
           "|" + std::to_string(l.size);
    return l;
  }
  // Written data is synced before the handle goes. id_ keeps its old value, but identity() hides
  // it while fd_ is -1.
  void close() {
    if (fd_ >= 0) {
      ::fsync(fd_);
      ::close(fd_);
    }
    fd_ = -1;
    size_ = 0;
  }
  std::string path_;
  int fd_ = -1;
  bool protect_ = false;
  bool block_ = false;
  uint64_t size_ = 0;
  std::string id_;
};

}  // namespace

// Nothing is opened here; present() stays false until the first refresh.
std::unique_ptr<Medium> make_image_medium(const std::string& path) {
  return std::make_unique<ImageMedium>(path);
}
std::unique_ptr<Medium> make_box_medium(const std::string& box, char letter) {
  return std::make_unique<BoxMedium>(box, letter);
}
std::unique_ptr<Medium> make_device_medium(const std::string& path) {
  return std::make_unique<DeviceMedium>(path);
}

}  // namespace dos::diskette
