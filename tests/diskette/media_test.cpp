// Diskette drives through dos::Dos on real image files: the diskette box
// and its slot, critical errors and their answers, disk change, and
// interchange with dosfstools and mtools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "diskette/helpers.h"
#include "dos/diskette/box.h"
#include "dos/diskette/factory.h"

using namespace diskette_test;
namespace dd = dos::diskette;

namespace {

// C: on a temp folder, A: a 1.44M drive on a diskette box in the same tree.
struct BoxDos {
  // Declared first so that the folder outlives the Dos in t, which has its images open below it.
  brim_test::TempDir dir;
  std::string box = dir.path() + "/box";
  std::unique_ptr<brim_test::TempDos> t;
  std::vector<dos::CriticalError> seen;
  // Left empty, the hook answers Fail. A test that sets it to answer Retry has to mend the fault
  // first, or the same access fails again.
  std::function<dos::CriticalAnswer(const dos::CriticalError&)> answer;

  // Makes one formatted image for each name and inserts the first. An empty list makes no image
  // and leaves the slot unwritten.
  explicit BoxDos(std::vector<std::string> formatted_names = {"VOL1", "VOL2"},
                  const std::string& type = "1.44M") {
    ::mkdir(box.c_str(), 0777);
    for (const auto& n : formatted_names) {
      std::string e;
      // Only 360K has a geometry of its own here; any other type gets 1.44M images. The create
      // calls differ in nothing but the path, so VOL1 and VOL2 are not told apart by anything
      // passed in.
      const auto* g = dos::fat12::geometry_by_name(type == "360K" ? "360K" : "1.44M");
      EXPECT_TRUE(dd::create_image(image(n), *g, true, 0x1992, e)) << e;
    }
    if (!formatted_names.empty()) dd::write_slot(box, 'A', formatted_names[0] + ".IMG");
    std::map<char, dos::DriveSpec> extra;
    extra['A'] = dos::DriveSpec{dos::DriveSpec::Kind::DisketteBox, box, type};
    t = std::make_unique<brim_test::TempDos>(false, dos::make_standard_drive, extra);
    t->dos.set_clock(fixed_clock);
    t->dos.set_critical_hook([this](const dos::CriticalError& e) {
      // Recorded before answer runs, so an answer that looks at seen finds the current error last
      // in it.
      seen.push_back(e);
      return answer ? answer(e) : dos::CriticalAnswer::Fail;
    });
  }
  dos::Dos& dos() { return t->dos; }
  std::string image(const std::string& n) const { return box + "/" + n + ".IMG"; }
  // Only the slot is rewritten and the Dos is not told, so it has to notice the change at its next
  // access. An empty name takes the diskette out.
  void insert(const std::string& n) { dd::write_slot(box, 'A', n.empty() ? "" : n + ".IMG"); }

  // Returns the first error code, or -1 when the write succeeds but comes up short, as it does on
  // a full disk. The handle is closed even after a failed write, so no test is left with it open.
  int put(const std::string& path, const std::string& data) {
    int h = -1;
    if (int rc = dos().create(path, 0, h)) return rc;
    uint32_t w = 0;
    int rc = dos().write(h, data.data(), uint32_t(data.size()), w);
    EXPECT_EQ(0, dos().close(h));
    return rc ? rc : w == data.size() ? 0 : -1;
  }
  // Any failure to open gives "<missing>", not just an absent file. The buffer of 2097152 bytes is
  // larger than a 1.44M diskette's 1474560, so one read takes a whole file.
  std::string get(const std::string& path) {
    int h = -1;
    if (dos().open(path, dos::OpenMode::Read, h)) return "<missing>";
    std::string out(2 * 1024 * 1024, '\0');
    uint32_t got = 0;
    EXPECT_EQ(0, dos().read(h, out.data(), uint32_t(out.size()), got));
    EXPECT_EQ(0, dos().close(h));
    out.resize(got);
    return out;
  }
};

// With -n fsck.fat reports but repairs nothing, so a check cannot hide damage from the next one.
// It gives 0 when it finds no errors.
int fsck(const std::string& image, std::string* out = nullptr) {
  return run("fsck.fat -n '" + image + "'", out);
}

}  // namespace

