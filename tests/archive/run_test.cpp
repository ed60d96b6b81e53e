// The archive run on in-memory 360K diskettes: the empty list, stored
// names, quitting between files, the I/O error recovery with its roll back,
// the archive bit, and the removal after a completed run.
#include "archive/run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "archive/member.h"
#include "base/text_format.h"
#include "catalog/label.h"
#include "run_fixture.h"
#include "support/files.h"
#include "support/kit_strings.h"

namespace {

using runtest::RunTest;

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
uint32_t xor_words(const std::string& d) {
  uint8_t v[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < d.size(); ++i) v[i % 4] ^= uint8_t(d[i]);
  return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
}
std::string data_of(int n, size_t size) {
  std::string s(size, '\0');
  uint32_t x = 2654435761u * uint32_t(n + 1);
  for (char& c : s) c = char((x = x * 1103515245u + 12345u) >> 24);
  return s;
}

class ArchiveRunTest : public RunTest {
 protected:
  // The run, with the key for the closing box ("Archiving complete...").
  int run() {
    key(ui::key::Enter);
    try {
      return desk->archive_run();
    } catch (const base::ProgramExit& e) {
      ADD_FAILURE() << "program ended with " << e.status << " " << e.console_text
                    << " last report: " << (frame->lines.empty() ? "" : frame->lines.back());
      return -99;
    }
  }
  std::vector<std::string> files;  // C:\DATA\F01.BIN ...
  void make_files(int n, size_t size) {
    for (int i = 1; i <= n; ++i) {
      std::string p = base::strprintf("C:\\DATA\\F%02d.BIN", i);
      t.put(p, data_of(i, size));
      files.push_back(p);
    }
    pick(files);
  }
  // Every live record's member on its diskette: header tag, stored data
  // equal to the file, trailer with csize and the check value.
  void expect_members_intact(const std::vector<std::string>& originals) {
    auto recs = records();
    ASSERT_EQ(recs.size(), originals.size());
    for (size_t k = 0; k < recs.size(); ++k) {
      const auto& r = recs[k];
      ASSERT_EQ(r.disknbr, r.ldisknbr) << "spanning members are checked elsewhere";
      auto arc = file_on(r.disknbr - 1, "\\ARCHIVE.DAT");
      const size_t at = size_t(r.offset);
      ASSERT_LE(at + 2, arc.size());
      const size_t hlen = size_t(arc[at] | arc[at + 1] << 8) + 2;
      EXPECT_EQ(std::string(arc.begin() + long(at + 2), arc.begin() + long(at + 10)), "ASTARTqw");
      const std::string want = t.get(originals[k]);
      const std::string got(arc.begin() + long(at + hlen),
                            arc.begin() + long(at + hlen + size_t(r.csize)));
      EXPECT_EQ(got, want) << originals[k];
      const size_t tr = at + hlen + size_t(r.csize);
      EXPECT_EQ(std::string(arc.begin() + long(tr + 2), arc.begin() + long(tr + 6)), "EnDf");
      EXPECT_EQ(u32(arc, tr + 8), uint32_t(r.csize));
      EXPECT_EQ(u32(arc, tr + 12), xor_words(want));
      EXPECT_EQ(uint32_t(r.check), xor_words(want));
    }
  }
};

TEST_F(ArchiveRunTest, EmptyListOpensNoVolume) {
  pick({});
  EXPECT_EQ(desk->archive_run(), 0);
  EXPECT_TRUE(reported("   No files found to process    "));
  EXPECT_TRUE(keys->screens.empty());  // no mount prompt
  EXPECT_EQ(keys->tones, std::vector<int>{1});
  EXPECT_EQ(program->archive_run, 0);
}

TEST(StoredNames, PlainCaseSensitiveSubstring) {
  for (const char* n :
       {"DATA.ZIP", "PIC.GIF", "A.ARC", "B.LZH", "C.ARJ", "D.ZOO", "E.PAK", "X.ZIPPED"})
    EXPECT_TRUE(archive::stored_name(n)) << n;
  for (const char* n : {"data.zip", "REPORT.TXT", "ZIP", "A.ZI"})
    EXPECT_FALSE(archive::stored_name(n)) << n;
}

TEST_F(ArchiveRunTest, CompressedNamesAreStoredAndTheNextFileIsCompressedAgain) {
  opt().ctype = '1';
  const std::string text(6000, 'a');
  t.put("C:\\DATA\\DATA.ZIP", text);
  t.put("C:\\DATA\\PIC.GIF", text);
  t.put("C:\\DATA\\NOTE.TXT", text);
  pick({"C:\\DATA\\DATA.ZIP", "C:\\DATA\\PIC.GIF", "C:\\DATA\\NOTE.TXT"});
  enter_with(0);
  EXPECT_EQ(run(), 0);
  auto recs = records();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].ctype, 'N');
  EXPECT_EQ(recs[0].csize, 6000);
  EXPECT_EQ(recs[1].ctype, 'N');
  EXPECT_EQ(recs[2].ctype, '1');
  EXPECT_LT(recs[2].csize, 200);
  EXPECT_EQ(opt().ctype, '1');
  // The catalogue copy follows on the volume: the label says so.
  auto lab = catalog::decode_label(file_on(0, "\\VOL_0001.VOL").data());
  EXPECT_EQ(lab.indxsave, 'Y');
  EXPECT_EQ(lab.oseq, 1);
  EXPECT_EQ(lab.fseq, 4);
}

