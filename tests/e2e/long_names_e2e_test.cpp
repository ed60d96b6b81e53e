// Long, lower-case and mixed-case host names through the headless brim: a
// tree archived whole, deleted and brought back by a full restore under
// every host name; volumes whose host names are hostile restore under the
// DOS names and write nothing elsewhere.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "catalog/records.h"
#include "dos/host_names.h"
#include "e2e/harness.h"
#include "installer/launcher.h"
#include "support/files.h"
#include "support/test_data.h"

namespace {

namespace fs = std::filesystem;
using brim_test::noise;
using brim_test::read_file;
using brim_test::write_file;
using e2e::any_screen;

// Every file below a folder, by its path relative to it.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[e.path().lexically_relative(root).string()] = read_file(e.path());
  return out;
}

class LongNamesE2E : public ::testing::Test {
 protected:
  e2e::Sandbox box;
  fs::path a() const { return box.root() / "a"; }
  fs::path c(const std::string& rel) const { return box.c() / rel; }

  LongNamesE2E() {
    fs::create_directories(a());
    box.drives = "C=" + box.c().string() + ";A=" + a().string();
  }
  e2e::Run archive_tree(const std::string& path) {
    return box.run({"N", "ENTER", "ENTER", "ENTER"}, {path, "/P", "/BA", "/S", "/ND"});
  }
  e2e::Run restore_all() { return box.run({"R", "F10", "R", "ENTER", "ENTER", "E"}); }
};

TEST_F(LongNamesE2E, ATreeComesBackWithEveryHostName) {
  const std::map<std::string, std::string> files = {
      {"Annual Report 2025.txt", noise(9000, 1)},
      {"Long File Name Number One.txt", "one"},
      {"Long File Name Number Two.txt", "two"},
      {"acct.h", "#define ACCT 1\n"},
      {"ReadMe.Md", "# read me"},
      {"Changelog", noise(300, 2)},
      {"My Documents/2026 reports/summary of the year.txt", noise(40000, 3)},
      {"My Documents/2026 reports/plain.txt", "plain"},
      {"My Documents/notes", ""},
      // A DOS path past 66 characters (C:\\WORK\\DEEPER~X\\...): archived,
      // so it must come back.
      {"deeper folder one/deeper folder two/deeper folder three/deeper folder four/"
       "deeper folder five/deeper folder six/deeper folder seven/deeper folder eight/BUILD",
       "deep"},
  };
  for (const auto& [rel, data] : files) write_file(c("WORK/" + rel), data);
  write_file(c("WORK/bad\x01name"), "never shown");  // no DOS name can show it
  e2e::Run r = archive_tree("C:\\WORK\\*.*");
  // One file asked for could not be archived: the unattended run says so
  // and ends with the failure status.
  ASSERT_EQ(r.status, 8) << r.err << r.last().text();
  EXPECT_TRUE(any_screen(r, "1 file was left out: no DOS name can show the host name"))
      << e2e::all_screens(r);

  // The host names are on the volume, not in the file index.
  const std::string volume = read_file(a() / "ARCHIVE.DAT");
  EXPECT_NE(volume.find(std::string("Annual Report 2025.txt") + '\0'), std::string::npos);
  EXPECT_NE(volume.find(std::string("My Documents/2026 reports") + '\0'), std::string::npos);
  EXPECT_EQ(read_file(c("BRIM/BRMFILIX.DAT")).find("Annual"), std::string::npos);

  fs::remove_all(c("WORK/My Documents"));
  fs::remove_all(c("WORK/deeper folder one"));
  for (const auto& [rel, data] : files) fs::remove(c("WORK/" + rel));
  // A file added meanwhile changes no other file's alias.
  write_file(c("WORK/Long File Name Number Three.txt"), "three");
  e2e::Run back = restore_all();
  EXPECT_TRUE(any_screen(back, "Restore request has been completed successfully."))
      << back.last().text();
  std::map<std::string, std::string> want = files;
  want["bad\x01name"] = "never shown";
  want["Long File Name Number Three.txt"] = "three";
  EXPECT_EQ(tree_of(c("WORK")), want);
}

