// A second run onto the catalogue's diskette while it is write-protected:
// the member never reaches the diskette, so the file index gains nothing
// and the diskette stays as it was; keys that run out inside the DOS error
// box end the program with status 99, not an abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/records.h"
#include "e2e/harness.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using brim_test::read_file;
using brim_test::write_file;

// Joins the text of each captured screen, in order, and then the error output, so a failed status
// check shows how far the run got.
std::string dump(const e2e::Run& run) {
  std::string s;
  for (const auto& sc : run.screens) s += sc.text() + "\n----\n";
  return s + run.err;
}
// True as soon as one screen of the run holds the text, which need not be the last screen.
bool seen(const e2e::Run& run, const std::string& text) {
  for (const auto& s : run.screens)
    if (s.contains(text)) return true;
  return false;
}

// One case: keys is fed to the run on the protected diskette, and what becomes both the case's
// description and its test name.
struct Script {
  const char* what;
  std::vector<std::string> keys;
  int status;  // -1: any orderly status
};

class ProtectedVolume : public ::testing::TestWithParam<Script> {
 protected:
  e2e::Sandbox box;
  std::string brim_disk;

  void SetUp() override {
    brim_disk = e2e::shell_quote(e2e::brim_disk_path().string());
    box.drives = "C=" + box.c().string() + ";A=diskette:" + box.box().string();
  }
  // The ASSERT here returns from this helper alone. After a failed diskette command the calling
  // test goes on, with the failure recorded.
  void disk(const std::string& args) {
    ASSERT_EQ(e2e::sh("BRIMVALE_DRIVES=" + e2e::shell_quote(box.drives) + " " + brim_disk + " " +
                      args + " >/dev/null"),
              0)
        << args;
  }
  // Replaces the options file before the first run. Fields not assigned here keep what a
  // default-constructed AOPTREC gives them.
  void options() {
    catalog::AOPTREC o;
    o.ctype = '1';
    o.delafter = 'N';
    o.autorest = 'N';
    o.descr = {'N', 0};
    o.expprompt = 'N';
    o.grpmode = 'N';
    o.sounds = {'N', 0};
    auto b = catalog::encode(o);
    write_file(box.c() / "BRIM" / "BRMVALEX.DAT", std::string(b.begin(), b.end()));
  }
};

TEST_P(ProtectedVolume, NothingIsCataloguedAndTheProgramEndsInOrder) {
  disk("new --format 720K VOL1");
  disk("insert A: VOL1");
  options();
  write_file(box.c() / "DATA" / "A.TXT", "first file\r\n");
  write_file(box.c() / "DATA" / "SUB2" / "B.TXT", std::string(3000, 'b'));
  // This run must succeed while the diskette is still writable, since it fills the index that the
  // second run is compared against.
  auto first = box.run({"ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/P/ND"});
  ASSERT_EQ(first.status, 0) << dump(first);

  const std::string index = read_file(box.c() / "BRIM" / "BRMFILIX.DAT");
  ASSERT_FALSE(index.empty());
  disk("protect VOL1");
  // Read after the protect command, so a change made by that command itself cannot count as one
  // made by the second run.
  const std::string image = read_file(box.box() / "VOL1.IMG");
  write_file(box.c() / "DATA" / "SUB2" / "NEW.TXT", "extra\n");

  const Script& s = GetParam();
  auto run = box.run(s.keys, {"C:\\DATA\\SUB2\\NEW.TXT", "/BA"});
  // Without this check the two comparisons at the end would also pass for a run that never tried
  // to write.
  EXPECT_TRUE(seen(run, "Write protect error writing drive A")) << dump(run);
  // An uncaught C++ exception typically prints "terminate" and aborts, which a shell reports as
  // 134 (128 + SIGABRT 6).
  EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
  EXPECT_NE(run.status, 134);
  if (s.status >= 0) {
    EXPECT_EQ(run.status, s.status) << dump(run);
  }
  EXPECT_EQ(read_file(box.c() / "BRIM" / "BRMFILIX.DAT"), index);
  EXPECT_EQ(read_file(box.box() / "VOL1.IMG"), image);
}

// Appends n copies of rest to head: {"ENTER", "f"} with "ENTER" and 8 gives ten keys.
std::vector<std::string> keys(std::vector<std::string> head, const char* rest, int n) {
  for (int i = 0; i < n; ++i) head.push_back(rest);
  return head;
}

INSTANTIATE_TEST_SUITE_P(Keys, ProtectedVolume,
                         ::testing::Values(Script{"keys run out in the DOS error box",
                                                  keys({}, "ENTER", 6), 99},
                                           Script{"Fail once, then the keys run out",
                                                  keys({"ENTER", "f"}, "ENTER", 8), 99},
                                           Script{"Quit the run, Fail every write",
                                                  keys({"ENTER", "f", "ENTER"}, "f", 10), -1}),
                         [](const ::testing::TestParamInfo<Script>& i) {
                           // GoogleTest names may hold just letters, digits and underscores, so
                           // "Fail once, then" becomes "Fail_once__then".
                           std::string n;
                           for (const char* p = i.param.what; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

}  // namespace