TEST_F(ArchiveRunTest, QuitAfterTheThirdOfTenFilesRemovesNothing) {
  make_files(10, 1000);
  program->run.delete_after = 'Y';
  enter_with(0);
  keys->on_check = [this](int n) {
    if (n == 3) {
      keys->steps.push_front({'Y', nullptr});  // "Do you want to quit?" Yes
      keys->steps.push_front({ui::key::Esc, nullptr, true});
    }
  };
  EXPECT_EQ(run(), -1);
  EXPECT_TRUE(shown("Do you want to quit? (No files will be changed)"));
  EXPECT_EQ(records().size(), 3u);
  for (const auto& f : files) EXPECT_EQ(t.get(f).size(), 1000u) << f;  // nothing removed
  EXPECT_EQ(t.get("C:\\BRIM\\BRIMVALE.DEL"), "");
  auto lab = catalog::decode_label(file_on(0, "\\VOL_0001.VOL").data());
  EXPECT_EQ(lab.indxsave, 'Y');  // the catalogue was saved
  EXPECT_EQ(desk->run.run_state, 0);
  EXPECT_EQ(desk->choices.reset_backup, 'N');
}

TEST_F(ArchiveRunTest, CompletedRunDeletesTheArchivedFilesAndClearsTheArchiveBit) {
  make_files(3, 500);
  EXPECT_EQ(0, t.dos.set_attrib(files[0], 0x21));
  pick(files);
  program->run.delete_after = 'N';
  program->run.reset_backup = 'Y';
  enter_with(0);
  EXPECT_EQ(run(), 0);
  uint8_t attr = 0;
  EXPECT_EQ(t.dos.get_attrib(files[0], attr), 0);
  EXPECT_EQ(attr, 0x01);
  EXPECT_EQ(program->run.reset_backup, 'N');  // for this run only

  // The same with delete Y: the files are gone after the catalogue copy.
  for (const auto& f : files) EXPECT_EQ(0, t.dos.set_attrib(f, 0x20));
  pick(files);
  program->run.delete_after = 'Y';
  key(ui::key::Enter);  // "Insert archive disk 1": the volume the last run ended on
  key('Y');             // C:\DATA is empty now: "Ok to remove empty directory?"
  EXPECT_EQ(run(), 0);
  for (const auto& f : files) EXPECT_NE(t.dos.get_attrib(f, attr), 0) << f;
  EXPECT_TRUE(shown("Ok to remove empty directory?"));
  EXPECT_FALSE(t.dos.change_dir("C:\\DATA") == 0);
  EXPECT_EQ(records().size(), 6u);
  EXPECT_FALSE(t.dos.get_attrib("C:\\BRIM\\BRIMVALE.DEL", attr) == 0);
}

// Files removed after they were chosen are left out with a message each,
// the run goes on, and the members before a gone last file still get
// their records.
TEST_F(ArchiveRunTest, FilesGoneBeforeTheirTurnAreLeftOutAndTheRunGoesOn) {
  make_files(4, 700);
  ASSERT_EQ(t.dos.remove(files[1]), 0);
  ASSERT_EQ(t.dos.remove(files[3]), 0);
  enter_with(0);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(reported("C:\\DATA\\F02.BIN is no longer there; it is not archived"));
  EXPECT_TRUE(reported("C:\\DATA\\F04.BIN is no longer there; it is not archived"));
  EXPECT_FALSE(reported("Processing ended abnormally"));
  expect_members_intact({files[0], files[2]});
  EXPECT_EQ(catalog::text_of(records().back().filename), "F03.BIN");
}

