// The archive volumes: mounting the right diskette (BAKMDSK and its prompt
// new_disk), the gate to each volume's ARCHIVE.DAT (ZOLTOARC), the reread
// check of a finished volume, and the catalogue copy written at the end of
// a run (ZoltSavI, SAVI) with the rebuild that reads it back.
//
// One Volumes per program. It owns the label handle LBLHAND, the current
// LABELFIL, the volume index record mounting handled last, the two
// ARCHIVE.DAT streams, the format-at-once flag and the member transfer
// machinery (Zip, MemberWriter) that archiving and restoring use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/member.h"
#include "archive/zip.h"
#include "catalog/label.h"
#include "catalog/record_op.h"
#include "catalog/records.h"
#include "volumes/diskette_format.h"

namespace volumes {
// The label record lives with the other records in the catalogue layer.
using catalog::continuation_only;
using catalog::decode_label;
using catalog::first_copy_offset;
using catalog::fresh_label;
using catalog::IndexKind;
using catalog::label_number;
using catalog::label_path;
using catalog::LABELFIL;
namespace lbl = catalog::lbl;

constexpr const char* kArchiveFileName = "ARCHIVE.DAT";
constexpr int32_t kRereadBlock = 20480;
constexpr int16_t kHardDiskType = 10;  // arcdtype of an archive drive that is not a diskette

// Mount modes of BAKMDSK.
constexpr int kMountOutput = 0;  // output, nothing mounted: lastdisk, else a free or new volume
constexpr int kMountNextOutput =
    1;                          // output volume full: a free or new volume, its ARCHIVE.DAT deleted
constexpr int kMountInput = 3;  // input: the volume asked for

// ZOLTOARC requests.
constexpr int kOpenOutput = 0;
constexpr int kOpenInput = 1;
constexpr int kNextVolume = 2;

// The highest volume number a label file name holds (VOL_9999.VOL).
constexpr int kLastVolume = 9999;

// new_disk prompt types and results.
constexpr int kPromptNew = 1;
constexpr int kPromptExisting = 2;
constexpr int kDiskQuit = base::kStopped;
constexpr int kDiskStartNew = -5;
constexpr int kDiskReady = 0;
constexpr int kDiskFormatNow = 1;

// The diskettes of a drive's diskette box, for the F4 pick list of the
// mount prompt.
class DisketteBox {
 public:
  virtual ~DisketteBox() = default;
  virtual std::vector<std::string> diskettes() = 0;  // names, sorted
  // What a diskette holds ("volume 3", "blank", "unformatted"), so the
  // list tells volumes apart; "" when not known.
  virtual std::string contents(const std::string& name) {
    (void)name;
    return {};
  }
  // Its format ("720K"), "" when not known.
  virtual std::string format(const std::string& name) {
    (void)name;
    return {};
  }
  // Puts a diskette of the box into the drive. False and a message when not.
  [[nodiscard]] virtual bool insert(const std::string& name, std::string& error) = 0;
  // Makes a new blank (unformatted) diskette of the drive's capacity in the
  // box and puts it into the drive.
  [[nodiscard]] virtual bool insert_blank(std::string& error) = 0;
};

// The box of a diskette-box drive of the drive table; null for every other
// drive.
std::unique_ptr<DisketteBox> make_diskette_box(dos::Dos& dos, char drive);

class Volumes : public archive::VolumeGate {
 public:
  explicit Volumes(archive::Context& ctx);
  ~Volumes() override;
  Volumes(const Volumes&) = delete;
  Volumes& operator=(const Volumes&) = delete;

  // ---- mounting
  // Mounts a volume of the archive drive `drive`: for kMountInput the
  // volume `volume`, for the output modes the one they choose (`volume` is
  // not looked at). The mounted volume's number (1 for an archive drive
  // that is not a diskette), or -1 when the user gave up or the volume
  // cannot be used.
  [[nodiscard]] int BAKMDSK(int mode, char drive, int volume);
  // The mount prompt for `volume` in `drive`. -1 Quit, -5 "Start new disk",
  // 0 Enter, 1 "Format Immediately" (format_now is then set).
  [[nodiscard]] int new_disk(int type, char drive, int volume);
  // Seeks LBLHAND to 0 and writes the 66-byte label; failures stop the program.
  void rewrite_label();
  // rewrite_label without the stop: false with the message when it fails.
  [[nodiscard]] bool write_label(std::string& error);
  // Closes LBLHAND (if open) with the close message of the mode; failures
  // stop the program.
  void close_label(const char* message);

  // ---- ARCHIVE.DAT
  [[nodiscard]] int ZOLTOARC(int request) override;
  archive::PFILE* output() override { return out_.get(); }
  int64_t room_in_archive_file() override;
  // The most the catalogue copy may take of ARCHIVE.DAT at the end of a run.
  int64_t catalogue_copy_bound();
  archive::PFILE* input() override { return in_.get(); }
  int16_t label_next() const override { return LBLHAND >= 0 ? label.next : 0; }
  // "%c:%s%s": archive drive, archive path, ARCHIVE.DAT.
  std::string archive_path() const;
  // Closes the label and both streams (the catalogue's close does this); an
  // input that fails to close ends the program through the orderly exit.
  void close_files();

