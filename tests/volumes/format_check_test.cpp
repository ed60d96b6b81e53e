// The format check before a new volume is labelled: DOS version box, drive
// check, probe, the progress window and every result's message.
#include <gtest/gtest.h>

#include <algorithm>

#include "format_fixture.h"

namespace volumes::testing {
namespace {

// Each check runs the real format_check on drive A against the fixture's fake diskette, screen and
// reporter. The tests then read the logs these leave behind, so a log that isn't fresh would
// change the counts.
class FormatCheck : public FormatFixture {
 protected:
  // A formatted 1.44M diskette in a 1.44M drive.
  FakeDiskette& formatted_diskette() {
    FakeDiskette& disk = insert(7);
    int data = 0, flawed = 0;
    EXPECT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), 0);
    // Preparing the diskette logs 160 tracks and its parameter calls; both logs are emptied so
    // that a test sees only what the check itself does. The read counter is not reset, and the
    // tests that expect 1 or 0 reads rely on formatting adding none.
    disk.formatted.clear();
    disk.set_calls.clear();
    return disk;
  }
  int check(char diskcap = '3') {
    return formatter.format_check(screen, reporter, 'A', diskcap, format_now);
  }
  // Handed to format_check by reference, which is how a test can see the flag cleared after the
  // call.
  bool format_now = false;
};

TEST_F(FormatCheck, OldDosShowsTheBoxAndTheKeyDecides) {
  FakeDiskette& disk = insert(7);
  // The high byte is the major version and the low byte the minor in hundredths: 0x0A is 10, hence
  // 3.10, and 0x14 is 20, hence 3.20.
  formatter.set_dos_version(0x030A);  // DOS 3.10
  // One key for each check: Enter takes the user's word and answers 0, Esc gives up with -5.
  screen.keys = {'\r', 27};
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(check(), -5);
  ASSERT_EQ(screen.boxes.size(), 2u);
  EXPECT_EQ(screen.boxes[0],
            (std::vector<std::string>{
                "DOS version 3.2 is required for automatic disk formatting/checking.",
                "Please verify that the disk in the drive is formatted before",
                "continuing.  If it is not, you may press F3 now to access DOS and",
                "format the disk, otherwise, press <ENTER>."}));
  EXPECT_EQ(screen.events[0],
            "box DOS version 3.2 is required for automatic disk formatting/checking. keys=Enter");
  // The diskette is unformatted, yet it is neither read nor formatted: below 3.20 the answer rests
  // on the key alone.
  EXPECT_EQ(disk.reads, 0);
  EXPECT_TRUE(disk.formatted.empty());
  EXPECT_TRUE(reporter.lines.empty());
}

TEST_F(FormatCheck, Dos320IsEnough) {
  // Formatted before the version is lowered, so only the check itself runs as DOS 3.20.
  formatted_diskette();
  formatter.set_dos_version(0x0314);  // 3.20
  EXPECT_EQ(check(), 0);
  EXPECT_TRUE(screen.boxes.empty());
}

TEST_F(FormatCheck, ReadableDisketteIsNotFormatted) {
  FakeDiskette& disk = formatted_diskette();
  // Taken after the preparation, so resets made while formatting can't satisfy the comparison
  // below.
  int resets = disk.resets;
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(disk.reads, 1);
  EXPECT_GT(disk.resets, resets);  // disk reset after the probe
  EXPECT_TRUE(disk.formatted.empty());
  EXPECT_TRUE(screen.events.empty());
  EXPECT_TRUE(reporter.lines.empty());
}

TEST_F(FormatCheck, FormatAtOnceFormatsAReadableDisketteAndClearsTheFlag) {
  FakeDiskette& disk = formatted_diskette();
  format_now = true;
  EXPECT_EQ(check(), 0);
  EXPECT_FALSE(format_now);
  EXPECT_EQ(disk.reads, 0);  // no probe
  // 80 cylinders of 2 heads make 160 tracks.
  EXPECT_EQ(disk.formatted.size(), 160u);
}

