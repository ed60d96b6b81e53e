// The DOS services layer: everything above it sees drive letters, DOS paths,
// DOS handles, attribute bytes, packed dates and DOS error codes. Nothing
// outside src/dos/ talks to the host operating system.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/program_exit.h"
#include "dos/clock.h"
#include "dos/drive.h"
#include "dos/drive_table.h"
#include "dos/errors.h"
#include "dos/names_83.h"

namespace dos {

// Makes the back end for one drive table entry. Diskette kinds are served by
// the FAT12 code in src/dos/diskette/ (make_standard_drive, which main
// passes here); the factory is replaceable so tests can put a
// double behind a letter.
using DriveFactory =
    std::function<std::unique_ptr<Drive>(char letter, const DriveSpec&, CriticalRaiser&)>;

// What the files of the DOS services share about handles and paths
// (src/dos/open_file.h).
struct OpenFile;
struct Located;

// The DOS services. One instance per program, owned by main's context.
class Dos : public CriticalRaiser {
 public:
  explicit Dos(std::map<char, DriveSpec> table, DriveFactory factory = nullptr);
  ~Dos() override;
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Puts a back end behind a letter directly (tests).
  void mount(char letter, std::unique_ptr<Drive> drive);
  bool drive_exists(char letter) const;
  Drive* drive(char letter);
  const DriveSpec* drive_spec(char letter) const;

  // Handles (DOS 3Ch, 5Bh, 3Dh, 3Fh, 40h, 42h, 3Eh, 57h). Paths may carry a
  // drive letter and be relative to the drive's current directory. Device
  // names (NUL, PRN, LPT1, LPT2) open devices. Every call returns 0 or a DOS
  // error code.
  [[nodiscard]] int create(const std::string& path, uint8_t attrib, int& handle);
  [[nodiscard]] int create_new(const std::string& path, uint8_t attrib, int& handle);
  [[nodiscard]] int open(const std::string& path, OpenMode mode, int& handle);
  [[nodiscard]] int read(int handle, void* buf, uint32_t count, uint32_t& got);
  [[nodiscard]] int write(int handle, const void* buf, uint32_t count, uint32_t& written);
  [[nodiscard]] int seek(int handle, int32_t offset, Whence whence, uint32_t& pos);
  [[nodiscard]] int truncate(int handle);
  [[nodiscard]] int close(int handle);
  [[nodiscard]] int get_file_time(int handle, uint16_t& date, uint16_t& time);
  [[nodiscard]] int set_file_time(int handle, uint16_t date, uint16_t time);
  // Not in DOS: the host stamp of the file open on the handle (the drive's
  // file_stamp); 1 on drives and devices that have none.
  [[nodiscard]] int file_stamp(int handle, HostStamp& out);
  // Not in DOS: the fixed drives stop watching their host folders, every
  // check looking at the folder again. A run calls it once it has read what
  // it reads: the kernel lets a watch go only after a grace period of
  // several milliseconds, which then passes while the run ends.
  void stop_watching();
  // Not in DOS: the host path the file open on the handle was opened by
  // ("" on drives and devices that have none).
  std::string file_host_path(int handle);
  // Commit file (68h): what was written through the handle goes to the medium.
  [[nodiscard]] int commit(int handle);
  // The file's directory entry and FAT brought up to date on the medium, as
  // closing a duplicate of the handle (45h, 3Eh) does: a later reader of
  // the medium sees every byte written so far, but nothing waits for it to
  // be durable.
  [[nodiscard]] int update_directory(int handle);
  // The drive's write_out_interval for the file of a handle (0 for others).
  uint32_t update_interval(int handle);

  // Names (41h, 56h, 43h, 39h, 3Ah, 3Bh, 47h, 4Eh, 4Fh).
  [[nodiscard]] int remove(const std::string& path);
  [[nodiscard]] int rename(const std::string& from, const std::string& to);
  // Not in DOS: `from` takes the place of the existing file `to` in one step
  // (the drive's replace); 0 or a DOS error code, both files kept on failure.
  [[nodiscard]] int replace(const std::string& from, const std::string& to);
  [[nodiscard]] int get_attrib(const std::string& path, uint8_t& attrib);
  [[nodiscard]] int set_attrib(const std::string& path, uint8_t attrib);
  [[nodiscard]] int make_dir(const std::string& path);
  [[nodiscard]] int remove_dir(const std::string& path);
  // True when the directory holds nothing at all: no entry the program can
  // see, and none behind the drive that it cannot see.
  bool directory_empty(const std::string& path);
  [[nodiscard]] int change_dir(const std::string& path);
  // "DIR\SUB" without drive or leading "\", as DOS 47h; letter 0 = current drive.
  [[nodiscard]] int current_dir(char letter, std::string& path);
  [[nodiscard]] int find_first(const std::string& pattern, uint8_t attrib, FindData& out);
  [[nodiscard]] int find_next(FindData& data);

