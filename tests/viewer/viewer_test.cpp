// The viewer: the document decoder on documents written out byte by byte,
// the text reader on files of the temporary drive, the padding and title,
// ZOLTVIEW's messages, and the toolkit's text window it shows the lines in.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/program.h"
#include "support/temp_dos.h"
#include "ui/harness.h"
#include "ui/picklist.h"

namespace {

using viewer::Lines;

// A WordPerfect 5 document: the 16-byte prefix ("\xFFWPC", the text offset
// 16 at bytes 4-7, product and type bytes), then the text bytes.
std::string document(const std::string& text) {
  std::string d = "\xFFWPC";
  d += std::string("\x10\x00\x00\x00", 4);
  d += std::string("\x01\x0A\x00\x00\x00\x00\x00\x00", 8);
  return d + text;
}
int decode(const std::string& bytes, Lines& lines, std::string& message) {
  return viewer::decode_document(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 lines, message);
}
Lines decoded(const std::string& text) {
  Lines lines;
  std::string message;
  EXPECT_EQ(decode(document(text), lines, message), 0) << message;
  return lines;
}
std::string words(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += "word" + std::to_string(i % 10) + " ";
  return s.substr(0, n);
}

TEST(Document, RecognisedByWpcAtByteOne) {
  const std::string doc = document("x"), other = "WPC is not at byte 1";
  EXPECT_TRUE(viewer::is_document(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
  EXPECT_FALSE(viewer::is_document(reinterpret_cast<const uint8_t*>(other.data()), other.size()));
}

TEST(Document, HardPageBetweenTwoWords) {
  EXPECT_EQ(decoded("one\x0Ctwo"), (Lines{"one", std::string(70, '='), "two"}));
  // A page break on an empty line adds only the rule.
  EXPECT_EQ(decoded("\x0B"
                    "a"),
            (Lines{std::string(70, '='), "a"}));
}

TEST(Document, SingleByteCodesAndLineFeeds) {
  // 0xA0 hard space, 0xA9/0xAA hyphens, 0x8C soft return, 0x0D a blank,
  // other control and single-byte codes ignored.
  EXPECT_EQ(decoded("a\xA0"
                    "b\xA9"
                    "c\xAA"
                    "d\x8C"
                    "e\x0D"
                    "f\x01\x85g\x0A\x0Ah"),
            (Lines{"a b-c-d", "e fg", "", "h"}));
}

TEST(Document, ParagraphWrapsAtTheLastBlank) {
  const std::string para = words(150);
  const Lines lines = decoded(para);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (const std::string& l : lines) {
    EXPECT_LE(l.size(), 68u) << l;
    EXPECT_NE(l.front(), ' ');
    joined += (joined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(joined, para);
  // The first break: the line up to the last blank among the 69 characters.
  const size_t blank = para.substr(0, 69).rfind(' ');
  EXPECT_EQ(lines[0], para.substr(0, blank));
}

TEST(Document, IndentHoldsForWrappedLinesUntilTheLineFeed) {
  // 0xC2 indent (11 bytes, ending with 0xC2), a long paragraph, a line feed.
  const std::string indent = std::string("\xC2") + std::string(9, '\0') + "\xC2";
  const Lines lines = decoded(indent + words(150) + "\x0A" + "next");
  ASSERT_GE(lines.size(), 4u);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, 5), "     ") << i;
    EXPECT_NE(lines[i][5], ' ') << i;
  }
  EXPECT_EQ(lines.back(), "next");
}

TEST(Document, TabMovesToTheNextMultipleOfFive) {
  // 0xC1 (9 bytes): a tab when the byte after the code is below 64.
  const std::string tab = std::string("\xC1\x00", 2) + std::string(6, '\0') + "\xC1";
  const std::string other = std::string("\xC1\x40", 2) + std::string(6, '\0') + "\xC1";
  EXPECT_EQ(decoded("ab" + tab + "c" + other + "d"), (Lines{"ab   cd"}));
  EXPECT_EQ(decoded("abcde" + tab + "f"), (Lines{"abcde     f"}));
}

TEST(Document, VariableLengthFunctionsAreSkipped) {
  // 0xD4, sub-code, length 4 (three bytes and the code again).
  const std::string fn = std::string("\xD4\x01\x04\x00", 4) + "xyz" + "\xD4";
  EXPECT_EQ(decoded("a" + fn + "b"), (Lines{"ab"}));
}

TEST(Document, DamagedCodesAreRefused) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {std::string("a\xD4\x01\x04\x00xyz\xD5", 9), "Unknown file format - 1"},
      {std::string("a\xC3\x00\xC4", 4), "Unknown file format - 2"},
      {std::string("a\xC8\x00\x00\xC8", 5), "Unknown file format - 2"},
      {"a\x7F", "Unknown file format - 3"},
  };
  for (const Case& c : cases) {
    Lines lines{"left over"};
    std::string message;
    EXPECT_EQ(decode(document(c.text), lines, message), -1) << c.message;
    EXPECT_EQ(message, c.message);
    EXPECT_TRUE(lines.empty());
  }
}

