// The catalogue: the options and status file, the file, volume and group
// indexes and the selection work file DISK.FIL, all in the program
// directory, their names prefixed with the installation ID.
//
// All state lives in a Catalog that the program context owns and passes in;
// the services a catalogue operation needs (DOS, error reports, the orderly
// exit, ...) come in a Services bundle.
//
// Start-up sets Catalog::id and calls open_catalog with the program
// directory (kFailed: go to the orderly exit); the orderly exit calls
// close_catalog (kFailed: the options could not be saved). Utilities that rewrite
// index files close the catalogue first and open it again afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/report.h"
#include "base/result.h"
#include "catalog/records.h"
#include "dos/dos.h"

namespace catalog {

// File name templates; "xxx" is replaced by the installation ID.
constexpr const char* kOptionsTemplate = "xxxVALEX.DAT";
constexpr const char* kFileIndexTemplate = "xxxFILIX.DAT";
constexpr const char* kVolumeIndexTemplate = "xxxVOLIX.DAT";
constexpr const char* kGroupIndexTemplate = "xxxGRPIX.DAT";
constexpr const char* kWorkFileName = "DISK.FIL";
// Held locked by the process that has the catalogue open (dos::hold_exclusive).
constexpr const char* kLockFileName = "BRIMVALE.LCK";
constexpr size_t kWorkBufferSize = 4096;

// What the program provides to the catalogue.
struct Services {
  dos::Dos& dos;
  base::Reporter& reporter;
  // The orderly exit; in the program it never returns. When it is empty (or
  // returns), the operation that needed it fails with kFailed.
  std::function<void()> orderly_exit;
  // Sets the program-wide help topic number.
  std::function<void(int)> set_help_topic;
  // Closes the volume label file and the archive data file when they are
  // open (the volume layer); called by close_catalog after the index files.
  std::function<void()> close_volume_files;
  // False on a monochrome display: the textured background is then off.
  bool colour_display = true;
};

// Record I/O state of the file index (IOMF).
struct FileIndexState {
  int32_t read_count = 0;  // records read since the last start; -1 after the end
  bool in_step = true;     // the file position follows the last record read
  FileRecord stored{};     // the record last read or appended by IOMF
  std::string damage;      // set at open when the file does not hold whole records
  // Records are read through this buffer, a block at a time: the handle
  // stands `ahead` bytes past the end of the last record read.
  std::vector<uint8_t> ahead_bytes;
  uint32_t ahead_at = 0;    // next unread byte in ahead_bytes
  uint32_t ahead_held = 0;  // bytes of ahead_bytes read from the file
};

// Record I/O state of the volume index (IOMV).
struct VolumeIndexState {
  int32_t read_count = 0;
  int16_t key = 0;      // volser of the record last read, found, appended or rewritten; 0 none
  int32_t offset = -1;  // file offset of that record; -1 none
  bool in_step = true;
  std::string damage;
};

// Record I/O state of the group index (IOMG).
struct GroupIndexState {
  int32_t current = 0;  // groupid of the live record last read; 0 at the start, -1 after the end
  bool next_known = false;    // the next group number has been determined in this run
  bool next_recheck = false;  // the file may have been replaced since: check it again
  int32_t next = 1;           // the next group number to give
  bool in_step = true;
  GroupRecord stored{};
  std::string damage;
};

struct Catalog {
  std::string id = "BRM";    // installation ID, three characters
  std::string program_path;  // as given to the last open
  std::string program_dir;   // up to and including the last backslash

  AOPTREC options;                   // valid from start-up to exit
  bool created = false;              // the last open made the options file: a new catalogue
  bool textured_background = false;  // run setting derived at open

  // DOS handles; -1 when closed. FILHAND, VOLHAND, GRPHAND.
  int opthand = -1;
  int filhand = -1;
  int volhand = -1;
  int grphand = -1;
  int diskfil = -1;  // DISK.FIL, opened for update; whoever reopens it keeps the handle here
  std::vector<uint8_t> diskfil_buffer;  // allocated at the first open, then reused

  FileIndexState fileix;
  VolumeIndexState volix;
  GroupIndexState grpix;