TEST(DisketteInterchange, LayerWrittenImagesPassFsckAndReadBackWithMtools) {
  REQUIRE_PEERS();
  BoxDos b;
  dos::Dos& d = b.dos();
  // The sizes meet the edges of a 512-byte cluster: no cluster at all, exactly one, 24 and 57
  // bytes over, and a long chain of 586.
  const std::map<std::string, std::string> files = {
      {"A:\\EMPTY.TXT", ""},
      {"A:\\ONE.BIN", pattern_data(512, 1)},
      {"A:\\ODD.BIN", pattern_data(12345, 2)},
      {"A:\\DATA\\BIG.BIN", pattern_data(300000, 3)},
      {"A:\\DATA\\DEEP\\LEAF.TXT", "leaf\r\n"},
  };
  ASSERT_EQ(0, d.make_dir("A:\\DATA"));
  ASSERT_EQ(0, d.make_dir("A:\\DATA\\DEEP"));
  for (const auto& [p, data] : files) ASSERT_EQ(0, b.put(p, data)) << p;
  // Churn: overwrite, delete, rename, remove a directory.
  ASSERT_EQ(0, b.put("A:\\GONE.TXT", pattern_data(5000, 4)));
  // The same data again, so the expected contents in files still hold although the file has been
  // written anew.
  ASSERT_EQ(0, b.put("A:\\ODD.BIN", pattern_data(12345, 2)));
  ASSERT_EQ(0, d.remove("A:\\GONE.TXT"));
  ASSERT_EQ(0, d.make_dir("A:\\TMP"));
  ASSERT_EQ(0, d.remove_dir("A:\\TMP"));
  ASSERT_EQ(0, b.put("A:\\OLD.NAM", "renamed"));
  ASSERT_EQ(0, d.rename("A:\\OLD.NAM", "A:\\DATA\\NEW.NAM"));
  std::string out;
  EXPECT_EQ(0, fsck(b.image("VOL1"), &out)) << out;
  auto all = files;
  all["A:\\DATA\\NEW.NAM"] = "renamed";
  for (const auto& [p, data] : all) {
    // Drops "A:" and turns the slashes round for mtools: A:\DATA\BIG.BIN becomes ::/DATA/BIG.BIN.
    std::string m = p.substr(2);
    for (auto& c : m)
      if (c == '\\') c = '/';
    std::string got;
    ASSERT_EQ(0, run("mtype -i '" + b.image("VOL1") + "' '::" + m + "'", &got)) << p << got;
    EXPECT_EQ(data, got) << p;
  }
  ASSERT_EQ(0, run("mdir -/ -b -i '" + b.image("VOL1") + "' ::", &out));
  EXPECT_NE(out.find("::/DATA/DEEP/LEAF.TXT"), std::string::npos) << out;
  EXPECT_EQ(out.find("GONE"), std::string::npos) << out;
}

