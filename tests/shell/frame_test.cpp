/*
 * Runs the screen frame, prompts, tones and text helpers against a headless backend and compares
 * exact columns, colours and sounds. Each frame test builds a Rig, which joins a DOS with two
 * memory drives and a fixed clock to a program whose keys come from a script. The script must hold
 * the keys in the order the prompts will read them. Results are read from the live screen, from
 * the screens recorded as keys were read, or from the program's fields. The text helpers are
 * called directly, without a Rig.
 */
#include "shell/frame.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/text.h"
#include "shell/tones.h"
#include "support/memory_drive.h"
#include "support/test_program.h"
#include "ui/headless.h"
#include "ui/toolkit.h"

namespace {
// The order of the members matters: d must exist before tp is built on it, and the pointers after
// tp point into it. A copied Rig would still point into the first one.
struct Rig {
  dos::Dos d{{}};
  brim_test::TestProgram<ui::HeadlessBackend> tp;
  ui::HeadlessBackend* backend = tp.keys;
  ui::Toolkit* tk = &tp.tk;
  shell::Program* p = &tp.program;
  shell::Frame* frame = &tp.frame;

  explicit Rig(const std::string& keys = "") : tp(d, brim_test::headless(keys)) {
    // The fixed clock, 5 March 1992 at 21:05, is what makes the date and time in the title line
    // predictable.
    d.set_clock([] {
      dos::DateTime t;
      t.year = 1992, t.month = 3, t.day = 5, t.hour = 21, t.minute = 5;
      return t;
    });
    // The drives are numbered from A as 0, so C is 2. No other letter is mounted, which the drive
    // test relies on.
    d.mount('A', std::make_unique<dos::MemoryDrive>(d, 0));
    d.mount('C', std::make_unique<dos::MemoryDrive>(d, 2));
  }
  std::string row(int r) const { return tk->row_text(r); }
  // Gives row r of the nth recorded screen by skipping r line ends. The row must exist, and at()
  // throws if the screen does not. Unlike row(), it shows what stood there before the key was
  // taken.
  std::string shown(size_t n, int r) const {
    const std::string& s = backend->screens().at(n);
    size_t pos = 0;
    for (int i = 0; i < r; ++i) pos = s.find('\n', pos) + 1;
    return ui::cp437(s.substr(pos, s.find('\n', pos) - pos));
  }
};
}  // namespace

TEST(TitleLine, Positions) {
  Rig rig;
  rig.frame->title_line("Restore Files");
  std::string r0 = rig.row(0);
  EXPECT_EQ(r0.substr(1, 7), "F1=HELP");
  // The title is centred in 79 columns: a text of 13 characters starts at (79 - 13) / 2 = 33.
  EXPECT_EQ(r0.find("Restore Files"), size_t((79 - 13) / 2));
  EXPECT_EQ(r0.find("ID="), std::string::npos);  // no explicit ID, no ID shown
  EXPECT_EQ(rig.row(1),
            " 05MAR92                        B R I M V A L E                          09:05p ");
  EXPECT_EQ(rig.row(2), " " + std::string(78, char(196)) + " ");
  ui::ColourSet cs = rig.tk->colours(ui::cls::Main);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(rig.tk->cell(r, 40).attr, cs.highlight);

  // A 79-character title starts at column 0; F1=HELP still overwrites 1-7.
  std::string long_title(79, 'T');
  // The X marks the first character of the title. It survives in column 0, while the seven after
  // it disappear under F1=HELP.
  long_title[0] = 'X';
  rig.frame->title_line(long_title);
  r0 = rig.row(0);
  EXPECT_EQ(r0[0], 'X');
  EXPECT_EQ(r0.substr(1, 7), "F1=HELP");
  EXPECT_EQ(r0.substr(8, 71), std::string(71, 'T'));

  rig.p->id_given = true;
  rig.p->installation_id = "XYZ";
  rig.frame->title_line("Restore Files");
  // The ID ends the row: seven characters from column 73, the last one a blank in column 79.
  EXPECT_EQ(rig.row(0).substr(73), "ID=XYZ ");
}