  // Not in DOS: host names of fixed drives (src/dos/host_names.h). The host
  // names of the directory components of an existing path and of its last
  // component, in order (0, or a DOS error code; 1 on drives without host
  // names).
  [[nodiscard]] int host_names(const std::string& path, std::vector<std::string>& names);
  // create_new and make_dir under a host name that shows as the path's last
  // component (the DOS name is used when it does not).
  [[nodiscard]] int create_new_named(const std::string& path, const std::string& host,
                                     uint8_t attrib, int& handle);
  [[nodiscard]] int make_dir_named(const std::string& path, const std::string& host);
  // Entries of a directory left out because no DOS name can show them.
  uint32_t unshown_names(const std::string& dir);
  // The DOS name under which the entry of folder `prefix` ("C:\DATA\",
  // "C:", "") whose host name is `host` shows: its 8.3 form or one of its
  // aliases, asked of the drive in their order; "" when there is none.
  std::string dos_name_of_host(const std::string& prefix, const std::string& host);
  // The DOS path ("C:\DATA", "C:\") of the host folder `host_dir` when it
  // lies on a fixed drive and each of its names shows as a DOS name; ""
  // otherwise.
  std::string dos_path_of_host(const std::string& host_dir);
  // Symbolic links of a directory: no DOS call shows, follows at the last
  // component, removes or replaces them.
  uint32_t links_left_out(const std::string& dir);

  // Not in DOS: whole files written behind the program's back, so that the
  // host work of one file overlaps the next. True when the drive of `path`
  // takes a file of `size` bytes that way now (fixed drives with room to
  // spare); a file it does not take is written through a handle.
  bool stores_behind(const std::string& path, uint64_t size);
  // Writes `req.bytes` as the file `path` beside its place and renames it
  // there once it is whole: 0 when that is under way (or a DOS error code,
  // nothing done). Every later call that looks at the file waits for it.
  [[nodiscard]] int store_behind(const std::string& path, StoreRequest req);
  // The stores that failed since the last call; with `wait`, once every
  // store has ended.
  std::vector<StoreFailure> store_failures(bool wait);

  // Drives (19h, 0Eh, 36h, 0Dh).
  char current_drive() const { return current_; }
  [[nodiscard]] int set_current_drive(char letter);
  // The DOS service's figures: at most 65,535 clusters of at most 32 KB, so
  // a large drive shows as 2 GB. For arithmetic in clusters.
  [[nodiscard]] int free_space(char letter, DiskFree& out);  // letter 0 = current drive
  // The drive's true size and free space, for what the user is shown.
  [[nodiscard]] int disk_space(char letter, DiskSpace& out);  // letter 0 = current drive
  void disk_reset();

