// Restoring one archived file (ZOLTR): mount the volume the current file
// index record names, read the member header, decide whether an existing
// file may be replaced, expand the data into the target file (following the
// volume chain), give back date, time and attributes and compare the check
// value.
//
// Member headers and catalogue records come from diskettes and are treated
// as outside input: a name that is not a plain DOS 8.3 file name, a
// directory that is not a proper DOS path or a length that does not fit
// the record is reported as damage and nothing is written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/member.h"
#include "archive/zip.h"
#include "base/result.h"
#include "dos/handle.h"
#include "housekeeping/dirwalk.h"

namespace restore {

// ZOLTR results.
constexpr int kRestored = base::kDone;  // restored, or skipped by the overwrite rules or the user
constexpr int kStampFailed = 1;         // the data is written, the date stamp could not be set
constexpr int kFailed = base::kFailed;
constexpr int kCheckFailed = 12;

// The largest file restored through memory and written behind the
// program's back (src/dos/write_behind.h).
constexpr int32_t kLargestBehind = 4 << 20;

// The longest header body a volume may hold.
constexpr size_t kMaxHeaderBody = archive::mhdr::kMaxReclen;

// True for "X:\", "X:\DIR\SUB\" and relative forms ("SUB\", "\DIR"):
// every component a plain 8.3 name that is not a device, no "." or "..",
// at most 66 characters.
bool valid_dos_dir(const std::string& dir);
// True for a plain 8.3 file name that names no device.
bool valid_file_name(const std::string& name);

// Reads and checks a member header from the bytes starting at its length
// word. 0 a usable header; 1 the bytes are not a header (length, tag,
// strings); 2 a header whose name, directory, size, attributes or type
// cannot be those of a file archived by this system.
[[nodiscard]] int check_member_header(const uint8_t* bytes, size_t size,
                                      archive::MemberHeader& out);

// The host names a member header carries (its third and fourth strings),
// checked as outside input: each must be one path component (no "/", no
// NUL, not "." or "..", at most 255 bytes, valid UTF-8) that shows, through
// the alias rule, as exactly the DOS name it stands for.
struct HostNames {
  std::string file;               // for `filename`; empty: none usable
  std::vector<std::string> dirs;  // one for each component of `dir`; empty: none usable
};
HostNames header_host_names(const archive::MemberHeader& h);
// Its two halves: the file's name, and the names of the folders.
std::string file_host_name(const archive::MemberHeader& h);
std::vector<std::string> dir_host_names(const archive::MemberHeader& h);

class Restorer {
 public:
  Restorer(archive::Context& ctx, archive::VolumeGate& gate, archive::Zip& zip,
           housekeeping::DirState& dirs)
      : ctx_(ctx), gate_(gate), zip_(zip), dirs_(dirs) {}

  // Restores (or verifies) the member of ctx.run.fileindx into
  // target_dir (empty: the directory in the member header).
  [[nodiscard]] int ZOLTR(const std::string& target_dir);
  // Reports the files written behind since the last call that did not
  // reach their places or came out with another check value (with `wait`,
  // once all have ended): kRestored when none did, else the result such a
  // file's ZOLTR would have given (kFailed before kCheckFailed).
  // `of_last`: whether one of them is the file of the last call.
  [[nodiscard]] int files_behind_result(bool wait, bool* of_last = nullptr);

  char action = 'R';        // 'R' restore, 'X' restore of a catalogue copy member
  bool verify_run = false;  // decompress and check only; nothing is written
  // Adds the size of a skipped file to the run's progress count.
  std::function<void(uint32_t bytes)> skipped;
  // Sounds a tone sequence (the shell's tones).
  std::function<void(int sequence)> tone;
  // Called once the header is read, with the host names the file is
  // restored under (for the progress screen).
  std::function<void(const HostNames& names)> names_read;

  // What the last call worked on (for the run's screens and for tests).
  archive::MemberHeader header;
  std::string target;
  HostNames host_names;
  // What the member keeps of the Linux file (none from older volumes).
  dos::HostAttributes kept;

 private:
  int damaged(const std::string& what);
  bool replace_existing(const std::string& path);
  bool newer_than_disk(const std::string& path);
  // The steps of ZOLTR: each gives the call's result, or kGoOn when the
  // next step follows.
  static constexpr int kGoOn = -1;
  int mount_and_seek(const catalog::FILEINDX& rec);
  int read_header(const catalog::FILEINDX& rec);
  int target_path(const std::string& target_dir, std::string& dir, std::string& path);
  int refuse_target(const std::string& path);
  std::string full_target(const std::string& path);
  int create_target(const std::string& dir, const std::string& path, dos::Handle& out);
  int put_in_place(const std::string& path);
  // An empty file under the member's host name in place of the new target.
  int hold_host_name(const std::string& path);
  // Removes that empty file again when the restore fails.
  void drop_holder(const std::string& path);
  int write_data(const catalog::FILEINDX& rec, const std::string& path, dos::Handle& out);
  int restore_behind(const catalog::FILEINDX& rec, const std::string& path);
  static std::function<dos::StorePrepared(std::vector<uint8_t>&)> expansion(char ctype,
                                                                            int32_t fsize,
                                                                            uint32_t check);
  int report_store_failure(const dos::StoreFailure& f);
  void show_check_error(const std::string& shown);
  int set_attributes(const std::string& path);
  // The permission bits the restored file gets, when the member has them.
  std::optional<uint32_t> restored_bits();
  std::optional<uint32_t> folder_bits(const std::string& dir);
  uint32_t process_umask();  // read once, at the first file that needs it
  int give_kept(const std::string& path);
  void narrow_work_file();
  int compare_check(const catalog::FILEINDX& rec, const std::string& path);

  // The file the data of the current call goes to, and the attributes of
  // the file it replaces (-1 when there is none).
  std::string temp_;
  int old_attrib_ = -1;
  std::set<std::string> cleaned_dirs_;  // folders rid of stale work files in this run
  struct WorkFileGuard {
    Restorer& r;
    ~WorkFileGuard();
  };
  void remove_stale_work_files(const std::string& dir);
  bool holding_ = false;  // the target is an empty file made to hold its host name
  std::optional<uint32_t> umask_;
  // What the last file's folder gave, kept while the files of one folder
  // follow each other: its directory checked, its host names, its full form.
  std::string checked_dir_;
  struct DirNames {
    std::string dir, str4;
    std::vector<std::string> names;
  } dir_names_;
  struct FullForm {
    std::string given, full;
  } full_dir_, program_dir_;

  archive::Context& ctx_;
  archive::VolumeGate& gate_;
  archive::Zip& zip_;
  housekeeping::DirState& dirs_;
};

}  // namespace restore
