// HELP_LOAD on help files written by hand: the offset table, line
// splitting, the limits, and every failure that disables help.
#include "help/help_file.h"

#include <gtest/gtest.h>

#include "help/fixture.h"

namespace {
using helptest::help_file;
using helptest::opener_of;
using helptest::Recorder;

// The header comes on top of the n lines, so lines_of(50, ...) has 51 lines in all.
std::string lines_of(int n, const std::string& line) {
  std::string s = "#0\n";
  for (int i = 0; i < n; ++i) s += line + "\n";
  return s;
}

TEST(HelpLoad, ReadsThePanelTheTableNames) {
  // Panel 0 at 800 (0x320) in bytes 0-3, its 8 bytes, then panel 3 at
  // 808 (0x328) in bytes 12-15; the other entries stay 0.
  std::vector<uint8_t> file = help_file({{0, "#0\n"}, {3, "#3 x\r\nFirst\n\nThird\x1aGone\n"}});
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 16),
            (std::vector<uint8_t>{0x20, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x28, 3, 0, 0}));
  // The literal stream of "#0\n" starts 00 04 and ends in a copy flag with
  // length code 15 and the extra bits all ones.
  const std::vector<uint8_t> index{0x00, 0x04, 0x46, 0xC0, 0x50, 0x08, 0xF8, 0x07};
  // Each literal is a 0 flag and 8 bits, packed from the low end, so each character sits one bit
  // further along: '#' 0x23 << 1 = 0x46, '0' 0x30 << 2 = 0xC0, newline 0x0A << 3 = 0x50. That is
  // 27 bits; the 16 of the end code make 43, or 6 bytes after the 2 of the stream's header.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 800, file.begin() + 808), index);
  Recorder r;
  help::HelpFile hf(r, opener_of(file));
  std::vector<std::string> lines;
  ASSERT_EQ(hf.HELP_LOAD(3, lines), 4);
  // The carriage return is dropped, an empty line comes back as one space, and 0x1A ends the text,
  // so "Gone" is not returned.
  EXPECT_EQ(lines, (std::vector<std::string>{"#3 x", "First", " ", "Third"}));
  EXPECT_TRUE(r.messages.empty());
}

TEST(HelpLoad, TableIsReadOnceAndTheFileStaysOpen) {
  int opens = 0;
  Recorder r;
  // The -1 turns the injected read faults off; opens counts the calls of the opener.
  help::HelpFile hf(r, opener_of(help_file({{0, "#0\n"}, {1, "#1\n"}}), -1, &opens));
  std::vector<std::string> lines;
  EXPECT_EQ(hf.HELP_LOAD(1, lines), 1);
  EXPECT_EQ(hf.HELP_LOAD(0, lines), 1);
  EXPECT_EQ(opens, 1);
}

TEST(HelpLoad, UndefinedPanelShowsTheIndexAfterTheMessage) {
  Recorder r;
  help::HelpFile hf(r, opener_of(help_file({{0, "#0 index\n"}})));
  std::vector<std::string> lines;
  // The 1 is the line count of the index, so the caller gets a panel it can show and not a
  // failure.
  ASSERT_EQ(hf.HELP_LOAD(7, lines), 1);
  EXPECT_EQ(lines[0], "#0 index");
  EXPECT_EQ(r.messages, std::vector<std::string>{"Help panel 7 not defined.  Help logic error!"});
  EXPECT_FALSE(hf.disabled());
}

TEST(HelpLoad, PanelNumberAboveTheTableEndsOnlyThisRequest) {
  Recorder r;
  help::HelpFile hf(r, opener_of(help_file({{0, "#0\n"}})));
  std::vector<std::string> lines;
  // The table has entries 0 to 199, so 200 is the first number refused. Help stays on, as the next
  // load shows.
  EXPECT_EQ(hf.HELP_LOAD(200, lines), -1);
  EXPECT_EQ(r.messages,
            std::vector<std::string>{"Help panel number (200) exceeds maximum of (199)"});
  EXPECT_FALSE(hf.disabled());
  EXPECT_EQ(hf.HELP_LOAD(0, lines), 1);
}