  // Generic IOCTL and absolute sectors, for formatting (440Dh, 25h, 26h).
  // Drives without them (fixed drives) answer 1, invalid function.
  [[nodiscard]] int get_device_params(char letter, DeviceParams& out);
  // RemovableDrive::unreadable_format of a drive; "" on other drives.
  std::string unreadable_format(char letter) const;
  [[nodiscard]] int set_device_params(char letter, const DeviceParams& in);
  [[nodiscard]] int format_track(char letter, uint16_t head, uint16_t cylinder);
  [[nodiscard]] int get_media_id(char letter, MediaId& out);
  [[nodiscard]] int set_media_id(char letter, const MediaId& in);
  [[nodiscard]] int read_sectors(char letter, uint32_t first, uint16_t count, void* buf);
  [[nodiscard]] int write_sectors(char letter, uint32_t first, uint16_t count, const void* buf);
  [[nodiscard]] int set_access_flag(char letter, bool allowed);
  bool is_removable(char letter);
  // True when the file lies where the drive table keeps diskettes: inside a
  // diskette box folder, or an image file or device of a diskette drive,
  // seen through a fixed drive. Such files are the archive volumes
  // themselves: a run must never archive or remove them.
  bool holds_diskettes(const std::string& path);
  // Not in DOS: identity, not spelling (src/dos/own_files.cpp). True when
  // the two paths lead to one host file or folder (device and inode), by
  // whatever links lead there; false when either has none.
  bool same_host_file(const std::string& a, const std::string& b);
  // True when the host file behind `path` (or, for a name not made yet, its
  // folder and host name) is one of the program's own outside the
  // catalogue: the running program and, beside it and in the program
  // directory, brim, brim-disk, brim-dcl, brim-install, BRIM.HLP,
  // README.1ST and the launchers; the drive table file, its folder and
  // everything in it.
  bool own_host_file(const std::string& path);
  // holds_diskettes or own_host_file, the file and its folder looked up
  // once for both.
  bool own_or_diskette_file(const std::string& path);
  // Diskette-box drives (src/dos/diskette/box.h): the diskettes in the box
  // behind the drive, sorted; what one holds ("volume 3", "blank", ...; ""
  // when there is no such diskette); putting one into the drive; and making
  // a new blank (unformatted) one of the drive's capacity, with `serial`, and
  // putting it in. On other drives there is no box: nothing, "" and false.
  bool has_diskette_box(char letter) const;
  std::vector<std::string> box_diskettes(char letter) const;
  std::string box_diskette_contents(char letter, const std::string& name) const;
  // The format of a diskette of the box ("720K"), told by its size; "" when
  // none is.
  std::string box_diskette_format(char letter, const std::string& name) const;
  [[nodiscard]] bool insert_diskette(char letter, const std::string& name, std::string& error);
  [[nodiscard]] bool insert_blank_diskette(char letter, uint32_t serial, std::string& error);

  // Resolves a DOS path (drive letter optional, relative allowed) to its
  // drive and the absolute drive-relative path; `..` never climbs above the
  // root. 0, 3 (path not found / not 8.3) or 15 (invalid drive).
  [[nodiscard]] int resolve(const std::string& path, char& letter, std::string& absolute) const;
  // The host file or folder behind an existing path on a fixed drive; ""
  // on other drives or when there is none.
  std::string host_path(const std::string& path);
  // "X:\DIR\NAME.EXT" of a path.
  std::string full_path(const std::string& path) const;

  // Critical errors: drives call raise(); the handler installed by the
  // program answers. The default hook fails every call.
  void set_critical_hook(CriticalHook hook);
  CriticalAnswer raise(const CriticalError& err) override;

  // The rest of DOS and the PC.
  void set_verify(bool on) { verify_ = on; }
  bool verify() const { return verify_; }
  uint8_t& motor_count() { return motor_count_; }
  uint16_t version() const { return 0x0500; }  // major in high byte: DOS 5.00
  uint32_t free_memory() const;
  // The clock set by set_clock, else the BRIMVALE_NOW moment read when
  // this Dos was made, else the host clock.
  DateTime now() const;
  void set_clock(std::function<DateTime()> clock) { clock_ = std::move(clock); }
  // Runs a command through COMSPEC (or /bin/sh -c); an empty command starts
  // an interactive shell. Returns the exit status, -1 when it cannot start.
  [[nodiscard]] int run_command(const std::string& command);
  // An environment variable given to every command started by run_command
  // (the program's own environment stays as it is).
  void set_child_environment(const std::string& name, const std::string& value) {
    child_env_[name] = value;
  }
  // Console output (DOS handle 1); the screen toolkit may redirect it.
  void print(const std::string& text);
  void set_console(std::function<void(const std::string&)> sink) { console_ = std::move(sink); }
  // The program directory, "C:\BRIM\" style, ending in a backslash.
  std::string program_dir() const { return program_dir_; }
  void set_program_dir(const std::string& dir) { program_dir_ = dir; }
  // Works out the program directory from the host path of the running
  // executable (the DOS form of its folder when that lies on a fixed drive
  // and every component is a visible 8.3 name, else C:\BRIM\, made when
  // missing), sets it and returns it.
  std::string locate_program_dir(const std::string& executable);
  // Not in DOS: one process per program directory. Holds the file `path`
  // (made when missing) for this process alone for as long as it lives, by
  // an advisory lock that ends with the process, however it ends. 0 when
  // held (also when this process holds it already); kSharingViolation when
  // another process holds it, `holder` then its process ID (0 unknown); or
  // another DOS error code.
  [[nodiscard]] int hold_exclusive(const std::string& path, long& holder);
  // True when another process holds `path` so (`holder` as above); takes
  // nothing.
  bool held_elsewhere(const std::string& path, long& holder);
  // Printer devices (from the drive table); unmapped ones use the default:
  // the `lp` command when it exists, else LPTn.TXT in the program directory.
  void set_printers(PrinterTable printers) { printers_ = std::move(printers); }
  // The printer target an open of `device` ("PRN", "LPT1", "LPT2") uses.
  std::string printer_target(const std::string& device) const;

