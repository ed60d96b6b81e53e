// What sits in a diskette drive: an image of a diskette box, a single image
// file, a real block device, or (tests) bytes in memory. A Medium only moves
// bytes and tells whether a diskette is there, which one, whether it is
// write-protected and which tracks are bad; the drive turns that into DOS
// behaviour.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dos/errors.h"

namespace dos::diskette {

class Medium {
 public:
  virtual ~Medium() = default;
  // Looks again at what is in the drive (slot file, image, device). Called at
  // the start of every drive operation and before every retry, so a diskette
  // inserted or swapped from outside is noticed.
  virtual void refresh() = 0;
  // A quick look while files are open on the diskette: notices at least a
  // swapped diskette (a look at the slot only), or does a full refresh.
  virtual void glance() { refresh(); }
  virtual bool present() const = 0;
  // Names the inserted diskette; another diskette gives another identity.
  virtual std::string identity() const = 0;
  // Changes whenever the medium's bytes may have been changed by someone
  // else (another program writing the image); 0 when unknown.
  virtual uint64_t stamp() const { return 0; }
  // True for a real drive. Another medium may be in it under the same
  // identity (copies of one diskette, or diskettes formatted in one run,
  // carry the same serial and label), so the drive compares what it keeps
  // of the medium with the medium itself; and every seek costs time.
  virtual bool real_drive() const { return false; }
  virtual bool write_protected() const = 0;
  virtual uint64_t size() const = 0;
  virtual bool bad_track(uint32_t track) const {
    (void)track;
    return false;
  }
  // Raw transfers inside the medium: 0, or a DOS error code (21 not ready,
  // 29 write fault, 30 read fault).
  [[nodiscard]] virtual int read(uint64_t offset, uint32_t len, uint8_t* buf) = 0;
  [[nodiscard]] virtual int write(uint64_t offset, uint32_t len, const uint8_t* buf) = 0;
  // Gives the medium a new size, all zero (formatting at another density);
  // 26 (unknown media) when the medium's size is fixed and differs.
  [[nodiscard]] virtual int resize(uint64_t bytes) { return bytes == size() ? kOk : kUnknownMedia; }
  virtual void sync() {}
};

// A diskette held in memory (tests and fuzzing). Writes never leave the
// vector; the fields may be changed between operations.
class MemoryMedium : public Medium {
 public:
  explicit MemoryMedium(std::vector<uint8_t> bytes = {}) : bytes(std::move(bytes)) {}
  void refresh() override {}
  bool present() const override { return inserted; }
  std::string identity() const override {
    return inserted ? "memory:" + std::to_string(serial) : std::string();
  }
  bool write_protected() const override { return protect; }
  bool real_drive() const override { return real; }
  uint64_t size() const override { return bytes.size(); }
  bool bad_track(uint32_t track) const override { return bad.count(track) != 0; }
  [[nodiscard]] int read(uint64_t offset, uint32_t len, uint8_t* buf) override;
  [[nodiscard]] int write(uint64_t offset, uint32_t len, const uint8_t* buf) override;
  [[nodiscard]] int resize(uint64_t n) override;

  std::vector<uint8_t> bytes;
  bool inserted = true;
  bool protect = false;
  uint32_t serial = 1;  // change to model another diskette in the slot
  bool real = false;    // set to model a real drive, where `serial` may stay the same
  std::set<uint32_t> bad;
};

// One image file, reopened when the file at its path changes.
class ImageFile {
 public:
  ImageFile() = default;
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  void look(const std::string& path);  // "" = nothing there
  bool present() const { return fd_ >= 0; }
  std::string identity() const;
  uint64_t stamp() const;
  bool write_protected() const { return protect_; }
  uint64_t size() const { return size_; }
  bool bad_track(uint32_t t) const { return bad_.count(t) != 0; }
  [[nodiscard]] int read(uint64_t offset, uint32_t len, uint8_t* buf);
  [[nodiscard]] int write(uint64_t offset, uint32_t len, const uint8_t* buf);
  [[nodiscard]] int resize(uint64_t bytes);
  void sync();
  void close();

 private:
  void load_bad_list();
  std::string path_;
  int fd_ = -1;
  bool writable_fd_ = false;
  bool protect_ = false;
  uint64_t dev_ = 0, ino_ = 0, size_ = 0;
  std::set<uint32_t> bad_;
  int64_t bad_mtime_ = -1;
  uint64_t bad_size_ = 0;
};

// Bad-track list beside an image: "VOL1.IMG" -> "VOL1.bad".
std::string bad_list_path(const std::string& image_path);
// Track numbers of a bad-track list (numbers separated by blanks or lines).
std::set<uint32_t> read_bad_list(const std::string& path);

// A drive that always holds the one image at `path` (image:FILE).
std::unique_ptr<Medium> make_image_medium(const std::string& path);
// A drive of a diskette box: the slot file "<box>/.drive-A" names the image
// of the box that is inserted (diskette:BOX).
std::unique_ptr<Medium> make_box_medium(const std::string& box, char letter);
// A real diskette drive's block device (device:PATH).
std::unique_ptr<Medium> make_device_medium(const std::string& path);

}  // namespace dos::diskette