// Writes to the diskette fail from the key check after file `after` on,
// once: the critical-error hook lifts the protection and fails the call.
class RecoveryTest : public ArchiveRunTest {
 protected:
  int critical = 0;
  void SetUp() override {
    opt().ctype = 'N';
    desk->run.out_blksize = 2048;
    program->run.out_blksize = 2048;
    t.dos.set_critical_hook([this](const dos::CriticalError& e) {
      program->critical_error = 1;
      ++critical;
      EXPECT_EQ(e.code, 0);  // write protect
      a->disk(a->inserted()).set_write_protected(false);
      return dos::CriticalAnswer::Fail;
    });
  }
  void protect_after(int file) {
    keys->on_check = [this, file](int n) {
      if (n == file) a->disk(a->inserted()).set_write_protected(true);
    };
  }
};

TEST_F(RecoveryTest, TryAgainRollsBackTheFilesWithin15000BytesAndArchivesThemAgain) {
  make_files(10, 9900);  // members of about 10000 bytes
  enter_with(0);
  protect_after(6);
  key('T');  // "Try again"
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(critical, 1);
  EXPECT_TRUE(shown(" A disk I/O error has occured during archive processing.  The file"));
  // Files 5 and 6 ended within 15000 bytes before file 7's header: they
  // are archived again with file 7. File 5's first record is deleted; file
  // 6's still waited for its last bytes to leave the buffer and is never
  // appended.
  auto all = records(true);
  std::vector<std::string> names;
  for (const auto& r : all)
    names.push_back(catalog::text_of(r.filename) + (r.recflag == 'D' ? "-D" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"F01.BIN", "F02.BIN", "F03.BIN", "F04.BIN",
                                             "F05.BIN-D", "F05.BIN", "F06.BIN", "F07.BIN",
                                             "F08.BIN", "F09.BIN", "F10.BIN"}));
  expect_members_intact(files);
  EXPECT_EQ(desk->runner.files_done, 10);
  EXPECT_EQ(desk->runner.bytes_done, 99000);
}

TEST_F(RecoveryTest, ForceNewDiskContinuesOnTheNextVolume) {
  make_files(8, 9900);
  enter_with(0);
  protect_after(4);
  key('F');       // "Force new disk and try again"
  enter_with(1);  // NEW archive diskette 2
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(shown("Insert NEW archive diskette 2 into drive A."));
  auto recs = records();
  ASSERT_EQ(recs.size(), 8u);
  // Whatever was still buffered for volume 1 is given up: those files went
  // again onto volume 2.
  EXPECT_EQ(recs.back().disknbr, 2);
  int on2 = 0;
  for (const auto& r : recs) on2 += r.disknbr == 2;
  EXPECT_GE(on2, 4);
  expect_members_intact(files);
  auto lab1 = catalog::decode_label(file_on(0, "\\VOL_0001.VOL").data());
  EXPECT_EQ(lab1.next, 2);
}

TEST_F(RecoveryTest, QuitKeepsTheArchivedFilesAndSavesTheCopyAgain) {
  make_files(6, 9900);
  program->run.delete_after = 'Y';
  enter_with(0);
  protect_after(3);
  key('Q');
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(reported("Processing ended abnormally"));
  // Output went over the volume: the run state asks for a new copy, and
  // nothing is removed.
  EXPECT_EQ(desk->run.run_state, 1);
  key(ui::key::Enter);  // the closing box
  desk->index_save();
  auto lab = catalog::decode_label(file_on(0, "\\VOL_0001.VOL").data());
  EXPECT_EQ(lab.indxsave, 'Y');
  for (const auto& f : files) EXPECT_EQ(t.get(f).size(), 9900u);
}

}  // namespace

