// The brim-disk tool, called in-process on an explicit drive table.
#include "dos/diskette/brim_disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "diskette/helpers.h"
#include "dos/diskette/box.h"

using namespace diskette_test;
namespace dd = dos::diskette;

namespace {

// Runs brim-disk commands against a drive table whose boxes and image all lie under one temporary
// directory. A call is handed only its arguments, the table and two streams, so a sequence of
// commands on one Tool builds on the files the earlier ones left under dir. Tests may change table
// entries between calls.
struct Tool {
  brim_test::TempDir dir;
  // These initializers call dir.path(), so dir has to stay declared before them: members are
  // initialized in declaration order.
  std::string box = dir.path() + "/box", box360 = dir.path() + "/box360";
  std::map<char, dos::DriveSpec> table;
  std::string out, err;
  Tool() {
    table['C'] = {dos::DriveSpec::Kind::Fixed, dir.path(), "1.44M"};
    table['A'] = {dos::DriveSpec::Kind::DisketteBox, box, "1.44M"};
    table['B'] = {dos::DriveSpec::Kind::DisketteBox, box360, "360K"};
    // Only the path is set here. A test that uses D: has to write one.img itself.
    table['D'] = {dos::DriveSpec::Kind::Image, dir.path() + "/one.img", "1.44M"};
  }
  // Returns the tool's exit status. Both out and err are replaced on each call, so a check on them
  // must come before the next command.
  int operator()(std::vector<std::string> args) {
    std::ostringstream o, e;
    int rc = dd::brim_disk(args, table, o, e);
    out = o.str();
    err = e.str();
    return rc;
  }
};

}  // namespace

// The commands form one sequence on a single Tool: the later checks rely on the diskettes made and
// inserted by the earlier lines.
TEST(BrimDisk, NewInsertListDirEject) {
  Tool t;
  ASSERT_EQ(0, t({"new", "VOL1"})) << t.err;
  ASSERT_EQ(0, t({"new", "--format", "720K", "VOL2"})) << t.err;
  ASSERT_EQ(0, t({"new", "--unformatted", "RAW"})) << t.err;
  ASSERT_EQ(0, t({"insert", "A:", "VOL1"})) << t.err;
  ASSERT_EQ(0, t({"protect", "VOL2"})) << t.err;
  ASSERT_EQ(0, t({"list"}));
  // First use made the box with DISK0001 in the drive; VOL1 replaced it.
  EXPECT_NE(t.out.find("DISK0001                         1.44M  writable     unformatted  -"),
            std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find("RAW                              1.44M  writable     unformatted  -"),
            std::string::npos)
      << t.out;
  // The last column names the drive that holds the diskette, or "-" when it lies in the box. The
  // free figure is 2847 clusters of 512 bytes.
  EXPECT_NE(t.out.find("VOL1                             1.44M  writable         1457664  A:"),
            std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find("VOL2                             720K   protected         730112  -"),
            std::string::npos)
      << t.out;
  ASSERT_EQ(0, t({"dir", "A:"}));
  EXPECT_EQ("0 file(s), 0 bytes, 1457664 bytes free\n", t.out);
  // A drive may also be given in lower case and without the colon.
  ASSERT_EQ(0, t({"eject", "a"}));
  EXPECT_EQ("", dd::read_slot(t.box, 'A'));
  EXPECT_EQ(1, t({"dir", "A:"}));
  EXPECT_NE(t.err.find("not ready"), std::string::npos) << t.err;
  // The 360K drive's box makes 360K diskettes by default.
  ASSERT_EQ(0, t({"--drive", "B:", "new", "SMALL"})) << t.err;
  EXPECT_NE(t.out.find("360K"), std::string::npos);
  ASSERT_EQ(0, t({"--drive", "B:", "flaw", "SMALL", "3", "79"})) << t.err;
  // The flaws are kept beside the image in a .bad file named after the diskette, one number to a
  // line.
  EXPECT_EQ("3\n79\n", brim_test::read_file(t.box360 + "/SMALL.bad"));
}

// Every format is listed with its free bytes, whichever drive's box holds
// it: 5.25-inch media as well as 3.5-inch.
TEST(BrimDisk, ListReadsEveryFormat) {
  struct Case {
    const char* format;
    const char* name;
    const char* free;
  };
  const Case cases[] = {{"360K", "D360K", "362496"},
                        {"720K", "D720K", "730112"},
                        {"1.2M", "D1_2M", "1213952"},
                        {"1.44M", "D1_44M", "1457664"}};
  for (const char* drive : {"A:", "B:"}) {
    Tool t;
    for (const Case& c : cases)
      ASSERT_EQ(0, t({"--drive", drive, "new", "--format", c.format, c.name})) << t.err;
    ASSERT_EQ(0, t({"--drive", drive, "list"})) << t.err;
    for (const Case& c : cases) {
      char want[160];
      // Rebuilds a whole row of the listing, so the column widths here must change together with
      // the tool's. The closing "-" holds because no diskette of this test is inserted.
      std::snprintf(want, sizeof want, "%-32s %-6s %-11s %12s  -", c.name, c.format, "writable",
                    c.free);
      EXPECT_NE(t.out.find(want), std::string::npos) << drive << " " << c.format << "\n" << t.out;
    }
  }
}