// Names sharing their first letters (as cameras and screenshots give
// them) push one another to later aliases; 8.3 names in the same folders
// go to the writer threads meanwhile. Every run brings back every host name.
TEST_F(LongNamesE2E, FoldersOfLikeNamedFilesComeBackUnderTheirHostNamesEveryTime) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 600; ++i) {
    const std::string folder = i % 3 == 0 ? "shots/" : "small files/";
    files[folder + base::strprintf("small file number %05d.txt", i)] =
        noise(size_t(i % 7) * 300, unsigned(i));
    files[folder + base::strprintf("F%05d.DAT", i)] =
        noise(size_t(i % 5) * 500, unsigned(i + 1000));
  }
  for (const auto& [rel, data] : files) write_file(c("WORK/" + rel), data);
  e2e::Run r = archive_tree("C:\\WORK\\*.*");
  ASSERT_EQ(r.status, 0) << r.err << r.last().text();
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(c("WORK"));
    e2e::Run back = restore_all();
    ASSERT_TRUE(any_screen(back, "Restore request has been completed successfully."))
        << "round " << round << "\n"
        << e2e::all_screens(back);
    const std::map<std::string, std::string> back_tree = tree_of(c("WORK"));
    std::vector<std::string> names, want;
    for (const auto& [rel, data] : back_tree) names.push_back(rel);
    for (const auto& [rel, data] : files) want.push_back(rel);
    ASSERT_EQ(names, want) << "round " << round;
    ASSERT_TRUE(back_tree == files) << "round " << round << ": contents differ";
  }
}

TEST_F(LongNamesE2E, HostileHostNamesOnAVolumeRestoreUnderTheDosNames) {
  write_file(c("WORK/Annual Report 2025.txt"), "annual");
  write_file(c("WORK/My Documents/Quarterly Report.pdf"), "quarterly");
  write_file(c("WORK/Other Name.txt"), "other");
  ASSERT_EQ(archive_tree("C:\\WORK\\*.*").status % 99, 0);
  // The volume is rewritten with strings of the same lengths.
  std::string volume = read_file(a() / "ARCHIVE.DAT");
  auto patch = [&](const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    const size_t at = volume.find(from + '\0');
    ASSERT_NE(at, std::string::npos) << from;
    volume.replace(at, from.size(), to);
  };
  patch("Annual Report 2025.txt", "../../../escaped-x.txt");
  patch("My Documents", "a/b/../../..");
  patch("Quarterly Report.pdf", "quarterly report.pdf");  // shows as another DOS name
  patch("Other Name.txt", "Other/Name.txt");
  write_file(a() / "ARCHIVE.DAT", volume);
  fs::remove_all(c("WORK"));
  e2e::Run back = restore_all();
  EXPECT_TRUE(any_screen(back, "Restore request has been completed successfully."))
      << back.last().text();
  const auto got = tree_of(c("WORK"));
  ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(got);
  for (const auto& [rel, data] : got) {
    EXPECT_EQ(rel.find_first_of("abcdefghijklmnopqrstuvwxyz "), std::string::npos) << rel;
    EXPECT_TRUE(data == "annual" || data == "quarterly" || data == "other") << rel;
  }
  // Nothing was written outside the drive's folders.
  for (const auto& e : fs::recursive_directory_iterator(box.root()))
    EXPECT_EQ(e.path().filename().string().find("escaped"), std::string::npos) << e.path();
  EXPECT_FALSE(fs::exists(c("Other")));
  EXPECT_FALSE(fs::exists(c("a")));
}