TEST(Document, StopsAt498LinesAndAtTheEndOfTheBytes) {
  std::string many;
  for (int i = 0; i < 600; ++i) many += "l" + std::to_string(i) + "\x0A";
  const Lines lines = decoded(many);
  ASSERT_EQ(lines.size(), viewer::kMaxLines);
  EXPECT_EQ(lines.back(), "l497");
  // A function cut off by the end of the bytes ends the text there.
  EXPECT_EQ(decoded(std::string("ab\xD4\x01\x50\x00", 6)), (Lines{"ab"}));
}

// A program on a temporary C: with the toolkit on a key script.
struct ViewerRig {
  brim_test::TempDos t;
  uitest::Rig rig;
  shell::Program p;
  struct Recorder : base::Reporter {
    std::vector<std::string> lines;
    void report(const std::string& m) override { lines.push_back(m); }
    void report_dos(const std::string& m, int) override { lines.push_back(m); }
    void report_explained(const std::string& m, int) override { lines.push_back(m); }
  } reporter;
  explicit ViewerRig(const std::string& keys = "ESC\n") : rig(keys), p(t.dos, *rig.tk) {}
  Lines text(const std::string& data, int* rc = nullptr) {
    t.put("C:\\F.TXT", data);
    Lines lines;
    const int r = viewer::TEXTREAD(p, reporter, "C:\\F.TXT", lines);
    if (rc) *rc = r;
    return lines;
  }
};

TEST(Textread, LinesAfterTheBlankFirstLine) {
  ViewerRig r;
  const Lines lines = r.text("first\r\nsecond\nthird\r\rfourth");
  EXPECT_EQ(lines, (Lines{std::string(76, ' '), "first", "second", "third\r\rfourth"}));
  EXPECT_EQ(r.p.help_topic, 11);
  // Ctrl-Z ends the file; an empty line is a line.
  EXPECT_EQ(r.text("a\r\n\r\nb\x1A"
                   "hidden\r\n"),
            (Lines{std::string(76, ' '), "a", "", "b"}));
}

TEST(Textread, LongLinesAreCutAndLongFilesStop) {
  ViewerRig r;
  const std::string ninety(90, 'x');
  EXPECT_EQ(r.text(ninety + "\r\n").at(1), std::string(78, 'x'));
  EXPECT_EQ(r.text(std::string(77, 'y') + "\n").at(1), std::string(77, 'y'));
  // Past 99 characters the rest is read as the next line.
  const Lines split = r.text(std::string(120, 'z'));
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[1], std::string(78, 'z'));
  EXPECT_EQ(split[2], std::string(21, 'z'));

  std::string six_hundred;
  for (int i = 1; i <= 600; ++i) six_hundred += "line " + std::to_string(i) + "\r\n";
  const Lines lines = r.text(six_hundred);
  ASSERT_EQ(lines.size(), 498u);
  EXPECT_EQ(lines[1], "line 1");
  EXPECT_EQ(lines.back(), "line 497");
}

// A view that stops at its limit says so on its last line; one that
// shows the whole file (497 lines of text just fit) does not.
TEST(Viewer, TheLastLineSaysTheFileGoesOn) {
  ViewerRig r;
  struct Case {
    int file_lines;
    bool more;
  } cases[] = {{10, false}, {497, false}, {498, true}, {600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_lines);
    std::string text;
    for (int i = 1; i <= c.file_lines; ++i) text += "line " + std::to_string(i) + "\r\n";
    r.t.put("C:\\F.TXT", text);
    Lines lines;
    bool more = !c.more;
    ASSERT_EQ(viewer::TEXTREAD(r.p, r.reporter, "C:\\F.TXT", lines, &more), 0);
    EXPECT_EQ(more, c.more);
    viewer::pad(lines, more);
    EXPECT_EQ(lines.back().size(), 77u);
    EXPECT_EQ(lines.back().find("The file goes on past this line") != std::string::npos, c.more)
        << lines.back();
  }
  // A document that fills the table, and one that does not.
  for (int n : {400, 600}) {
    std::string many;
    for (int i = 0; i < n; ++i) many += "l" + std::to_string(i) + "\x0A";
    const std::string bytes = document(many);
    Lines lines;
    std::string message;
    bool more = n < 500;
    ASSERT_EQ(viewer::decode_document(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      lines, message, &more),
              0);
    EXPECT_EQ(more, n > 498) << n;
  }
}