TEST(HelpLoad, LimitsOfRowsAndColumns) {
  // The row figure in the messages leaves the header out: 51 for lines_of(51, "x"). The limit that
  // holds is 51 lines with the header, whatever the message says about 24. The last case has 80
  // columns and two carriage returns and still fits.
  struct Case {
    std::string text;
    int lines;  // -1: refused
    std::string message;
  } cases[] = {
      {lines_of(50, std::string(80, 'x')), 51, ""},
      {lines_of(51, "x"), -1, "Invalid help panel, (51) rows > 24 or (0) cols > 80"},
      {lines_of(1, std::string(81, 'x')), -1,
       "Invalid help panel, (1) rows > 24 or (81) cols > 80"},
      {"#0\n" + std::string(80, 'x') + "\r\r\n", 2, ""},  // CR takes no column
  };
  for (const Case& c : cases) {
    Recorder r;
    // Each case needs its own reader, because a refused panel disables help for the life of the
    // HelpFile.
    help::HelpFile hf(r, opener_of(help_file({{0, c.text}})));
    std::vector<std::string> lines;
    EXPECT_EQ(hf.HELP_LOAD(0, lines), c.lines) << c.message;
    if (c.lines < 0) {
      ASSERT_EQ(r.messages.size(), 1u);
      EXPECT_EQ(r.messages[0], c.message);
      EXPECT_TRUE(hf.disabled());
      EXPECT_EQ(hf.HELP_LOAD(0, lines), -1);  // stays disabled, silently
      EXPECT_EQ(r.messages.size(), 1u);
    } else {
      EXPECT_TRUE(r.messages.empty());
      EXPECT_FALSE(hf.disabled());
    }
  }
}

TEST(HelpLoad, FailuresThatDisableHelp) {
  std::vector<uint8_t> good = help_file({{0, "#0\n"}});
  // Cuts the file inside the 800-byte table, so the offsets cannot be read in full.
  std::vector<uint8_t> short_table(good.begin(), good.begin() + 100);
  {
    Recorder r;
    // An opener signals failure by returning null after setting the error number and the path;
    // both end up in the message.
    help::HelpFile hf(r, [](int& error, std::string& path) -> std::unique_ptr<help::Input> {
      error = 2;
      path = "C:\\BRIM\\BRIM.HLP";
      return nullptr;
    });
    std::vector<std::string> lines;
    EXPECT_EQ(hf.HELP_LOAD(0, lines), -1);
    // Recorder::report_dos stores two entries, the message and then the DOS error, hence the
    // second string.
    EXPECT_EQ(r.messages, (std::vector<std::string>{
                              "Error 2 accessing help file file C:\\BRIM\\BRIM.HLP...", "DOS 2"}));
    EXPECT_TRUE(hf.disabled());
  }
  {
    Recorder r;
    help::HelpFile hf(r, opener_of(short_table));
    std::vector<std::string> lines;
    EXPECT_EQ(hf.HELP_LOAD(0, lines), -1);
    ASSERT_FALSE(r.messages.empty());
    // The input injects no fault here: a table that is too short is reported with the same error
    // 30 as a failed read.
    EXPECT_EQ(r.messages[0], "Error 30 reading help file offsets");
    EXPECT_TRUE(hf.disabled());
  }
  {
    Recorder r;  // the table reads, the panel's first read fails
    // With 1, the first read succeeds and the second returns 30, so the table must be fetched in a
    // single read for the fault to hit the panel.
    help::HelpFile hf(r, opener_of(good, 1));
    std::vector<std::string> lines;
    EXPECT_EQ(hf.HELP_LOAD(0, lines), -1);
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages[0], "Error 30 reading help file");
    EXPECT_TRUE(hf.disabled());
  }
}

TEST(HelpLoad, DamagedStreamFailsSilentlyAndLeavesHelpOn) {
  std::vector<uint8_t> file = help_file({{0, "#0\n"}});
  // The panel starts at 800, so 801 is the second byte of its stream, where literal_stream()
  // writes 4.
  file[801] = 9;  // no such dictionary size
  Recorder r;
  help::HelpFile hf(r, opener_of(file));
  std::vector<std::string> lines;
  EXPECT_EQ(hf.HELP_LOAD(0, lines), -1);
  EXPECT_TRUE(r.messages.empty());
  // Only this panel is unreadable, so other panels can still be asked for; the caller learns of
  // the failure from the -1 alone.
  EXPECT_FALSE(hf.disabled());
}
}  // namespace