 private:
  std::map<char, DriveSpec> table_;
  DriveFactory factory_;
  std::map<char, std::unique_ptr<Drive>> drives_;
  std::map<char, std::string> cwd_;                          // per drive, "\" or "\DIR"
  std::optional<std::vector<std::string>> diskette_places_;  // canonical host paths
  std::pair<std::string, std::string> canonical_folder_;     // the last folder asked, canonical
  // A path on a fixed drive as the program-file checks look at it
  // (src/dos/own_files.cpp).
  struct HostPlace;
  bool host_place(const std::string& path, HostPlace& at);
  void look_up_file(HostPlace& at);
  const std::string& folder_host(HostPlace& at);
  bool diskettes_at(HostPlace& at);
  bool own_at(HostPlace& at);
  std::vector<std::unique_ptr<OpenFile>> handles_;
  char current_ = 'C';
  bool verify_ = false;
  uint8_t motor_count_ = 0;
  CriticalHook hook_;
  std::function<DateTime()> clock_;
  std::optional<DateTime> fixed_now_;
  std::map<std::string, std::string> child_env_;
  std::function<void(const std::string&)> console_;
  std::string program_dir_ = "C:\\BRIM\\";
  PrinterTable printers_;
  // Device and inode pairs of own_host_file, found at its first call.
  struct OwnFiles {
    std::vector<std::pair<uint64_t, uint64_t>> files;    // the files themselves
    std::vector<std::pair<uint64_t, uint64_t>> folders;  // folders all of whose entries are own
    std::vector<std::pair<uint64_t, uint64_t>> program_folders;  // where own names are own
    std::string last_folder;                                     // the folder last asked, host
    std::pair<uint64_t, uint64_t> last_folder_id{0, 0};
  };
  std::optional<OwnFiles> own_files_;
  // The lock of hold_exclusive (src/dos/program_lock.cpp).
  struct DirectoryLock {
    int fd = -1;
    std::string path;
    DirectoryLock() = default;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock();
  };
  DirectoryLock directory_lock_;
  // The fault BRIMVALE_WRITE_FAULT asks for: the write it strikes (0 none),
  // and whether it is a full disk rather than a kill.
  unsigned long write_fault_at_ = 0;
  bool write_fault_full_ = false;
  unsigned long file_writes_ = 0;
  unsigned long change_fault_at_ = 0;  // BRIMVALE_CHANGE_FAULT
  unsigned long file_changes_ = 0;
  void change_point();

  const DriveSpec* diskette_box_of(char letter) const;
  int check_drive(char letter, Drive*& out) const;
  int locate_entry(const std::string& path, Located& out) const;
  int locate_folder(const std::string& path, Located& out) const;
  int locate_pair(const std::string& from, const std::string& to, Located& a, Located& b) const;
  int removable_drive(char letter, RemovableDrive*& out) const;
  int split_path(const std::string& path, char& letter, std::string& dir, std::string& name) const;
  int new_handle(std::unique_ptr<OpenFile> f, int& handle);
  OpenFile* file_of(int handle) const;
  size_t file_count() const;
  enum class Opening { Open, Create, CreateNew };  // 3Dh, 3Ch (truncates), 5Bh
  int open_or_create(const std::string& path, Opening how, uint8_t attrib, OpenMode mode,
                     int& handle, bool devices = true, const std::string& host = {});
  int open_device(const std::string& device, int& handle);
  int open_printer_target(OpenFile& f, const std::string& target);
  int open_printer_file(OpenFile& f, const std::string& path);
  int write_printer(OpenFile& f, const void* buf, uint32_t count, uint32_t& written);
  void close_printer(OpenFile& f);
};

// The host path of the running executable ("" when unknown).
std::string executable_path();
// The shell folder the program was started from: BRIMVALE_PWD when the
// launcher set it (it changes to the program directory first), else the
// process's own working directory ("" when unknown).
std::string shell_folder();

// A command line for the host shell with NUL as a redirection target
// (">nul", "> nul", "2>nul", "<nul") turned into /dev/null; nothing else changes.
std::string map_nul_redirections(const std::string& cmd);

}  // namespace dos