TEST(TitleLine, ShortTitle) {
  Rig rig;
  rig.frame->short_title_line("List archived files");
  std::string r0 = rig.row(0);
  EXPECT_EQ(r0.substr(0, 10), " BRIMVALE ");
  EXPECT_EQ(r0.find("List archived files"), size_t((79 - 19) / 2));
  EXPECT_EQ(r0.substr(72, 7), "F1=HELP");
  EXPECT_EQ(r0[79], ' ');
  rig.frame->short_title_line("ab");
  // An odd remainder is rounded down: (79 - 2) / 2 gives 38.
  EXPECT_EQ(rig.row(0).find("ab"), size_t(38));
  rig.frame->short_title_line(std::string(70, 'w'));  // starts no earlier than column 10
  // Centring alone would give (79 - 70) / 2 = 4, which lies under the program name in columns 0 to
  // 9, so the title is moved to 10.
  EXPECT_EQ(rig.row(0).find('w'), size_t(10));
  rig.p->id_given = true;
  rig.p->installation_id = "ABC";
  rig.frame->short_title_line(" ");
  // In the short title the ID takes the place of F1=HELP at column 72.
  EXPECT_EQ(rig.row(0).substr(72), "ID=ABC  ");
}

TEST(Background, TexturedOrCleared) {
  Rig rig;
  ui::ColourSet cs = rig.tk->colours(ui::cls::Main);
  rig.frame->background(true);
  EXPECT_EQ(rig.tk->cell(0, 0).ch, 176);
  EXPECT_EQ(rig.tk->cell(24, 79).ch, 176);
  EXPECT_EQ(rig.tk->cell(12, 40).attr, cs.normal);
  rig.frame->background(false);
  EXPECT_EQ(rig.tk->cell(12, 40).ch, ' ');
  EXPECT_EQ(rig.tk->cell(12, 40).attr, cs.normal);
}

TEST(Working, BlinksAndPutsBackWhatWasThere) {
  Rig rig;
  rig.frame->background(true);
  rig.frame->working(true);
  EXPECT_EQ(rig.row(24).substr(32, 10), "Working...");
  // 0x80 is the blink bit of a text-mode attribute; the colours below it stay those of the
  // background.
  EXPECT_EQ(rig.tk->cell(24, 32).attr, rig.tk->colours(ui::cls::Main).normal | 0x80);
  // A second call while the notice is up must not save the notice itself as the background, or
  // switching it off would put \"Working...\" back.
  rig.frame->working(true);
  rig.frame->working(false);
  EXPECT_EQ(rig.row(24), std::string(80, char(176)));
}

// A report longer than the box goes on over the next row: all of it shows,
// inside the frame.
TEST(Reports, LongReportsWrapInsideTheBoxAndExplanations) {
  // Four keys for four boxes: one for the plain report, two for report_dos, which shows the
  // message and then the explanation, and one for report_explained, which shows both together.
  Rig rig("x\nx\nx\nx\n");
  // 79 + 5 = 84 characters. The first row takes 76, so three a's and BCDEF are left for the
  // second.
  std::string long_msg(79, 'a');
  long_msg += "BCDEF";
  rig.frame->report(long_msg);
  const std::string first = rig.shown(0, 11), second = rig.shown(0, 12);
  EXPECT_NE(first.find("\xb3 " + std::string(76, 'a') + " \xb3"), std::string::npos) << first;
  EXPECT_NE(second.find("aaaBCDEF"), std::string::npos) << second;

  rig.frame->report_dos("IOMF- Error opening file", 2);
  EXPECT_NE(rig.shown(1, 12).find("IOMF- Error opening file"), std::string::npos);
  EXPECT_NE(rig.shown(2, 12).find("DOS Explanation of error 2 is: No such file or directory"),
            std::string::npos);

  rig.frame->report_explained("RVR- Error", 5);
  EXPECT_NE(rig.shown(3, 11).find("RVR- Error"), std::string::npos);
  EXPECT_NE(rig.shown(3, 12).find("Explanation:  Permission denied"), std::string::npos);
  EXPECT_TRUE(rig.tk->text().find("RVR") == std::string::npos);  // closed after the key
}

