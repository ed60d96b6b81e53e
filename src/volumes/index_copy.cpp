// The catalogue copy on the last volume of a run: ZoltSavI, SAVI, and the
// rebuild of the catalogue from it.
#include "base/result.h"
#include "base/scoped_value.h"
#include "base/text_format.h"
#include "dates/dates.h"
#include "dos/handle.h"
#include "ui/boxes.h"
#include "volumes/volumes.h"

namespace volumes {

namespace {
constexpr int32_t kIndexCopyGroup = 99;
constexpr const char* kIndexCopyDescription = "(Index Save File)";
constexpr uint8_t kSearchFiles = dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem;

struct CopyFile {
  IndexKind kind;
  char marker;
  const char* name_template;
};
// The order the members are written in (seq 1 to 4).
constexpr CopyFile kCopyOrder[] = {
    {IndexKind::Options, 'O', catalog::kOptionsTemplate},
    {IndexKind::Volume, 'V', catalog::kVolumeIndexTemplate},
    {IndexKind::Group, 'G', catalog::kGroupIndexTemplate},
    {IndexKind::File, 'F', catalog::kFileIndexTemplate},
};
// The order the rebuild looks at the label's field groups for each seq.
constexpr IndexKind kRebuildOrder[] = {IndexKind::File, IndexKind::Volume, IndexKind::Group,
                                       IndexKind::Options};

const CopyFile& copy_file(IndexKind k) {
  for (const CopyFile& f : kCopyOrder)
    if (f.kind == k) return f;
  return kCopyOrder[0];
}

// Room a catalogue copy member may take besides its data: header, texts
// and what an implode adds; and room for the records a run still adds.
constexpr int64_t kCopyMemberFrame = 512, kRecordsToCome = 16384;

}  // namespace

int64_t Volumes::catalogue_copy_bound() {
  int64_t bytes = kRecordsToCome;
  for (const CopyFile& f : kCopyOrder) {
    dos::FindData fd;
    const int64_t size =
        ctx_.dos().find_first(ctx_.cat.file_name(f.name_template), kSearchFiles, fd) == 0
            ? int64_t(fd.size)
            : 0;
    bytes += size + size / 8 + kCopyMemberFrame;
  }
  return bytes;
}

namespace {
void close_handle(dos::Dos& dos, int& handle) {
  if (handle >= 0) (void)dos.close(handle);  // closing for good
  handle = -1;
}
}  // namespace

int Volumes::ZoltSavI(const std::string& program_path) {
  shell::Program& p = ctx_.program;
  archive::RunValues& run = ctx_.run;
  dos::Dos& dos = ctx_.dos();
  ui::Toolkit& tk = p.screen;
  p.help_topic = base::topic::IndexSave;
  archive::keep_motor_on(dos, false);
  // The copy holds every record of the run: those still waiting for their
  // members' bytes go in first, or not at all when the bytes cannot be
  // written out.
  if (writer.catalogue_all() != 0) writer.forget_waiting();
  if (run.run_state == 0) return 0;

  if (ctx_.options().verify[0] == 'Y') {
    close_output();
    out_ = archive::popen(dos, ctx_.stream, archive_path(), "rb+", run.out_blksize);
    if (!out_) {
      ctx_.reporter.report("Error opening arcfile in ZoltSavI");
      orderly_exit();
    }
    // Not checked: a freshly opened stream has nothing waiting that could
    // keep it from the end of the file.
    (void)archive::pseek(ctx_.stream, out_.get(), 0, 2);
  }

  ui::WinId w = ui::wait_window(tk, -1, -1, "Please wait... Now saving archive index to disk");
  const int saved = SAVI();
  (void)catalog::close_catalog(ctx_.cat, ctx_.svc);  // a failure is reported there
  close_files();
  tk.close_window(w);
  if (saved == 0 && run.run_state == 10 && remove_archived) remove_archived();
  (void)catalog::open_catalog(ctx_.cat, ctx_.svc, program_path);  // a failure is reported there

  p.help_topic = base::topic::ArchiveComplete;
  tone(1);
  const std::vector<std::string> lines{
      " ", "  Archiving complete.  Remove the diskette from the drive and  ",
      "  store it in a special sleeve marked <Last Archive Disk>.", " ",
      "                Press <Enter> to continue..."};
  int key = 0;
  if (run.auto_mode) {
    ui::WinId box = ui::message_open(tk, -1, -1, lines);
    tk.pause(2000);
    tk.close_window(box);
  } else {
    key = ui::message_box(tk, -1, -1, lines);
  }
  run.curvol = 0;
  run.run_state = 0;
  return key;
}

void Volumes::apply_copy_fields() {
  for (const CopyFile& f : kCopyOrder) {
    label.marker(f.kind) = copy_.marker(f.kind);
    label.offset(f.kind) = copy_.offset(f.kind);
    label.size(f.kind) = copy_.size(f.kind);
    label.disk(f.kind) = copy_.disk(f.kind);
    label.seq(f.kind) = copy_.seq(f.kind);
  }
  label.indxsave = 'Y';
}

void Volumes::record_copy_member(IndexKind kind, char marker, const catalog::FILEINDX& rec) {
  copy_.marker(kind) = marker;
  copy_.offset(kind) = rec.offset;
  copy_.size(kind) = rec.csize;
  copy_.disk(kind) = rec.disknbr;
  copy_.seq(kind) = int16_t(++seq_);
  // The label of the volume now mounted describes the members so far; a
  // label rewritten at a volume switch carries them.
  apply_copy_fields();
}

int Volumes::SAVI() {
  catalog::Catalog& cat = ctx_.cat;
  dos::Dos& dos = ctx_.dos();
  // Stray bytes at the end of an index are never carried onto a volume.
  catalog::refuse_damaged_indexes(cat, ctx_.svc);
  // The copy of the options file is to say what the catalogue says now.
  (void)catalog::save_options(cat, ctx_.svc);  // a failure is reported; the copy goes on
  close_handle(dos, cat.opthand);
  close_handle(dos, cat.grphand);
  close_handle(dos, cat.filhand);

  struct Found {
    std::string name;
    dos::FindData data;
  };
  std::vector<Found> files;
  for (const CopyFile& f : kCopyOrder) {
    Found one{cat.file_name(f.name_template), {}};
    if (dos.find_first(one.name, kSearchFiles, one.data) != 0) {
      ctx_.reporter.report(
          base::strprintf("Error finding indexes.  (Number found: %d)", int(files.size())));
      orderly_exit();
    }
    files.push_back(one);
  }

  seq_ = 0;
  copy_ = LABELFIL{};
  for (const CopyFile& f : kCopyOrder) {
    copy_.marker(f.kind) = ' ';
    copy_.disk(f.kind) = -1;
    copy_.seq(f.kind) = -1;
  }
  const base::ScopedValue<bool> uncatalogued(writer.do_not_catalogue, true, false);

  for (size_t i = 0; i < files.size(); ++i) {
    const CopyFile& f = kCopyOrder[i];
    dos::FindData& fd = files[i].data;
    uint32_t size = fd.size;
    if (f.kind == IndexKind::Volume) {
      if (cat.volhand < 0) stop("SAVI-Vol index file shold be open");
      uint32_t length = 0;
      (void)dos.seek(cat.volhand, 0, dos::Whence::End, length);  // the length stays 0 on failure
      // The record a volume switch adds must be in the copy: switch first.
      if (int64_t(length) > ctx_.stream.ARCSPACE) {
        if (ZOLTOARC(kNextVolume) != 0) return base::kFailed;
        (void)dos.seek(cat.volhand, 0, dos::Whence::End, length);  // the length stays 0 on failure
      }
      size = length;
      close_handle(dos, cat.volhand);
    }
    archive::MemberRequest request;
    request.dir = cat.program_dir;
    request.name = fd.name;
    request.fsize = int32_t(size);
    request.fattr = fd.attrib;
    request.fdate = fd.date;
    request.ftime = fd.time;
    request.groupid = kIndexCopyGroup;
    request.description = kIndexCopyDescription;
    request.ctype = ctx_.options().ctype;
    const archive::MemberResult written = writer.ASTART(request);
    if (f.kind == IndexKind::Volume) {
      if (dos.open(cat.volume_index(), dos::OpenMode::ReadWrite, cat.volhand) != 0) {
        cat.volhand = -1;
        ctx_.reporter.report("SAVI - Error opening volume index file");
        return base::kFailed;
      }
      cat.volix = catalog::VolumeIndexState{};
    }
    if (written.result != base::kDone) return base::kFailed;
    record_copy_member(f.kind, f.marker, written.rec);
  }
  if (seq_ < 4) stop("zoltsavi-index file not found");
  if (writer.commit_index_copy() != 0) return base::kFailed;
  // A drive that is not a diskette has no labels.
  if (ctx_.options().arcdtype != kHardDiskType) rewrite_label();
  if (dos.open(cat.options_file(), dos::OpenMode::ReadWrite, cat.opthand) != 0) {
    cat.opthand = -1;
    stop("error reopening options file");
  }
  // What waits in the stream's buffer is put on the volume before the
  // volume is read back.
  // What cannot be written now is reported when the stream is closed.
  if (out_) (void)archive::pwrite(ctx_.stream, ctx_.reporter, nullptr, 0, out_.get());
  if (reread_check(archive_path()) == 8) {
    ctx_.reporter.report("Error on archive volume.");
    return base::kFailed;
  }
  return 0;
}

int Volumes::rebuild() {
  catalog::AOPTREC& opt = ctx_.options();
  archive::RunValues& run = ctx_.run;
  ui::Toolkit& tk = ctx_.program.screen;
  dos::Dos& dos = ctx_.dos();
  const base::ScopedValue<char> overlay(opt.overlay, 'Y');
  // Set for each copy member below; clear again however the rebuild ends.
  const base::ScopedValue<bool> rebuilding(run.rebuild, run.rebuild, false);

  // A diskette-box drive offers its diskettes with F4, as the mount prompt
  // does, on the box's last line.
  std::unique_ptr<DisketteBox> box = box_for ? box_for(opt.arcdrive) : nullptr;
  for (;;) {
    ui::WinId w = ui::message_open(
        tk, -1, -1,
        {"  Attempting to restore archive indexes from archive diskettes.  ", " ",
         base::strprintf("          Place the last archive disk used in drive %c: ", opt.arcdrive),
         " ", "  Press <Enter> when diskette is ready. Press <Escape> to exit.  ",
         box ? "  F4 = choose a diskette from the diskette box" : " "});
    tk.draw_frame(w, " Restoring Archive Indexes ");
    int k;
    do {
      k = tk.read_key();
    } while (k != ui::key::Enter && k != ui::key::Esc && !(box && k == ui::key::F4));
    tk.close_window(w);
    if (k == ui::key::Esc) return -2;
    if (k == ui::key::Enter) break;
    choose_from_box(*box);
  }

  const std::string pattern = drive_pattern("VOL_*.VOL");
  dos::FindData fd;
  if (dos.find_first(pattern, 0, fd) != 0) {
    ctx_.reporter.report(base::strprintf("No (%s) volume file on disk", pattern.c_str()));
    return base::kFailed;
  }
  dos::Handle file(dos);
  if (file.open(drive_pattern(fd.name.c_str()), dos::OpenMode::ReadWrite) != 0) {
    ctx_.reporter.report("Incorrect volume");
    return base::kFailed;
  }
  uint8_t buf[LABELFIL::kSize];
  uint32_t got = 0;
  int rc = dos.read(file.get(), buf, sizeof buf, got);
  (void)file.close();  // nothing was written through it
  if (rc != 0) {
    ctx_.reporter.report(base::strprintf("Error %d reading volume label", rc));
    return base::kFailed;
  }
  if (got != sizeof buf)
    stop(base::strprintf("invalid volume length, expected %d chars, read %d", int(sizeof buf),
                         int(got)));
  LABELFIL lab = decode_label(buf);
  bool copy = false;
  for (IndexKind kind : kRebuildOrder) copy = copy || (lab.seq(kind) >= 1 && lab.seq(kind) <= 4);
  if (!copy) {
    // Said here, so the caller adds nothing (2).
    ctx_.reporter.report(base::strprintf(
        "Volume #%d in drive %c: holds no catalogue copy; the last archive disk used holds it.",
        int(lab.volser), opt.arcdrive));
    return 2;
  }

  // The mount of the first member reads the label again through BAKMDSK.
  close_label("Error %d closing label file...");
  run.curvol = 0;
  int result = base::kFailed;  // a label that records no copy
  for (int16_t seq = 1; seq <= 4; ++seq) {
    for (IndexKind kind : kRebuildOrder) {
      if (lab.seq(kind) != seq) continue;
      const std::string name = ctx_.cat.id + (copy_file(kind).name_template + 3);
      catalog::FILEINDX rec;
      rec.disknbr = lab.disk(kind);
      rec.ldisknbr = lab.volser;
      rec.offset = lab.offset(kind);
      rec.csize = lab.size(kind);
      rec.check = 0;
      run.fileindx = rec;
      run.rebuild = lab.disk(kind) == lab.volser;
      // A damaged label must not send the restore to a volume or position
      // that cannot exist.
      const bool sane = rec.disknbr > 0 && rec.offset >= 0 && rec.csize >= 0;
      result = sane && zoltr ? zoltr(ctx_.cat.program_dir) : 8;
      if (result != 0) {
        ctx_.reporter.report(
            base::strprintf("Restore of index (%s) failed with rc=%d", name.c_str(), result));
        return result;
      }
    }
  }
  return result;
}

}  // namespace volumes