TEST(Textread, MissingFileFailsSilently) {
  ViewerRig r;
  Lines lines;
  EXPECT_EQ(viewer::TEXTREAD(r.p, r.reporter, "C:\\NONE.TXT", lines), -1);
  EXPECT_TRUE(r.reporter.lines.empty());
}

TEST(Viewer, PaddingAndTitle) {
  Lines empty{std::string(76, ' ')};
  viewer::pad(empty);
  ASSERT_EQ(empty.size(), 24u);
  EXPECT_EQ(empty[1], " ");
  EXPECT_EQ(empty[22], " ");
  EXPECT_EQ(empty.back(), std::string(77, ' '));
  Lines full(30, "x");
  viewer::pad(full);
  EXPECT_EQ(full.size(), 31u);

  viewer::Entry e;
  e.name = "LETTER.TXT";
  e.date_text = "15MAR92";
  e.time_text = "12:00a";
  e.size = 1234;
  EXPECT_EQ(viewer::title(e), " LETTER.TXT  15MAR92  12:00a 1234");
}

TEST(Viewer, ShowsTextDocumentsAndBinaryFilesFullScreen) {
  // A binary file without "WPC" at byte 1 is shown as text; a document is
  // decoded. Each view waits in the text window until Esc.
  ViewerRig r("ESC\nESC\n");
  r.t.put("C:\\BIN.DAT", std::string("\x01\x02\x03\x00\x7F\xFEtail", 10));
  r.t.put("C:\\DOC.WP", document("hello\x0Cworld"));
  viewer::Entry e;
  e.name = "BIN.DAT";
  e.date_text = " 1JAN80";
  e.time_text = "12:00a";
  e.size = 10;
  viewer::ZOLTVIEW(r.p, r.reporter, e);
  e.name = "DOC.WP";
  viewer::ZOLTVIEW(r.p, r.reporter, e);
  EXPECT_TRUE(r.reporter.lines.empty());
  const std::string bin = r.rig.screen(0), doc = r.rig.screen(1);
  EXPECT_NE(bin.find(" BIN.DAT   1JAN80  12:00a 10"), std::string::npos) << bin;
  EXPECT_NE(bin.find("\u263A\u263B\u2665"), std::string::npos) << bin;  // CP437 1, 2, 3
  EXPECT_NE(doc.find("hello"), std::string::npos) << doc;
  EXPECT_NE(doc.find(std::string(70, '=')), std::string::npos) << doc;
  EXPECT_NE(doc.find("world"), std::string::npos) << doc;
}

TEST(Viewer, MessagesWhenNothingCanBeShown) {
  ViewerRig r;
  viewer::Entry dir;
  dir.name = "SUB";
  dir.attribute = dos::attr::kDirectory;
  viewer::ZOLTVIEW(r.p, r.reporter, dir);
  r.t.put("C:\\BAD.WP", document("a\x7F"));
  viewer::Entry bad;
  bad.name = "BAD.WP";
  viewer::ZOLTVIEW(r.p, r.reporter, bad);
  EXPECT_EQ(r.reporter.lines, (std::vector<std::string>{"    Cannot view directory       ",
                                                        "Unknown file format - 3"}));
  EXPECT_TRUE(r.rig.backend->screens().empty());  // no text window was shown
}

TEST(TextWindow, ScrollsWithinTheLinesAndLeavesWithEscOrEnter) {
  Lines lines;
  for (int i = 0; i < 40; ++i) lines.push_back("row " + std::to_string(i));
  uitest::Rig rig("DOWN\nDOWN\nPGDN\nPGDN\nEND\nUP\nHOME\nENTER\n");
  EXPECT_EQ(ui::text_window(*rig.tk, "Title", lines), ui::key::Enter);
  auto top_line = [&](size_t screen) {
    const std::string s = rig.screen(screen);
    const size_t second = s.find('\n') + 1;
    return s.substr(second, s.find('\n', second) - second);
  };
  // 23 rows inside the double frame; the last page starts at row 17.
  EXPECT_NE(rig.screen(0).find("Title"), std::string::npos);
  EXPECT_NE(top_line(0).find("row 0 "), std::string::npos);
  EXPECT_NE(top_line(2).find("row 2 "), std::string::npos);
  EXPECT_NE(top_line(3).find("row 17 "), std::string::npos);  // PgDn stops at the last page
  EXPECT_NE(top_line(4).find("row 17 "), std::string::npos);
  EXPECT_NE(top_line(5).find("row 17 "), std::string::npos);  // End
  EXPECT_NE(top_line(6).find("row 16 "), std::string::npos);  // Up
  EXPECT_NE(top_line(7).find("row 0 "), std::string::npos);   // Home
  // The screen beneath comes back.
  EXPECT_EQ(rig.tk->row_text(5), std::string(80, ' '));
}

}  // namespace