TEST(DisketteInterchange, MkfsAndMcopyImageIsReadExactly) {
  REQUIRE_PEERS();
  brim_test::TempDir dir;
  struct Case {
    const char* kb;
    const char* type;
  } cases[] = {{"1440", "1.44M"}, {"720", "720K"}, {"360", "360K"}};
  for (const auto& c : cases) {
    std::string img = dir.path() + "/m" + c.kb + ".img", src = dir.path() + "/src";
    ASSERT_EQ(0, run("mkfs.fat -C -n LABEL1 '" + img + "' " + c.kb + " >/dev/null")) << c.kb;
    const std::string data1 = pattern_data(70000, 7), data2 = "tiny";
    brim_test::write_file(src + "/big.dat", data1);
    brim_test::write_file(src + "/t.txt", data2);
    ASSERT_EQ(0,
              run("mmd -i '" + img + "' ::SUB && mcopy -i '" + img + "' '" + src +
                  "/big.dat' ::SUB/BIG.DAT && mcopy -i '" + img + "' '" + src + "/t.txt' ::T.TXT"));
    std::map<char, dos::DriveSpec> extra;
    // The 720K image also goes in a 1.44M drive, and the 360K one in a 1.2M drive, so two of the
    // three cases read a lower capacity than the drive's own.
    extra['A'] = dos::DriveSpec{dos::DriveSpec::Kind::Image, img, "1.44M"};
    if (std::string(c.type) == "360K") extra['A'].diskette_type = "1.2M";
    brim_test::TempDos t(false, dos::make_standard_drive, extra);
    int h = -1;
    // Longer than the 70000 bytes of the file, so n shows where the file ended and not where the
    // buffer did.
    std::string got(100000, '\0');
    uint32_t n = 0;
    ASSERT_EQ(0, t.dos.open("A:\\SUB\\BIG.DAT", dos::OpenMode::Read, h)) << c.kb;
    ASSERT_EQ(0, t.dos.read(h, got.data(), uint32_t(got.size()), n));
    EXPECT_EQ(0, t.dos.close(h));
    EXPECT_EQ(data1, got.substr(0, n)) << c.kb;
    ASSERT_EQ(0, t.dos.open("A:\\T.TXT", dos::OpenMode::Read, h));
    ASSERT_EQ(0, t.dos.read(h, got.data(), 100, n));
    EXPECT_EQ(0, t.dos.close(h));
    EXPECT_EQ(data2, got.substr(0, n));
    dos::FindData f;
    // 0x16 asks for hidden and system files and directories too, but leaves out the volume label
    // bit, 0x08. LABEL1 must therefore not turn up in the list.
    ASSERT_EQ(0, t.dos.find_first("A:\\*.*", 0x16, f));
    std::vector<std::string> seen{f.name};
    while (t.dos.find_next(f) == 0) seen.push_back(f.name);
    EXPECT_EQ(std::vector<std::string>({"SUB", "T.TXT"}), seen) << "the label is no file";
    // And written back, the image stays clean for fsck.
    int w = -1;
    ASSERT_EQ(0, t.dos.create("A:\\SUB\\MORE.DAT", 0, w));
    uint32_t wn = 0;
    ASSERT_EQ(0, t.dos.write(w, data1.data(), 5000, wn));
    EXPECT_EQ(0, t.dos.close(w));
    std::string out;
    EXPECT_EQ(0, fsck(img, &out)) << out;
  }
}

TEST(DisketteMedia, NotReadyReachesTheHookAndRetryAfterInsertingSucceeds) {
  BoxDos b;
  b.insert("");
  int h = -1;
  EXPECT_EQ(dos::kNotReady, b.dos().open("A:\\X.TXT", dos::OpenMode::Read, h));
  ASSERT_EQ(1u, b.seen.size());
  EXPECT_EQ(2, b.seen[0].code);
  EXPECT_EQ(0, b.seen[0].drive);
  EXPECT_FALSE(b.seen[0].writing);
  EXPECT_TRUE(b.seen[0].allow_retry && b.seen[0].allow_fail);
  // The hook inserts VOL2 from "outside" and answers Retry.
  b.seen.clear();
  // Runs inside the failing call. The retry then finds VOL2, so the one put raises a single error
  // and its write and close raise none.
  b.answer = [&](const dos::CriticalError&) {
    b.insert("VOL2");
    return dos::CriticalAnswer::Retry;
  };
  ASSERT_EQ(0, b.put("A:\\X.TXT", "after insert"));
  EXPECT_EQ(1u, b.seen.size());
  b.answer = nullptr;
  EXPECT_EQ("after insert", b.get("A:\\X.TXT"));
  b.insert("VOL1");
  EXPECT_EQ("<missing>", b.get("A:\\X.TXT")) << "VOL1 never got the file";
}

// Abort does not come back as an error code: the call is left by an exception, so df is never
// filled in.
TEST(DisketteMedia, AbortEndsTheProgram) {
  BoxDos b;
  b.insert("");
  b.answer = [](const dos::CriticalError&) { return dos::CriticalAnswer::Abort; };
  dos::DiskFree df;
  EXPECT_THROW((void)b.dos().free_space('A', df), base::ProgramExit);
}