TEST_F(FormatCheck, UnformattedDisketteIsFormattedWithTheProgressWindow) {
  FakeDiskette& disk = insert(7);
  EXPECT_EQ(check('3'), 0);
  EXPECT_EQ(disk.formatted.size(), 160u);
  // The first call sets the medium to be formatted, the last one restores the drive, so the front
  // one is examined: 80 * 2 * 18 = 2880 sectors.
  EXPECT_EQ(disk.set_calls.front().total_sectors, 2880);
  EXPECT_TRUE(reporter.lines.empty());
  // Per cylinder: the gauge, then the window opened (first) or its text
  // rewritten at row 2, column 2; closed after the last cylinder.
  ASSERT_EQ(screen.events.size(), 2u * 80 + 1);
  EXPECT_EQ(screen.events[0], "gauge A 1/80");
  EXPECT_EQ(screen.events[1], "open [ Formatting ] 1 cylinders of 80 formatted ");
  EXPECT_EQ(screen.events[2], "gauge A 2/80");
  EXPECT_EQ(screen.events[3], "write 2,2 2 cylinders of 80 formatted ");
  // Cylinder k, counted from 0, leaves its gauge at event 2k and its text at 2k+1, both showing
  // k+1. The last one, 79, is therefore at 158 and 159, and the close follows at 160.
  EXPECT_EQ(screen.events[158], "gauge A 80/80");
  EXPECT_EQ(screen.events[159], "write 2,2 80 cylinders of 80 formatted ");
  EXPECT_EQ(screen.events[160], "close");
}

struct CapacityCase {
  uint8_t device_type;
  char diskcap;
  uint16_t total_sectors;
  uint8_t media_type;
};

// In the drives tried with both kinds, '1' and '3' ask for high capacity and '0' and '2' for low.
// In a 1.2M drive '1' gives 80 * 2 * 15 = 2400 sectors and '0' gives 40 * 2 * 9 = 720, the latter
// with media type 1.
TEST_F(FormatCheck, DiskCapacityChoosesHighOrLowCapacity) {
  const CapacityCase cases[] = {
      {7, '3', 2880, 0}, {7, '1', 2880, 0}, {7, '2', 1440, 1}, {7, '0', 1440, 1}, {1, '1', 2400, 0},
      {1, '0', 720, 1},  {0, '3', 720, 0},  {2, '1', 1440, 0}, {9, '3', 2880, 0}, {9, '2', 1440, 1},
  };
  for (const CapacityCase& c : cases) {
    // A new unformatted diskette for each case; otherwise the probe would find it readable and no
    // parameters would be set.
    FakeDiskette& disk = insert(c.device_type);
    EXPECT_EQ(check(c.diskcap), 0);
    ASSERT_FALSE(disk.set_calls.empty());
    EXPECT_EQ(disk.set_calls.front().total_sectors, c.total_sectors)
        << "device type " << int(c.device_type) << " diskcap " << c.diskcap;
    EXPECT_EQ(disk.set_calls.front().media_type, c.media_type)
        << "device type " << int(c.device_type) << " diskcap " << c.diskcap;
  }
}

TEST_F(FormatCheck, FlawedDisketteIsReportedAndLabelled) {
  FakeDiskette& disk = insert(7);
  disk.bad_tracks = {{10, 1}};
  // FormatDisk returns 1 for flaws outside the system area, which the check turns into 0 so that
  // labelling goes ahead. One track is 18 sectors, and the 2847 total still includes them.
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(reporter.lines, std::vector<std::string>{"2847 sectors total, 18 flawed"});
}

struct ResultCase {
  const char* name;
  std::function<void(FakeDiskette&)> arrange;
  int result;
  std::vector<std::string> messages;
  std::vector<std::string> box;
};

// The check folds several FormatDisk codes into -5 and tells them apart by message: -1 unusable,
// -4 write-protected, -5 the box, -7 a fixed capacity. Code -2 is answered with -1 and quoted in
// the text. The fixed medium holds 737280 bytes, or 1440 sectors, against the 2880 asked for.
const ResultCase kResults[] = {
    {"unusable",
     [](FakeDiskette& d) {
       d.bad_tracks = {{0, 0}};
     },
     -5,
     {"Diskette is unusable."},
     {}},
    {"write_protected",
     [](FakeDiskette& d) { d.write_protected = true; },
     -5,
     {"Diskette was write-protected."},
     {}},
    {"not_ready",
     [](FakeDiskette& d) { d.not_ready = true; },
     -5,
     {},
     {"Drive is not ready.  Verify that a disk is in",
      "the drive and that the door is shut.  Press",
      "<ENTER> to retry the access or <ESC> to abort."}},
    {"medium_of_another_fixed_size",
     [](FakeDiskette& d) { d.fixed_bytes = 737280; },
     -5,
     {"The diskette in drive A: cannot be formatted as 1.44M; it keeps its own capacity."},
     {}},
    {"set_params_fails",
     [](FakeDiskette& d) { d.set_params_error = dos::kInvalidFunction; },
     -1,
     {"Unexpected error -2 from FormatDisk"},
     {}},
};