  // program_dir + the template with the ID over its "xxx".
  std::string file_name(const char* name_template) const;
  std::string options_file() const { return file_name(kOptionsTemplate); }
  std::string file_index() const { return file_name(kFileIndexTemplate); }
  std::string volume_index() const { return file_name(kVolumeIndexTemplate); }
  std::string group_index() const { return file_name(kGroupIndexTemplate); }
  std::string work_file() const { return program_dir + kWorkFileName; }
  std::string lock_file() const { return program_dir + kLockFileName; }
  bool is_open() const { return opthand >= 0 || filhand >= 0 || volhand >= 0 || grphand >= 0; }
};

// True when `path` (a full DOS path, any case) names a file of the
// program's own in the program directory `program_dir` (ending in '\\'):
// the catalogue files of any installation ID (???VALEX.DAT, ???FILIX.DAT,
// ???VOLIX.DAT, ???GRPIX.DAT), the lock file and the work files DISK.FIL, BRIMVALE.DEL,
// SORTWKnn.$$$ and BRIM.TMP. These are never archived, deleted or stubbed.
bool own_file(const std::string& program_dir, const std::string& path);
// The files a run must leave alone, known by the host file (device and
// inode) wherever a link or alias leads: own_file, whatever path leads to
// the program directory; every restore work file BRIMRSnn.$$$; the diskettes
// of the drive table where a fixed drive sees them (a diskette box folder,
// an image file): those are the archive volumes themselves; the programs,
// help file and launchers, the drive table and its folder
// (dos::Dos::own_host_file). Never archived, removed, stubbed or restored over.
bool protected_file(dos::Dos& dos, const std::string& program_dir, const std::string& path);
// True when the last component of `path` is a restore work file name,
// BRIMRSnn.$$$.
bool restore_work_name(const std::string& path);

// The refusal when another process has the catalogue of `program_dir`
// open (`holder` its process ID, 0 unknown).
std::string catalogue_in_use(const std::string& program_dir, long holder);

// Opens the catalogue; `program_path` is the program's path (its directory
// part is the program directory) or the program directory itself, ending in
// a backslash. kDone, or kFailed after the cause was reported.
[[nodiscard]] base::Result open_catalog(Catalog& cat, const Services& svc,
                                        const std::string& program_path);
// Saves the options, then closes everything and deletes DISK.FIL. kDone, or
// kFailed when saving failed (then nothing is closed).
[[nodiscard]] base::Result close_catalog(Catalog& cat, const Services& svc);
// Writes the options record at offset 0. kDone (also when the options file
// is not open), or kFailed after a report.
[[nodiscard]] base::Result save_options(Catalog& cat, const Services& svc);

// "Clean archive indexes". The dialog draws the background, the title and
// the choice box (the texts below) and says whether the user chose "Yes";
// `message` shows the closing message.
struct CleanDialog {
  std::function<bool()> confirm;
  std::function<void(const std::string&)> message;
};
constexpr const char* kCleanTitle = "Refresh Indexes";
constexpr const char* kCleanLines[] = {
    "Refreshing the indexes will erase all information about archived files.",
    " ",
    "             Are you sure you want to refresh the indexes?",
};
constexpr const char* kCleanChoices[] = {"Yes", "No"};  // "Yes" highlighted
constexpr const char* kCleanDone = "Indexes successfully refreshed";
// 1 when the indexes were emptied (the caller opens the catalogue again),
// kStopped when the user declined or the catalogue could not be closed.
[[nodiscard]] int clean_archive_indexes(Catalog& cat, const Services& svc,
                                        const CleanDialog& dialog);

// The immediate stop: report, then end with status 8 without closing anything.
[[noreturn]] void immediate_stop(const Services& svc, const std::string& message);
// An immediate stop naming the damage when an index file did not end at a
// record's end when it was opened: called before a record is appended and
// before the indexes are saved to a volume.
void refuse_damaged_indexes(const Catalog& cat, const Services& svc);
[[noreturn]] void immediate_stop_dos(const Services& svc, const std::string& message,
                                     int dos_error);

// Today as a DOS packed date.
uint16_t dos_date(const dos::DateTime& t);

}  // namespace catalog