TEST(DisketteMedia, WriteProtectFailsRetriesAndLeavesTheImageAlone) {
  BoxDos b;
  ASSERT_EQ(0, ::chmod(b.image("VOL1").c_str(), 0444));
  std::string before = brim_test::read_file(b.image("VOL1"));
  int h = -1;
  // The mode of the image file is the write-protect tab. Creating the file raises one error with
  // code 0, and the whole image is compared to show that not a byte was written.
  EXPECT_EQ(dos::kWriteProtect, b.dos().create("A:\\NEW.TXT", 0, h));
  ASSERT_EQ(1u, b.seen.size());
  EXPECT_EQ(0, b.seen[0].code);
  EXPECT_TRUE(b.seen[0].writing);
  EXPECT_EQ(before, brim_test::read_file(b.image("VOL1")));
  dos::DiskFree df;
  EXPECT_EQ(0, b.dos().free_space('A', df)) << "reading a protected diskette is fine";
  // Retry after removing the protection.
  b.answer = [&](const dos::CriticalError&) {
    ::chmod(b.image("VOL1").c_str(), 0644);
    return dos::CriticalAnswer::Retry;
  };
  // The hook restores write permission while create is waiting for its answer, so the same call
  // goes through and put sees no error.
  EXPECT_EQ(0, b.put("A:\\NEW.TXT", "now"));
  EXPECT_EQ("now", b.get("A:\\NEW.TXT"));
}

TEST(DisketteMedia, BadTrackGivesReadAndWriteFaults) {
  BoxDos b;
  // 1.44M: data starts at sector 33, cluster c at sector 31 + c. Track 2 is
  // sectors 36..53: clusters 5..22, bytes 1536..10751 of the first file.
  ASSERT_EQ(0, b.put("A:\\F.DAT", pattern_data(20000, 5)));
  brim_test::write_file(b.box + "/VOL1.bad", "2\n");
  std::string got(20000, '\0');
  int h = -1;
  uint32_t n = 0;
  ASSERT_EQ(0, b.dos().open("A:\\F.DAT", dos::OpenMode::ReadWrite, h));
  // These 1536 bytes are sectors 33 to 35, the end of track 1. The next read starts at sector 36,
  // the first bad one.
  ASSERT_EQ(0, b.dos().read(h, got.data(), 1536, n)) << "track 1 is good";
  EXPECT_EQ(dos::kReadFault, b.dos().read(h, got.data(), 512, n));
  ASSERT_FALSE(b.seen.empty());
  EXPECT_EQ(11, b.seen.back().code);
  uint32_t pos = 0;
  // Offset 4096 is eight sectors into the file, sector 41, well inside the bad track. The write
  // covers that sector exactly.
  EXPECT_EQ(0, b.dos().seek(h, 4096, dos::Whence::Start, pos));
  std::string block(512, 'w');
  EXPECT_EQ(dos::kWriteFault, b.dos().write(h, block.data(), 512, n));
  EXPECT_EQ(10, b.seen.back().code);
  EXPECT_TRUE(b.seen.back().writing);
  EXPECT_EQ(0, b.dos().close(h));
  ::unlink((b.box + "/VOL1.bad").c_str());
  // With the bad list removed the sectors can be read again, which shows that the old bytes at
  // offset 4096 are still there.
  EXPECT_EQ(pattern_data(20000, 5), b.get("A:\\F.DAT")) << "the failed write changed nothing";
}

TEST(DisketteMedia, BlankUnformattedDisketteIsAGeneralFailure) {
  // The empty vector is spelled out so that the fixture makes no formatted image; the blank is
  // made and inserted below.
  BoxDos b(std::vector<std::string>{});
  std::string e;
  ASSERT_TRUE(
      dd::create_image(b.image("BLANK"), *dos::fat12::geometry_by_name("1.44M"), false, 0, e));
  b.insert("BLANK");
  int h = -1;
  EXPECT_EQ(dos::kGeneralFailure, b.dos().open("A:\\X", dos::OpenMode::Read, h));
  ASSERT_EQ(1u, b.seen.size());
  EXPECT_EQ(12, b.seen[0].code);
  uint8_t sector[512];
  EXPECT_EQ(dos::kGeneralFailure, b.dos().read_sectors('A', 0, 1, sector))
      << "the format probe sees it too";
}