TEST(BrimDisk, DirListsFilesOfSubdirectories) {
  Tool t;
  ASSERT_EQ(0, t({"new", "V"}));
  ASSERT_EQ(0, t({"insert", "A:", "V"}));
  {
    // The drive works on the same box and slot as the tool's A:, so it finds V inserted. The block
    // ends its life before the tool reads the diskette again.
    Raiser r;
    dd::DisketteDrive d('A', dd::make_box_medium(t.box, 'A'), "1.44M", r, fixed_clock);
    ASSERT_EQ(0, d.make_dir("\\SUB"));
    int f = -1;
    uint32_t w = 0;
    ASSERT_EQ(0, d.create("\\SUB\\A.TXT", 0, false, f));
    ASSERT_EQ(0, d.write(f, "12345", 5, w));
    d.close(f);
  }
  ASSERT_EQ(0, t({"dir", "A:"})) << t.err;
  // Directories are listed but not counted as files. Free space falls from 1457664 to 1456640,
  // which is two 512-byte clusters: one for \SUB and one for the 5 bytes of A.TXT.
  EXPECT_EQ(
      "\\SUB                                          <DIR>  1992-06-15 13:45\n"
      "\\SUB\\A.TXT                                        5  1992-06-15 13:45\n"
      "1 file(s), 5 bytes, 1456640 bytes free\n",
      t.out);
}

TEST(BrimDisk, DirOfADirectoryThatLoopsEndsWithAnError) {
  Tool t;
  save(t.dir.path() + "/one.img", looping_image());
  EXPECT_EQ(1, t({"dir", "D:"}));
  EXPECT_NE(t.err.find("drive D:"), std::string::npos) << t.err;
  // Each directory is listed once before the loop is met.
  EXPECT_NE(t.out.find("\\SUB\\A.TXT"), std::string::npos) << t.out;
  // The trailing backslash matters: the entry LOOP itself may be listed, but nothing beneath it.
  EXPECT_EQ(t.out.find("\\SUB\\LOOP\\"), std::string::npos) << t.out;
}

TEST(BrimDisk, BadArgumentsGiveAMessageAndStatusOne) {
  Tool t;
  // VOL1 must exist for the cases below to fail for their intended reason: `new VOL1` because the
  // name is taken, `flaw VOL1 160` because of the number.
  ASSERT_EQ(0, t({"new", "VOL1"}));
  ASSERT_EQ(0, t({"--drive", "B:", "new", "OTHER"}));
  ASSERT_EQ(0, t({"insert", "A:", "VOL1"}));
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"--bogus", "list"},
      {"--drive"},
      {"--drive", "1:", "list"},
      {"--drive", "C:", "list"},      // a fixed drive
      {"--drive", "D:", "new", "X"},  // an image drive has no box
      {"--drive", "Q:", "list"},      // not in the table
      {"new", "VOL1"},                // exists
      {"new", "bad/name"},
      {"new", "A", "B"},
      {"new", "--format", "2M", "X"},
      {"new", "--format"},
      {"--unformatted", "list"},
      {"insert", "A:"},
      {"insert", "A:", "NOSUCH"},
      {"insert", "VOL1"},
      {"eject"},
      {"protect"},
      {"protect", "NOSUCH"},
      {"flaw", "VOL1"},
      {"flaw", "VOL1", "160"},
      {"flaw", "VOL1", "-1"},
      {"flaw", "VOL1", "x"},
      {"list", "extra"},
      {"dir"},
      {"dir", "C:"},
  };
  for (const auto& args : bad) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(1, t(args)) << joined;
    // rfind with position 0 can match only at the start, so this demands that the message begins
    // with the tool's name.
    EXPECT_EQ(0u, t.err.rfind("brim-disk: ", 0)) << joined << ": " << t.err;
  }
  // Two drives sharing a box cannot hold the same diskette.
  t.table['B'].host_path = t.box;
  // VOL1 is still in A: from the insert above, and the message has to name that drive.
  EXPECT_EQ(1, t({"insert", "B:", "VOL1"}));
  EXPECT_NE(t.err.find("drive A:"), std::string::npos) << t.err;
}

// A 2.88M drive's box: `new` makes what its first use makes, a diskette of
// the drive's own capacity, formatted by this layer and readable by fsck.
TEST(BrimDisk, NewInA288MDriveFollowsTheDrivesDefault) {
  REQUIRE_PEERS();
  Tool t;
  const std::string box = t.dir.path() + "/box288";
  // The entry is replaced before the first command, because the box is made on first use with the
  // capacity the drive has then.
  t.table['B'] = {dos::DriveSpec::Kind::DisketteBox, box, "2.88M"};
  ASSERT_EQ(0, t({"--drive", "B:", "new", "BIG"})) << t.err;
  EXPECT_EQ("new diskette BIG (2.88M, formatted)\n", t.out);
  struct stat st;
  ASSERT_EQ(0, ::stat((box + "/BIG.IMG").c_str(), &st));
  // 2.88M is 5760 sectors of 512 bytes.
  EXPECT_EQ(2949120, st.st_size);
  ASSERT_EQ(0, ::stat((box + "/DISK0001.IMG").c_str(), &st)) << "the blank of the first use";
  EXPECT_EQ(2949120, st.st_size);
  std::string out;
  // With -n fsck.fat only checks and writes nothing, so the image used below is unchanged.
  EXPECT_EQ(0, run("fsck.fat -n '" + box + "/BIG.IMG'", &out)) << out;
  ASSERT_EQ(0, t({"--drive", "B:", "insert", "B:", "BIG"})) << t.err;
  ASSERT_EQ(0, t({"dir", "B:"})) << t.err;
  // That is 2949120 less 17408 bytes, the 34 sectors taken by the boot sector, the FATs and the
  // root directory.
  EXPECT_EQ("0 file(s), 0 bytes, 2931712 bytes free\n", t.out);
  // An explicit --format still wins over the drive's default.
  ASSERT_EQ(0, t({"--drive", "B:", "new", "--format", "1.44M", "SMALLER"})) << t.err;
  EXPECT_NE(t.out.find("1.44M"), std::string::npos);
}
