// The handle table and the handle services (DOS 3Ch, 5Bh, 3Dh, 3Fh, 40h,
// 42h, 3Eh, 57h). Handles of files lead to the drive's own file numbers;
// device handles are served here (NUL, CON) or in printer.cpp.
#include <signal.h>
#include <unistd.h>

#include "dos/dos.h"
#include "dos/open_file.h"

namespace dos {

// Keeps the table of open files and devices and serves the calls made on handles. A handle is a
// table index plus kFirstHandle, and its entry holds either a drive with that drive's own file
// number or a device kind. Opening resolves the path, opens the file on its drive and stores the
// entry in the first free slot; later calls find the entry through file_of and pass the work to
// the drive. Handles below kFirstHandle have no entry and are answered separately. Closing empties
// a slot but never shrinks the table, so the other handles keep their numbers.
int Dos::new_handle(std::unique_ptr<OpenFile> f, int& handle) {
  for (size_t i = 0; i < handles_.size(); ++i)
    if (!handles_[i]) {
      handles_[i] = std::move(f);
      handle = int(i) + kFirstHandle;
      return kOk;
    }
  // Reached when no slot is free. The entry is dropped here, and open_or_create then closes the
  // drive's file.
  if (handles_.size() >= size_t(kMaxHandles - kFirstHandle)) return kTooManyOpenFiles;
  handles_.push_back(std::move(f));
  handle = int(handles_.size()) - 1 + kFirstHandle;
  return kOk;
}

// Null for a handle below kFirstHandle, one past the table's end and one whose slot is empty. The
// lower bound is tested first, as a negative difference would turn into a huge size_t. The table
// keeps ownership, so the pointer must not be used once the handle is closed.
OpenFile* Dos::file_of(int handle) const {
  if (handle < kFirstHandle || size_t(handle - kFirstHandle) >= handles_.size()) return nullptr;
  return handles_[size_t(handle - kFirstHandle)].get();
}

int Dos::open_or_create(const std::string& path, Opening how, uint8_t attrib, OpenMode mode,
                        int& handle, bool devices, const std::string& host) {
  Located at;
  if (int rc = locate_entry(path, at)) return rc;
  Drive* d = at.drive;
  std::string dev = devices ? device_name(at.name) : std::string();
  // A device name wins over a file of that name, but the folder before it must still exist.
  if (!dev.empty()) {
    if (!d->is_dir(at.dir)) return kPathNotFound;
    return open_device(dev, handle);
  }
  if (at.name.empty()) return kAccessDenied;
  // A name that is not 8.3 cannot exist, so opening it finds no file; creating it reports a bad
  // path instead.
  if (!valid_83_name(at.name)) return how == Opening::Open ? kFileNotFound : kPathNotFound;
  // Tested before the drive is called, so that a full table does not leave a newly created file
  // without a handle.
  if (file_count() >= size_t(kMaxHandles - kFirstHandle)) return kTooManyOpenFiles;
  int file = -1;
  const bool must_be_new = how == Opening::CreateNew;
  int rc = how == Opening::Open ? d->open(at.path(), mode, file)
           : host.empty()       ? d->create(at.path(), attrib, must_be_new, file)
                                : d->create_named(at.path(), host, attrib, must_be_new, file);
  if (rc) return rc;
  auto f = std::make_unique<OpenFile>();
  f->letter = at.letter;
  f->drive = d;
  f->file = file;
  rc = new_handle(std::move(f), handle);
  if (rc) (void)d->close(file);  // no handle left: the table's error is the one to tell
  return rc;
}

// Counts the entries in use; handles_.size() would also count slots emptied by close.
size_t Dos::file_count() const {
  size_t n = 0;
  for (const auto& h : handles_) n += h != nullptr;
  return n;
}

void Dos::change_point() {
  // Counts only while change_fault_at_ is set. With 3, two changes pass and the third call kills
  // the process before its change begins; SIGKILL lets no destructor or flush run.
  if (change_fault_at_ > 0 && ++file_changes_ >= change_fault_at_) ::kill(::getpid(), SIGKILL);
}

int Dos::create(const std::string& path, uint8_t attrib, int& handle) {
  change_point();
  return open_or_create(path, Opening::Create, attrib, OpenMode::ReadWrite, handle);
}
int Dos::create_new(const std::string& path, uint8_t attrib, int& handle) {
  change_point();
  return open_or_create(path, Opening::CreateNew, attrib, OpenMode::ReadWrite, handle);
}
int Dos::open(const std::string& path, OpenMode mode, int& handle) {
  return open_or_create(path, Opening::Open, 0, mode, handle);
}

int Dos::read(int handle, void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  // Handles 0 and 3 read as at end of file: success with got still 0. The other standard handles
  // cannot be read.
  if (is_standard_handle(handle)) return handle == 0 || handle == 3 ? kOk : kAccessDenied;
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  // Devices also give 0 bytes and no error, which a caller takes for the end of the file.
  if (f->kind != OpenFile::Kind::File) return kOk;
  return f->drive->read(f->file, buf, count, got);
}

int Dos::write(int handle, const void* buf, uint32_t count, uint32_t& written) {
  written = 0;
  if (handle == 1 || handle == 2) {
    print(std::string(static_cast<const char*>(buf), count));
    written = count;
    return kOk;
  }
  if (is_standard_handle(handle)) {
    written = count;
    return handle == 0 ? kAccessDenied : kOk;
  }
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  switch (f->kind) {
    case OpenFile::Kind::Nul:
      written = count;
      return kOk;
    case OpenFile::Kind::Console:
      print(std::string(static_cast<const char*>(buf), count));
      written = count;
      return kOk;
    case OpenFile::Kind::Printer:
      return write_printer(*f, buf, count, written);
    case OpenFile::Kind::File:
      break;
  }
  // Counts only non-empty writes to drive files. Once the count reaches write_fault_at_, the
  // process is killed before the write, or, with write_fault_full_ set, half the bytes are
  // written: 512 asked for gives 256. The counter stays past the mark, so later writes are halved
  // too.
  if (count > 0 && write_fault_at_ > 0 && ++file_writes_ >= write_fault_at_) {
    if (!write_fault_full_) ::kill(::getpid(), SIGKILL);
    return f->drive->write(f->file, buf, count / 2, written);
  }
  // DOS: a write of 0 bytes cuts the file at the current position.
  int rc = count == 0 ? f->drive->truncate(f->file) : f->drive->write(f->file, buf, count, written);
  // With verify on, a successful write or cut is followed by a flush of the drive before the
  // caller gets its answer.
  if (rc == kOk && verify_) f->drive->flush();
  return rc;
}

int Dos::seek(int handle, int32_t offset, Whence whence, uint32_t& pos) {
  pos = 0;
  OpenFile* f = file_of(handle);
  if (!f) return is_standard_handle(handle) ? kOk : kInvalidHandle;
  if (f->kind != OpenFile::Kind::File) return kOk;
  return f->drive->seek(f->file, offset, whence, pos);
}

// Flushes through the drive, as flush takes no file number; devices and standard handles have
// nothing to flush and succeed.
int Dos::commit(int handle) {
  OpenFile* f = file_of(handle);
  if (!f) return is_standard_handle(handle) ? kOk : kInvalidHandle;
  if (f->kind == OpenFile::Kind::File) f->drive->flush();
  return kOk;
}

int Dos::update_directory(int handle) {
  OpenFile* f = file_of(handle);
  if (!f) return is_standard_handle(handle) ? kOk : kInvalidHandle;
  if (f->kind == OpenFile::Kind::File) f->drive->write_out();
  return kOk;
}

uint32_t Dos::update_interval(int handle) {
  OpenFile* f = file_of(handle);
  return f && f->kind == OpenFile::Kind::File ? f->drive->write_out_interval() : 0;
}

int Dos::truncate(int handle) {
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  if (f->kind != OpenFile::Kind::File) return kOk;
  return f->drive->truncate(f->file);
}

int Dos::close(int handle) {
  if (is_standard_handle(handle)) return kOk;
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  // The entry leaves the table before the drive is asked to close. The slot is therefore free even
  // when that close fails, and closing the handle a second time gives kInvalidHandle.
  std::unique_ptr<OpenFile> own = std::move(handles_[size_t(handle - kFirstHandle)]);
  int rc = kOk;
  if (own->kind == OpenFile::Kind::File) {
    rc = own->drive->close(own->file);
  } else if (own->kind == OpenFile::Kind::Printer) {
    close_printer(*own);
  }
  return rc;
}

int Dos::get_file_time(int handle, uint16_t& date, uint16_t& time) {
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  if (f->kind != OpenFile::Kind::File) {
    // A device has no stored time, so it reports the present one.
    pack_date_time(now(), date, time);
    return kOk;
  }
  return f->drive->get_file_time(f->file, date, time);
}

int Dos::file_stamp(int handle, HostStamp& out) {
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  // Here a device is an error rather than a quiet success, since there is no drive file to take a
  // stamp from.
  if (f->kind != OpenFile::Kind::File) return kInvalidFunction;
  return f->drive->file_stamp(f->file, out);
}

std::string Dos::file_host_path(int handle) {
  OpenFile* f = file_of(handle);
  if (!f || f->kind != OpenFile::Kind::File) return {};
  return f->drive->file_host_path(f->file);
}

int Dos::set_file_time(int handle, uint16_t date, uint16_t time) {
  // Counted before the handle is looked up, so a call with a bad handle counts as a change as
  // well.
  change_point();
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  if (f->kind != OpenFile::Kind::File) return kOk;
  return f->drive->set_file_time(f->file, date, time);
}

}  // namespace dos
