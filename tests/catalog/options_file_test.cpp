// Opening, closing, saving and cleaning the catalogue.
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/file_index.h"
#include "catalog/group_index.h"
#include "catalog/volume_index.h"
#include "fixture.h"

namespace catalog {
namespace {
using testing::bytes;
using testing::CatalogTest;
using testing::exit_status_of;

// Takes a catalogue through open_catalog, close_catalog, save_options and clean_archive_indexes,
// and checks the files, handles and messages each leaves behind. Opening reads or creates the
// options file, opens the three indexes and empties DISK.FIL; closing saves the options first,
// then releases the handles and removes DISK.FIL. A handle of -1 means closed, and the failure
// tests depend on it: after a failed open the options must not be written back. CleanTest adds a
// filled catalogue and a scripted dialog for emptying the indexes.
std::string default_record() { return bytes(encode(default_options(0x5A94))); }

TEST_F(CatalogTest, FirstStartCreatesTheCatalogue) {
  ASSERT_EQ(open_catalog(cat, svc, "C:\\ARC\\PROG\\BRIM.EXE"), 0);
  // The argument is the path of the program file; what is kept is everything up to and including
  // the last backslash.
  EXPECT_EQ(cat.program_dir, "C:\\ARC\\PROG\\");
  EXPECT_EQ(t.get("C:\\ARC\\PROG\\BRMVALEX.DAT"), default_record());
  for (const char* name : {"BRMVOLIX.DAT", "BRMFILIX.DAT", "BRMGRPIX.DAT", "DISK.FIL"}) {
    EXPECT_TRUE(std::filesystem::exists(t.host(std::string("C:\\ARC\\PROG\\") + name))) << name;
    EXPECT_EQ(t.get(std::string("C:\\ARC\\PROG\\") + name), "") << name;
  }
  EXPECT_TRUE(rep.lines.empty());
  EXPECT_EQ(cat.diskfil_buffer.size(), kWorkBufferSize);
  EXPECT_TRUE(cat.textured_background);

  ASSERT_EQ(close_catalog(cat, svc), 0);
  EXPECT_FALSE(std::filesystem::exists(t.host("C:\\ARC\\PROG\\DISK.FIL")));
  EXPECT_EQ(t.get("C:\\ARC\\PROG\\BRMVALEX.DAT"), default_record());
  EXPECT_EQ(cat.opthand, -1);
  EXPECT_EQ(cat.filhand, -1);
  EXPECT_EQ(cat.volhand, -1);
  EXPECT_EQ(cat.grphand, -1);
  EXPECT_EQ(cat.diskfil, -1);
}

TEST_F(CatalogTest, InstallationIdNamesItsOwnCatalogue) {
  // The id has to be set before the open, because it forms the first three letters of the file
  // names.
  cat.id = "ABC";
  open();
  for (const char* name : {"ABCVALEX.DAT", "ABCVOLIX.DAT", "ABCFILIX.DAT", "ABCGRPIX.DAT"})
    EXPECT_TRUE(exists(name)) << name;
  EXPECT_FALSE(exists("BRMVALEX.DAT"));
}

TEST_F(CatalogTest, OptionsSurviveCloseAndReopen) {
  open();
  cat.options.highvol = 12;
  cat.options.arcdrive = 'B';
  cat.options.colors[4][0] = 0x1F;
  ASSERT_EQ(close_catalog(cat, svc), 0);
  // A second Catalog is used so that the values can only come from the file, not from memory.
  Catalog again;
  ASSERT_EQ(open_catalog(again, svc, "C:\\BRIM\\"), 0);
  EXPECT_EQ(again.options.highvol, 12);
  EXPECT_EQ(again.options.arcdrive, 'B');
  EXPECT_EQ(again.options.colors[4][0], 0x1F);
}

TEST_F(CatalogTest, WorkFileIsEmptiedAtEveryOpen) {
  put("DISK.FIL", "left over from last time");
  open();
  EXPECT_EQ(file("DISK.FIL"), "");
}

TEST_F(CatalogTest, ShortOptionsFileIsReportedAndLeftAsItWas) {
  const std::string damaged = default_record().substr(0, 429);
  put("BRMVALEX.DAT", damaged);
  EXPECT_EQ(open_catalog(cat, svc, "C:\\BRIM\\"), 8);
  EXPECT_EQ(rep.lines,
            std::vector<std::string>{"Invalid options file.  429 characters read, 430 expected"});
  // The -1 is what protects the damaged file: saving does nothing while the options file is
  // closed, so the close below succeeds and leaves the 429 bytes alone.
  EXPECT_EQ(cat.opthand, -1);
  // The orderly exit closes the catalogue, which must not write the record.
  EXPECT_EQ(close_catalog(cat, svc), 0);
  EXPECT_EQ(file("BRMVALEX.DAT"), damaged);
}

TEST_F(CatalogTest, LongerOptionsFileUsesOnlyItsFirst430Bytes) {
  AOPTREC r = default_options(0x5A94);
  r.highvol = 3;
  put("BRMVALEX.DAT", bytes(encode(r)) + "0123456789");
  open();
  EXPECT_EQ(cat.options.highvol, 3);
  cat.options.highvol = 4;
  ASSERT_EQ(close_catalog(cat, svc), 0);
  r.highvol = 4;
  // The save rewrites the first 430 bytes in place and does not cut the file, so the ten extra
  // characters are still there.
  EXPECT_EQ(file("BRMVALEX.DAT"), bytes(encode(r)) + "0123456789");
}

TEST_F(CatalogTest, ReadRulesAndTexturedBackground) {
  AOPTREC r = default_options(0x5A94);
  r.autorest = 0;
  r.incdel = 'X';
  r.textured = 'X';
  put("BRMVALEX.DAT", bytes(encode(r)));
  open();
  // Values that are not valid fall back to a fixed one, and not the same for each field: 0 and 'X'
  // become 'N' here, but 'X' in textured becomes 'Y'.
  EXPECT_EQ(cat.options.autorest, 'N');
  EXPECT_EQ(cat.options.incdel, 'N');
  EXPECT_EQ(cat.options.textured, 'Y');
  EXPECT_TRUE(cat.textured_background);
  ASSERT_EQ(close_catalog(cat, svc), 0);

  // The option itself is still 'Y' from the last save; without a colour display the background
  // stays plain all the same.
  svc.colour_display = false;
  open();
  EXPECT_FALSE(cat.textured_background);
  ASSERT_EQ(close_catalog(cat, svc), 0);

  svc.colour_display = true;
  r.textured = 'N';
  // Written only after the close above, which would otherwise have saved its own options over it.
  put("BRMVALEX.DAT", bytes(encode(r)));
  open();
  EXPECT_FALSE(cat.textured_background);
}

TEST_F(CatalogTest, OpenFailuresAreReported) {
  struct Case {
    const char* directory_in_the_way;
    const char* message;
  };
  for (const Case& c : {Case{"BRMVALEX.DAT", "Error opening options/status file"},
                        Case{"BRMVOLIX.DAT", "Error opening volume index file"},
                        Case{"BRMFILIX.DAT", "Error opening file index file"},
                        Case{"BRMGRPIX.DAT", "Error opening group index file"}}) {
    SCOPED_TRACE(c.directory_in_the_way);
    brim_test::TempDos fresh;
    testing::RecordingReporter r;
    Services s{fresh.dos, r, nullptr, nullptr, nullptr, true};
    // A directory bearing the file's name makes just that one open fail. Each case has its own
    // drive and reporter, so nothing from the round before affects it.
    std::filesystem::create_directories(
        fresh.host(std::string("C:\\BRIM\\") + c.directory_in_the_way));
    Catalog k;
    EXPECT_EQ(open_catalog(k, s, "C:\\BRIM\\"), 8);
    ASSERT_EQ(r.lines.size(), 1u);
    // Only the text before the DOS number is compared, since the number may differ. If the suffix
    // were absent, substr would return the whole line, so the next check looks for it separately.
    EXPECT_EQ(r.lines[0].substr(0, r.lines[0].find(" [DOS")), c.message);
    EXPECT_NE(r.lines[0].find(" [DOS "), std::string::npos);
  }
}

TEST_F(CatalogTest, CreatingOnAWriteProtectedDriveFails) {
  dos::MemoryDrive& a = t.mount_memory('A');
  a.set_write_protected(true);
  EXPECT_EQ(open_catalog(cat, svc, "A:\\"), 8);
  EXPECT_EQ(rep.lines, std::vector<std::string>{"Error creating options file... [DOS 19]"});
}

TEST_F(CatalogTest, DiskFullWritingTheNewOptionsFile) {
  dos::MemoryDrive& a = t.mount_memory('A');
  // 1 x 128 x 3 gives 384 bytes, 46 fewer than the 430 of an options record.
  a.set_geometry(1, 128, 3);  // 384 bytes
  EXPECT_EQ(open_catalog(cat, svc, "A:\\"), 8);
  EXPECT_EQ(rep.lines, std::vector<std::string>{"Disk full writing options file"});
  EXPECT_EQ(cat.opthand, -1);
}

TEST_F(CatalogTest, UnreadableOptionsFile) {
  dos::MemoryDrive& a = t.mount_memory('A');
  // This open and close put an options file on the drive; without one, the later open would try to
  // create it instead of reading it.
  ASSERT_EQ(open_catalog(cat, svc, "A:\\"), 0);
  ASSERT_EQ(close_catalog(cat, svc), 0);
  a.set_bad_sectors(true);
  EXPECT_EQ(open_catalog(cat, svc, "A:\\"), 8);
  EXPECT_EQ(rep.lines, std::vector<std::string>{"Error 23 reading options file [DOS 23]"});
  EXPECT_EQ(cat.opthand, -1);
}

TEST_F(CatalogTest, FailedSaveClosesNothing) {
  dos::MemoryDrive& a = t.mount_memory('A');
  ASSERT_EQ(open_catalog(cat, svc, "A:\\"), 0);
  a.set_write_protected(true);
  EXPECT_EQ(close_catalog(cat, svc), 8);
  EXPECT_EQ(rep.lines, std::vector<std::string>{"Error 19 creating options file... [DOS 19]"});
  // The options are saved before anything is closed, so a failed save leaves the catalogue fully
  // open and the same close can be repeated once the drive accepts writes.
  EXPECT_GE(cat.opthand, 0);
  EXPECT_GE(cat.filhand, 0);
  EXPECT_GE(cat.diskfil, 0);
  a.set_write_protected(false);
  EXPECT_EQ(close_catalog(cat, svc), 0);
  EXPECT_TRUE(a.contents("\\DISK.FIL").empty());
}

TEST_F(CatalogTest, SaveWithTheOptionsFileClosedDoesNothing) {
  EXPECT_EQ(save_options(cat, svc), 0);
  EXPECT_FALSE(exists("BRMVALEX.DAT"));
}

TEST_F(CatalogTest, WorkFileThatCannotBeCreatedEndsTheProgram) {
  open();
  ASSERT_EQ(close_catalog(cat, svc), 0);
  // The close above has removed DISK.FIL, which leaves its name free for the directory that blocks
  // the next open.
  std::filesystem::create_directories(t.host("C:\\BRIM\\DISK.FIL"));
  EXPECT_EQ(open_catalog(cat, svc, "C:\\BRIM\\"), 8);
  EXPECT_EQ(rep.lines, std::vector<std::string>{"File open error on C:\\BRIM\\DISK.FIL"});
  EXPECT_EQ(orderly_exits, 1);
}

TEST_F(CatalogTest, CloseCallsTheVolumeLayer) {
  int calls = 0;
  svc.close_volume_files = [&] { ++calls; };
  open();
  ASSERT_EQ(close_catalog(cat, svc), 0);
  EXPECT_EQ(calls, 1);
}

class CleanTest : public CatalogTest {
 protected:
  int asked = 0;
  std::vector<std::string> messages;
  // The answer is captured by value because the returned dialog outlives this call; the counter
  // and the messages go to the fixture, which outlives the dialog.
  CleanDialog dialog(bool yes) {
    return CleanDialog{[this, yes] {
                         ++asked;
                         return yes;
                       },
                       [this](const std::string& m) { messages.push_back(m); }};
  }
  // Puts one record in each index and sets two kinds of options: the volume state, which cleaning
  // resets, and the colours and grpmode, which it must keep.
  void fill() {
    open();
    int32_t pos = 0;
    FILEINDX f;
    f.path = "C:\\";
    (void)IOMF(cat, svc, RecordOp::Append, pos, f);
    VOLINDX v;
    v.volser = 1;
    (void)IOMV(cat, svc, RecordOp::Append, pos, v);
    GRPINDX g;
    set_text(g.grpname, "G");
    (void)IOMG(cat, svc, RecordOp::Append, pos, g);
    cat.options.highvol = 7;
    cat.options.lastdisk = 7;
    cat.options.lastleft = 5000;
    cat.options.freevol = 'Y';
    cat.options.colors[3][0] = 0x2E;
    cat.options.grpmode = 'Y';
  }
};

TEST_F(CleanTest, YesEmptiesTheIndexesAndKeepsOptionsAndColours) {
  fill();
  int topic = 0;
  svc.set_help_topic = [&](int n) { topic = n; };
  EXPECT_EQ(clean_archive_indexes(cat, svc, dialog(true)), 1);
  EXPECT_EQ(topic, 64);
  EXPECT_EQ(messages, std::vector<std::string>{"Indexes successfully refreshed"});
  for (const char* name : {"BRMFILIX.DAT", "BRMGRPIX.DAT", "BRMVOLIX.DAT", "DISK.FIL"})
    EXPECT_FALSE(exists(name)) << name;
  AOPTREC saved = decode_options(reinterpret_cast<const uint8_t*>(file("BRMVALEX.DAT").data()));
  EXPECT_EQ(saved.highvol, 0);
  EXPECT_EQ(saved.lastdisk, 0);
  EXPECT_EQ(saved.lastleft, 0);
  EXPECT_EQ(saved.freevol, 'N');
  EXPECT_EQ(saved.colors[3][0], 0x2E);
  EXPECT_EQ(saved.grpmode, 'Y');
  // Cleaning deletes the index files and leaves the catalogue closed; this open creates them
  // again, empty.
  open();
  EXPECT_EQ(file("BRMFILIX.DAT"), "");
  EXPECT_EQ(file("BRMVOLIX.DAT"), "");
}

TEST_F(CleanTest, NoChangesNothing) {
  fill();
  const std::string files = file("BRMFILIX.DAT");
  // -1 stands for a refusal here and for a failed close in the test below; only a completed
  // cleaning gives 1.
  EXPECT_EQ(clean_archive_indexes(cat, svc, dialog(false)), -1);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(cat.options.highvol, 7);
  EXPECT_GE(cat.filhand, 0);
  EXPECT_EQ(file("BRMFILIX.DAT"), files);
}

TEST_F(CleanTest, FailedCloseKeepsIndexesAndTheirVolumeState) {
  dos::MemoryDrive& a = t.mount_memory('A');
  ASSERT_EQ(open_catalog(cat, svc, "A:\\"), 0);
  int32_t pos = 0;
  VOLINDX v;
  v.volser = 1;
  (void)IOMV(cat, svc, RecordOp::Append, pos, v);
  cat.options.highvol = 1;
  a.set_write_protected(true);
  // The answer is yes, but the options cannot be saved, so the close fails and nothing may be
  // deleted. highvol must still be 1 to match the volume record that stays, 2 + 12 bytes long.
  EXPECT_EQ(clean_archive_indexes(cat, svc, dialog(true)), -1);
  EXPECT_EQ(cat.options.highvol, 1);
  EXPECT_EQ(a.contents("\\BRMVOLIX.DAT").size(), 14u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(CatalogTest, DirectoryThatCannotBeMadeEndsWithStatus1) {
  dos::MemoryDrive& a = t.mount_memory('A');
  a.set_write_protected(true);
  std::string console;
  try {
    (void)open_catalog(cat, svc, "A:\\PROG\\");
    FAIL() << "the program should have ended";
  } catch (const base::ProgramExit& e) {
    // This failure ends the program by an exception with status 1, unlike the open failures above,
    // which return 8.
    EXPECT_EQ(e.status, 1);
    console = e.console_text;
  }
  // rfind with position 0 tests for a prefix. The words inside the parentheses are left open, and
  // the directory is named without its final backslash.
  EXPECT_EQ(console.rfind("Error 19 (", 0), 0u) << console;
  EXPECT_NE(console.find(") creating directory A:\\PROG\n"), std::string::npos) << console;
}

}  // namespace
}  // namespace catalog
