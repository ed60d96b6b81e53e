// The catalogue copy at the end of a run, the rebuild from it, ZOLTOARC's
// input and output, and the reread check.
#include "base/text_format.h"
#include "volumes_fixture.h"

namespace {

using namespace voltest;
using catalog::LABELFIL;
using ui::key::Enter;
using ui::key::Esc;

class IndexCopy : public VolumesTest {
 protected:
  int removals = 0;
  IndexCopy() {
    vol->remove_archived = [this] { ++removals; };
  }

  std::string archive_on(int diskette) { return to_string(file_on(diskette, "A:ARCHIVE.DAT")); }
  catalog::FILEINDX archived;  // the record of the member archive_file wrote last
  size_t kept = 0;             // the bytes of its header's fifth string
  int archive_file(const std::string& name, const std::string& data) {
    t.put("C:\\DATA\\" + name, data);
    kept = fixed_host_side("DATA/" + name).size();
    const archive::MemberResult r = vol->writer.ASTART({.dir = "C:\\DATA\\",
                                                        .name = name,
                                                        .fsize = int32_t(data.size()),
                                                        .fattr = 0x20,
                                                        .fdate = 0x5A21,
                                                        .ftime = 0x6000,
                                                        .groupid = 7,
                                                        .ctype = opt().ctype});
    archived = r.rec;
    // The run's last member: what waits goes out, and the records with it.
    return r.result != 0 ? r.result : vol->writer.catalogue_all();
  }
  int end_of_run() {
    run.run_state = 10;
    key(Enter);  // the closing box
    return vol->ZoltSavI("C:\\BRIM\\");
  }
  // The header at `offset` of an archive file.
  archive::MemberHeader header_at(const std::string& arc, int32_t offset) {
    archive::MemberHeader h;
    EXPECT_TRUE(archive::decode_member_header(reinterpret_cast<const uint8_t*>(arc.data()) + offset,
                                              arc.size() - size_t(offset), h));
    return h;
  }
};

TEST_F(IndexCopy, FourMembersInOrderDescribedByTheLabel) {
  run.no_prompts = true;
  ASSERT_EQ(archive_file("A.TXT", "first file"), 0);
  const std::string file_index = t.get("C:\\BRIM\\BRMFILIX.DAT");
  EXPECT_EQ(end_of_run(), Enter);
  EXPECT_TRUE(shown("  Archiving complete.  Remove the diskette from the drive and  "));
  EXPECT_TRUE(shown("  store it in a special sleeve marked <Last Archive Disk>."));
  EXPECT_EQ(keys->tones.back(), 1);
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(run.curvol, 0);
  EXPECT_EQ(run.run_state, 0);
  EXPECT_TRUE(cat.is_open());
  EXPECT_EQ(program->help_topic, 47);

  LABELFIL l = label_on(0, 1);
  EXPECT_EQ(l.indxsave, 'Y');
  EXPECT_EQ(std::string({l.findex, l.vindex, l.gindex, l.ofile}), "FVGO");
  EXPECT_EQ(l.oseq, 1);
  EXPECT_EQ(l.vseq, 2);
  EXPECT_EQ(l.gseq, 3);
  EXPECT_EQ(l.fseq, 4);
  EXPECT_EQ(l.odisk, 1);
  EXPECT_EQ(l.vdisk, 1);
  EXPECT_EQ(l.gdisk, 1);
  EXPECT_EQ(l.fdisk, 1);
  EXPECT_LT(l.ooffset, l.voffset);
  EXPECT_LT(l.voffset, l.goffset);
  EXPECT_LT(l.goffset, l.foffset);

  const std::string arc = archive_on(0);
  EXPECT_EQ(l.ooffset, int32_t(78 + kept + 10 + 16));  // right behind the one member
  const struct {
    int32_t offset, size;
    const char* name;
  } members[] = {{l.ooffset, l.osize, "BRMVALEX.DAT"},
                 {l.voffset, l.vsize, "BRMVOLIX.DAT"},
                 {l.goffset, l.gsize, "BRMGRPIX.DAT"},
                 {l.foffset, l.fsize, "BRMFILIX.DAT"}};
  for (const auto& m : members) {
    archive::MemberHeader h = header_at(arc, m.offset);
    EXPECT_EQ(h.filename, m.name);
    EXPECT_EQ(h.groupid, 99);
    EXPECT_EQ(h.desc, "(Index Save File)");
    EXPECT_EQ(h.dir, "C:\\BRIM\\");
    EXPECT_EQ(h.expdt, 0);
    EXPECT_EQ(h.fsize, m.size);  // stored: csize = fsize
  }
  // The file index copy holds the one record, and no record was added.
  const size_t data_at = size_t(l.foffset) + 2 + 68 + 8 + 17;
  EXPECT_EQ(arc.substr(data_at, size_t(l.fsize)), file_index);
  EXPECT_EQ(t.get("C:\\BRIM\\BRMFILIX.DAT"), file_index);
  EXPECT_EQ(l.osize, 430);
  EXPECT_EQ(l.vsize, 14);
}

TEST_F(IndexCopy, NextRunWritesOverThePreviousCopy) {
  run.no_prompts = true;
  ASSERT_EQ(archive_file("A.TXT", "first file"), 0);
  end_of_run();
  const int32_t old_copy = label_on(0, 1).ooffset;
  ASSERT_EQ(archive_file("B.TXT", "second"), 0);
  EXPECT_EQ(archived.disknbr, 1);
  EXPECT_EQ(archived.offset, old_copy);
  end_of_run();
  LABELFIL l = label_on(0, 1);
  EXPECT_EQ(l.indxsave, 'Y');
  EXPECT_EQ(l.ooffset, old_copy + int32_t(78 + kept) + 6 + 16);
}

TEST_F(IndexCopy, NothingArchivedWritesNoCopy) {
  EXPECT_EQ(vol->ZoltSavI("C:\\BRIM\\"), 0);
  EXPECT_TRUE(keys->screens.empty());
  EXPECT_FALSE(exists_on(0, "A:ARCHIVE.DAT"));
  EXPECT_EQ(removals, 0);
}

TEST_F(IndexCopy, QuitRunSavesButRemovesNothing) {
  run.no_prompts = true;
  ASSERT_EQ(archive_file("A.TXT", "first file"), 0);
  run.run_state = 1;
  key(Enter);
  vol->ZoltSavI("C:\\BRIM\\");
  EXPECT_EQ(label_on(0, 1).indxsave, 'Y');
  EXPECT_EQ(removals, 0);
}

TEST_F(IndexCopy, VolumeIndexMovesToTheNextVolumeWhenItNoLongerFits) {
  enter_with(0);
  ASSERT_EQ(vol->ZOLTOARC(0), 0);
  // After this file and the options member (95 + 430 + 16 bytes) five bytes
  // are left: too few for the 14-byte volume index.
  t.put("C:\\DATA\\FILL.DAT", "");
  const int32_t k = int32_t(fixed_host_side("DATA/FILL.DAT").size());
  const int32_t size = stream.ARCSPACE - (2 + 68 + 8) - k - 16 - (95 + 430 + 16) - 5;
  ASSERT_EQ(archive_file("FILL.DAT", std::string(size_t(size), 'f')), 0);
  enter_with(1);  // the new volume 2
  EXPECT_EQ(end_of_run(), Enter);
  LABELFIL two = label_on(1, 2);
  EXPECT_EQ(two.prev, 1);
  EXPECT_EQ(two.odisk, 1);
  EXPECT_EQ(two.vdisk, 2);
  EXPECT_EQ(two.gdisk, 2);
  EXPECT_EQ(two.fdisk, 2);
  EXPECT_EQ(two.voffset, 0);
  EXPECT_EQ(two.vsize, 28);  // the record of volume 2 is in the copy
  LABELFIL one = label_on(0, 1);
  EXPECT_EQ(one.next, 2);
  EXPECT_EQ(one.indxsave, 'Y');  // written at the switch: the options member only
  EXPECT_EQ(one.oseq, 1);
  EXPECT_EQ(one.vseq, -1);
  EXPECT_EQ(one.vindex, ' ');

  // The next run finds volume 2 holds only the copy's tail, frees it and
  // continues on volume 1 over the old copy.
  enter_with(1);
  enter_with(0);
  ASSERT_EQ(archive_file("NEXT.TXT", "more"), 0);
  EXPECT_EQ(archived.disknbr, 1);
  EXPECT_EQ(archived.offset, one.ooffset);
  EXPECT_EQ(volume_records().at(1).status, 0);
  EXPECT_EQ(label_on(1, 2).indxsave, 'N');
}

TEST_F(IndexCopy, RereadErrorOnTheLastVolumeKeepsTheFiles) {
  run.no_prompts = true;
  opt().verify[0] = 'Y';
  ASSERT_EQ(archive_file("A.TXT", "first file"), 0);
  // Set after the file is archived, so the error comes up in the reread at the end of the run. The
  // closing box still appears, but the files stay.
  a->fail_reads = true;
  end_of_run();
  EXPECT_TRUE(reported("Error during file checking on A:ARCHIVE.DAT"));
  EXPECT_TRUE(reported("Error on archive volume."));
  EXPECT_EQ(removals, 0);
  EXPECT_TRUE(shown("Archiving complete."));
}

TEST_F(IndexCopy, RebuildRestoresTheCopyInOrder) {
  run.no_prompts = true;
  ASSERT_EQ(archive_file("A.TXT", "first file"), 0);
  const std::string volume_index = t.get("C:\\BRIM\\BRMVOLIX.DAT");
  const std::string file_index = t.get("C:\\BRIM\\BRMFILIX.DAT");
  const std::string group_index = t.get("C:\\BRIM\\BRMGRPIX.DAT");
  end_of_run();
  const LABELFIL l = label_on(0, 1);

  // Stands in for the restore of one file: mounts, reads the header and
  // expands the data into C:\REST\.
  std::vector<std::string> restored;
  vol->zoltr = [&](const std::string& dir) {
    EXPECT_EQ(dir, "C:\\BRIM\\");
    EXPECT_EQ(opt().overlay, 'Y');
    EXPECT_TRUE(run.rebuild);
    EXPECT_EQ(run.fileindx.check, 0);
    // A mount is needed only when another volume is in use.
    if (run.curvol != run.fileindx.disknbr && vol->ZOLTOARC(1) != 0) return 8;
    EXPECT_EQ(archive::pseek(stream, vol->input(), run.fileindx.offset, 0), 0);
    uint8_t buf[200];
    int16_t got = archive::pread(stream, rep, buf, sizeof buf, vol->input());
    archive::MemberHeader h;
    // A negative count is held at 0, since the cast to size_t would turn it into a huge length.
    EXPECT_TRUE(archive::decode_member_header(buf, size_t(std::max<int16_t>(got, 0)), h));
    // reclen() leaves out 2 bytes of the header, so the data starts at offset + reclen() + 2, here
    // 95 bytes in.
    EXPECT_EQ(
        archive::pseek(stream, vol->input(), run.fileindx.offset + int32_t(h.reclen() + 2), 0), 0);
    EXPECT_EQ(t.dos.create("C:\\REST\\" + h.filename, 0, vol->zip.WKHAND), 0);
    int rc = vol->zip.zip_restore(h.ctype, run.fileindx.csize);
    EXPECT_EQ(0, t.dos.close(vol->zip.WKHAND));
    vol->zip.WKHAND = -1;
    restored.push_back(h.filename);
    return rc;
  };
  t.put("C:\\REST\\KEEP", "");
  const char overlay = opt().overlay;
  keys->screens.clear();
  key(Enter);
  EXPECT_EQ(vol->rebuild(), 0);
  EXPECT_TRUE(shown("  Attempting to restore archive indexes from archive diskettes.  "));
  EXPECT_TRUE(shown(" Restoring Archive Indexes "));
  EXPECT_EQ(restored, (std::vector<std::string>{"BRMVALEX.DAT", "BRMVOLIX.DAT", "BRMGRPIX.DAT",
                                                "BRMFILIX.DAT"}));
  EXPECT_EQ(t.get("C:\\REST\\BRMVOLIX.DAT"), volume_index);
  EXPECT_EQ(t.get("C:\\REST\\BRMFILIX.DAT"), file_index);
  EXPECT_EQ(t.get("C:\\REST\\BRMGRPIX.DAT"), group_index);
  EXPECT_EQ(t.get("C:\\REST\\BRMVALEX.DAT").size(), 430u);
  EXPECT_EQ(opt().overlay, overlay);
  EXPECT_FALSE(run.rebuild);
  EXPECT_EQ(keys->screens.size(), 1u)
      << keys->screens.back();  // no mount prompt for the last volume
  (void)l;
}

TEST_F(IndexCopy, RebuildFailures) {
  key(Esc);
  EXPECT_EQ(vol->rebuild(), -2);

  key(Enter);
  EXPECT_EQ(vol->rebuild(), 8);
  EXPECT_TRUE(reported("No (A:VOL_*.VOL) volume file on disk"));

  // A label that records no copy.
  put_label(0, catalog::fresh_label(1, 0, 0x21));
  int calls = 0;
  vol->zoltr = [&](const std::string&) { return ++calls, 0; };
  key(Enter);
  EXPECT_NE(vol->rebuild(), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(reported(
      "Volume #1 in drive A: holds no catalogue copy; the last archive disk used holds it."));

  // A failing member ends the rebuild with its result.
  LABELFIL l = catalog::fresh_label(1, 0, 0x21);
  l.indxsave = 'Y';
  l.oseq = 1, l.odisk = 1, l.vseq = 2, l.vdisk = 1;
  put_label(0, l);
  vol->zoltr = [&](const std::string&) { return ++calls, 12; };
  key(Enter);
  EXPECT_EQ(vol->rebuild(), 12);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(reported("Restore of index (BRMVALEX.DAT) failed with rc=12"));
}

TEST_F(IndexCopy, InputReopenedWithoutAMountForTheSameVolume) {
  run.no_prompts = true;
  ASSERT_EQ(archive_file("A.TXT", "first file"), 0);
  run.fileindx = archived;  // the record the input is opened for
  vol->close_files();
  run.no_prompts = false;
  enter_with(0);
  ASSERT_EQ(vol->ZOLTOARC(1), 0);
  ASSERT_EQ(keys->screens.size(), 1u);
  ASSERT_EQ(vol->ZOLTOARC(1), 0);
  EXPECT_EQ(keys->screens.size(), 1u);
  ASSERT_NE(vol->input(), nullptr);
  EXPECT_EQ(archive::ptell(vol->input()), 0);
}

// A failed close of the input: at the next input request with the DOS
// code, at the catalogue close with "Aha!"; both end in the orderly exit.
TEST_F(IndexCopy, InputCloseFailuresEndInTheOrderlyExit) {
  run.no_prompts = true;
  ASSERT_EQ(archive_file("A.TXT", "first file"), 0);
  run.fileindx = archived;  // the record the input is opened for
  vol->close_files();
  enter_with(0);
  ASSERT_EQ(vol->ZOLTOARC(1), 0);
  a->fail_close = dos::kReadFault;
  EXPECT_EQ(exit_status_of([&] { vol->ZOLTOARC(1); }), 0);
  EXPECT_TRUE(reported(base::strprintf("Error %d closing input archive file...", dos::kReadFault)));
  EXPECT_EQ(orderly_exits, 1);
  EXPECT_EQ(vol->input(), nullptr);

  a->fail_close = 0;
  ASSERT_EQ(catalog::open_catalog(cat, svc, "C:\\BRIM\\"), 0);
  ASSERT_EQ(vol->ZOLTOARC(1), 0);
  a->fail_close = dos::kReadFault;
  EXPECT_EQ(exit_status_of([&] { (void)catalog::close_catalog(cat, svc); }), 0);
  EXPECT_TRUE(reported("Aha! Error closing restore file"));
  EXPECT_EQ(orderly_exits, 2);
  EXPECT_EQ(vol->input(), nullptr);
  a->fail_close = 0;
}

TEST_F(IndexCopy, RereadCheck) {
  put_file(0, "A:ARCHIVE.DAT", std::string(40960, 'r'));
  // Off: nothing is read.
  a->fail_reads = true;
  EXPECT_EQ(vol->reread_check("A:ARCHIVE.DAT"), 0);
  EXPECT_EQ(a->reads, 0);
  a->fail_reads = false;

  opt().verify[0] = 'Y';
  EXPECT_EQ(vol->reread_check("A:ARCHIVE.DAT"), 0);
  // The 40960 bytes go in two reads of 20480, and the third finds the end.
  EXPECT_EQ(a->reads, 3);  // an exact multiple ends with a read of 0 bytes
  a->fail_reads = true;
  // 8 is the result when a read fails in an opened file; -1 below is for a file that cannot be
  // opened.
  EXPECT_EQ(vol->reread_check("A:ARCHIVE.DAT"), 8);
  EXPECT_TRUE(reported("Error during file checking on A:ARCHIVE.DAT"));
  a->fail_reads = false;
  EXPECT_EQ(vol->reread_check("A:NONE.DAT"), -1);
  EXPECT_TRUE(reported("Error accessing file A:NONE.DAT for file check [DOS 2]"));
}

TEST_F(IndexCopy, KeyWait) {
  // The x is not among the accepted keys: it costs one tone and the wait goes on. The small y
  // matches and comes back as a capital.
  key('x');
  key('y');
  EXPECT_EQ(vol->key_wait("YN"), 'Y');
  EXPECT_EQ(keys->tones, std::vector<int>{1});
  // Esc ends the wait although the list does not name it, and comes back as 27.
  key(Esc);
  EXPECT_EQ(vol->key_wait("YN"), 27);
}

}  // namespace