TEST(DisketteMedia, SwappingDisketteUnderAnOpenFileNeverWritesOnTheOtherOne) {
  REQUIRE_PEERS();
  BoxDos b;
  dos::Dos& d = b.dos();
  int h = -1;
  uint32_t n = 0;
  // The open handle belongs to VOL1. Each write through it has to check which diskette is in the
  // drive before it touches a sector, or VOL1's file data and FAT would land on VOL2.
  ASSERT_EQ(0, d.create("A:\\ONE.DAT", 0, h));
  std::string data = pattern_data(30000, 11);
  ASSERT_EQ(0, d.write(h, data.data(), 10000, n));
  b.insert("VOL2");
  std::string vol2_before = brim_test::read_file(b.image("VOL2"));
  // The hook still answers Fail, so the write is refused and the file position stays at 10000.
  EXPECT_EQ(dd::kInvalidDiskChange, d.write(h, data.data() + 10000, 10000, n));
  ASSERT_FALSE(b.seen.empty());
  EXPECT_EQ(15, b.seen.back().code) << "Disk change";
  EXPECT_EQ(vol2_before, brim_test::read_file(b.image("VOL2")));
  // Work on VOL2 between, then the original back in the drive: the handle goes on.
  ASSERT_EQ(0, b.put("A:\\TWO.DAT", data));
  b.answer = [&](const dos::CriticalError&) {
    b.insert("VOL1");
    return dos::CriticalAnswer::Retry;
  };
  b.insert("VOL2");
  // Starts with VOL2 in the drive. The hook puts VOL1 back and the retry goes on at 10000, so the
  // 20000 bytes complete the file at 30000.
  ASSERT_EQ(0, d.write(h, data.data() + 10000, 20000, n));
  EXPECT_EQ(20000u, n);
  EXPECT_EQ(0, d.close(h));
  b.answer = nullptr;
  EXPECT_EQ(data, b.get("A:\\ONE.DAT"));
  std::string out;
  EXPECT_EQ(0, fsck(b.image("VOL1"), &out)) << out;
  EXPECT_EQ(0, fsck(b.image("VOL2"), &out)) << out;
  ASSERT_EQ(0, run("mtype -i '" + b.image("VOL2") + "' ::TWO.DAT", &out));
  EXPECT_EQ(data, out);
  // A non-zero result is wanted here: ONE.DAT must not exist on VOL2.
  ASSERT_NE(0, run("mtype -i '" + b.image("VOL2") + "' ::ONE.DAT", &out));
}

TEST(DisketteMedia, SwappingBetweenWritesOfSeparateFilesKeepsBothClean) {
  REQUIRE_PEERS();
  BoxDos b;
  for (int i = 0; i < 6; ++i) {
    // Even numbers go to VOL1 and odd ones to VOL2. A FAT or directory kept from the diskette
    // before would damage the other, which fsck or the exact listing below would show.
    b.insert(i % 2 ? "VOL2" : "VOL1");
    ASSERT_EQ(
        0, b.put("A:\\F" + std::to_string(i) + ".DAT", pattern_data(3000 + 700 * i, unsigned(i))));
  }
  std::string out;
  EXPECT_EQ(0, fsck(b.image("VOL1"), &out)) << out;
  EXPECT_EQ(0, fsck(b.image("VOL2"), &out)) << out;
  ASSERT_EQ(0, run("mdir -b -i '" + b.image("VOL2") + "' ::", &out));
  EXPECT_EQ("::/F1.DAT\n::/F3.DAT\n::/F5.DAT\n", out);
}

