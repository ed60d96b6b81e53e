// A DOS file handle that closes itself: it owns the handle from a
// successful create or open until close(), release() or the end of its
// scope, so no way out of a routine leaves a file open.
#pragma once

#include <string>

#include "dos/dos.h"

namespace dos {
class Handle {
 public:
  explicit Handle(Dos& dos) : dos_(&dos) {}
  Handle(Dos& dos, int handle) : dos_(&dos), handle_(handle) {}
  ~Handle() {
    // A close that fails on the way out has nobody left to report to; the
    // routines that must report it call close() themselves.
    (void)close();
  }
  Handle(Handle&& other) noexcept : dos_(other.dos_), handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      (void)close();
      dos_ = other.dos_;
      handle_ = other.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // The DOS calls that give a handle; on success this object owns it.
  [[nodiscard]] int open(const std::string& path, OpenMode mode) {
    (void)close();
    int h = -1;
    const int rc = dos_->open(path, mode, h);
    if (rc == 0) handle_ = h;
    return rc;
  }
  [[nodiscard]] int create(const std::string& path, uint8_t attrib) {
    (void)close();
    int h = -1;
    const int rc = dos_->create(path, attrib, h);
    if (rc == 0) handle_ = h;
    return rc;
  }
  [[nodiscard]] int create_new(const std::string& path, uint8_t attrib) {
    (void)close();
    int h = -1;
    const int rc = dos_->create_new(path, attrib, h);
    if (rc == 0) handle_ = h;
    return rc;
  }
  [[nodiscard]] int create_new_named(const std::string& path, const std::string& host,
                                     uint8_t attrib) {
    (void)close();
    int h = -1;
    const int rc = dos_->create_new_named(path, host, attrib, h);
    if (rc == 0) handle_ = h;
    return rc;
  }
  // Closes the handle now; 0 when none was open, else the DOS result.
  [[nodiscard]] int close() {
    if (handle_ < 0) return 0;
    const int h = release();
    return dos_->close(h);
  }
  // Gives the handle up without closing it.
  int release() {
    const int h = handle_;
    handle_ = -1;
    return h;
  }
  int get() const { return handle_; }
  bool is_open() const { return handle_ >= 0; }

 private:
  Dos* dos_;
  int handle_ = -1;
};
}  // namespace dos
