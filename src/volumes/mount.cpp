// Mounting volumes: BAKMDSK, the mount prompt new_disk with its F4 pick
// list of the diskette box, labelling new volumes, and the label handle.
#include <algorithm>
#include <cctype>
#include <climits>

#include "base/le.h"
#include "base/result.h"
#include "base/text_format.h"
#include "catalog/file_index.h"
#include "catalog/volume_index.h"
#include "dates/dates.h"
#include "dos/handle.h"
#include "housekeeping/dirwalk.h"
#include "ui/boxes.h"
#include "ui/picklist.h"
#include "volumes/volumes.h"

namespace volumes {

namespace {
constexpr int kChooseAgain = 1;  // mount_chosen: "Start new disk", choose the volume again
constexpr uint8_t kSearchAll =
    dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem | dos::attr::kDirectory;

// The format check's screen operations on the toolkit.
class ToolkitFormatScreen : public FormatScreen {
 public:
  explicit ToolkitFormatScreen(Volumes& v, ui::Toolkit& tk) : v_(v), tk_(tk) {}
  int box_key_wait(const std::vector<std::string>& lines, const std::string& keys) override {
    ui::WinId w = ui::message_open(tk_, -1, -1, lines);
    int k = v_.key_wait(keys);
    tk_.close_window(w);
    return k;
  }
  void open_progress(const std::string& title, const std::string& text) override {
    progress_.close();  // before the new one opens: it covers what the old one saved
    progress_ = ui::Window::sized(tk_, -1, -1, 3, int(text.size()) + 4, title);
    tk_.print(progress_, 1, 2, text, tk_.window_colours(progress_).normal);
    tk_.refresh();
  }
  void write_progress(int row, int column, const std::string& text) override {
    if (!progress_.is_open()) return;
    // Rows of the text are counted from 1 inside the border.
    tk_.print(progress_, row - 1, column, text, tk_.window_colours(progress_).normal);
    tk_.refresh();
  }
  void close_progress() override { progress_.close(); }
  void volume_gauge(char drive, long done, long total) override {
    if (v_.fraction_gauge) v_.fraction_gauge(drive, done, total);
  }
  void clear_gauge(char drive) override {
    if (v_.clear_gauge) v_.clear_gauge(drive);
  }

