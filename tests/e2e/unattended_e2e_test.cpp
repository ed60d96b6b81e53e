// Runs a scheduler can trust: diskettes holding someone's files are never
// wiped unasked, statuses tell failures only.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "e2e/harness.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using brim_test::read_file;
using brim_test::write_file;

std::string dump(const e2e::Run& run) { return e2e::all_screens(run) + run.err; }

// A sandbox whose drive A: is a diskette box, with the options of a quiet
// catalogue for 1.44M diskettes.
struct DisketteWorld {
  e2e::Sandbox box;
  DisketteWorld() {
    box.drives = "C=" + box.c().string() + ";A=diskette:" + box.box().string();
    options('3');
    write_file(box.c() / "DATA" / "A.TXT", "to be archived\r\n");
  }
  void options(char diskcap) {
    catalog::AOPTREC o = e2e::quiet_options();
    o.diskcap = diskcap;
    e2e::write_options(box, o);
  }
  fs::path image(const std::string& name) const { return box.box() / (name + ".IMG"); }
  // A diskette formatted by the host's mkfs.fat, not by this program.
  void host_diskette(const std::string& name, int kilobytes) {
    ASSERT_EQ(e2e::sh("mkfs.fat -C " + e2e::shell_quote(image(name).string()) + " " +
                      std::to_string(kilobytes) + " >/dev/null"),
              0);
  }
  // Puts a file on a diskette image with mtools.
  void put_file(const std::string& name, const std::string& file, const std::string& text) {
    const fs::path host = box.root() / file;
    write_file(host, text);
    ASSERT_EQ(e2e::sh("MTOOLS_SKIP_CHECK=1 mcopy -i " + e2e::shell_quote(image(name).string()) +
                      " " + e2e::shell_quote(host.string()) + " ::" + file),
              0);
  }
  bool holds(const std::string& name, const std::string& file) {
    return e2e::sh("MTOOLS_SKIP_CHECK=1 mtype -i " + e2e::shell_quote(image(name).string()) +
                   " ::" + file + " >/dev/null 2>&1") == 0;
  }
  // brim-disk with `args`, on this sandbox's drive table.
  std::string disk_command(const std::string& args) const {
    return "env BRIMVALE_DRIVES=" + e2e::shell_quote(box.drives) + " " +
           e2e::shell_quote(e2e::brim_disk_path().string()) + " " + args + " >/dev/null";
  }
  void disk(const std::string& args) { ASSERT_EQ(e2e::sh(disk_command(args)), 0) << args; }
  void insert(const std::string& name) { disk("insert A: " + name); }
};

// A diskette that is no archive volume but holds files: an unattended run
// keeps it and fails; a user is asked, No (the answer offered) keeping it
// and Yes erasing it for the new volume.
TEST(UnattendedDiskettes, FilesOfAnUnlabelledDisketteAreErasedOnlyWhenTheUserSaysSo) {
  {
    SCOPED_TRACE("/BA /S");
    DisketteWorld w;
    w.host_diskette("THESIS", 1440);
    w.put_file("THESIS", "THESIS.TXT", "chapter one\r\n");
    w.insert("THESIS");
    auto run = w.box.run({"ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/BA", "/S", "/ND"});
    EXPECT_EQ(run.status, 8) << dump(run);
    EXPECT_TRUE(e2e::any_screen(run, "holds 1 file (THESIS.TXT)")) << dump(run);
    EXPECT_TRUE(w.holds("THESIS", "THESIS.TXT"));
  }
  {
    SCOPED_TRACE("asked, No");
    DisketteWorld w;
    w.host_diskette("THESIS", 1440);
    w.put_file("THESIS", "THESIS.TXT", "chapter one\r\n");
    w.put_file("THESIS", "NOTES.TXT", "notes\r\n");
    w.insert("THESIS");
    auto run = w.box.run({"ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/ND"});
    EXPECT_EQ(run.status, 99) << dump(run);
    EXPECT_TRUE(e2e::any_screen(run, "holds 2 files (")) << dump(run);
    EXPECT_TRUE(e2e::any_screen(run, "Erase them and use it as a new volume?")) << dump(run);
    EXPECT_TRUE(run.last().contains("Insert NEW archive diskette 1")) << dump(run);
    EXPECT_TRUE(w.holds("THESIS", "THESIS.TXT"));
    EXPECT_TRUE(w.holds("THESIS", "NOTES.TXT"));
  }
  {
    SCOPED_TRACE("asked, Yes");
    DisketteWorld w;
    w.host_diskette("THESIS", 1440);
    w.put_file("THESIS", "THESIS.TXT", "chapter one\r\n");
    w.insert("THESIS");
    auto run = w.box.run({"ENTER", "Y", "ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/ND"});
    EXPECT_TRUE(e2e::any_screen(run, "Erase them and use it as a new volume?")) << dump(run);
    EXPECT_FALSE(w.holds("THESIS", "THESIS.TXT")) << dump(run);
    EXPECT_TRUE(w.holds("THESIS", "ARCHIVE.DAT")) << dump(run);
  }
}

