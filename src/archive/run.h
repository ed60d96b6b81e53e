// The archive run: takes the PROCESS list of a selection and archives the
// files one after another with ASTART, on a full-screen progress display
// with a percentage bar and a volume gauge. The user may stop between files;
// a disk I/O error (a DOS critical error) offers a recovery choice that can
// roll the run back to the first file whose member may not be safe. At the
// end the list of archived files is written for removal and the catalogue
// copy is saved on the last volume.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/member.h"
#include "archive/process.h"
#include "archive/progress.h"
#include "archive/zip.h"
#include "ui/toolkit.h"

namespace archive {

// Files whose names contain one of these are stored (ctype 'N'), not
// compressed: they are compressed already.
constexpr const char* kStoredExtensions[] = {".GIF", ".ZIP", ".ARC", ".LZH",
                                             ".ARJ", ".ZOO", ".PAK"};
// True when `name` holds one of them (plain, case-sensitive substring test).
[[nodiscard]] bool stored_name(const std::string& name);

// Bytes before a failed member's header from which members are archived
// again after an I/O error.
constexpr int32_t kRollbackBytes = 15000;

// The choices of the I/O error recovery box (1-based as the box returns them).
enum RecoveryChoice {
  kRecoverQuit = 1,
  kRecoverContinue = 2,
  kRecoverRetry = 3,
  kRecoverNewDisk = 4
};

// What the run calls in the rest of the program.
struct RunHooks {
  // WRITE_PR: the list of archived files for removal.
  std::function<int()> write_pr;
  // ZoltSavI with the program path: the catalogue copy (and, after a
  // completed run, the removal of the archived files).
  std::function<int(const std::string& program_path)> index_save;
  // The screen frame (background and title line) with a title.
  std::function<void(const std::string& title)> title;
};

// What the selection leaves for the run, beside Program::run_expiration.
struct RunChoices {
  int32_t groupid = 0;      // the chosen group's id (0 none)
  char reset_backup = 'N';  // 'Y': clear the archive bit of each archived file
};

// A file archived in this run: where its member and catalogue record lie.
struct Archived {
  int32_t index = 0;  // PROCESS list index
  std::string path;   // full path
  int16_t disknbr = 0, ldisknbr = 0;
  int32_t offset = 0, csize = 0, fsize = 0;
  uint16_t fdate = 0, ftime = 0;
  bool rolled_back = false;  // taken back: its record marked deleted, or never appended
  bool unlisted = false;     // taken back before its record was appended
  // The host stamp of the file as its member was read; the removal after
  // the run leaves a file whose stamp is another alone.
  bool stamped = false;
  dos::HostStamp stamp{};
  std::string host{};  // the host path the member was read from
};

class ArchiveRun {
 public:
  ArchiveRun(Context& ctx, VolumeGate& gate, MemberWriter& writer, Zip& zip, ProcessList& list,
             RunChoices& choices, RunHooks hooks)
      : ctx_(ctx),
        gate_(gate),
        writer_(writer),
        zip_(zip),
        list_(list),
        choices_(choices),
        hooks_(std::move(hooks)) {}

  // 0 when the run ended (completed, failed, or nothing to do), -1 when the
  // user quit between files.
  [[nodiscard]] int archive_run(const std::string& program_path);

  // Clears the archive bit: attributes = fattr & ~0x20. 0, or the DOS code
  // after "ResetAttr:  Error setting attribute on %s".
  int ResetAttr(const PROCESS& rec);

  // The thermometer: adds `count` to the running sum (0 restarts it and
  // opens the window); filled cells trunc(19 x sum / total).
  void percentage(uint32_t count);
  void close_percentage();

  // Files archived and still catalogued (not rolled back) in the last run,
  // by path: what the removal after the run may act on.
  const std::map<std::string, Archived>& archived() const { return by_path_; }

  VolumeGauge gauge;

  // Statistics of the progress display.
  int32_t files_total = 0, files_done = 0;
  int64_t bytes_total = 0, bytes_done = 0;
  Thermometer thermometer;

 private:
  // The file being archived and where its header went (before ASTART:
  // where it was to go).
  struct CurrentFile {
    PROCESS rec;
    int16_t volume = 0;
    int32_t offset = 0;
  };
  // The steps of the run: the empty list, the start, one member, the
  // statistics of an archived file, the Esc question between files, and
  // the three ways a run ends.
  void nothing_to_do();
  void start_run();
  // write_member's result for a file that was no longer there.
  static constexpr int kLeftOut = 1;
  [[nodiscard]] int write_member(int32_t i, CurrentFile& current);
  void compress_ahead(int32_t i);
  char ctype_for(const std::string& name) const;
  // write_member's result for a file that might not fit in the one
  // ARCHIVE.DAT of a fixed archive drive.
  static constexpr int kArchiveFileFull = 30;
  // Header and trailer besides the texts; what an implode adds at most
  // besides its 9 bits a byte.
  static constexpr int64_t kMemberFrame = 128, kDataSlack = 64;
  // The member of a file of `fsize` bytes (texts: path and description)
  // fits in what the archive file may still take.
  bool fits_archive_file(int32_t fsize, char ctype, size_t texts);
  // Reports the full archive file and ends the run; nothing is removed.
  void archive_file_full(bool wrote);
  void count_archived(const PROCESS& rec);
  void reset_archive_bit(const PROCESS& rec);
  bool quit_asked();
  void stop_run(bool wrote);
  void quit_run(const std::string& program_path);
  void complete_run(const std::string& program_path);

  void draw_screen();
  void show_statistics();
  void show_file(const PROCESS& rec, const std::string& name);
  void disk_gauge(char drive, int32_t space);
  void update_group();
  [[nodiscard]] int recover(int32_t& i, int32_t header_offset, int16_t header_volume,
                            bool member_ok);
  [[nodiscard]] int32_t roll_back(int32_t current, int32_t header_offset, int16_t header_volume);
  size_t first_waiting() const;
  void take_back_waiting();
  void take_back(Archived& a);
  void finish();
  void free_list();
  void tone(int n);
  uint8_t normal() const;

  Context& ctx_;
  VolumeGate& gate_;
  MemberWriter& writer_;
  Zip& zip_;
  ProcessList& list_;
  RunChoices& choices_;
  RunHooks hooks_;

  std::vector<Archived> run_;  // members written in this run, in order
  std::map<std::string, Archived> by_path_;
  char run_ctype_ = 'N';            // the options' ctype at the start: files not stored
  CompressAhead* ahead_ = nullptr;  // while the run goes on
  int32_t next_ahead_ = 0;          // the next file to consider compressing ahead
  // Records read by the look-ahead, by list index, each with the host path
  // its file was queued under ("" when it was not queued).
  struct Looked {
    PROCESS rec;
    std::string host;
  };
  std::map<int32_t, Looked> looked_;
  static constexpr int32_t kRecordsAtOnce = 64;
};

}  // namespace archive
