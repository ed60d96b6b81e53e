#include "archive/run.h"

#include <algorithm>

#include "base/result.h"
#include "base/scoped_value.h"
#include "base/text.h"
#include "base/text_format.h"
#include "catalog/file_index.h"
#include "catalog/group_index.h"
#include "dates/dates.h"
#include "dos/host_stamp.h"
#include "ui/boxes.h"

namespace archive {

namespace {
// Puts back the display hooks of the transfers and the stream when the run
// ends, whichever way it ends.
struct DisplayGuard {
  Zip& zip;
  StreamState& stream;
  ZipDisplay saved_display;
  std::function<void(char, int32_t)> saved_gauge;
  // The hooks are copied here, so the guard has to exist before start_run installs its own. Those
  // capture the ArchiveRun object by pointer and must not stay behind in the longer-lived transfer
  // and stream objects.
  DisplayGuard(Zip& z, StreamState& s)
      : zip(z), stream(s), saved_display(z.display), saved_gauge(s.volume_gauge) {}
  ~DisplayGuard() {
    zip.display = saved_display;
    stream.volume_gauge = saved_gauge;
  }
};
}  // namespace

bool stored_name(const std::string& name) {
  for (const char* ext : kStoredExtensions)
    if (name.find(ext) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The run

uint8_t ArchiveRun::normal() const { return ctx_.program.screen.colours(ui::cls::Main).normal; }

void ArchiveRun::tone(int n) {
  if (ctx_.program.tones) ctx_.program.screen.sound(ui::Sound::ToneSequence, n);
}

int ArchiveRun::ResetAttr(const PROCESS& rec) {
  const int rc = ctx_.dos().set_attrib(rec.path, uint8_t(rec.fattr & ~dos::attr::kArchive));
  if (rc != 0)
    ctx_.reporter.report_explained(
        base::strprintf("ResetAttr:  Error setting attribute on %s", rec.path.c_str()), rc);
  return rc;
}

void ArchiveRun::percentage(uint32_t count) {
  thermometer.add(ctx_.program.screen, ctx_.options().colors[12], ui::kScreen, normal(), count);
}

void ArchiveRun::close_percentage() { thermometer.close(); }

void ArchiveRun::draw_screen() {
  ui::Toolkit& tk = ctx_.program.screen;
  const ui::ColourSet c = tk.colours(ui::cls::Main);
  tk.clear_screen(c.normal);
  auto centre = [&](int row, const std::string& text, uint8_t attr) {
    // An 18-character title starts at column (80 - 18) / 2 = 31; text wider than the screen starts
    // at column 0.
    tk.print(row, std::max(0, (80 - int(text.size())) / 2), text, attr);
  };
  centre(1, "B R I M V A L E", c.highlight);
  centre(3, "Archive processing", c.highlight);
  if (ctx_.program.id_given)
    tk.print(1, 72, base::strprintf("ID=%s", ctx_.program.installation_id.c_str()), c.normal);
  if (choices_.groupid != 0)
    centre(5, base::strprintf("Archive group: %d", int(choices_.groupid)), c.normal);
  tk.print(7, 20, "                   Total        Completed      Remaining", c.highlight);
  tk.print(8, 25, "Files:", c.normal);
  tk.print(9, 25, "Characters:", c.normal);
  tk.print(12, 25, "Path:", c.normal);
  tk.print(13, 25, "Filename:", c.normal);
  tk.print(14, 25, "Size:", c.normal);
  tk.print(15, 25, "Date/Time:", c.normal);
  tk.print(17, 48, base::strprintf("Disk statistics for drive %c:", ctx_.options().arcdrive),
           c.normal);
  tk.show_cursor(false);
}

void ArchiveRun::show_statistics() {
  ui::Toolkit& tk = ctx_.program.screen;
  const uint8_t a = normal();
  tk.print(8, 39, base::left_aligned(std::to_string(files_total), 13), a);
  tk.print(8, 52,
           base::left_aligned(std::to_string(files_done), 13) + ' ' +
               base::left_aligned(std::to_string(files_total - files_done), 13),
           a);
  // Figures above 2 GB take 13 columns and more: each keeps a blank before the next.
  const std::string figures = base::spread(39, {{39, base::with_commas(bytes_total)},
                                                {52, base::with_commas(bytes_done)},
                                                {66, base::with_commas(bytes_total - bytes_done)}});
  tk.print(9, 39, base::left_aligned(figures, 41), a);
}

void ArchiveRun::show_file(const PROCESS& rec, const std::string& name) {
  ui::Toolkit& tk = ctx_.program.screen;
  const uint8_t a = normal();
  std::string dt, tt;
  dates::DATETEXT(rec.fdate, rec.ftime, dt, tt);
  tk.print(12, 37, base::left_aligned(rec.path, 40), a);
  tk.print(13, 37, base::left_aligned(name, 13), a);
  tk.print(14, 37, base::left_aligned(base::with_commas(rec.fsize), 12), a);
  tk.print(14, 48, std::string(20, ' '), a);
  tk.print(15, 37, base::left_aligned(dt, 8) + '/' + base::left_aligned(tt, 8), a);
}

void ArchiveRun::disk_gauge(char drive, int32_t space) {
  gauge.show_volume = ctx_.program.archive_run != 0;
  // The two zeros are total and done: a total of 0 selects the gauge's disk mode.
  gauge.draw(ctx_.program.screen, ctx_.dos(), drive, space, 0, 0, ctx_.run.curvol,
             ctx_.stream.ARCSPACE);
}

void ArchiveRun::update_group() {
  if (choices_.groupid == 0) return;
  catalog::GRPINDX g;
  int32_t key = 0;
  for (int rc = catalog::IOMG(ctx_.cat, ctx_.svc, catalog::RecordOp::ReadFirst, key, g); rc == 0;
       rc = catalog::IOMG(ctx_.cat, ctx_.svc, catalog::RecordOp::ReadNext, key, g)) {
    if (g.groupid != choices_.groupid) continue;
    g.nfiles = int16_t(g.nfiles + files_total);
    g.nbytes = int32_t(g.nbytes + bytes_total);
    (void)catalog::IOMG(ctx_.cat, ctx_.svc, catalog::RecordOp::Rewrite, key, g);  // just read
    return;
  }
}

void ArchiveRun::free_list() {
  // free_pr reports an error for the work-file form, which is a normal case here.
  if (!list_.diskscan) free_pr(list_, ctx_.reporter);
}

// Common last step of the stopped, quit and completed endings. The expiration and the archive-bit
// choice live in objects shared with the caller, so they are cleared here and do not carry over
// into the next run. run_state is left to the callers.
void ArchiveRun::finish() {
  close_percentage();
  // A failed transfer leaves the stream refusing every call; the index
  // save that follows must be able to write.
  ctx_.stream.io_abort = 0;
  ctx_.program.run_expiration = 0;
  choices_.reset_backup = 'N';
  ctx_.program.archive_run = 0;
}

int32_t ArchiveRun::roll_back(int32_t current, int32_t header_offset, int16_t header_volume) {
  catalog::Catalog& cat = ctx_.cat;
  const catalog::Services& svc = ctx_.svc;
  // Members whose bytes did get out are catalogued first, so that the
  // index and the list agree on what is at risk below.
  (void)writer_.catalogue_written();  // what fails is taken back below
  const int16_t volume = ctx_.run.curvol != 0 ? ctx_.run.curvol : header_volume;
  // Bytes still waiting in the output buffer are not on the volume yet:
  // the members they belong to are at risk as well.
  int32_t at_risk = header_volume == volume ? header_offset : INT32_MAX;
  if (PFILE* out = gate_.output()) at_risk = std::min(at_risk, out->bufpos);
  if (at_risk == INT32_MAX) at_risk = 0;
  const int32_t limit = std::max<int32_t>(0, at_risk - kRollbackBytes);

  size_t first = first_waiting();
  for (size_t k = 0; k < first; ++k) {
    const Archived& a = run_[k];
    if (a.rolled_back || a.ldisknbr != volume) continue;
    if (a.disknbr != volume || a.offset + a.csize >= limit) {
      first = k;
      break;
    }
  }
  if (first == run_.size()) return current;
  take_back_waiting();

  // The records of this run are the last of the file index, one for each
  // member not taken back before it was catalogued.
  int32_t records = 0;
  catalog::FileRecord buf{};
  int32_t position = 0;
  for (int rc = catalog::IOMF(cat, svc, catalog::RecordOp::ReadFirst, position, buf); rc == 0;
       rc = catalog::IOMF(cat, svc, catalog::RecordOp::ReadNext, position, buf))
    records = position;
  const int32_t listed = int32_t(
      std::count_if(run_.begin(), run_.end(), [](const Archived& a) { return !a.unlisted; }));
  int32_t number = records - listed;
  if (number < 0)
    catalog::immediate_stop(svc, "Record not found in I/O error recovery.  Unable to continue");
  for (size_t k = 0; k < run_.size(); ++k) {
    Archived& a = run_[k];
    if (a.unlisted) continue;
    ++number;
    if (k < first || a.rolled_back) continue;
    position = number - 1;
    catalog::FILEINDX rec;
    const int rc = position == 0
                       ? catalog::IOMF(cat, svc, catalog::RecordOp::ReadFirst, position, rec)
                       : catalog::IOMF(cat, svc, catalog::RecordOp::ReadNext, position, rec);
    std::string dir, name;
    split_path(a.path, dir, name);
    if (rc != 0 || position != number || rec.disknbr != a.disknbr || rec.offset != a.offset ||
        catalog::text_of(rec.filename) != name || rec.path != dir)
      catalog::immediate_stop(svc, "Record not found in I/O error recovery.  Unable to continue");
    (void)catalog::IOMF(cat, svc, catalog::RecordOp::MarkDeleted, position, rec);  // just read
    take_back(a);
  }
  return run_[first].index;
}

// The first member of the list whose record still waits; run_.size() when
// none does. The waiting records are those of the last members not taken
// back.
size_t ArchiveRun::first_waiting() const {
  size_t waiting = writer_.records_waiting();
  size_t k = run_.size();
  // Goes backwards and uses up one waiting record for each member not rolled back. With six
  // members, the last rolled back and two records waiting, it passes 5, counts 4 and 3, and
  // returns 3.
  while (waiting > 0 && k > 0)
    if (!run_[--k].rolled_back) --waiting;
  return writer_.records_waiting() == 0 ? run_.size() : k;
}

// The members whose records still wait are taken back: they will not be
// catalogued.
void ArchiveRun::take_back_waiting() {
  // The start is worked out once, before take_back changes the flags it depends on. For the same
  // reason the writer forgets its waiting records only after the loop.
  for (size_t k = first_waiting(); k < run_.size(); ++k) {
    Archived& a = run_[k];
    if (a.rolled_back) continue;
    a.unlisted = true;
    take_back(a);
  }
  writer_.forget_waiting();
}

void ArchiveRun::take_back(Archived& a) {
  a.rolled_back = true;
  // The running sum keeps the bytes already counted, so the total grows by those still to be
  // repeated. At 600 of 1000, taking back a 200-byte member gives 600 of 1200, and the bar drops
  // to 50%.
  thermometer.total += a.fsize;
  // Counted files are counted again when they are archived again.
  auto it = by_path_.find(a.path);
  // Offset and disk are compared because the path may belong to a different copy of the file. A
  // member that was written but not yet counted has no entry, and the statistics then stay as they
  // are.
  if (it != by_path_.end() && it->second.offset == a.offset && it->second.disknbr == a.disknbr) {
    --files_done;
    bytes_done -= a.fsize;
    by_path_.erase(it);
  }
}

// 1 go on with index i, 0 stop the run.
int ArchiveRun::recover(int32_t& i, int32_t header_offset, int16_t header_volume, bool member_ok) {
  shell::Program& p = ctx_.program;
  ui::Toolkit& tk = p.screen;
  dos::Dos& dos = ctx_.dos();
  keep_motor_on(dos, false);
  p.help_topic = base::topic::ArchiveIoError;
  // Cleared before going on, because archive_run tests the flag after each member and would
  // otherwise take the next one for a failure too.
  p.critical_error = 0;
  tone(1);
  const int choice = ui::choice_box(
      tk, -1, -1,
      {" A disk I/O error has occured during archive processing.  The file",
       " currently being processed may not have been safely archived.", " Select an action:", " "},
      {"Quit", "Continue normally", "Try again", "Force new disk and try again"});
  switch (choice) {
    case kRecoverContinue:
      ++i;
      return 1;
    case kRecoverRetry:
      i = roll_back(i, header_offset, header_volume);
      return 1;
    case kRecoverNewDisk: {
      // Members are taken back first, while curvol and the output buffer still describe the volume
      // that failed; only then is the gate asked for another disk. If that fails, the run stops.
      i = roll_back(i, header_offset, header_volume);
      ctx_.options().lastdisk = 0;
      ctx_.stream.io_abort = 1;
      const int rc = gate_.ZOLTOARC(2);
      ctx_.stream.io_abort = 0;
      return rc == 0 ? 1 : 0;
    }
    case kRecoverQuit:
      ctx_.reporter.report("Processing ended abnormally");
      return 0;
    default:  // Esc: as a failed member
      (void)member_ok;
      p.help_topic = base::topic::ArchiveEndedAbnormally;
      ctx_.reporter.report("Processing ended abnormally");
      return 0;
  }
}

void ArchiveRun::nothing_to_do() {
  shell::Program& p = ctx_.program;
  ui::Toolkit& tk = p.screen;
  tone(1);
  if (hooks_.title) {
    hooks_.title("Archive processing");
  } else {
    tk.clear_screen(normal());
    tk.print(1, 31, "Archive processing", tk.colours(ui::cls::Main).highlight);
  }
  ctx_.reporter.inform("   No files found to process    ");
  // archive_run has set the program's flag by now but has installed no display hooks, so freeing
  // the list and clearing the flag is enough.
  free_list();
  p.archive_run = 0;
}

// The totals come first because the screen, the statistics and the group update all read them. The
// thermometer is opened last, since draw_screen clears the whole screen and would wipe its window.
void ArchiveRun::start_run() {
  shell::Program& p = ctx_.program;
  ui::Toolkit& tk = p.screen;
  files_total = list_.count();
  files_done = 0;
  bytes_done = 0;
  if (list_.diskscan) {
    bytes_total = list_.total_bytes;
  } else {
    bytes_total = 0;
    for (const auto& r : list_.pr) bytes_total += r->fsize;
  }
  thermometer.total = bytes_total;
  draw_screen();
  show_statistics();
  update_group();
  ctx_.run.run_state = 0;
  p.critical_error = 0;

  zip_.display.archive_screen = true;
  zip_.display.restore_screen = false;
  zip_.display.print = [&tk, this](int row, int col, const std::string& text) {
    tk.print(row, col, text, normal());
  };
  zip_.display.percentage = [this](uint32_t n) { percentage(n); };
  ctx_.stream.volume_gauge = [this](char drive, int32_t space) { disk_gauge(drive, space); };
  // A fresh gauge has no remembered drive or volume, so its first disk-mode drawing asks DOS for
  // the figures.
  gauge = VolumeGauge{};
  percentage(0);
}

int ArchiveRun::write_member(int32_t i, CurrentFile& current) {
  shell::Program& p = ctx_.program;
  RunValues& rv = ctx_.run;
  p.help_topic = base::topic::ArchiveRun;
  keep_motor_on(ctx_.dos(), true);
  PROCESS& rec = current.rec;
  // A record looked at ahead is not read again; with it comes the host
  // path its file was queued under, if it was.
  std::string queued_host;
  if (auto it = looked_.find(i); it != looked_.end()) {
    rec = std::move(it->second.rec);
    queued_host = std::move(it->second.host);
  } else {
    fetch(list_, ctx_.cat, ctx_.svc, i, rec);
  }
  looked_.erase(looked_.begin(), looked_.upper_bound(i));
  MemberRequest request;
  split_path(rec.path, request.dir, request.name);
  request.fsize = rec.fsize;
  request.fattr = rec.fattr;
  request.fdate = rec.fdate;
  request.ftime = rec.ftime;
  request.groupid = choices_.groupid;
  request.description = rec.desc;
  request.expdt = p.run_expiration;
  request.ctype = ctype_for(request.name);
  show_file(rec, request.name);
  if (!fits_archive_file(rec.fsize, request.ctype, rec.path.size() + rec.desc.size()))
    return kArchiveFileFull;
  // The host path is found once: by the look-ahead for a file compressed
  // ahead (ASTART uses it only if it still leads to the file opened),
  // else by ASTART.
  std::unique_ptr<Prepared> prepared;
  if (ahead_ && ahead_->enabled()) {
    compress_ahead(i);
    if (!queued_host.empty())
      prepared = ahead_->take(i, queued_host, uint32_t(rec.fsize), request.ctype);
  }
  request.prepared = prepared.get();
  request.pieces = ahead_ && ahead_->enabled() ? ahead_ : nullptr;

  ctx_.stream.io_abort = 0;
  current.volume = rv.curvol;
  current.offset = gate_.output() ? ptell(gate_.output()) : 0;
  MemberResult written;
  {
    // The archive-run flag is up only while a member is written: the
    // mount prompt and the critical-error box then offer the run's choices.
    const base::ScopedValue<uint16_t> archiving(p.archive_run, 1, 0);
    written = writer_.ASTART(request);
  }
  if (ctx_.options().sounds[0] != 'N') p.screen.sound(ui::Sound::Click);
  const bool last = i + 1 == list_.count();
  // The tree is read: its folders need no watching while the run ends.
  if (last) ctx_.dos().stop_watching();
  if (written.gone)
    return last && writer_.catalogue_all() != base::kDone ? base::kFailed : kLeftOut;
  if (written.result != base::kDone) return written.result;
  const catalog::FILEINDX& f = written.rec;
  run_.push_back(Archived{i, rec.path, f.disknbr, f.ldisknbr, f.offset, f.csize, f.fsize, rec.fdate,
                          rec.ftime, false, false, written.stamped, written.stamp, written.host});
  current.volume = f.disknbr;
  current.offset = f.offset;
  // After the last member everything waiting goes onto the volume, and the
  // records with it; a failure there is this member's.
  return last ? writer_.catalogue_all() : base::kDone;
}

bool ArchiveRun::fits_archive_file(int32_t fsize, char ctype, size_t texts) {
  const int64_t room = gate_.room_in_archive_file();
  if (room < 0) return true;
  // Compressed data is at most 9 bits a byte (a flag and the literal).
  const int64_t data =
      ctype == 'N' ? int64_t(fsize) : int64_t(fsize) + int64_t(fsize) / 8 + kDataSlack;
  return data + int64_t(texts) + kMemberFrame <= room;
}

void ArchiveRun::archive_file_full(bool wrote) {
  shell::Program& p = ctx_.program;
  p.help_topic = base::topic::ArchiveEndedAbnormally;
  keep_motor_on(ctx_.dos(), false);
  // What went into ARCHIVE.DAT so far is catalogued; nothing is removed.
  if (writer_.catalogue_all() != 0) take_back_waiting();
  ctx_.reporter.report(base::strprintf(
      "The archive file on drive %c: is full at 2 GB: choose another archive drive or path",
      ctx_.options().arcdrive));
  stop_run(wrote);
}

char ArchiveRun::ctype_for(const std::string& name) const {
  return stored_name(name) ? 'N' : run_ctype_;
}

// Queues the files after file i that fit the memory the workers may use,
// up to 64 per worker ahead: a large file is then started well before its
// turn instead of holding up the run when it comes. A record that cannot
// be read now is left to the run, which reads it when its turn comes.
void ArchiveRun::compress_ahead(int32_t i) {
  const int32_t window = 64 * int32_t(ctx_.run.compress_workers);
  next_ahead_ = std::max(next_ahead_, i + 1);
  for (; next_ahead_ < list_.count() && next_ahead_ <= i + window; ++next_ahead_) {
    auto at = looked_.find(next_ahead_);
    if (at == looked_.end()) {
      // Records are read a block at a time, the window's and some beyond.
      std::vector<PROCESS> recs;
      const size_t wanted = size_t(std::max(i + window - next_ahead_ + 1, kRecordsAtOnce));
      (void)peek_run(list_, ctx_.cat, ctx_.dos(), next_ahead_, wanted, recs);
      for (size_t k = 0; k < recs.size(); ++k)
        looked_.emplace(next_ahead_ + int32_t(k), Looked{std::move(recs[k]), {}});
      at = looked_.find(next_ahead_);
      if (at == looked_.end()) continue;  // its turn reads it
    }
    const PROCESS& rec = at->second.rec;
    std::string dir, name;
    split_path(rec.path, dir, name);
    const char ctype = ctype_for(name);
    if (ctype == 'N' || rec.fsize <= 0 || rec.fsize > int32_t(CompressAhead::kLargestFile))
      continue;
    if (!ahead_->has_room(uint32_t(rec.fsize))) break;  // tried again after the next member
    std::string host = ctx_.dos().host_path(rec.path);
    if (host.empty()) continue;
    ahead_->queue(next_ahead_, host, uint32_t(rec.fsize), ctype);
    at->second.host = std::move(host);
  }
}

// Clearing the archive bit changes the file's host stamp (its ctime): the
// stamp kept is taken again after it, but only of a file that was still
// the one read; a file changed before stays changed.
void ArchiveRun::reset_archive_bit(const PROCESS& rec) {
  Archived* a = run_.empty() || run_.back().path != rec.path ? nullptr : &run_.back();
  const std::string host = a && a->stamped ? a->host : std::string();
  dos::HostStamp now;
  const bool unchanged = !host.empty() && dos::host_stamp(host, now) && now == a->stamp;
  ResetAttr(rec);
  if (unchanged) (void)dos::host_stamp(host, a->stamp);  // gone: the old stamp differs
}

void ArchiveRun::count_archived(const PROCESS& rec) {
  if (choices_.reset_backup == 'Y') reset_archive_bit(rec);
  ctx_.run.run_state = 1;
  ++files_done;
  bytes_done += rec.fsize;
  if (!run_.empty()) by_path_[rec.path] = run_.back();
  show_statistics();
}

bool ArchiveRun::quit_asked() {
  shell::Program& p = ctx_.program;
  ui::Toolkit& tk = p.screen;
  // read_key is called only when a key is waiting, so the run does not pause here. A key other
  // than Esc is read and dropped.
  if (!tk.key_waiting() || tk.read_key() != ui::key::Esc) return false;
  p.help_topic = base::topic::QuitArchiveRun;
  keep_motor_on(ctx_.dos(), false);
  // Keys typed ahead would otherwise answer the question.
  tk.flush_keys();
  return ui::yes_no(tk, -1, -1, {"Do you want to quit? (No files will be changed)"}) == 1;
}

void ArchiveRun::stop_run(bool wrote) {
  free_list();
  // Once the output was open the last catalogue copy may be partly
  // overwritten: it is saved again (run state 1, nothing removed).
  ctx_.run.run_state = wrote ? 1 : 0;
  finish();
}

void ArchiveRun::quit_run(const std::string& program_path) {
  free_list();
  ctx_.run.run_state = 1;
  // The save runs while run_state is still 1 and before finish, since the members written so far
  // stay in the catalogue. Unlike stop_run, this ending saves the index itself and leaves
  // run_state at 0.
  if (hooks_.index_save) hooks_.index_save(program_path);
  finish();
  ctx_.run.run_state = 0;
}

void ArchiveRun::complete_run(const std::string& program_path) {
  shell::Program& p = ctx_.program;
  keep_motor_on(ctx_.dos(), false);
  // Differs from the 1 of an unfinished run, and has to stay set until index_save has returned.
  ctx_.run.run_state = 10;
  p.archive_run = 0;
  // Only catalogued members may be removed.
  if (writer_.catalogue_all() != 0) take_back_waiting();
  if (hooks_.write_pr) hooks_.write_pr();
  p.help_topic = base::topic::ArchiveComplete;
  if (hooks_.index_save) hooks_.index_save(program_path);
  free_list();
  ctx_.run.run_state = 0;
  finish();
}

int ArchiveRun::archive_run(const std::string& program_path) {
  shell::Program& p = ctx_.program;
  run_ctype_ = ctx_.options().ctype;
  p.archive_run = 1;
  run_.clear();
  by_path_.clear();
  const int32_t count = list_.count();
  if (count == 0) {
    nothing_to_do();
    return 0;
  }

  DisplayGuard guard(zip_, ctx_.stream);
  CompressAhead ahead(ctx_.run.compress_workers);
  next_ahead_ = 0;
  looked_.clear();
  const base::ScopedValue<CompressAhead*> compressing(ahead_, &ahead, nullptr);
  start_run();
  bool wrote = false;  // the output was opened: the old catalogue copy may be overwritten
  int32_t i = 0;
  while (i < count) {
    CurrentFile current;
    const int rc = write_member(i, current);
    if (gate_.output()) wrote = true;
    if (rc == kArchiveFileFull) {
      archive_file_full(wrote);
      return 0;
    }
    if (p.critical_error) {
      int32_t next = i;
      if (recover(next, current.offset, current.volume, rc == 0) == 0) {
        stop_run(wrote);
        return 0;
      }
      // "Continue normally" keeps a member that was finished.
      if (!(next == i + 1 && rc == 0)) {
        i = next;
        continue;
      }
    } else if (rc != 0 && rc != kLeftOut) {
      p.help_topic = base::topic::ArchiveEndedAbnormally;
      keep_motor_on(ctx_.dos(), false);
      ctx_.reporter.report("Processing ended abnormally");
      stop_run(wrote);
      return 0;
    }
    if (rc != kLeftOut) count_archived(current.rec);
    if (quit_asked()) {
      quit_run(program_path);
      return base::kStopped;
    }
    ++i;
  }
  complete_run(program_path);
  return 0;
}

}  // namespace archive