 private:
  Volumes& v_;
  ui::Toolkit& tk_;
  ui::Window progress_;
};
}  // namespace

Volumes::Volumes(archive::Context& ctx)
    : zip(ctx, *this), writer(ctx, *this, zip), formatter(ctx.dos()), ctx_(ctx) {
  box_for = [this](char drive) { return make_diskette_box(ctx_.dos(), drive); };
}

Volumes::~Volumes() {
  // Streams and the label are released without reports at the very end,
  // and without writing: a write here could meet the DOS error box while
  // the program is already ending. What still waits in the output buffer
  // goes with the records of its members, which wait for it: neither
  // reaches the volume or the catalogue, so nothing names missing data.
  out_.reset();
  in_.reset();
  if (LBLHAND >= 0) (void)ctx_.dos().close(LBLHAND);  // nobody is left to report to
}

void Volumes::tone(int n) {
  if (ctx_.program.tones) ctx_.program.screen.sound(ui::Sound::ToneSequence, n);
}

void Volumes::stop(const std::string& message) { catalog::immediate_stop(ctx_.svc, message); }

void Volumes::orderly_exit() {
  if (ctx_.svc.orderly_exit) ctx_.svc.orderly_exit();
  // The program's orderly exit never comes back; without one, close the
  // catalogue and end here.
  (void)catalog::close_catalog(ctx_.cat, ctx_.svc);  // the program ends either way
  base::terminate_program(base::exit_status::Normal);
}

uint16_t Volumes::today() const { return dates::TODAYDOS(ctx_.dos()); }

std::string Volumes::drive_pattern(const char* tail) const {
  return on_drive(ctx_.options().arcdrive, tail);
}

std::string Volumes::on_drive(char drive, const char* tail) const {
  return base::strprintf("%c:%s%s", drive, catalog::text_of(ctx_.options().arcpath).c_str(), tail);
}

std::string Volumes::archive_path() const { return drive_pattern(kArchiveFileName); }

int64_t Volumes::room_in_archive_file() {
  if (ctx_.options().arcdtype != kHardDiskType) return -1;
  int64_t size = 0;
  if (out_) {
    size = archive::ptell(out_.get());
  } else {
    dos::FindData fd;
    if (ctx_.dos().find_first(archive_path(), kSearchAll, fd) == 0) size = fd.size;
  }
  // The catalogue copy goes into the same file after the run's members.
  return std::max<int64_t>(0, int64_t(INT32_MAX) - size - catalogue_copy_bound());
}

void Volumes::rewrite_label() {
  if (LBLHAND < 0) stop("Volume label file not open.  Logic error");
  std::string error;
  if (!write_label(error)) stop(error);
}

bool Volumes::write_label(std::string& error) {
  dos::Dos& dos = ctx_.dos();
  uint32_t pos = 0;
  int rc = dos.seek(LBLHAND, 0, dos::Whence::Start, pos);
  if (rc != 0) {
    error = base::strprintf("LSEEK error %d on label file", rc);
    return false;
  }
  const auto bytes = encode(label);
  uint32_t written = 0;
  rc = dos.write(LBLHAND, bytes.data(), uint32_t(bytes.size()), written);
  if (rc != 0) {
    error = base::strprintf("error %d writing vol label", rc);
    return false;
  }
  if (written != bytes.size()) {
    error = base::strprintf("Error writing labelrec. requested to write %d, wrote %d",
                            int(bytes.size()), int(written));
    return false;
  }
  return true;
}

void Volumes::close_label(const char* message) {
  if (LBLHAND < 0) return;
  int rc = ctx_.dos().close(LBLHAND);
  LBLHAND = -1;
  if (rc != 0) stop(base::strprintf(message, rc));
}

// Opens the label of `volume` on `drive` as LBLHAND. 0, or the DOS error.
int Volumes::open_label(char drive, int volume) {
  std::string path = label_path(drive, catalog::text_of(ctx_.options().arcpath), volume);
  return ctx_.dos().open(path, dos::OpenMode::ReadWrite, LBLHAND);
}

// Reads the 66-byte label from LBLHAND. A read error stops the program; a
// short read stops it too when `stop_on_short`, else it is reported, the
// label closed and false returned.
bool Volumes::read_label(bool stop_on_short, const char* read_error) {
  uint8_t buf[LABELFIL::kSize];
  uint32_t got = 0;
  int rc = ctx_.dos().read(LBLHAND, buf, sizeof buf, got);
  if (rc != 0) stop(base::strprintf(read_error, rc));
  if (got != sizeof buf) {
    std::string msg = base::strprintf("invalid volume length, expected %d chars, read %d",
                                      int(sizeof buf), int(got));
    if (stop_on_short) stop(msg);
    ctx_.reporter.report(msg);
    (void)ctx_.dos().close(LBLHAND);  // the short read is reported
    LBLHAND = -1;
    return false;
  }
  label = decode_label(buf);
  return true;
}

// What the diskette in the drive is, said on a line of the wrong-volume
// message: a volume of this catalogue (its number is known to the volume
// index), one of another catalogue, a blank diskette or none of these.
std::string Volumes::diskette_in(char drive) {
  dos::Dos& dos = ctx_.dos();
  dos::FindData fd;
  if (dos.find_first(on_drive(drive, "VOL_0*.VOL"), kSearchAll, fd) == 0) {
    const int number = label_number(fd.name);
    catalog::VOLINDX rec;
    rec.volser = int16_t(number);
    int32_t pos = 0;
    const bool ours = number > 0 && number <= ctx_.options().highvol &&
                      catalog::IOMV(ctx_.cat, ctx_.svc, catalog::RecordOp::FindKey, pos, rec) == 0;
    return ours ? base::strprintf("Drive %c: holds volume #%d.", drive, number)
                : base::strprintf("Drive %c: holds a diskette of another catalogue (volume #%d).",
                                  drive, number);
  }
  dos::FindData any;
  if (dos.find_first(base::strprintf("%c:*.*", drive), kSearchAll, any) != 0)
    return base::strprintf("Drive %c: holds a blank diskette.", drive);
  return base::strprintf("Drive %c: holds a diskette that is no archive volume.", drive);
}

// "Incorrect volume mounted": -1 on Esc, else 0 (prompts are back on). The
// label's open failed with `open_rc`; only a missing label says what the
// diskette is (another failure has been shown by the error box).
int Volumes::wrong_volume(char drive, int volume, int open_rc) {
  tone(1);
  ctx_.program.help_topic = base::topic::WrongVolume;
  std::vector<std::string> lines = {
      base::strprintf("Incorrect volume mounted.  Place volume #%d in drive %c: ", volume, drive)};
  if (open_rc == dos::kFileNotFound || open_rc == dos::kPathNotFound)
    lines.push_back(diskette_in(drive));
  int k = ui::message_box(ctx_.program.screen, -1, -1, lines);
  if (k == ui::key::Esc) return base::kStopped;
  ctx_.run.no_prompts = false;
  return 0;
}

int Volumes::BAKMDSK(int mode, char drive, int volume) {
  if (ctx_.options().arcdtype == kHardDiskType) {
    dos::DiskFree df;
    ctx_.stream.ARCSPACE = ctx_.dos().free_space(drive, df) == 0 ? int32_t(df.free_bytes()) : 0;
    // The one "volume" of a drive that is not a diskette.
    ctx_.run.curvol = 1;
    return 1;
  }
  if (mode == kMountInput) return mount_read(drive, volume);
  if (mode == kMountOutput || mode == kMountNextOutput) return mount_write(mode, drive);
  return base::kStopped;
}

int Volumes::mount_read(char drive, int volume) {
  archive::RunValues& run = ctx_.run;
  if (run.curvol == volume && LBLHAND >= 0) return volume;
  close_label("Error %d closing label file...");
  for (;;) {
    if (!run.no_prompts && !run.rebuild && new_disk(kPromptExisting, drive, volume) == kDiskQuit)
      return base::kStopped;
    if (const int rc = open_label(drive, volume); rc != 0) {
      LBLHAND = -1;
      if (wrong_volume(drive, volume, rc) == base::kStopped) return base::kStopped;
      continue;
    }
    if (!read_label(false, "Error %d reading volume label")) return base::kStopped;
    run.curvol = int16_t(volume);
    return volume;
  }
}

int Volumes::iomv(catalog::RecordOp operation, int32_t& position, catalog::VOLINDX& rec) {
  const int rc = catalog::IOMV(ctx_.cat, ctx_.svc, operation, position, rec);
  if (rc == 0) volindx = rec;
  return rc;
}

// The volume the output goes to: the last one used, a free one, or a new
// one. False after a report when the volume the options name has no record.
bool Volumes::choose_output(int mode, OutputVolume& out) {
  catalog::AOPTREC& opt = ctx_.options();
  if (mode == kMountOutput && opt.lastdisk > 0) {
    out.volume = opt.lastdisk;
    out.vrec = {};
    out.vrec.volser = int16_t(out.volume);
    if (iomv(catalog::RecordOp::FindKey, out.pos, out.vrec) != 0) {
      ctx_.reporter.report(
          base::strprintf("No volume record found for archive volume %d", out.volume));
      return false;
    }
    out.is_new = false;
    return true;
  }
  bool found = false;
  if (opt.freevol == 'Y') {
    int rc = iomv(catalog::RecordOp::ReadFirst, out.pos, out.vrec);
    while (rc == 0) {
      if (out.vrec.status == 0 && out.vrec.volser > 0) {
        found = true;
        break;
      }
      rc = iomv(catalog::RecordOp::ReadNext, out.pos, out.vrec);
    }
  }
  if (found) {
    out.volume = out.vrec.volser;
    out.is_new = false;
  } else {
    opt.freevol = 'N';
    out.volume = opt.highvol + 1;
    out.is_new = true;
    // A label is named VOL_nnnn.VOL: four digits are all a volume number has.
    if (out.volume > kLastVolume) {
      ctx_.reporter.report(base::strprintf(
          "The catalogue has reached its last volume number, %d: use another (/ID:)", kLastVolume));
      return false;
    }
  }
  return true;
}

bool Volumes::holds_catalogued_data(int volume) {
  catalog::FileRecord rec{};
  int32_t position = 0;
  for (int rc = catalog::IOMF(ctx_.cat, ctx_.svc, catalog::RecordOp::ReadFirst, position, rec);
       rc == 0;
       rc = catalog::IOMF(ctx_.cat, ctx_.svc, catalog::RecordOp::ReadNext, position, rec)) {
    const catalog::FILEINDX r = catalog::decode_file(rec.data(), rec.size());
    if (r.recflag != 'D' && r.disknbr <= volume && volume <= r.ldisknbr) return true;
  }
  return false;
}

// Output leaves the volume mounted until now: chain it to the
// chosen one. Only a volume switch chains: a label opened for reading, or
// the chosen volume itself, is just closed.
void Volumes::chain_label(int mode, int volume) {
  if (LBLHAND < 0) return;
  if (mode != kMountNextOutput || label.volser == volume) {
    close_label("Error %d closing label handle");
    return;
  }
  const int16_t old = label.volser;
  // A label whose next volume holds catalogued members keeps it: those
  // members may begin on this volume, and rechaining would cut them off.
  if (label.next > 0 && label.next != volume && holds_catalogued_data(label.next))
    stop(base::strprintf("Archive volume %d continues on volume %d, which holds archived files",
                         int(old), int(label.next)));
  label.next = int16_t(volume);
  label.udate = today();
  rewrite_label();
  close_label("Error %d closing label handle");
  catalog::VOLINDX orec;
  orec.volser = old;
  int32_t opos = 0;
  if (iomv(catalog::RecordOp::FindKey, opos, orec) != 0)
    stop(base::strprintf("Unable to locate vol index record for vol %d", old));
  orec.next = int16_t(volume);
  if (iomv(catalog::RecordOp::Rewrite, opos, orec) != 0)
    stop(base::strprintf("Unable to update vol index record for vol %d", old));
}

// The mount prompt, then the new volume labelled or the existing one
// opened. 0 mounted, kChooseAgain after "Start new disk", else the mount's
// failure.
int Volumes::mount_chosen(char drive, OutputVolume& out, bool& continued) {
  catalog::AOPTREC& opt = ctx_.options();
  for (;;) {
    format_now = false;
    if (!ctx_.run.no_prompts) {
      const int r = new_disk(out.is_new ? kPromptNew : kPromptExisting, drive, out.volume);
      if (r == kDiskStartNew) {
        opt.lastdisk = 0;
        return kChooseAgain;
      }
      if (r == kDiskQuit) return base::kStopped;
    }
    if (out.is_new) {
      const int r = label_new_volume(drive, out.volume);
      if (r == kPromptAgain) {
        ctx_.run.no_prompts = false;  // /S: never the same diskette again unasked
        continue;
      }
      if (r != 0) return r;
      out.vrec = {};
      out.vrec.volser = int16_t(out.volume);
      out.vrec.status = 1;
      return 0;
    }
    if (const int rc = open_label(drive, out.volume); rc != 0) {
      LBLHAND = -1;
      if (wrong_volume(drive, out.volume, rc) == base::kStopped) return base::kStopped;
      continue;
    }
    read_label(true, "Error %d reading volume label.");
    if (continuation_only(label)) {
      if (!free_continuation(out)) return base::kStopped;
      continued = true;
      continue;
    }
    if (out.vrec.status != 1) {
      out.vrec.status = 1;
      iomv(catalog::RecordOp::Rewrite, out.pos, out.vrec);
    }
    return 0;
  }
}

// A volume holding nothing but the tail of the catalogue copy that began
// on the previous volume: it is freed and the output continues on that
// one. False after a report when that volume has no record.
bool Volumes::free_continuation(OutputVolume& out) {
  const int16_t prev = label.prev;
  label = fresh_label(label.volser, prev, today());
  rewrite_label();
  int rc = ctx_.dos().close(LBLHAND);
  LBLHAND = -1;
  if (rc != 0) stop("LBLHAND close error");
  out.vrec.status = 0;
  iomv(catalog::RecordOp::Rewrite, out.pos, out.vrec);
  out.vrec = {};
  out.vrec.volser = prev;
  if (iomv(catalog::RecordOp::FindKey, out.pos, out.vrec) != 0) {
    ctx_.reporter.report(base::strprintf("No volume record found for archive volume %d", prev));
    return false;
  }
  ctx_.options().freevol = 'Y';
  out.volume = prev;
  out.is_new = false;
  // The diskette in the drive is this one, not the previous volume: /S
  // ("diskettes in place") no longer holds, and the prompt asks for it.
  ctx_.run.no_prompts = false;
  return true;
}

int Volumes::mount_write(int mode, char drive) {
  OutputVolume out;
  bool continued = false;  // reached through a continuation-only label
  int r = kChooseAgain;
  while (r == kChooseAgain) {
    if (!choose_output(mode, out)) return base::kStopped;
    chain_label(mode, out.volume);
    r = mount_chosen(drive, out, continued);
  }
  if (r != 0) return r;
  // A volume reached by a switch starts with an empty ARCHIVE.DAT.
  if (mode == kMountNextOutput && !continued)
    (void)ctx_.dos().remove(archive_path());  // none there yet is as good
  ctx_.run.curvol = int16_t(out.volume);
  return out.volume;
}

// What the volume index says of a volume number found on a diskette.
Volumes::KnownVolume Volumes::known_volume(int number) {
  if (number <= 0) return KnownVolume::Unknown;
  catalog::VOLINDX rec;
  rec.volser = int16_t(number);
  int32_t pos = 0;
  if (catalog::IOMV(ctx_.cat, ctx_.svc, catalog::RecordOp::FindKey, pos, rec) != 0)
    return KnownVolume::Unknown;
  return rec.status == 0 ? KnownVolume::Free : KnownVolume::InUse;
}

// A diskette labelled as archive volume `number` where a new volume goes.
// A volume of this catalogue still in use is never written over; a free
// one is overwritten when the user says so; one this catalogue does not
// know is asked about with No as the answer offered. An unattended run
// (/BA) writes over no labelled diskette it does not know to be free.
// kDone go on, kPromptAgain back to the mount prompt, kStopped the run stops.
int Volumes::labelled_diskette(char drive, int number) {
  ui::Toolkit& tk = ctx_.program.screen;
  const KnownVolume known = known_volume(number);
  if (known != KnownVolume::Free && ctx_.run.auto_mode) {
    ctx_.reporter.report(
        base::strprintf("Diskette in drive %c: is labeled archive volume %d: not overwritten (/BA)",
                        drive, number));
    return base::kStopped;
  }
  tone(1);
  if (known == KnownVolume::InUse) {
    ctx_.program.help_topic = base::topic::NewDiskette;
    ui::message_box(tk, -1, -1,
                    {base::strprintf("Volume in drive %c: is archive volume %d of this catalogue,",
                                     drive, number),
                     "which is still needed.  It cannot be used as a new volume.", "",
                     "Please insert a NEW diskette."});
    ctx_.run.no_prompts = false;
    return kPromptAgain;
  }
  ctx_.program.help_topic = base::topic::OverwriteVolume;
  const std::vector<uint8_t> asked = diskette_identity(drive);
  const int answer = ui::choice_box(
      tk, -1, -1,
      {base::strprintf("Volume in drive %c: is labeled archive volume %d", drive, number), "",
       " All data on this disk will be over-written.  Ok to proceed?"},
      {"Yes", "No"}, known == KnownVolume::Free ? 1 : 2);
  // The answer is about the diskette that was in the drive: one swapped in
  // meanwhile goes back to the prompt, never overwritten unasked.
  if (answer != 1 || diskette_identity(drive) != asked) {
    ctx_.run.no_prompts = false;
    return kPromptAgain;
  }
  return 0;
}

// The names of the files on a diskette, its folders walked through.
std::vector<std::string> Volumes::files_on(char drive) {
  dos::Dos& dos = ctx_.dos();
  std::vector<std::string> names, folders{base::strprintf("%c:\\", drive)};
  for (size_t at = 0; at < folders.size() && folders.size() < 1000; ++at) {
    dos::FindData fd;
    for (int rc = dos.find_first(folders[at] + "*.*", kSearchAll, fd); rc == 0;
         rc = dos.find_next(fd)) {
      if (fd.name == "." || fd.name == "..") continue;
      if (fd.attrib & dos::attr::kDirectory)
        folders.push_back(folders[at] + fd.name + "\\");
      else
        names.push_back(fd.name);
    }
  }
  return names;
}

// A diskette without an archive label that holds files where a new volume
// goes: they are erased only when the user says so, No being the answer
// offered; an unattended run (/BA) erases none. 0 go on, kPromptAgain back
// to the mount prompt, kStopped the run stops.
int Volumes::foreign_files(char drive) {
  const std::vector<std::string> names = files_on(drive);
  if (names.empty()) return 0;  // folders only
  std::string listed;
  for (size_t i = 0; i < names.size() && i < 3; ++i) listed += (i ? ", " : "") + names[i];
  if (names.size() > 3) listed += ", ...";
  const std::string holds =
      base::strprintf("Diskette in drive %c: holds %d file%s (%s).", drive, int(names.size()),
                      names.size() == 1 ? "" : "s", listed.c_str());
  if (ctx_.run.auto_mode) {
    ctx_.reporter.report(holds + "  Not erased (/BA)");
    return base::kStopped;
  }
  tone(1);
  ctx_.program.help_topic = base::topic::OverwriteVolume;
  const std::vector<uint8_t> asked = diskette_identity(drive);
  const int answer =
      ui::choice_box(ctx_.program.screen, -1, -1, {holds, "Erase them and use it as a new volume?"},
                     {"Yes", "No"}, 2);
  // As for a labelled diskette: the answer holds for the diskette asked about.
  if (answer != 1 || diskette_identity(drive) != asked) {
    ctx_.run.no_prompts = false;
    return kPromptAgain;
  }
  return 0;
}

// The boot sector, the FATs and the root directory: what a swapped diskette
// differs in even when its serial number is the same (two diskettes
// formatted in the same second).
std::vector<uint8_t> Volumes::diskette_identity(char drive) {
  dos::Dos& dos = ctx_.dos();
  std::vector<uint8_t> area(512);
  if (dos.read_sectors(drive, 0, 1, area.data()) != 0) return {};
  const uint32_t sector = base::get_u16(&area[11]);
  const uint32_t root_sectors = sector ? (base::get_u16(&area[17]) * 32 + sector - 1) / sector : 0;
  const uint32_t count =
      base::get_u16(&area[14]) + area[16] * base::get_u16(&area[22]) + root_sectors;
  if (sector != 512 || count < 1 || count > 64) return area;
  area.resize(size_t(count) * 512);
  if (dos.read_sectors(drive, 0, uint16_t(count), area.data()) != 0) return {};
  return area;
}

// A diskette whose labelling a kill cut short: an empty or partial label
// and no file index record of its volume. It holds nothing, so it is a free
// diskette, taken as new without a question.
bool Volumes::half_labelled(const dos::FindData& label_file, int number) {
  if (label_file.size >= catalog::LABELFIL::kSize) return false;
  return !volume_in_file_index(number);
}

// True when a record of the file index lies on volume `number` (also when
// the index cannot be read: nothing is then taken for free). The index is
// read through a handle of its own, leaving the run's record I/O as it is.
bool Volumes::volume_in_file_index(int number) {
  dos::Dos& dos = ctx_.dos();
  dos::Handle index(dos);
  const int rc = index.open(ctx_.cat.file_index(), dos::OpenMode::Read);
  if (rc == dos::kFileNotFound) return false;
  if (rc != 0) return true;
  std::vector<uint8_t> bytes, block(32768);
  uint32_t got = 0;
  while (dos.read(index.get(), block.data(), uint32_t(block.size()), got) == 0 && got > 0)
    bytes.insert(bytes.end(), block.begin(), block.begin() + got);
  return index_names_volume(bytes, number);
}

bool index_names_volume(const std::vector<uint8_t>& index, int number) {
  for (size_t at = 0; at + 6 <= index.size(); at += 2 + base::get_u16(&index[at])) {
    const int first = int16_t(base::get_u16(&index[at + 2]));
    const int last = int16_t(base::get_u16(&index[at + 4]));
    if (first <= number && number <= std::max(first, last)) return true;
  }
  return false;
}

int Volumes::label_new_volume(char archive_drive, int volume) {
  catalog::AOPTREC& opt = ctx_.options();
  ui::Toolkit& tk = ctx_.program.screen;
  dos::Dos& dos = ctx_.dos();
  const char drive = char(std::toupper(static_cast<unsigned char>(archive_drive)));

  // A diskette of a format the drive cannot read would meet the DOS error
  // box at every access: another one is asked for.
  if (const std::string format = dos.unreadable_format(drive); !format.empty()) {
    ctx_.reporter.inform(
        base::strprintf("Drive %c: cannot read the %s diskette in it.  Please insert another.",
                        drive, format.c_str()));
    return kPromptAgain;
  }

  // The format check.
  {
    ui::WinId w = ui::wait_window(tk, -1, -1, "Checking disk format");
    ToolkitFormatScreen screen(*this, tk);
    int r = formatter.format_check(screen, ctx_.reporter, drive, opt.diskcap, format_now);
    tk.close_window(w);
    if (r != 0) return r;
  }

  // A diskette that is already an archive volume.
  dos::FindData fd;
  const bool labelled = dos.find_first(on_drive(archive_drive, "VOL_0*.VOL"), kSearchAll, fd) == 0;
  if (labelled && !half_labelled(fd, label_number(fd.name))) {
    const int r = labelled_diskette(drive, label_number(fd.name));
    if (r != 0) return r;
  }

  // A diskette is emptied; files that are no archive volume's only after a
  // question.
  if (drive == 'A' || drive == 'B') {
    dos::FindData any;
    if (dos.find_first(base::strprintf("%c:*.*", drive), kSearchAll, any) == 0) {
      if (!labelled) {
        const int r = foreign_files(drive);
        if (r != 0) return r;
      }
      housekeeping::DirState st;
      st.reporter = &ctx_.reporter;
      ui::WinId w = 0;
      st.wait.open = [&](const std::string& text) { w = ui::wait_window(tk, -1, -1, text); };
      st.wait.close = [&] {
        if (w) tk.close_window(w);
        w = 0;
      };
      if (housekeeping::CLEARDRIVE(dos, st, drive) == 2) {
        ctx_.run.no_prompts = false;
        return kPromptAgain;
      }
    }
  }

  // The label.
  const std::string path = label_path(archive_drive, catalog::text_of(opt.arcpath), volume);
  if (dos.create(path, 0, LBLHAND) != 0) {
    LBLHAND = -1;
    stop(base::strprintf("error write archive volser = %s", path.c_str()));
  }
  label = fresh_label(int16_t(volume), ctx_.run.prevvol, today());
  const auto bytes = encode(label);
  uint32_t written = 0;
  int rc = dos.write(LBLHAND, bytes.data(), uint32_t(bytes.size()), written);
  if (rc != 0 || written != bytes.size())
    stop(base::strprintf("Error %d writing label record", rc));

  // The volume record, then highvol.
  catalog::VOLINDX vrec;
  vrec.volser = int16_t(volume);
  vrec.prev = ctx_.run.prevvol;
  vrec.next = 0;
  vrec.status = 1;
  dos::DiskFree df;
  vrec.tspace = dos.free_space(drive, df) == 0 ? int32_t(df.free_bytes()) : 0;
  int32_t pos = 0;
  iomv(catalog::RecordOp::Append, pos, vrec);
  ++opt.highvol;
  if (catalog::save_options(ctx_.cat, ctx_.svc) != 0) {
    ctx_.reporter.report("Error saving data file in BAKMDSK");
    orderly_exit();
  }
  return 0;
}

int Volumes::new_disk(int type, char drive, int volume) {
  ui::Toolkit& tk = ctx_.program.screen;
  shell::Program& p = ctx_.program;
  std::unique_ptr<DisketteBox> box = box_for ? box_for(drive) : nullptr;
  for (;;) {
    tone(3);
    ui::Window w = ui::Window::open(tk, 14, 12, 20, 68, {},
                                    tk.set_class(ui::cls::DiskMount, ctx_.options().colors[13]));
    const ui::ColourSet cs = tk.window_colours(w);
    if (p.id_given) tk.print(w, 5, 50, "ID=" + p.installation_id, cs.normal);
    if (type == kPromptNew) {
      p.help_topic = base::topic::NewDiskette;
      tk.print(w, 1, 2,
               base::strprintf("Insert NEW archive diskette %d into drive %c.", volume, drive),
               cs.normal);
      tk.print(w, 2, 2, base::strprintf("Label the diskette as volume %d", volume), cs.normal);
    } else {
      p.help_topic = base::topic::ArchiveDiskette;
      tk.print(w, 1, 2, base::strprintf("Insert archive disk %d into drive %c.", volume, drive),
               cs.normal);
    }
    tk.print(w, 3, 2, "Press Enter when ready, or ESC for other options", cs.normal);
    if (box) tk.print(w, 4, 2, "F4 = choose a diskette from the diskette box", cs.normal);
    tk.print(w, 5, 2, "  Waiting  ", uint8_t(cs.normal | 0x80));
    int k;
    do {
      k = tk.read_key();
    } while (k != ui::key::Enter && k != ui::key::Esc && !(box && k == ui::key::F4));
    w.close();
    if (k == ui::key::Enter) {
      p.critical_error = 0;
      return kDiskReady;
    }
    if (k == ui::key::F4) {
      choose_from_box(*box);
      continue;
    }

    // Esc: the options box.
    std::string second;
    if (p.archive_run) {
      second = ctx_.run.run_state == 0 ? "(You may safely quit at this point)"
                                       : "(It is not reccommended that you quit)";
      p.help_topic =
          ctx_.run.run_state == 0 ? base::topic::QuitSafely : base::topic::QuitNotAdvised;
    }
    std::vector<std::string> choices{"Quit", "Continue"};
    if (p.archive_run)
      choices.push_back(type == kPromptNew ? "Format Immediately" : "Start new disk");
    int c = ui::choice_box(tk, -1, -1, {"Select desired action:", second}, choices, 1,
                           base::strprintf("[  Waiting for disk #%d  ]", volume));
    if (c == 3) {
      if (type == kPromptNew) {
        format_now = true;
        return kDiskFormatNow;
      }
      return kDiskStartNew;
    }
    if (c == 1) {
      if (type == kPromptNew && p.archive_run && ctx_.run.run_state != 0) {
        p.help_topic = base::topic::ArchiveCanceled;
        ui::message_box(tk, -1, -1,
                        {"Archive processing has been canceled at users request.", " ",
                         "Since processing was termintated before completion, it is advisable",
                         "that you perform another archival as soon as possible to ensure that",
                         "your archival processing is completed.", " ",
                         "All files may not have been processed, therefore no files will be",
                         "removed from your hard disk at this time."});
        ctx_.run.run_state = 0;
      }
      return kDiskQuit;
    }
    // "Continue" or Esc: the prompt again.
  }
}

// The F4 pick list: the diskettes of the box, then a new blank one.
bool Volumes::choose_from_box(DisketteBox& box) {
  ui::Toolkit& tk = ctx_.program.screen;
  std::vector<std::string> names = box.diskettes();
  std::vector<std::string> entries;
  for (const std::string& n : names)
    entries.push_back(base::strprintf("%-16s %-5s %s", n.c_str(), box.format(n).c_str(),
                                      box.contents(n).c_str()));
  entries.push_back("(new blank diskette)");
  ui::PickResult r = ui::pick_strings(tk, 3, 16, 13, 63, " Insert diskette ", entries);
  if (r.key != ui::key::Enter || r.index < 0) return false;
  std::string error;
  bool ok = size_t(r.index) < names.size() ? box.insert(names[size_t(r.index)], error)
                                           : box.insert_blank(error);
  if (!ok) ctx_.reporter.report(error);
  return ok;
}

}  // namespace volumes
