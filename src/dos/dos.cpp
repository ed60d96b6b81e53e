// The DOS services object: the drive letters and their back ends, the
// drive services, critical errors and the rest of DOS and the PC. Paths,
// handles, names, printers, commands, the clock and the program directory
// have files of their own.
#include "dos/dos.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/text.h"
#include "dos/fixed_factory.h"
#include "dos/open_file.h"

namespace dos {

// The drive number fills the low bits and the flags are added above it. A failed write of data on
// drive 1 that allows fail and retry gives 0x0001 + 0x0100 + 0x0600 + 0x0800 + 0x1000 = 0x1F01.
uint16_t CriticalError::status_word() const {
  uint16_t w = drive;
  if (writing) w |= 0x0100;
  if (!device) w |= 0x0600;  // area: data
  if (allow_fail) w |= 0x0800;
  if (allow_retry) w |= 0x1000;
  if (allow_ignore) w |= 0x2000;
  if (device) w |= 0x8000;
  return w;
}

Dos::Dos(std::map<char, DriveSpec> table, DriveFactory factory)
    : table_(std::move(table)),
      factory_(std::move(factory)),
      fixed_now_(clock_override_from_environment()) {
  // Tests: BRIMVALE_WRITE_FAULT="N" ends the process by SIGKILL in place of
  // the Nth write to a file; "N:full" makes that write and every later one
  // write only half their bytes, as on a disk that has filled.
  if (const char* fault = std::getenv("BRIMVALE_WRITE_FAULT"); fault && *fault) {
    char* end = nullptr;
    // strtoul leaves `end` behind the digits: "5:full" gives 5 and the rest ":full", while a plain
    // "5" leaves an empty rest and so means a kill.
    write_fault_at_ = std::strtoul(fault, &end, 10);
    write_fault_full_ = std::strcmp(end, ":full") == 0;
  }
  // BRIMVALE_CHANGE_FAULT="N": a SIGKILL in place of the Nth change of a
  // file's name, stamp or attributes (create, set time, attributes,
  // remove, rename, replace), for kill sweeps over steps that write no bytes.
  if (const char* fault = std::getenv("BRIMVALE_CHANGE_FAULT"); fault && *fault)
    change_fault_at_ = std::strtoul(fault, nullptr, 10);
  // The factory is asked first, then the maker of fixed drives. A letter that neither serves stays
  // in table_ without a back end, which check_drive reports as not ready. The factory receives
  // this object while drives_ is still being filled.
  for (const auto& [letter, entry] : table_) {
    char l = base::upper(letter);
    cwd_[l] = "\\";
    std::unique_ptr<Drive> d;
    if (factory_) d = factory_(l, entry, *this);
    if (!d) d = make_fixed_entry_drive(entry);
    if (d) drives_[l] = std::move(d);
  }
  // Without a C: the first letter is taken, then replaced by the first fixed drive if there is
  // one: A (box) and D (fixed) start on D, A and B (both boxes) on A.
  if (!table_.count('C') && !table_.empty()) {
    current_ = table_.begin()->first;
    for (const auto& [letter, entry] : table_)
      if (entry.kind == DriveSpec::Kind::Fixed) {
        current_ = letter;
        break;
      }
  }
}

Dos::~Dos() {
  // Runs before the members are destroyed, so the drives are still there while the files on them
  // are closed.
  for (size_t i = 0; i < handles_.size(); ++i)
    if (handles_[i]) (void)close(int(i) + kFirstHandle);  // nobody is left to report to
}

void Dos::mount(char letter, std::unique_ptr<Drive> drive) {
  letter = base::upper(letter);
  // Handles on the old back end die with it.
  for (auto& h : handles_)
    if (h && h->kind == OpenFile::Kind::File && h->letter == letter) h.reset();
  if (drive)
    drives_[letter] = std::move(drive);
  else
    drives_.erase(letter);
  // A current directory set earlier survives the change of back end.
  if (!cwd_.count(letter)) cwd_[letter] = "\\";
}

DateTime Dos::now() const {
  if (clock_) return clock_();
  if (fixed_now_) return *fixed_now_;
  return host_now();
}

// A letter from the table counts even without a back end, so it can become the current drive; the
// error then comes with the first service that needs the drive.
bool Dos::drive_exists(char letter) const {
  letter = base::upper(letter);
  return table_.count(letter) || drives_.count(letter);
}

Drive* Dos::drive(char letter) {
  auto it = drives_.find(base::upper(letter));
  return it == drives_.end() ? nullptr : it->second.get();
}

const DriveSpec* Dos::drive_spec(char letter) const {
  auto it = table_.find(base::upper(letter));
  return it == table_.end() ? nullptr : &it->second;
}

// Unlike drive(), this expects an upper-case letter, so callers fold it first. A null `out` goes
// with every error.
int Dos::check_drive(char letter, Drive*& out) const {
  out = nullptr;
  auto it = drives_.find(letter);
  if (it != drives_.end()) {
    out = it->second.get();
    return kOk;
  }
  return table_.count(letter) ? kNotReady : kInvalidDrive;
}

int Dos::set_current_drive(char letter) {
  letter = base::upper(letter);
  if (!drive_exists(letter)) return kInvalidDrive;
  current_ = letter;
  return kOk;
}

int Dos::free_space(char letter, DiskFree& out) {
  letter = letter == 0 ? current_ : base::upper(letter);
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  return d->free_space(out);
}

int Dos::disk_space(char letter, DiskSpace& out) {
  letter = letter == 0 ? current_ : base::upper(letter);
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  return d->disk_space(out);
}

void Dos::disk_reset() {
  for (auto& [l, d] : drives_) d->reset();
}

void Dos::stop_watching() {
  for (auto& [l, d] : drives_) d->stop_watching();
}

// Adds a third failure to those of check_drive: a drive that exists but offers no removable
// interface gives kInvalidFunction, with `out` null.
int Dos::removable_drive(char letter, RemovableDrive*& out) const {
  Drive* d;
  if (int rc = check_drive(base::upper(letter), d)) return rc;
  out = d->as_removable();
  return out ? kOk : kInvalidFunction;
}

std::string Dos::unreadable_format(char letter) const {
  RemovableDrive* r = nullptr;
  return removable_drive(letter, r) == kOk ? r->unreadable_format() : std::string();
}

// This and the wrappers after it return the lookup's error before touching r, which is still null
// in that case.
int Dos::get_device_params(char letter, DeviceParams& out) {
  RemovableDrive* r = nullptr;
  const int rc = removable_drive(letter, r);
  return rc != kOk ? rc : r->get_device_params(out);
}
int Dos::set_device_params(char letter, const DeviceParams& in) {
  RemovableDrive* r = nullptr;
  const int rc = removable_drive(letter, r);
  return rc != kOk ? rc : r->set_device_params(in);
}
int Dos::format_track(char letter, uint16_t head, uint16_t cylinder) {
  RemovableDrive* r = nullptr;
  const int rc = removable_drive(letter, r);
  return rc != kOk ? rc : r->format_track(head, cylinder);
}
int Dos::get_media_id(char letter, MediaId& out) {
  RemovableDrive* r = nullptr;
  const int rc = removable_drive(letter, r);
  return rc != kOk ? rc : r->get_media_id(out);
}
int Dos::set_media_id(char letter, const MediaId& in) {
  RemovableDrive* r = nullptr;
  const int rc = removable_drive(letter, r);
  return rc != kOk ? rc : r->set_media_id(in);
}
int Dos::read_sectors(char letter, uint32_t first, uint16_t count, void* buf) {
  RemovableDrive* r = nullptr;
  const int rc = removable_drive(letter, r);
  return rc != kOk ? rc : r->read_sectors(first, count, buf);
}
int Dos::write_sectors(char letter, uint32_t first, uint16_t count, const void* buf) {
  RemovableDrive* r = nullptr;
  const int rc = removable_drive(letter, r);
  return rc != kOk ? rc : r->write_sectors(first, count, buf);
}
int Dos::set_access_flag(char letter, bool allowed) {
  RemovableDrive* r = nullptr;
  const int rc = removable_drive(letter, r);
  return rc != kOk ? rc : r->set_access_flag(allowed);
}

// With no back end the kind in the drive table decides; a letter unknown to both is not removable.
bool Dos::is_removable(char letter) {
  Drive* d = drive(letter);
  if (d) return d->removable();
  const DriveSpec* s = drive_spec(letter);
  return s && s->kind != DriveSpec::Kind::Fixed;
}

void Dos::set_critical_hook(CriticalHook hook) { hook_ = std::move(hook); }

// The order of the tests matters, since a refused answer falls through to the next one. Ignore,
// when neither ignore nor fail is allowed, first becomes Fail and then Abort, which ends the
// program.
CriticalAnswer Dos::raise(const CriticalError& err) {
  CriticalAnswer a = hook_ ? hook_(err) : CriticalAnswer::Fail;
  if (a == CriticalAnswer::Ignore && !err.allow_ignore) a = CriticalAnswer::Fail;
  if (a == CriticalAnswer::Retry && !err.allow_retry) a = CriticalAnswer::Fail;
  if (a == CriticalAnswer::Fail && !err.allow_fail) a = CriticalAnswer::Abort;  // as DOS does
  if (a == CriticalAnswer::Abort) base::terminate_program(base::exit_status::Abort);
  return a;
}

uint32_t Dos::free_memory() const {
  uint64_t bytes = 0;
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t value;
  std::string unit;
  // Takes three words at a time (name, number, unit) and stops at the wanted name, which Linux
  // lists near the top, ahead of the entries that have no unit.
  while (in >> key >> value >> unit)
    if (key == "MemAvailable:") {
      bytes = value * 1024;
      break;
    }
  // Reached when the file cannot be read or lacks the entry; free physical pages times the page
  // size serve instead.
  if (bytes == 0) {
    long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) bytes = uint64_t(pages) * uint64_t(size);
  }
  // Capped at 2^31 - 1, so 8 GB shows as 2,147,483,647 rather than being cut to its low 32 bits,
  // which would be 0.
  return uint32_t(std::min<uint64_t>(bytes, 0x7FFFFFFF));
}

void Dos::print(const std::string& text) {
  if (console_) {
    console_(text);
    return;
  }
  // Written by length, so a zero byte inside the text does not end it. The flush makes text
  // without a line end, such as a prompt, appear at once.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace dos