// The zoomed list shows the host name of the current file, on a row of its
// own under the list, while the file is on disk under a name that differs.
TEST_F(LongNamesE2E, TheZoomedListShowsTheHostNameOfTheCurrentFile) {
  write_file(c("WORK/Annual Report 2025.txt"), "annual");
  write_file(c("WORK/My Documents/INNER.TXT"), "inner");
  write_file(c("WORK/PLAIN.TXT"), "plain");
  write_file(c("WORK/Gone Meanwhile.txt"), "gone");
  ASSERT_EQ(archive_tree("C:\\WORK\\*.*").status % 99, 0);
  fs::remove(c("WORK/Gone Meanwhile.txt"));
  // Name order: ANNUA~??.TXT, GONEM~??.TXT, INNER.TXT, PLAIN.TXT.
  e2e::Run r = box.run({"R", "F10", "L", "F2", "DOWN", "DOWN", "DOWN", "F2", "ESC", "E"});
  std::vector<const e2e::Screen*> lists;  // the small layout, then each line zoomed, then small
  for (const auto& s : r.screens)
    if (s.contains("List stats -")) lists.push_back(&s);
  ASSERT_EQ(lists.size(), 6u) << e2e::all_screens(r);
  auto host_row = [](const e2e::Screen* s) {
    for (int row = 0; row < 25; ++row)
      if (s->row(row).find("Host name:") != std::string::npos) return row;
    return -1;
  };
  EXPECT_EQ(host_row(lists[0]), -1) << lists[0]->text();
  EXPECT_EQ(host_row(lists[5]), -1) << lists[5]->text();
  ASSERT_EQ(host_row(lists[1]), 19) << lists[1]->text();
  const std::string annual = lists[1]->row(19);
  EXPECT_EQ(annual.find(" " + dos::first_dos_name("Annual Report 2025.txt") +
                        "  Host name:  Annual Report 2025.txt"),
            0u)
      << annual;
  EXPECT_EQ(host_row(lists[2]), -1) << lists[2]->text();  // no longer on disk
  ASSERT_EQ(host_row(lists[3]), 19) << lists[3]->text();
  EXPECT_NE(lists[3]->row(19).find(" INNER.TXT     Host name:  WORK/My Documents/INNER.TXT"),
            std::string::npos)
      << lists[3]->row(19);
  EXPECT_EQ(host_row(lists[4]), -1) << lists[4]->text();  // the names agree
  // The list's own rows are those of the zoomed view without the row.
  for (int row = 0; row < 19; ++row)
    EXPECT_EQ(lists[1]->row(row).find("Host name:"), std::string::npos);
}

// /R with host names on the command line: a long-named directory with a
// pattern, and one long file name that is a stub on disk.
TEST_F(LongNamesE2E, AutoRestoreTakesHostNamesOnTheCommandLine) {
  const int64_t stamp = 1600000000 + 7200;
  const std::map<std::string, std::string> files = {
      {"My Documents/Annual Report.txt", noise(5000, 4)},
      {"My Documents/Other notes.txt", "other notes"},
      {"My Documents/plain.doc", "plain"},
      {"Top Level Notes.txt", noise(700, 5)},
  };
  for (const auto& [rel, data] : files) {
    write_file(c("WORK/" + rel), data);
    e2e::set_mtime(c("WORK/" + rel), stamp);
  }
  ASSERT_EQ(archive_tree("C:\\WORK\\*.*").status % 99, 0);
  std::string opt = read_file(c("BRIM/BRMVALEX.DAT"));
  ASSERT_EQ(opt.size(), 430u);
  opt[catalog::aopt::kOverlay] = 'U';  // stubs are replaced
  write_file(c("BRIM/BRMVALEX.DAT"), opt);
  fs::remove(c("WORK/My Documents/Annual Report.txt"));
  fs::remove(c("WORK/My Documents/Other notes.txt"));
  fs::remove(c("WORK/My Documents/plain.doc"));
  write_file(c("WORK/Top Level Notes.txt"), "");
  e2e::set_mtime(c("WORK/Top Level Notes.txt"), stamp - stamp % 86400);

  e2e::Run dir = box.run({"ENTER", "ENTER"}, {"C:\\WORK\\My Documents\\*.txt", "/R", "/S"});
  EXPECT_EQ(dir.status, 0) << e2e::all_screens(dir);
  EXPECT_EQ(read_file(c("WORK/My Documents/Annual Report.txt")),
            files.at("My Documents/Annual Report.txt"));
  EXPECT_EQ(read_file(c("WORK/My Documents/Other notes.txt")), "other notes");
  EXPECT_FALSE(fs::exists(c("WORK/My Documents/plain.doc")));  // not named by the pattern
  EXPECT_EQ(read_file(c("WORK/Top Level Notes.txt")), "");

  e2e::Run one = box.run({"ENTER", "ENTER"}, {"C:\\WORK\\Top Level Notes.txt", "/R", "/S"});
  EXPECT_EQ(one.status, 0) << e2e::all_screens(one);
  EXPECT_EQ(read_file(c("WORK/Top Level Notes.txt")), files.at("Top Level Notes.txt"));
  EXPECT_EQ(tree_of(c("WORK")).size(), 3u);  // each under its host name, no second copy

  // A long name that is on disk nowhere is refused as before.
  e2e::Run gone = box.run({"ENTER", "ENTER"}, {"C:\\WORK\\Never There At All.txt", "/R", "/S"});
  EXPECT_EQ(gone.status, 8);
  EXPECT_TRUE(any_screen(gone, "Invalid pathname provided:  C:\\WORK\\Never There At All.txt"))
      << e2e::all_screens(gone);
}