TEST(Numbers, WithCommas) {
  struct {
    long v;
    const char* s;
  } cases[] = {
      {0, "0"},         {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"},
      {-1000, "-1,000"}};
  // The sign is not counted as a digit, so -1000 gets one comma and no stray one after the minus.
  for (auto& c : cases) EXPECT_EQ(base::with_commas(c.v), c.s);
}

// Left-aligned as "%-*s" aligns it: blanks after a short text, a long one whole.
TEST(Texts, LeftAligned) {
  EXPECT_EQ(base::left_aligned("1,234", 8), "1,234   ");
  EXPECT_EQ(base::left_aligned("", 3), "   ");
  EXPECT_EQ(base::left_aligned("C:\\DATA", 7), "C:\\DATA");
  EXPECT_EQ(base::left_aligned("C:\\DATA\\LONG", 7), "C:\\DATA\\LONG");
}

// A text too long for its place loses its middle, never its end.
TEST(Texts, MiddleCut) {
  // At width 24 the cut falls on backslashes and the whole file name stays. At 12 the name does
  // not fit, so 4 characters, three dots and the last 5 are kept. At 3 the dots would leave no
  // room for text, so the start is shown.
  struct {
    const char* text;
    size_t width;
    const char* shown;
  } cases[] = {
      {"C:\\DATA\\A.TXT", 20, "C:\\DATA\\A.TXT"},
      {"C:\\A\\VERY\\LONG\\PATH\\OF\\FOLDERS\\REPORT.TXT", 24, "C:\\A\\VERY\\...\\REPORT.TXT"},
      {"C:\\A\\VERY\\LONG\\PATH\\OF\\FOLDERS\\REPORT.TXT", 12, "C:\\A...T.TXT"},
      {"ABCDEFGHIJ", 7, "AB...IJ"},
      {"ABCDEFGHIJ", 3, "ABC"}};
  for (auto& c : cases) {
    EXPECT_EQ(base::middle_cut(c.text, c.width), c.shown) << c.text << " " << c.width;
    EXPECT_LE(base::middle_cut(c.text, c.width).size(), c.width);
  }
}

// A report longer than a box goes on over the next rows, inside the frame.
TEST(Texts, WrappedKeepsEveryCharacter) {
  const std::string pack =
      "The archive index is still C:\\BRIM\\BRMFILIX.DAT; the packed copy is C:\\BRIM\\BRIM.TMP";
  const std::vector<std::string> rows = base::wrapped(pack, 76);
  ASSERT_EQ(rows.size(), 2u);
  // The first row has 67 characters. The next word needs 17 more with its blank, which passes 76,
  // so it moves down and the blank at the break is dropped.
  EXPECT_EQ(rows[0], "The archive index is still C:\\BRIM\\BRMFILIX.DAT; the packed copy is");
  EXPECT_EQ(rows[1], "C:\\BRIM\\BRIM.TMP");
  // Without a blank to break at, the text is cut at the full width: 76 and 24.
  EXPECT_EQ(base::wrapped(std::string(100, 'x'), 76),
            (std::vector<std::string>{std::string(76, 'x'), std::string(24, 'x')}));
  EXPECT_EQ(base::wrapped("short", 76), std::vector<std::string>{"short"});
}

// Figures at their columns, or one blank after a longer one before them.
TEST(Texts, SpreadFiguresNeverTouch) {
  // The first argument is the column where the result begins. The figure at 39 ends before 44, so
  // 8 blanks lead to 52.
  EXPECT_EQ(base::spread(39, {{39, "1,234"}, {52, "0"}, {66, "1,234"}}),
            "1,234" + std::string(8, ' ') + "0" + std::string(13, ' ') + "1,234");
  // The 13 characters from 39 fill the row up to 52, where the next figure should start. It moves
  // to 53 and pushes the third to 67.
  EXPECT_EQ(base::spread(39, {{39, "2,831,155,200"}, {52, "1,887,436,800"}, {66, "943,718,400"}}),
            "2,831,155,200 1,887,436,800 943,718,400");
}

TEST(Tones, TableFlagAndClick) {
  ASSERT_NE(shell::tone_sequence(5), nullptr);
  EXPECT_EQ(shell::tone_sequence(5)->frequencies, (std::vector<int>{1900, 1100, 1900, 1100, 1900}));
  EXPECT_EQ(shell::tone_sequence(8)->pause, 2);
  EXPECT_EQ(shell::tone_sequence(0), nullptr);
  EXPECT_EQ(shell::tone_sequence(11), nullptr);
  Rig rig;
  shell::play_tone(*rig.p, 3);
  shell::play_tone(*rig.p, 11);  // not in the table: nothing
  rig.p->tones = false;
  shell::play_tone(*rig.p, 1);
  shell::click(*rig.p, 'Y');  // click and completion ignore the tones flag
  shell::completion_beep(*rig.p, 'N');
  // Two sounds out of five calls: number 11 has no sequence, tone 1 is silenced by the flag, and
  // 'N' turns the completion beep off.
  EXPECT_EQ(rig.backend->sounds(), (std::vector<std::string>{"tone 3", "click"}));
}

TEST(Prompts, DescriptionEscStopsFurtherPrompts) {
  // The first two script lines answer the first prompt, and Esc is left for the second.
  Rig rig("TEXT Old tax files\nENTER\nESC\n");
  rig.frame->set_descriptions(true);
  std::string d;
  EXPECT_EQ(rig.frame->description_prompt("TAX91.WK1", d), 1);
  EXPECT_EQ(d, "Old tax files");
  EXPECT_EQ(rig.p->help_topic, 37);
  EXPECT_NE(rig.backend->screens()[0].find("Enter a description for TAX91.WK1"), std::string::npos);
  EXPECT_EQ(rig.frame->description_prompt("B.TXT", d), 0);
  // Esc also clears the text that the first prompt left in d, so an old description cannot pass to
  // the next file.
  EXPECT_EQ(d, "");
  EXPECT_FALSE(rig.frame->descriptions());
}

TEST(Prompts, ExpirationDateAskedAgainWhenInvalid) {
  Rig rig("TEXT 13/45/92\nENTER\nx\nTEXT 3/15/92\nENTER\n");
  // An arbitrary earlier value, to show that the accepted date replaces it.
  rig.p->run_expiration = 77;
  rig.frame->expiration_prompt();
  // The date is packed as DOS does it: 12 * 512 + 3 * 32 + 15 = 6255.
  EXPECT_EQ(rig.p->run_expiration, uint16_t((92 - 80) * 512 + 3 * 32 + 15));
  // One screen is recorded for each key. The eight characters of the date and Enter use 0 to 8, so
  // the message stands on screen 9, where x dismisses it.
  EXPECT_NE(rig.backend->screens()[9].find("Date 13/45/92 invalid"), std::string::npos);
  EXPECT_EQ(rig.p->help_topic, 4);
}

TEST(Prompts, ArchiveQuestions) {
  {  // 'A' for descriptions: Esc ends with -1 and the flag off
    Rig rig("ESC\n");
    EXPECT_EQ(rig.frame->archive_questions('N', 'A'), -1);
    EXPECT_FALSE(rig.frame->descriptions());
    EXPECT_EQ(rig.p->help_topic, 36);
    EXPECT_EQ(rig.row(0).find("Archive Processing"), size_t((79 - 18) / 2));
  }
  {  // expiration 'A': "No" skips the prompt; descriptions 'Y' without asking
    Rig rig("n\n");
    EXPECT_EQ(rig.frame->archive_questions('A', 'Y'), 0);
    EXPECT_TRUE(rig.frame->descriptions());
    // One screen shows that the \"No\" led to no date prompt and that descriptions were switched
    // on without a question.
    EXPECT_EQ(rig.backend->screens().size(), 1u);
    EXPECT_NE(rig.backend->screens()[0].find("Do you want to enter an expiration date?"),
              std::string::npos);
  }
}

// F3 during an archive or a restore run lets the diskette motor stop;
// outside a run the motor count is left alone.
TEST(DosCommandPrompt, LetsTheMotorStopDuringARun) {
  struct Case {
    uint16_t archive_run;
    bool restore_run;
    uint8_t want;
  } cases[] = {{0, false, 255}, {1, false, 0}, {0, true, 0}};
  for (const Case& c : cases) {
    Rig rig("ESC\n");
    rig.p->archive_run = c.archive_run;
    rig.p->restore_run = c.restore_run;
    // Starts from the highest count a byte can hold, so a reset to 0 and an untouched count are
    // easy to tell apart.
    rig.d.motor_count() = 255;
    rig.frame->dos_command_prompt();
    EXPECT_EQ(rig.d.motor_count(), c.want) << c.archive_run << c.restore_run;
  }
}

TEST(Drives, ExistsSpaceAndKeyRead) {
  Rig rig("F3\n");
  EXPECT_TRUE(rig.frame->drive_exists('a'));
  EXPECT_FALSE(rig.frame->drive_exists('Q'));
  // Asking about a drive that is not there must leave the current drive as it was.
  EXPECT_EQ(rig.d.current_drive(), 'C');
  shell::DiskSpace s = rig.frame->disk_space(0);
  EXPECT_GT(s.total, 0u);
  EXPECT_EQ(s.total, s.free + s.used);
  EXPECT_GT(rig.frame->cluster_size(0), 0u);
  // 61 is the scan code of F3. The key comes back to the caller instead of opening the DOS command
  // prompt.
  EXPECT_EQ(rig.frame->read_key(), 61);  // F3 without its hot key
}