// A diskette the run cannot use is a notice, not a failure: with a good
// one put in at the prompt that follows, the run succeeds and says so.
TEST(UnattendedStatus, ANoticeFollowedBySuccessEndsZero) {
  DisketteWorld w;
  w.disk("new --unformatted BAD");
  w.disk("flaw BAD 0");
  w.disk("new --unformatted GOOD");
  w.insert("BAD");
  const std::string swap = "RUN " + w.disk_command("insert A: GOOD");
  auto run = w.box.run({"ENTER", "ENTER", swap, "ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/BA", "/ND"});
  EXPECT_TRUE(e2e::any_screen(run, "Diskette is unusable.")) << dump(run);
  EXPECT_TRUE(w.holds("GOOD", "ARCHIVE.DAT")) << dump(run);
  EXPECT_EQ(run.status, 0) << dump(run);
}

// A 720K diskette in a 360K drive is refused by its format, without the
// DOS error box, and the run goes on with a good one; the F4 list shows
// each diskette's format.
TEST(UnattendedDiskettes, ADisketteOfAnotherFormatIsRefusedAndTheRunGoesOn) {
  DisketteWorld w;
  w.box.drives = "C=" + w.box.c().string() + ";A=diskette-360K:" + w.box.box().string();
  w.options('0');
  w.host_diskette("BIG", 720);
  w.disk("new --unformatted GOOD");
  w.insert("BIG");
  const std::string swap = "RUN " + w.disk_command("insert A: GOOD");
  auto run = w.box.run({"F4", "ESC", "ENTER", "ENTER", swap, "ENTER", "ENTER"},
                       {"C:\\DATA\\*.*", "/BA", "/ND"});
  EXPECT_TRUE(e2e::any_screen(run, "BIG              720K  blank")) << dump(run);
  EXPECT_TRUE(e2e::any_screen(run, "GOOD             360K  unformatted")) << dump(run);
  EXPECT_TRUE(e2e::any_screen(run, "Drive A: cannot read the 720K diskette in it.")) << dump(run);
  EXPECT_FALSE(e2e::any_screen(run, "General failure")) << dump(run);
  EXPECT_TRUE(w.holds("GOOD", "ARCHIVE.DAT")) << dump(run);
  EXPECT_TRUE(w.holds("GOOD", "VOL_0001.VOL")) << dump(run);
  EXPECT_EQ(run.status, 0) << dump(run);
}