// The command-line archive path takes host names the same way.
TEST_F(LongNamesE2E, ArchivingTakesAHostDirectoryNameOnTheCommandLine) {
  write_file(c("WORK/My Documents/Annual Report.txt"), "annual");
  write_file(c("WORK/Elsewhere.txt"), "elsewhere");
  e2e::Run r = archive_tree("C:\\WORK\\My Documents");
  ASSERT_EQ(r.status % 99, 0) << e2e::all_screens(r);
  const std::string volume = read_file(a() / "ARCHIVE.DAT");
  EXPECT_NE(volume.find(std::string("Annual Report.txt") + '\0'), std::string::npos);
  EXPECT_EQ(volume.find("Elsewhere.txt"), std::string::npos);
}

}  // namespace

namespace {
// Dot files read as hidden, and automatic selection takes hidden files: a
// tree is archived with them, and a restore brings them back still hidden
// (the attribute is kept in user.DOSATTRIB).
TEST_F(LongNamesE2E, DotFilesAreArchivedAndComeBackHidden) {
  write_file(c("WORK/.bashrc"), "alias ll='ls -l'");
  write_file(c("WORK/.config/app/settings.ini"), "[app]");
  write_file(c("WORK/NOTES.TXT"), "notes");
  ASSERT_EQ(archive_tree("C:\\WORK\\*.*").status % 99, 0);
  const std::string volume = read_file(a() / "ARCHIVE.DAT");
  EXPECT_NE(volume.find(std::string(".bashrc") + '\0'), std::string::npos);
  EXPECT_NE(volume.find("settings.ini"), std::string::npos);
  fs::remove_all(c("WORK"));
  e2e::Run back = restore_all();
  EXPECT_TRUE(any_screen(back, "Restore request has been completed successfully."))
      << e2e::all_screens(back);
  EXPECT_EQ(read_file(c("WORK/.bashrc")), "alias ll='ls -l'");
  EXPECT_EQ(read_file(c("WORK/.config/app/settings.ini")), "[app]");
  EXPECT_EQ(read_file(c("WORK/NOTES.TXT")), "notes");
  // Hidden as it reads: no DOSATTRIB (the dot name), or one with the bit.
  char attr[16] = {};
  const ssize_t n = ::getxattr(c("WORK/.bashrc").c_str(), "user.DOSATTRIB", attr, sizeof attr - 1);
  if (n >= 0) {
    EXPECT_TRUE(std::strtol(attr, nullptr, 16) & 0x02) << attr;
  }
}
}  // namespace