  // ---- reread verification
  // 0 read to the end or skipped (verify not 'Y'), 8 a read failed, -1 the
  // file could not be opened or closed.
  [[nodiscard]] int reread_check(const std::string& path);
  // Reads keys until one whose upper-case character is in `keys`, or Esc;
  // other keys sound tone sequence 1. The key in upper case, Esc as 27.
  int key_wait(const std::string& keys);

  // ---- the catalogue copy
  // End of an archive run: saves the copy when the run state asks for it,
  // closes and reopens the catalogue (program_path as for open_catalog),
  // removes the archived files after a completed run, shows the closing box.
  // The closing box's key; 0 when nothing was due.
  int ZoltSavI(const std::string& program_path);
  // Writes the four catalogue members onto the volume. 0 or 8.
  [[nodiscard]] int SAVI();
  // "Restore Indexes": restores the four catalogue files from the copy the
  // label of the diskette in the drive describes. 0 success, -2 Esc at the
  // first prompt, anything else failure.
  [[nodiscard]] int rebuild();

  // ---- state of this subsystem
  int LBLHAND = -1;          // the open label of curvol, or -1
  LABELFIL label;            // the current label record
  catalog::VOLINDX volindx;  // the volume index record mounting read or wrote last
  bool format_now = false;   // "Format Immediately" chosen at the prompt
  archive::Zip zip;          // the member transfers
  archive::MemberWriter writer;
  Formatter formatter;

  // ---- provided by other subsystems
  // Restores the current file index record's member into the target
  // directory with action 'X' (the restore of one file). Result as ZOLTR's.
  std::function<int(const std::string& target_dir)> zoltr;
  // Removes the archived files of a completed run (or turns them into stubs).
  std::function<void()> remove_archived;
  // The volume gauge in fraction mode, for formatting progress.
  std::function<void(char drive, long done, long total)> fraction_gauge;
  // Empties that gauge when a format ends without a diskette.
  std::function<void(char drive)> clear_gauge;
  // The diskette box of a drive; null when the drive has none. Defaults to
  // the box of the drive table's diskette-box drives.
  std::function<std::unique_ptr<DisketteBox>(char drive)> box_for;

 private:
  // The reading of reread_check, under its wait window.
  [[nodiscard]] int reread(const std::string& path);
  // Closes the output stream; bytes that cannot be written out are
  // reported and given up.
  void close_output();
  [[nodiscard]] int mount_read(char drive, int volume);
  [[nodiscard]] int mount_write(int mode, char drive);
  // The output volume mount_write works towards.
  struct OutputVolume {
    catalog::VOLINDX vrec;
    int32_t pos = 0;
    int volume = 0;
    bool is_new = false;
  };
  [[nodiscard]] bool choose_output(int mode, OutputVolume& out);
  void chain_label(int mode, int volume);
  // What tells one diskette from another: its system area (empty when none
  // can be read).
  std::vector<uint8_t> diskette_identity(char drive);
  // True when a live file index record has data on `volume`.
  [[nodiscard]] bool holds_catalogued_data(int volume);
  [[nodiscard]] int mount_chosen(char drive, OutputVolume& out, bool& continued);
  [[nodiscard]] bool free_continuation(OutputVolume& out);
  [[nodiscard]] int open_label(char drive, int volume);
  bool read_label(bool stop_on_short, const char* read_error);
  [[nodiscard]] int wrong_volume(char drive, int volume, int open_rc);
  std::string diskette_in(char drive);
  [[nodiscard]] int label_new_volume(char drive, int volume);
  bool half_labelled(const dos::FindData& label_file, int number);
  bool volume_in_file_index(int number);
  enum class KnownVolume { InUse, Free, Unknown };
  KnownVolume known_volume(int number);
  [[nodiscard]] int labelled_diskette(char drive, int number);
  std::vector<std::string> files_on(char drive);
  [[nodiscard]] int foreign_files(char drive);
  // IOMV on the volume index; a record read or written becomes `volindx`.
  int iomv(catalog::RecordOp operation, int32_t& position, catalog::VOLINDX& rec);
  bool choose_from_box(DisketteBox& box);
  void record_copy_member(IndexKind kind, char marker, const catalog::FILEINDX& rec);
  void apply_copy_fields();
  void tone(int n);
  void stop(const std::string& message);
  [[noreturn]] void orderly_exit();
  uint16_t today() const;
  // "%c:%s%s": the archive drive (or `drive`), the archive path, `tail`.
  std::string drive_pattern(const char* tail) const;
  std::string on_drive(char drive, const char* tail) const;

  archive::Context& ctx_;
  archive::Stream out_;
  archive::Stream in_;
  int seq_ = 0;    // members of the catalogue copy recorded so far
  LABELFIL copy_;  // the copy's fields while SAVI writes it
};

// True when a framed record of the file index bytes `index` lies on volume
// `number` (its first to last volume); damaged framing ends the search.
bool index_names_volume(const std::vector<uint8_t>& index, int number);

}  // namespace volumes
