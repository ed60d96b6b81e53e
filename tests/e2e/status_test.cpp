// Exit statuses a caller sees: an unattended run ends with 0 only when
// everything asked was done.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/files.h"

namespace {

struct StatusCase {
  const char* what;
  std::vector<std::string> args;
  int status;
};

TEST(Status, UnattendedRunsTellFailures) {
  const StatusCase cases[] = {
      {"archive, a path that does not exist", {"C:\\NOWHERE\\*.*"}, 8},
      {"archive /BA, a path that does not exist", {"C:\\NOWHERE\\*.*", "/BA", "/S"}, 8},
      {"restore, a path that does not exist", {"C:\\NOWHERE\\*.*", "/R"}, 8},
      {"a rejected switch", {"C:\\DATA\\*.*", "/XYZ"}, 8},
      {"archive, nothing to archive", {"C:\\DATA\\*.*", "/BA", "/S"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::Sandbox box;
    std::filesystem::create_directories(box.c() / "DATA");
    auto run = box.run({"ENTER", "ENTER", "ENTER"}, c.args);
    EXPECT_EQ(run.status, c.status) << e2e::all_screens(run);
  }
}

// Without any terminal (TERM unset, standard input at its end): a run that
// needs a key ends at once with status 4 and says what to do; a run that
// needs no answers works.
TEST(Status, WithoutATerminal) {
  e2e::Sandbox box;
  brim_test::write_file(box.c() / "DATA" / "A.TXT", "to be archived");
  std::filesystem::create_directories(box.root() / "a");
  const std::string env =
      "cd " + e2e::shell_quote(box.root().string()) +
      " && env -i PATH=\"$PATH\" HOME=" + e2e::shell_quote((box.root() / "home").string()) +
      " BRIMVALE_DRIVES=" +
      e2e::shell_quote("C=" + box.c().string() + ";A=" + (box.root() / "a").string()) +
      " timeout 10 " + e2e::shell_quote(e2e::brim_path().string());
  const std::string err = (box.root() / "err.txt").string();
  EXPECT_EQ(e2e::sh(env + " </dev/null >/dev/null 2>" + e2e::shell_quote(err)), 4);
  const std::string message = brim_test::read_file(err);
  EXPECT_NE(message.find("no usable terminal (TERM is unset or unknown)"), std::string::npos)
      << message;
  EXPECT_NE(message.find("/BA /S with /ND or /DEL"), std::string::npos);
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);

  EXPECT_EQ(e2e::sh(env + " 'C:\\DATA\\*.*' /BA /S /DEL </dev/null >/dev/null 2>" +
                    e2e::shell_quote(err)),
            0)
      << brim_test::read_file(err);
  EXPECT_FALSE(std::filesystem::exists(box.c() / "DATA" / "A.TXT"));
  EXPECT_TRUE(std::filesystem::exists(box.root() / "a" / "ARCHIVE.DAT"));

  // A question that needs an answer ends the run with 4 and is named.
  brim_test::write_file(box.c() / "DATA" / "B.TXT", "to be archived");
  EXPECT_EQ(
      e2e::sh(env + " 'C:\\DATA\\*.*' /BA /S </dev/null >/dev/null 2>" + e2e::shell_quote(err)), 4);
  const std::string asked = brim_test::read_file(err);
  EXPECT_NE(asked.find("brim: \"Delete the archived files?\" needs an answer: no usable terminal"),
            std::string::npos)
      << asked;
}

// Without a terminal a failure box cannot wait for its key: its own text
// goes to standard error and the run ends with the failure status, not
// with the advice to run unattended that it already follows.
TEST(Status, FailuresWithoutATerminalSayTheirOwnMessage) {
  struct Case {
    const char* what;
    const char* args;
    const char* said;
  };
  const Case cases[] = {
      {"a path that does not exist", "'C:\\NOPE\\*.*' /BA /S /ND",
       "brim: Invalid pathname provided:  C:\\NOPE\\*.*"},
      {"a switch value that is no number", "'C:\\DATA\\*.*' /F:abc /BA /S /ND",
       "brim: (/F:ABC) is not a valid switch parameter."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::Sandbox box;
    brim_test::write_file(box.c() / "DATA" / "A.TXT", "to be archived");
    std::filesystem::create_directories(box.root() / "a");
    const std::string err = (box.root() / "err.txt").string();
    const std::string cmd =
        "cd " + e2e::shell_quote(box.root().string()) +
        " && env -i PATH=\"$PATH\" HOME=" + e2e::shell_quote((box.root() / "home").string()) +
        " BRIMVALE_DRIVES=" +
        e2e::shell_quote("C=" + box.c().string() + ";A=" + (box.root() / "a").string()) +
        " timeout 10 " + e2e::shell_quote(e2e::brim_path().string()) + " " + c.args +
        " </dev/null >/dev/null 2>" + e2e::shell_quote(err);
    EXPECT_EQ(e2e::sh(cmd), 8);
    const std::string message = brim_test::read_file(err);
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_EQ(message.find("no usable terminal"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::exists(box.c() / "DATA" / "A.TXT"));
  }
}

}  // namespace