namespace {
// The restore and list criteria forms take host names in Path, component by
// component, as the command line does; a DOS name there works as before.
TEST_F(LongNamesE2E, TheCriteriaFormsTakeHostNamesInThePath) {
  write_file(c("WORK/My Documents/Annual Report.txt"), "annual");
  write_file(c("WORK/ELSE.TXT"), "elsewhere");
  ASSERT_EQ(archive_tree("C:\\WORK\\*.*").status % 99, 0);
  const std::string alias = dos::first_dos_name("My Documents");
  const std::string file = dos::first_dos_name("Annual Report.txt");
  struct Case {
    std::vector<std::string> keys;
    const char* what;
  } cases[] = {
      {{"R", "ENTER", "TEXT \\WORK\\My Documents", "F10", "L"}, "restore, no drive"},
      {{"R", "ENTER", "TEXT C:\\WORK\\My Documents\\", "F10", "L"}, "restore, with the drive"},
      {{"R", "ENTER", "TEXT \\WORK\\" + alias, "F10", "L"}, "restore, the DOS name"},
      {{"L", "ENTER", "TEXT \\WORK\\My Documents", "F10"}, "list"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    e2e::Run r = box.run(k.keys);
    EXPECT_EQ(r.status, 99) << e2e::all_screens(r);
    EXPECT_TRUE(r.last().contains(file)) << e2e::all_screens(r);
    EXPECT_FALSE(r.last().contains("ELSE.TXT")) << r.last().text();
    EXPECT_FALSE(any_screen(r, "No files found to process")) << e2e::all_screens(r);
  }
}
}  // namespace

namespace {
// A relative path on the command line names a file of the shell folder the
// program was started from when that folder is on a drive: started there
// directly, or through the installed launcher (which changes to the program
// directory and passes the folder on). From a folder on no drive the root
// of C: is taken, as before.
TEST_F(LongNamesE2E, ARelativePathIsTakenFromTheShellFolder) {
  const std::string readme = "read me first";
  write_file(c("WORK/My Documents/readme.txt"), readme);
  write_file(c("WORK/My Documents/OTHER.TXT"), "other");
  ASSERT_EQ(archive_tree("C:\\WORK\\*.*").status % 99, 0);
  // The launcher brim-install writes, beside a copy of the program in the
  // program directory C:\BRIM.
  fs::copy_file(e2e::brim_path(), c("BRIM/brim"), fs::copy_options::overwrite_existing);
  const fs::path launcher = box.root() / "brim-launcher";
  write_file(launcher, installer::shell_launcher(c("BRIM").string(), "brim"));
  fs::permissions(launcher, fs::perms::owner_all);
  const fs::path folder = c("WORK/My Documents");
  const std::string start_in =
      "sh -c 'cd \"$0\" && exec \"$@\"' " + e2e::shell_quote(folder.string());
  struct Case {
    const char* how;
    std::string launcher;
    fs::path program;
  } cases[] = {
      {"started in the folder", start_in, {}},
      {"through the launcher", start_in, launcher},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    fs::remove(c("WORK/My Documents/readme.txt"));
    fs::remove(c("WORK/My Documents/OTHER.TXT"));
    box.launcher = k.launcher;
    box.program = k.program;
    e2e::Run r = box.run({"ENTER", "ENTER"}, {"readme.txt", "/R", "/S"});
    EXPECT_EQ(r.status, 0) << e2e::all_screens(r);
    EXPECT_EQ(read_file(c("WORK/My Documents/readme.txt")), readme);
    EXPECT_FALSE(fs::exists(c("WORK/My Documents/OTHER.TXT")));
  }
  // From the sandbox folder, on no drive: the name is looked for in C:\.
  box.launcher.clear();
  box.program.clear();
  fs::remove(c("WORK/My Documents/readme.txt"));
  e2e::Run r = box.run({"ENTER", "ENTER"}, {"readme.txt", "/R", "/S"});
  EXPECT_TRUE(any_screen(r, "No files found to process")) << e2e::all_screens(r);
  EXPECT_FALSE(fs::exists(c("WORK/My Documents/readme.txt")));
}
// A file whose DOS path passes the 99 characters a record holds: the
// automatic and the manual selection say why it is left out, the path
// shortened in the middle so that its file name and the reason show inside
// the box's frame.
TEST_F(LongNamesE2E, APathTooLongShowsItsReasonInsideItsBox) {
  e2e::write_options(box, e2e::quiet_options());
  std::string deep = "DEEP";
  for (int i = 1; i <= 10; ++i) deep += "/Quarterly reports " + std::to_string(100 + i);
  write_file(c(deep + "/Summary.txt"), "too deep");
  write_file(c("DEEP/Short.txt"), "short");
  struct Case {
    const char* name;
    std::vector<std::string> keys, args;
  } cases[] = {
      {"automatic", {"ENTER"}, {"C:\\DEEP\\*.*", "/P", "/ND"}},
      // C:\ lists BRIM, DEEP; in DEEP: <ROOT> <PARENT>, the folder, SHORT.TXT.
      {"manual",
       {"TEXT A", "TEXT S", "DOWN", "ENTER", "DOWN", "DOWN", "SPACE", "TEXT Y", "ENTER"},
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const e2e::Run run = box.run(k.keys, k.args);
    const std::string reason = "SUMMARY.TXT: path too long to archive";
    const e2e::Screen* shown = nullptr;
    int row = -1;
    for (const auto& s : run.screens)
      for (int r = 0; r < 25 && !shown; ++r)
        if (s.row(r).find(reason) != std::string::npos) shown = &s, row = r;
    ASSERT_NE(shown, nullptr) << e2e::all_screens(run);
    const std::string inside = shown->at(row, 2, 76);
    EXPECT_EQ(inside.rfind("C:\\DEEP\\", 0), 0u) << shown->text();
    EXPECT_NE(inside.find("..."), std::string::npos) << shown->text();
    EXPECT_EQ(inside.substr(inside.size() - reason.size()), reason) << shown->text();
    EXPECT_EQ(shown->at(row, 0, 1), "│") << shown->text();
    EXPECT_EQ(shown->at(row, 79, 1), "│") << shown->text();
  }
}

}  // namespace