namespace {

// The data of the member at `offset` of an ARCHIVE.DAT, expanded when it
// is compressed, and its header.
std::string member_data(const std::vector<uint8_t>& arc, int32_t offset, int32_t csize,
                        archive::MemberHeader& h) {
  const size_t at = size_t(offset);
  if (!archive::decode_member_header(arc.data() + at, arc.size() - at, h)) return "(no header)";
  const size_t data = at + h.reclen() + 2;
  const std::string packed(arc.begin() + long(data), arc.begin() + long(data + size_t(csize)));
  return h.ctype == 'N' ? packed : brim_test::exploded(packed);
}

std::string lines_of(int note, size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) s += base::strprintf("line %d of note %d\n", i, note);
  s.resize(size);
  return s;
}

}  // namespace

// The workers compress files ahead by the host paths the look-ahead found;
// another program then rewrites, replaces and moves some of them before
// their turn. Each member must hold the file as its turn finds it, under
// the host names it then has.
TEST_F(ArchiveRunTest, FilesChangedAfterTheWorkersReadThemGoInAsTheirTurnFindsThem) {
  namespace fs = std::filesystem;
  opt().ctype = '1';
  desk->run.compress_workers = 4;
  const fs::path root = t.c_root;
  struct File {
    std::string folder, name;
    std::string data;
  };
  std::vector<File> host_files = {
      {"Data Folder", "note one.txt", lines_of(1, 3000)},
      {"Data Folder", "note two.txt", lines_of(2, 3000)},    // rewritten in place
      {"Data Folder", "note three.txt", lines_of(3, 3000)},  // moved away, another put there
      {"Sub Folder", "note four.txt", lines_of(4, 3000)},    // its folder replaced
      {"Data Folder", "note five.txt", lines_of(5, 3000)},   // left alone
      {"Data Folder", "random bits.bin", data_of(6, 3000)},  // stored, left alone
      {"Data Folder", "random two.bin", data_of(7, 3000)},   // stored, rewritten
      {"lower", "note eight.txt", lines_of(8, 3000)},        // its folder renamed "Lower"
  };
  files.clear();
  for (const File& f : host_files) {
    brim_test::write_file(root / f.folder / f.name, f.data);
    const std::string dir = t.dos.dos_path_of_host((root / f.folder).string());
    ASSERT_FALSE(dir.empty()) << f.folder;
    const std::string name = t.dos.dos_name_of_host(dir + "\\", f.name);
    ASSERT_FALSE(name.empty()) << f.name;
    files.push_back(dir + "\\" + name);
  }
  pick(files);
  host_files[1].data = lines_of(22, 3000);
  host_files[2].data = lines_of(33, 3000);
  host_files[3].data = lines_of(44, 3000);
  host_files[6].data = data_of(77, 3000);
  host_files[7].folder = "Lower";
  keys->on_check = [&](int n) {
    if (n != 1) return;
    // The workers have long compressed the files after the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    brim_test::write_file(root / "Data Folder" / "note two.txt", host_files[1].data);
    fs::rename(root / "Data Folder" / "note three.txt", root / "Data Folder" / "three.old");
    brim_test::write_file(root / "Data Folder" / "note three.txt", host_files[2].data);
    fs::rename(root / "Sub Folder", root / "Old Folder");
    brim_test::write_file(root / "Sub Folder" / "note four.txt", host_files[3].data);
    brim_test::write_file(root / "Data Folder" / "random two.bin", host_files[6].data);
    fs::rename(root / "lower", root / "Lower");  // the same DOS name, LOWER
  };
  enter_with(0);
  ASSERT_EQ(run(), 0);
  EXPECT_FALSE(reported("Processing ended abnormally"));
  const auto recs = records();
  ASSERT_EQ(recs.size(), host_files.size());
  const std::vector<uint8_t> arc = file_on(0, "\\ARCHIVE.DAT");
  for (size_t k = 0; k < recs.size(); ++k) {
    archive::MemberHeader h;
    EXPECT_TRUE(member_data(arc, recs[k].offset, recs[k].csize, h) == host_files[k].data)
        << host_files[k].name;
    EXPECT_EQ(h.str3, host_files[k].name);
    EXPECT_EQ(h.str4, host_files[k].folder);
    EXPECT_EQ(uint32_t(recs[k].check), xor_words(host_files[k].data)) << host_files[k].name;
  }
  EXPECT_EQ(recs[5].ctype, 'N');
  EXPECT_EQ(recs[6].ctype, 'N');
  EXPECT_EQ(recs.front().ctype, '1');
}