// Removal after an unattended run takes the folders it emptied, but never
// the folder named on the command line nor a drive's root.
TEST(UnattendedRemoval, TheNamedFolderAndTheRootStay) {
  struct Case {
    const char* path;
    const char* named;  // the folder that stays, under C:
  };
  const Case cases[] = {
      {"C:\\PICTURES\\*.*", "PICTURES"},
      {"c:\\pictures\\*.*", "PICTURES"},
      {"C:\\PICTURES", "PICTURES"},
      {"C:\\*.*", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    e2e::Sandbox box;
    box.drives = "C=" + box.c().string() + ";A=" + (box.root() / "a").string();
    fs::create_directories(box.root() / "a");
    const fs::path named = box.c() / c.named;
    write_file(named / "A.JPG", "picture");
    write_file(named / "2020" / "B.JPG", "older picture");
    auto run = box.run({}, {c.path, "/P", "/BA", "/S", "/DEL"});
    EXPECT_EQ(run.status, 0) << dump(run);
    EXPECT_FALSE(fs::exists(named / "A.JPG")) << dump(run);
    EXPECT_FALSE(fs::exists(named / "2020")) << dump(run);
    EXPECT_TRUE(fs::is_directory(named)) << dump(run);
    EXPECT_TRUE(fs::is_directory(box.c())) << dump(run);
  }
}

// A run as cron starts it: no TERM, standard input at its end.
struct CronWorld {
  e2e::Sandbox box;
  std::string err;
  explicit CronWorld(char autorest) {
    fs::create_directories(box.root() / "a");
    catalog::AOPTREC o;
    o.autorest = autorest;
    o.grpmode = 'Y';
    o.sounds = {'N', 0};
    auto b = catalog::encode(o);
    write_file(box.c() / "BRIM" / "BRMVALEX.DAT", std::string(b.begin(), b.end()));
  }
  int run(const std::string& args) {
    const fs::path err_file = box.root() / "err.txt";
    const int status =
        e2e::sh("cd " + e2e::shell_quote(box.root().string()) + " && env -i PATH=\"$PATH\" HOME=" +
                e2e::shell_quote((box.root() / "home").string()) + " BRIMVALE_DRIVES=" +
                e2e::shell_quote("C=" + box.c().string() + ";A=" + (box.root() / "a").string()) +
                " timeout 20 " + e2e::shell_quote(e2e::brim_path().string()) + " " + args +
                " </dev/null >/dev/null 2>" + e2e::shell_quote(err_file.string()));
    err = read_file(err_file);
    return status;
  }
};

// /R /BA asks nothing: not for a group, not whether to replace, not for
// the key of its closing box. Stubs are replaced, every other file that is
// there is kept and named, and a kept file makes the run fail.
TEST(UnattendedRestore, CronRestoresStubsAndKeepsChangedFiles) {
  struct Case {
    const char* what;
    char autorest;        // the archive run leaves stubs ('Y') or nothing
    const char* changed;  // a file written over after the archive run, or ""
    int status;
  };
  const Case cases[] = {
      {"stubs", 'Y', "", 0},
      {"files removed, their folder kept", 'N', "", 0},
      {"a stub changed since", 'Y', "B.TXT", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CronWorld w(c.autorest);
    const std::map<std::string, std::string> files = {{"A.TXT", "first file\r\n"},
                                                      {"B.TXT", "second file\r\n"}};
    for (const auto& [name, text] : files) write_file(w.box.c() / "DATA" / name, text);
    ASSERT_EQ(w.run("'C:\\DATA\\*.*' /BA /S /DEL"), 0) << w.err;
    ASSERT_EQ(fs::exists(w.box.c() / "DATA" / "A.TXT"), c.autorest == 'Y');
    if (*c.changed) write_file(w.box.c() / "DATA" / c.changed, "written since\r\n");

    EXPECT_EQ(w.run("'C:\\DATA\\*.*' /R /BA /S"), c.status) << w.err;
    for (const auto& [name, text] : files) {
      const std::string now = read_file(w.box.c() / "DATA" / name);
      EXPECT_EQ(now, name == c.changed ? "written since\r\n" : text) << name;
    }
    if (*c.changed) {
      EXPECT_NE(w.err.find("C:\\DATA\\B.TXT already exists: kept"), std::string::npos) << w.err;
      EXPECT_EQ(w.err.find("A.TXT"), std::string::npos) << w.err;
    }
    EXPECT_EQ(w.err.find("no usable terminal"), std::string::npos) << w.err;
  }
}

}  // namespace
