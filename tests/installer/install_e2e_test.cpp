// brim-install end to end, headless, from the distribution folder the build
// makes (BRIM185 and brim-install) onto a temporary drive table with C:, D:
// and a diskette drive A:.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "e2e/harness.h"

namespace {
namespace fs = std::filesystem;

// Without BRIM_BUILD_DIR the tests must be started from the build folder itself.
fs::path build_dir() {
  const char* b = std::getenv("BRIM_BUILD_DIR");
  return fs::path(b ? b : ".");
}
fs::path dist_dir() { return build_dir() / "dist"; }

// Looks at the owner's execute bit; a missing file counts as not executable.
bool executable(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// Every path below the folder, relative, with the bytes of each file.
std::map<std::string, std::string> tree(const fs::path& dir) {
  // Directories appear with empty content, so a directory that was added or removed also makes two
  // trees differ. The map sorts by path, which makes the comparison independent of the order the
  // folder is read in.
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    out[fs::relative(e.path(), dir).string()] =
        e.is_regular_file() ? brim_test::read_file(e.path()) : "";
  return out;
}

// A sandbox with a second hard drive. D:\ARC exists but D:\ARC\BRIM does not, because the
// installer creates the last level and fails when the parent is missing.
struct InstallBox : e2e::Sandbox {
  InstallBox() {
    fs::create_directories(d() / "ARC");
    // C: and D: are plain folders, while A: is a diskette drive backed by the box folder, with no
    // diskette in it at the start.
    drives = "C=" + c().string() + ";D=" + d().string() + ";A=diskette:" + box().string();
    program = dist_dir() / "brim-install";
  }
  fs::path d() const { return root() / "d"; }
  fs::path target() const { return d() / "ARC" / "BRIM"; }
};

// Y, the program directory D:\ARC\BRIM, the launcher in D:\ (after a
// directory that does not exist), no configuration, no release notes.
const std::vector<std::string> kInstall = {
    "TEXT y", "TEXT D:\\ARC\\BRIM", "ENTER", "TEXT D:\\NOPE", "ENTER",
    "ENTER",  "TEXT D:\\",          "ENTER", "TEXT n",        "TEXT n",
    "ENTER"};

TEST(InstallE2E, UnpacksTheDistributionAndWritesBothLaunchers) {
  InstallBox box;
  const e2e::Run run = box.run(kInstall);
  ASSERT_EQ(run.status, 0) << run.err << e2e::all_screens(run);
  EXPECT_TRUE(run.screens.at(0).contains("Do you want to continue installation?  (Y/N)"));
  EXPECT_TRUE(run.screens.at(0).contains("Installation"));
  EXPECT_TRUE(e2e::any_screen(run, "Directory D:\\NOPE is not valid"));
  EXPECT_TRUE(run.last().contains("Installation complete"));
  EXPECT_TRUE(run.last().contains("In a Linux shell enter brim: the launcher"));
  EXPECT_FALSE(e2e::any_screen(run, "Installation procedure failed"));

  // The unpacked files are those of the build.
  for (const char* name : {"brim", "brim-disk", "brim-dcl"}) {
    EXPECT_TRUE(executable(box.target() / name)) << name;
  }
  // The distribution's programs go out without debug information: the
  // unpacked brim is the build's own when both name the same version.
  const auto version_of = [&](const fs::path& program, const std::string& out) {
    EXPECT_EQ(e2e::sh(e2e::shell_quote(program.string()) + " --version >" +
                      e2e::shell_quote((box.root() / out).string())),
              0);
    return brim_test::read_file(box.root() / out);
  };
  EXPECT_EQ(version_of(box.target() / "brim", "unpacked.txt"),
            version_of(e2e::brim_path(), "built.txt"));
  EXPECT_EQ(brim_test::read_file(box.target() / "BRIM.HLP"),
            brim_test::read_file(build_dir() / "src" / "app" / "BRIM.HLP"));
  EXPECT_NE(brim_test::read_file(box.target() / "README.1ST").find("release notes"),
            std::string::npos);

  // BRIM.BAT in D:\, byte for byte.
  EXPECT_EQ(brim_test::read_file(box.d() / "BRIM.BAT"),
            "@echo off\r\nD:\r\ncd \\ARC\\BRIM\r\n"
            "BRIM.EXE %1 %2 %3 %4 %5 %6 %7 %8 %9\r\ncd \\ \r\n");
  ASSERT_TRUE(executable(box.d() / "brim"));

  // The shell launcher starts the installed program: its program directory
  // is D:\ARC\BRIM, where it makes its catalogue.
  e2e::Sandbox& runner = box;
  runner.program = box.d() / "brim";
  const e2e::Run started = runner.run({"ESC"});  // the first start's defaults form, left
  EXPECT_EQ(started.status, 99) << started.err;
  EXPECT_TRUE(started.last().contains("Main Menu")) << started.last().text();
  EXPECT_TRUE(fs::exists(box.target() / "BRMVALEX.DAT"));
  EXPECT_TRUE(fs::exists(box.target() / "BRMFILIX.DAT"));
}

TEST(InstallE2E, SecondInstallKeepsTheIndexesAndReplacesTheDocuments) {
  InstallBox box;
  ASSERT_EQ(box.run(kInstall).status, 0);
  // Contents no real index would have, so any rewriting by the second installation shows up.
  const std::string options = "options record", files = "file index";
  brim_test::write_file(box.target() / "BRMVALEX.DAT", options);
  brim_test::write_file(box.target() / "BRMFILIX.DAT", files);
  // Older documents like these two must disappear, and README.1ST must be replaced, while a file
  // the distribution does not know stays.
  brim_test::write_file(box.target() / "vendor.doc", "old vendor document");
  brim_test::write_file(box.target() / "PRICING.TXT", "old prices");
  brim_test::write_file(box.target() / "README.1ST", "old notes");
  brim_test::write_file(box.target() / "KEEP.TXT", "the user's own");

  const e2e::Run again = box.run(kInstall);
  ASSERT_EQ(again.status, 0) << e2e::all_screens(again);
  EXPECT_EQ(brim_test::read_file(box.target() / "BRMVALEX.DAT"), options);
  EXPECT_EQ(brim_test::read_file(box.target() / "BRMFILIX.DAT"), files);
  EXPECT_EQ(brim_test::read_file(box.target() / "KEEP.TXT"), "the user's own");
  EXPECT_FALSE(fs::exists(box.target() / "vendor.doc"));
  EXPECT_FALSE(fs::exists(box.target() / "PRICING.TXT"));
  EXPECT_NE(brim_test::read_file(box.target() / "README.1ST").find("release notes"),
            std::string::npos);
}

// A folder without an earlier installation: the user's site.txt,
// Pricing.txt and README (names on the old documents' list) stay; a
// README.1ST of theirs is asked about and kept on N; brim comes in beside them.
TEST(InstallE2E, AFolderWithoutAnInstallationKeepsTheUsersFiles) {
  InstallBox box;
  fs::create_directories(box.target());
  const std::map<std::string, std::string> own = {{"site.txt", "my site"},
                                                  {"Pricing.txt", "my prices"},
                                                  {"README", "read me first"},
                                                  {"README.1ST", "my own notes"}};
  for (const auto& [name, text] : own) brim_test::write_file(box.target() / name, text);
  const e2e::Run run = box.run({"TEXT y", "TEXT D:\\ARC\\BRIM", "ENTER", "TEXT n", "TEXT D:\\",
                                "ENTER", "TEXT n", "TEXT n", "ENTER"});
  ASSERT_EQ(run.status, 0) << run.err << e2e::all_screens(run);
  EXPECT_TRUE(
      e2e::any_screen(run, "README.1ST in D:\\ARC\\BRIM was not put there by an installation."));
  EXPECT_FALSE(e2e::any_screen(run, "site.txt in"));
  EXPECT_TRUE(run.last().contains("Installation complete"));
  for (const auto& [name, text] : own)
    EXPECT_EQ(brim_test::read_file(box.target() / name), text) << name;
  EXPECT_TRUE(executable(box.target() / "brim"));
  for (const auto& e : fs::directory_iterator(box.target()))
    EXPECT_NE(e.path().filename().string().rfind(".BRIM185", 0), 0u) << "stage left behind";

  // Y replaces it; the install over the earlier one asks nothing.
  brim_test::write_file(box.target() / "BRIM.HLP", "an old help file");
  const e2e::Run again = box.run(kInstall);
  ASSERT_EQ(again.status, 0) << e2e::all_screens(again);
  EXPECT_FALSE(e2e::any_screen(again, "was not put there"));
  EXPECT_EQ(brim_test::read_file(box.target() / "BRIM.HLP"),
            brim_test::read_file(build_dir() / "src" / "app" / "BRIM.HLP"));
}

TEST(InstallE2E, NoOrEscAtTheWelcomeBoxChangesNothing) {
  for (const char* key : {"TEXT n", "ESC"}) {
    InstallBox box;
    const auto before = tree(box.root() / "d");
    // The second key is there in case another question came up; the single screen shows that the
    // installer had already ended.
    const e2e::Run run = box.run({key, "TEXT y"});
    EXPECT_EQ(run.status, 0) << key;
    ASSERT_EQ(run.screens.size(), 1u) << key;  // no closing message
    EXPECT_EQ(tree(box.root() / "d"), before) << key;
    EXPECT_TRUE(tree(box.c()).empty()) << key;
  }
}

TEST(InstallE2E, InvalidDriveResetsTheFieldAndEscQuitsQuietly) {
  InstallBox box;
  // Q: is not in the drive table. The first Enter submits the path, the second closes the report,
  // and ESC then leaves the field.
  const e2e::Run run = box.run({"TEXT y", "TEXT Q:\\BRIM", "ENTER", "ENTER", "ESC"});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.screens.size(), 2u);
  size_t report = 0;
  while (report < run.screens.size() && !run.screens[report].contains("Invalid drive entered"))
    ++report;
  // Also covers a report that was not found: the loop then stops at the number of screens, and
  // report + 1 is too large.
  ASSERT_LT(report + 1, run.screens.size());
  // The field is back at the default C:\BRIM instead of keeping the refused path.
  EXPECT_TRUE(run.screens[report + 1].contains("C:\\BRIM"));
  EXPECT_TRUE(run.last().contains("Press <ENTER> to accept or ESC to abort."));
  EXPECT_FALSE(e2e::any_screen(run, "Installation procedure failed"));
  // Showing the default must not create it.
  EXPECT_FALSE(fs::exists(box.c() / "BRIM"));
}

TEST(InstallE2E, ConfigureRunAndReleaseNotes) {
  InstallBox box;
  // A command processor that logs each command and does not start the
  // full-screen configuration run (it would read the same key script).
  const fs::path shell = box.root() / "comspec.sh";
  // The command arrives as the second argument, after -c. Each one is logged; a command ending in
  // " /C" reports success without running, and the others go to the real shell, so the unpacking
  // does take place.
  brim_test::write_file(shell,
                        "#!/bin/sh\nprintf '%s\\n' \"$2\" >>\"$COMMAND_LOG\"\n"
                        "case \"$2\" in *' /C') exit 0 ;; esac\nexec /bin/sh -c \"$2\"\n");
  fs::permissions(shell, fs::perms::owner_all);
  box.env["COMSPEC"] = shell.string();
  box.env["COMMAND_LOG"] = (box.root() / "commands.txt").string();
  // Compared with kInstall, the two closing questions are answered with y, and ESC leaves the
  // release notes.
  const e2e::Run run = box.run(
      {"TEXT y", "TEXT D:\\ARC\\BRIM", "ENTER", "ENTER", "TEXT y", "TEXT y", "ESC", "ENTER"});
  ASSERT_EQ(run.status, 0) << run.err << e2e::all_screens(run);
  // Exactly two commands in this order: the unpacker with its output discarded, then the installed
  // program with /C. The program can be configured only after it has been unpacked.
  EXPECT_EQ(brim_test::read_file(box.root() / "commands.txt"),
            e2e::shell_quote((dist_dir() / "BRIM185").string()) + " > /dev/null\n" +
                e2e::shell_quote((box.target() / "brim").string()) + " /C\n");
  ASSERT_TRUE(e2e::any_screen(run, "Information about the latest changes and updates to BRIMVALE"));
  EXPECT_TRUE(e2e::any_screen(run, "BRIMVALE 1.85 for Linux - release notes"));
  EXPECT_TRUE(run.last().contains("Installation complete"));
}

TEST(InstallE2E, MissingUnpackerFailsTheInstallation) {
  InstallBox box;
  // brim-install alone, without BRIM185 beside it.
  fs::create_directories(box.root() / "alone");
  fs::copy_file(dist_dir() / "brim-install", box.root() / "alone" / "brim-install");
  box.program = box.root() / "alone" / "brim-install";
  // The directory questions pass as usual; the failure comes when the unpacker is called, and no
  // launcher is written after it.
  const e2e::Run run = box.run({"TEXT y", "TEXT D:\\ARC\\BRIM", "ENTER", "ENTER", "ENTER"});
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_TRUE(e2e::any_screen(run, "System call 1 failed"));
  EXPECT_TRUE(run.last().contains("Installation procedure failed"));
  EXPECT_FALSE(fs::exists(box.d() / "BRIM.BAT"));
}

TEST(InstallE2E, EmptyDisketteDriveRaisesTheInstallersErrorBox) {
  InstallBox box;
  // Drive A: holds no diskette; 'a' aborts the installer.
  const e2e::Run run = box.run({"TEXT y", "TEXT A:\\BRIM", "ENTER", "p", "a"});
  EXPECT_EQ(run.status, 2) << run.err;
  ASSERT_GE(run.screens.size(), 2u);
  const e2e::Screen& s = run.last();
  EXPECT_TRUE(s.contains(" DOS Error ")) << s.text();
  EXPECT_TRUE(s.contains("Not ready error reading drive A"));
  EXPECT_TRUE(s.contains("Abort, Retry, Fail?"));
  // The last two screens are the same, so p left the error box standing and it took a to end the
  // run with status 2.
  EXPECT_EQ(run.screens[run.screens.size() - 2].text(), s.text());  // 'p' is no answer here
}

TEST(InstallE2E, MissingParentDirectoryCannotBeCreated) {
  InstallBox box;
  // D:\NO does not exist, and the installer makes one level, not the whole path. The status is 8,
  // as with a missing unpacker.
  const e2e::Run run = box.run({"TEXT y", "TEXT D:\\NO\\BRIM", "ENTER", "ENTER", "ENTER"});
  EXPECT_EQ(run.status, 8);
  EXPECT_TRUE(e2e::any_screen(run, "Error creating specified directory"));
  EXPECT_TRUE(run.last().contains("Installation procedure failed"));
}
}  // namespace