TEST(DisketteMedia, ChangesByAnotherProgramAreSeenAtTheNextAccess) {
  REQUIRE_PEERS();
  BoxDos b;
  ASSERT_EQ(0, b.put("A:\\MINE.TXT", "mine"));
  dos::DiskFree before;
  // By now the FAT and the root directory have both been used, so whatever the drive keeps of them
  // is out of date once mcopy has written to the image.
  ASSERT_EQ(0, b.dos().free_space('A', before));
  brim_test::write_file(b.dir.path() + "/theirs", pattern_data(5000, 1));
  ASSERT_EQ(0,
            run("mcopy -i '" + b.image("VOL1") + "' '" + b.dir.path() + "/theirs' ::THEIRS.DAT"));
  EXPECT_EQ(pattern_data(5000, 1), b.get("A:\\THEIRS.DAT"));
  // Allocating from an old FAT would hand out clusters that THEIRS.DAT now owns, and fsck would
  // report the two files as sharing them.
  ASSERT_EQ(0, b.put("A:\\AFTER.TXT", "after"));
  std::string out;
  EXPECT_EQ(0, fsck(b.image("VOL1"), &out)) << out;
}

TEST(DisketteMedia, EmbeddedDefaultBoxStartsWithOneBlankDisketteInserted) {
  brim_test::TempDir dir;
  auto table = dos::default_drive_table(dir.path() + "/home", dir.path() + "/data");
  ASSERT_EQ(dos::DriveSpec::Kind::DisketteBox, table.at('A').kind);
  ::mkdir((dir.path() + "/home").c_str(), 0777);
  // The test makes only the home folder. Building the Dos has to fill the box and the slot.
  dos::Dos d(table, dos::make_standard_drive);
  std::string box = table.at('A').host_path;
  EXPECT_EQ(std::vector<std::string>({"DISK0001"}), dd::list_images(box));
  EXPECT_EQ("DISK0001.IMG", dd::read_slot(box, 'A'));
  struct stat st;
  ASSERT_EQ(0, ::stat((box + "/DISK0001.IMG").c_str(), &st));
  // 2880 sectors of 512 bytes: a blank has its full length although nothing on it is formatted.
  EXPECT_EQ(1474560, st.st_size);
  uint8_t sector[512];
  EXPECT_EQ(dos::kGeneralFailure, d.read_sectors('A', 0, 1, sector)) << "blank and unformatted";
}

TEST(DisketteMedia, DeviceDrivesOpenReadOnlyAsWriteProtectedAndWithoutMediumAsNotReady) {
  brim_test::TempDir dir;
  std::string dev = dir.path() + "/fd0";
  // A plain file stands in for the device, so chmod can protect it after the drive has already
  // written to it. B: names a path that does not exist.
  save(dev, formatted("1.44M"));
  std::map<char, dos::DriveSpec> extra;
  extra['A'] = dos::DriveSpec{dos::DriveSpec::Kind::Device, dev, "1.44M"};
  extra['B'] = dos::DriveSpec{dos::DriveSpec::Kind::Device, dir.path() + "/absent", "1.44M"};
  brim_test::TempDos t(false, dos::make_standard_drive, extra);
  std::vector<int> codes;
  t.dos.set_critical_hook([&](const dos::CriticalError& e) {
    codes.push_back(e.code);
    return dos::CriticalAnswer::Fail;
  });
  int h = -1;
  ASSERT_EQ(0, t.dos.create("A:\\ON.DEV", 0, h));
  EXPECT_EQ(0, t.dos.close(h));
  ASSERT_EQ(0, ::chmod(dev.c_str(), 0444));
  EXPECT_EQ(dos::kWriteProtect, t.dos.create("A:\\NOT.DEV", 0, h));
  EXPECT_EQ(0, t.dos.open("A:\\ON.DEV", dos::OpenMode::Read, h));
  EXPECT_EQ(0, t.dos.close(h));
  dos::DiskFree df;
  EXPECT_EQ(dos::kNotReady, t.dos.free_space('B', df));
  // One error from the refused create and one from the empty B:. Opening ON.DEV for reading adds
  // none.
  EXPECT_EQ(std::vector<int>({0, 2}), codes);
}

TEST(DisketteMedia, HighDensityDisketteInALowDensityDriveCannotBeRead) {
  // Works on the drive object without a Dos around it; the raiser records what a critical hook
  // would have been given.
  MemDrive m(formatted("1.44M"), "720K");
  dos::DiskFree df;
  EXPECT_EQ(dos::kGeneralFailure, m.d().free_space(df));
  ASSERT_EQ(1u, m.raiser.seen.size());
  EXPECT_EQ(12, m.raiser.seen[0].code);
}
