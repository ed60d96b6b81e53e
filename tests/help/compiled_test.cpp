// The help compiler and the BRIM.HLP the build made: every help topic the
// program's source sets has a panel that reads back within the limits, and
// every panel can be reached from the index.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/le.h"
#include "help/fixture.h"
#include "help/help_file.h"
#include "help/panel.h"
#include "help/tool/compile.h"
#include "help/tool/topics.h"

namespace {
namespace fs = std::filesystem;
using help::build::SourceFile;

// Falls back to "build" under the current directory when BRIM_BUILD_DIR is unset. A file that
// cannot be opened gives an empty vector.
std::vector<uint8_t> built_help_file() {
  const char* dir = std::getenv("BRIM_BUILD_DIR");
  std::ifstream in(fs::path(dir ? dir : "build") / "src/app/BRIM.HLP", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HelpTopics, CollectedFromEveryWayTheCodeSetsThem) {
  const std::vector<SourceFile> files{
      {"a.cpp",
       "p.help_topic = 3;\n  p_.help_topic = verify ? 52 : 31;\n"
       "if (p.help_topic == 99) x();\n  int help_topic = -1;\n"
       "svc.set_help_topic(17);\n  p.help_topic = kFormTopic;\n"
       "  p.help_topic = topic;\n  return SwitchError{\"Bad \\\"x\\\"\", 15};\n"},
      {"b.h", "constexpr int kFormTopic = 6;\nconstexpr int kOther = 77;\n"},
      {"base/help_topics.h",
       "constexpr uint16_t kMainMenu = 1;\nconstexpr uint16_t kGroups = 21;\n"},
  };
  // Expected: 3 from a plain assignment, 52 and 31 from both arms of the conditional, 17 from the
  // setter, 15 from the SwitchError, 6 by looking up kFormTopic in the other file, and 1 and 21
  // from help_topics.h, whose constants count without being used. Left out are the comparison with
  // 99, the -1, the variable topic and the unused kOther.
  std::set<int> got;
  for (const auto& [n, where] : help::build::collect_topics(files)) got.insert(n);
  EXPECT_EQ(got, (std::set<int>{1, 3, 6, 15, 17, 21, 31, 52}));
}

TEST(HelpCompiler, RefusesPanelsThatBreakTheLimits) {
  // The header gives top 2, left 5, bottom 22 and right 74. The frame takes the outer rows and
  // columns, so 22 - 2 - 1 = 19 rows remain; "fine" and 19 empty lines make 20, one too many. With
  // right 30 the width is 30 - 5 - 1 = 24.
  const std::string ok = "#0 n 2 t 5 l 22 b 74 r -1 e -1 u\nfine\n";
  struct Case {
    std::string name, text, error;
  } cases[] = {
      {"000-index.txt", "no header\n", "000-index.txt: the first line must be the header"},
      {"000-index.txt", "#3\n", "the header names panel 3; the file name says 0"},
      {"000-index.txt", ok + std::string(19, '\n'), "20 text lines; the window has 19 rows"},
      {"000-index.txt", "#0\n" + std::string(81, 'x') + "\n", "line 2 has 81 characters"},
      {"000-index.txt", "#0 n 2 t 5 l 22 b 30 r\n" + std::string(30, 'x') + "\n",
       "line 2 shows 30 columns; the window has 24"},
      {"000-index.txt", "#0 n 2 t 5 l 22 b 74 r -1 e -1 u 42\n", "links to panel 42"},
      {"index.txt", ok, "the name must start with the panel number"},
  };
  for (const Case& c : cases) {
    const auto out = help::build::compile_help({{c.name, c.text}}, {});
    ASSERT_FALSE(out.errors.empty()) << c.error;
    EXPECT_NE(out.errors[0].find(c.error), std::string::npos) << out.errors[0];
    // One bad panel is enough to withhold the whole file.
    EXPECT_TRUE(out.file.empty());
  }
  std::string lines = "#0\n";
  // With the header this makes 52 lines, one above the limit.
  for (int i = 0; i < 51; ++i) lines += "x\n";
  const auto many = help::build::compile_help({{"000-index.txt", lines}}, {});
  ASSERT_FALSE(many.errors.empty());
  EXPECT_NE(many.errors[0].find("52 lines; a panel has at most 51"), std::string::npos);

  // The second argument maps a topic to the source that sets it, which is how the message can name
  // x.cpp.
  const auto missing = help::build::compile_help({{"000-index.txt", ok}}, {{4, "x.cpp"}});
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_EQ(missing.errors[0], "help topic 4 (set in x.cpp) has no panel");
}

TEST(HelpCompiler, AlsoSharesOnePanelBetweenTwoTableEntries) {
  const auto out = help::build::compile_help(
      {{"000-index.txt", "#0 n 2 t 5 l 22 b 74 r -1 e -1 u\n.also 1\nIndex\n"}}, {{1, "m.cpp"}});
  // The message after << is evaluated only on failure, so errors[0] is not touched while the list
  // is empty.
  ASSERT_TRUE(out.errors.empty()) << out.errors[0];
  ASSERT_GE(out.file.size(), 808u);
  // The table takes 4 x 200 = 800 bytes, so the first panel starts at 0x320, stored low byte
  // first. Entries 0 and 1 hold that same offset; entry 2 is 0, meaning no panel.
  EXPECT_EQ(std::vector<uint8_t>(out.file.begin(), out.file.begin() + 12),
            (std::vector<uint8_t>{0x20, 3, 0, 0, 0x20, 3, 0, 0, 0, 0, 0, 0}));
}

TEST(BuiltHelpFile, EveryTopicTheProgramSetsHasAPanelWithinTheLimits) {
  const char* src = std::getenv("BRIM_SOURCE_DIR");
  if (!src) src = BRIM_SOURCE_DIR_PATH;
  const help::build::Topics topics =
      help::build::collect_topics(help::build::read_sources(std::string(src) + "/src"));
  // Without this floor, a collector that found nothing would let the loop below pass without
  // checking a single panel.
  ASSERT_GT(topics.size(), 40u);  // the collector found the program's topics
  ASSERT_TRUE(topics.count(6));   // the system defaults form
  const std::vector<uint8_t> file = built_help_file();
  // More than the 800 bytes of the table, so the offset reads below stay in range.
  ASSERT_GT(file.size(), 800u);
  for (const auto& [topic, where] : topics) {
    ASSERT_LT(topic, help::kPanelCount);
    // Checked in the table itself because HELP_LOAD answers an undefined panel with the index and
    // a positive line count.
    EXPECT_NE(base::get_u32(&file[4 * size_t(topic)]), 0u)
        << "topic " << topic << " set in " << where;
    // A fresh reader for each topic, so a panel that disables help cannot spoil the checks of the
    // next.
    helptest::Recorder r;
    help::HelpFile hf(r, helptest::opener_of(file));
    std::vector<std::string> lines;
    const int n = hf.HELP_LOAD(topic, lines);
    // The header is counted, so more than 1 means there is some text.
    EXPECT_GT(n, 1) << "topic " << topic;
    EXPECT_TRUE(r.messages.empty()) << "topic " << topic << ": " << r.messages[0];
    if (n < 1) continue;
    EXPECT_LE(n, 51);
    EXPECT_EQ(lines[0][0], '#');
    for (const std::string& l : lines) EXPECT_LE(l.size(), 80u) << "topic " << topic;
  }
}

TEST(BuiltHelpFile, EveryPanelIsReachableFromTheIndex) {
  const std::vector<uint8_t> file = built_help_file();
  helptest::Recorder r;
  help::HelpFile hf(r, helptest::opener_of(file));
  std::set<int> seen{0};
  std::vector<int> todo{0};
  while (!todo.empty()) {
    const int n = todo.back();
    todo.pop_back();
    std::vector<std::string> lines;
    ASSERT_GT(hf.HELP_LOAD(n, lines), 0) << n;
    const help::Header h = help::parse_header(lines[0]);
    std::vector<int> links{h.enter, h.pgup};
    // The targets of the number keys 1 to 9. Negative targets, such as -1 for leaving help, name
    // no panel and are skipped below.
    links.insert(links.end(), h.keys.begin(), h.keys.begin() + 9);
    for (int t : links)
      if (t >= 0 && seen.insert(t).second) todo.push_back(t);
  }
  for (int n = 0; n < help::kPanelCount; ++n)
    if (base::get_u32(&file[4 * size_t(n)]) != 0 && n != 1) {
      // Entries with offset 0 have no panel to reach, and panel 1 is exempt from the check.
      EXPECT_TRUE(seen.count(n)) << "panel " << n;
    }
  EXPECT_TRUE(r.messages.empty());
}
}  // namespace