class FormatCheckResult : public FormatCheck, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(FormatCheckResult, ReportsAndAnswersTheMount) {
  const ResultCase& c = GetParam();
  FakeDiskette& disk = insert(7);
  c.arrange(disk);
  // Goes straight to the format without a probe, and shows that the flag is cleared on failure
  // too.
  format_now = true;
  EXPECT_EQ(check(), c.result);
  EXPECT_FALSE(format_now);
  EXPECT_EQ(reporter.lines, c.messages);
  // No diskette came of it: the gauge keeps no cylinder count.
  EXPECT_NE(std::find(screen.events.begin(), screen.events.end(), "gauge A cleared"),
            screen.events.end());
  if (c.box.empty()) {
    EXPECT_TRUE(screen.boxes.empty());
  } else {
    ASSERT_EQ(screen.boxes.size(), 1u);
    EXPECT_EQ(screen.boxes[0], c.box);
  }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Results, FormatCheckResult, ::testing::ValuesIn(kResults),
                         [](const auto& info) { return std::string(info.param.name); });

// Enter does not make the check try again by itself; both keys end in -5 and the caller decides
// what comes next.
TEST_F(FormatCheck, NotReadyBoxReturnsToThePromptWhateverTheKey) {
  FakeDiskette& disk = insert(7);
  disk.not_ready = true;
  screen.keys = {27};
  EXPECT_EQ(check(), -5);
  screen.keys = {'\r'};
  EXPECT_EQ(check(), -5);
}

TEST_F(FormatCheck, ProgressWindowIsClosedWhenTheFormatStopsHalfway) {
  FakeDiskette& disk = insert(7);
  // Progress is reported before a cylinder is formatted, so the failing cylinder 5 has already
  // been shown as 6.
  disk.fail_format_from_cylinder = 5;
  EXPECT_EQ(check(), -5);
  // Cylinders 0..5 shown; the window closed and the gauge emptied before
  // the not-ready box.
  ASSERT_GE(screen.events.size(), 4u);
  EXPECT_EQ(screen.events[screen.events.size() - 4], "write 2,2 6 cylinders of 80 formatted ");
  EXPECT_EQ(screen.events[screen.events.size() - 3], "close");
  EXPECT_EQ(screen.events[screen.events.size() - 2], "gauge A cleared");
  EXPECT_EQ(screen.events.back(), "box Drive is not ready.  Verify that a disk is in keys=Enter");
}

TEST_F(FormatCheck, DrivesThatAreNotDiskettesAreNeitherProbedNorFormatted) {
  const std::function<void(FakeDiskette&)> arrangements[] = {
      [](FakeDiskette& d) { d.is_removable = false; },  // a hard disk or network drive
      [](FakeDiskette& d) { d.get_params_error = dos::kInvalidFunction; },
      [](FakeDiskette& d) { d.params.device_type = 5; },  // fixed disk
  };
  // The screen and reporter are shared by all three arrangements, so the checks after the loop
  // cover every one of them.
  for (const auto& arrange : arrangements) {
    FakeDiskette& disk = insert(7);
    arrange(disk);
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(disk.reads, 0);
    EXPECT_TRUE(disk.formatted.empty());
    EXPECT_TRUE(disk.set_calls.empty());
  }
  EXPECT_TRUE(screen.events.empty());
  EXPECT_TRUE(reporter.lines.empty());
  // A letter with no drive behind it at all.
  EXPECT_EQ(formatter.format_check(screen, reporter, 'B', '3', format_now), 0);
}

// A probe answers 1 for a readable diskette. Unformatted and not ready both give 0, so a drive
// that isn't ready is only recognised by the format that follows.
TEST_F(FormatCheck, ProbeResults) {
  EXPECT_EQ(formatter.probe('B'), -2);  // no drive
  FakeDiskette& disk = insert(7);
  EXPECT_EQ(formatter.probe('A'), 0);  // unformatted
  disk.not_ready = true;
  EXPECT_EQ(formatter.probe('A'), 0);
  disk.not_ready = false;
  int data = 0, flawed = 0;
  ASSERT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), 0);
  // The drive letter is accepted in lower case as well.
  EXPECT_EQ(formatter.probe('a'), 1);
  // The diskette is still readable here, so -3 comes from the version alone.
  formatter.set_dos_version(0x0300);
  EXPECT_EQ(formatter.probe('A'), -3);
}

}  // namespace
}  // namespace volumes::testing
