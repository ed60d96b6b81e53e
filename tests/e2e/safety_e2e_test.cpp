// A Linux host is not a single-user DOS machine: two programs on one
// catalogue at once, links that lead into the program directory, the
// program's own files and the drive table inside the drives it archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/files.h"
#include "support/test_data.h"

namespace {

namespace fs = std::filesystem;
using brim_test::noise;
using brim_test::read_file;
using brim_test::write_file;
using e2e::any_screen;

// Every entry of a tree: a file's size and hash, a link's target; the lock
// file's process ID left out.
// A file index with each record's file date and time (bytes 24-27) and
// archive date and time (bytes 42-45) zeroed: two runs of the same job on
// files written afresh a second apart differ only there.
std::string without_archive_times(std::string index) {
  for (size_t at = 0; at + 46 <= index.size();) {
    std::fill_n(index.begin() + std::ptrdiff_t(at + 24), 4, '\0');
    std::fill_n(index.begin() + std::ptrdiff_t(at + 42), 4, '\0');
    at += (uint8_t(index[at]) | size_t(uint8_t(index[at + 1])) << 8) + 2;
  }
  return index;
}

std::map<std::string, std::string> tree(const fs::path& root, bool hashed = true) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = e.path().lexically_relative(root).string();
    if (e.is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      out[rel + "/"] = "";
    } else if (e.path().filename() != "BRIMVALE.LCK") {
      std::string bytes = read_file(e.path());
      const std::string name = e.path().filename().string();
      if (hashed && name.size() == 12 && name.compare(3, 9, "FILIX.DAT") == 0)
        bytes = without_archive_times(bytes);
      out[rel] = !hashed ? bytes
                         : std::to_string(bytes.size()) + " " +
                               std::to_string(std::hash<std::string>{}(bytes));
    }
  }
  return out;
}

// "C:\DIR\NAME.EXT" of every record of a file index.
std::vector<std::string> archived(const std::string& index) {
  std::vector<std::string> out;
  for (size_t at = 0; at + 76 <= index.size();) {
    const size_t len = uint8_t(index[at]) | size_t(uint8_t(index[at + 1])) << 8;
    out.push_back(std::string(index.c_str() + at + 74) + std::string(index.c_str() + at + 10));
    at += len + 2;
  }
  return out;
}

class SafetyE2E : public ::testing::Test {
 protected:
  e2e::Sandbox box;
  fs::path a() const { return box.root() / "a"; }
  fs::path c(const std::string& rel) const { return box.c() / rel; }

  SafetyE2E() {
    fs::create_directories(a());
    box.drives = "C=" + box.c().string() + ";A=" + a().string();
    box.env["BRIMVALE_NOW"] = "1992-06-15 10:00:00";
  }
  e2e::Run archive(const std::string& path_spec, const std::vector<std::string>& more = {},
                   std::vector<std::string> keys = {"N", "ENTER", "ENTER", "ENTER"}) {
    std::vector<std::string> args{path_spec, "/BA", "/S"};
    args.insert(args.end(), more.begin(), more.end());
    return box.run(keys, args);
  }
  // Two files archived onto A: and left on the disk.
  void archived_data() {
    write_file(c("DATA/A.TXT"), "alpha");
    write_file(c("DATA/B.BIN"), noise(20000, 7));
    e2e::Run r = archive("C:\\DATA\\*.*", {"/ND"});
    ASSERT_EQ(r.status, 0) << r.err << r.last().text();
  }
};

// One run of each kind that rewrites the catalogue.
struct Job {
  const char* name;
  std::vector<std::string> keys;
  std::vector<std::string> args;
};

const std::vector<Job>& jobs() {
  static const std::vector<Job> all = {
      {"archive", {"N", "N", "ENTER", "ENTER", "ENTER"}, {"C:\\NEW\\*.*", "/DEL"}},
      {"restore", {"ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/R", "/S"}},
      {"pack", {"U", "DOWN", "DOWN", "DOWN", "DOWN", "ENTER", "Y", "ENTER", "E"}, {}},
      {"rebuild", {"U", "B", "ENTER", "ENTER", "E"}, {}},
  };
  return all;
}

// A tree with the files that record the host disk's free space (the volume
// index and, through the catalogue copy, ARCHIVE.DAT) by their size only:
// other programs change the free space between two runs.
std::map<std::string, std::string> but_free_space(std::map<std::string, std::string> t) {
  for (auto& [rel, value] : t) {
    const std::string name = fs::path(rel).filename().string();
    if (name == "ARCHIVE.DAT" || (name.size() == 12 && name.compare(3, 9, "VOLIX.DAT") == 0))
      value = value.substr(0, value.find(' '));
  }
  return t;
}

class TwoProcessesE2E : public SafetyE2E,
                        public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  // The files the jobs work on: archived data (gone from the disk, so that
  // the restore has work) and a new folder for the archive.
  void setting() {
    archived_data();
    fs::remove(c("DATA/A.TXT"));
    write_file(c("NEW/N.TXT"), "november");
  }
  // The command that runs `job` as a second program beside the first: its
  // own key script and screen file, its status into status2.txt.
  std::string second(const Job& job) {
    const fs::path r = box.root();
    {
      std::string keys;
      for (const auto& k : job.keys) keys += k + "\n";
      write_file(r / "keys2.txt", keys);
    }
    std::string cmd = "BRIMVALE_KEYS=" + e2e::shell_quote((r / "keys2.txt").string()) +
                      " BRIMVALE_SCREEN=" + e2e::shell_quote((r / "screen2.txt").string()) +
                      " BRIMVALE_ATTRS=/dev/null BRIMVALE_TONES=/dev/null " +
                      e2e::shell_quote(e2e::brim_path().string());
    for (const auto& a : job.args) cmd += " " + e2e::shell_quote(a);
    return cmd + " </dev/null >" + e2e::shell_quote((r / "out2.txt").string()) +
           " 2>&1; echo $? >" + e2e::shell_quote((r / "status2.txt").string());
  }
};

TEST_P(TwoProcessesE2E, TheSecondIsRefusedAndTheFirstEndsAsAlone) {
  const Job& first = jobs()[size_t(GetParam().first)];
  const Job& later = jobs()[size_t(GetParam().second)];

  // The first job alone; its start kept to be made again.
  std::map<std::string, std::string> alone_c, alone_a;
  int alone_status = -1;
  setting();
  const auto c_before = tree(box.c(), false);
  const auto a_before = tree(a(), false);
  {
    e2e::Run r = box.run(first.keys, first.args);
    alone_status = r.status;
    ASSERT_EQ(r.status, 0) << e2e::all_screens(r);
    alone_c = but_free_space(tree(box.c()));
    alone_a = but_free_space(tree(a()));
  }
  // Back to the same start, then the first job with the second started
  // while the first holds the catalogue (at its first key).
  fs::remove_all(box.c());
  fs::remove_all(a());
  fs::create_directories(box.c());
  fs::create_directories(a());
  for (const auto& [rel, bytes] : c_before)
    if (rel.back() == '/')
      fs::create_directories(c(rel));
    else
      write_file(c(rel), bytes);
  for (const auto& [rel, bytes] : a_before)
    if (rel.back() == '/')
      fs::create_directories(a() / rel);
    else
      write_file(a() / rel, bytes);
  std::vector<std::string> keys{"RUN " + second(later)};
  keys.insert(keys.end(), first.keys.begin(), first.keys.end());
  e2e::Run r = box.run(keys, first.args);

  EXPECT_EQ(std::atoi(read_file(box.root() / "status2.txt").c_str()), 8)
      << read_file(box.root() / "out2.txt") << read_file(box.root() / "screen2.txt");
  const std::string said =
      read_file(box.root() / "screen2.txt") + read_file(box.root() / "out2.txt");
  EXPECT_TRUE(std::regex_search(
      said, std::regex("The catalogue in C:\\\\BRIM\\\\ is in use by process [0-9]+")))
      << said;
  EXPECT_EQ(r.status, alone_status) << r.err << r.last().text();
  EXPECT_EQ(but_free_space(tree(box.c())), alone_c);
  EXPECT_EQ(but_free_space(tree(a())), alone_a);
}

std::vector<std::pair<int, int>> pairings() {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.emplace_back(i, j);
  return out;
}
INSTANTIATE_TEST_SUITE_P(Pairings, TwoProcessesE2E, ::testing::ValuesIn(pairings()),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& i) {
                           return std::string(jobs()[size_t(i.param.first)].name) + "_then_" +
                                  jobs()[size_t(i.param.second)].name;
                         });

TEST_F(SafetyE2E, ALockLeftByAKilledRunBlocksNothing) {
  archived_data();
  // A lock file naming some other process, as a killed run leaves it.
  write_file(c("BRIM/BRIMVALE.LCK"), "1\n");
  write_file(c("NEW/N.TXT"), "november");
  e2e::Run r = archive("C:\\NEW\\*.*", {"/ND"});
  EXPECT_EQ(r.status, 0) << r.err << r.last().text();
  EXPECT_EQ(archived(read_file(c("BRIM/BRMFILIX.DAT"))).back(), "C:\\NEW\\N.TXT");
}

// A link inside drive C: that leads to the program directory: neither an
// archive through it nor a restore through it reaches the catalogue.
TEST_F(SafetyE2E, ALinkToTheProgramDirectoryNeverReachesTheCatalogue) {
  archived_data();
  fs::create_directory_symlink("../BRIM", c("DATA/LINK"));
  e2e::Run r = archive("C:\\DATA\\*.*", {"/P", "/ND"});
  EXPECT_EQ(r.status, 0) << r.err << r.last().text();
  EXPECT_TRUE(any_screen(r, "1 symbolic link was left out: a link stays as it is"));
  r = archive("C:\\DATA\\LINK\\*.*", {"/P", "/ND"});  // no folder of the drive
  const std::string index = read_file(c("BRIM/BRMFILIX.DAT"));
  for (const std::string& name : archived(index)) {
    EXPECT_EQ(name.find("LINK"), std::string::npos) << name;
    EXPECT_EQ(name.find("BRIM\\"), std::string::npos) << name;
  }
  // A /R through the link writes none of the catalogue.
  const auto before = tree(c("BRIM"));
  r = box.run({"ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\LINK\\*.*", "/R", "/S"});
  EXPECT_NE(r.status, 99) << e2e::all_screens(r);
  EXPECT_EQ(tree(c("BRIM")), before);
}

// The drive table and its folder, the installed programs and help file:
// a whole-drive run with /DEL archives and deletes none of them.
TEST_F(SafetyE2E, AWholeDriveRunLeavesTheProgramAndTheDriveTable) {
  fs::create_directories(c("BRIM"));
  fs::copy_file(e2e::brim_path(), c("BRIM/brim"));
  fs::permissions(c("BRIM/brim"), fs::perms::owner_all);
  box.program = c("BRIM/brim");
  for (const char* f :
       {"brim-disk", "brim-dcl", "brim-install", "BRIM.HLP", "README.1ST", "BRIM.BAT"})
    write_file(c(std::string("BRIM/") + f), std::string("the installed ") + f);
  box.env["XDG_CONFIG_HOME"] = c(".config").string();
  write_file(c(".config/brimvale/drives"), box.drives + "\n");
  write_file(c(".config/brimvale/NOTES.TXT"), "kept beside the drive table");
  write_file(c("DOCS/LETTER.TXT"), "dear reader");
  const auto program = tree(c("BRIM"), false);
  const auto config = tree(c(".config"));

  e2e::Run r = archive("C:\\*.*", {"/P", "/DEL"});
  EXPECT_EQ(r.status, 0) << r.err << r.last().text();
  EXPECT_FALSE(fs::exists(c("DOCS/LETTER.TXT")));  // archived and deleted
  EXPECT_EQ(archived(read_file(c("BRIM/BRMFILIX.DAT"))),
            std::vector<std::string>{"C:\\DOCS\\LETTER.TXT"});
  EXPECT_EQ(tree(c(".config")), config);
  for (const auto& [rel, bytes] : program) {
    if (rel.find(".DAT") != std::string::npos) continue;  // the catalogue, rewritten
    EXPECT_TRUE(fs::exists(c("BRIM/" + rel))) << rel;
    EXPECT_TRUE(read_file(c("BRIM/" + rel)) == bytes) << rel;
  }
}

// A second drive letter on the program directory spells the catalogue
// otherwise: it is known by its folder's identity.
TEST_F(SafetyE2E, ASecondDriveOnTheProgramDirectoryNeverReachesTheCatalogue) {
  archived_data();
  box.drives += ";D=" + c("BRIM").string();
  write_file(c("BRIM/NOTES.TXT"), "a file of the user's beside the catalogue");
  e2e::Run r = archive("D:\\*.*", {"/ND"});
  EXPECT_EQ(r.status, 0) << r.err << r.last().text();
  std::vector<std::string> names = archived(read_file(c("BRIM/BRMFILIX.DAT")));
  EXPECT_EQ(names,
            (std::vector<std::string>{"C:\\DATA\\A.TXT", "C:\\DATA\\B.BIN", "D:\\NOTES.TXT"}));
  // A restore of everything on D: writes the user's file back and none of
  // the catalogue.
  fs::remove(c("BRIM/NOTES.TXT"));
  const std::string index = read_file(c("BRIM/BRMFILIX.DAT"));
  r = box.run({"ENTER", "ENTER", "ENTER"}, {"D:\\*.*", "/R", "/S"});
  EXPECT_EQ(read_file(c("BRIM/NOTES.TXT")), "a file of the user's beside the catalogue")
      << e2e::all_screens(r);
  EXPECT_EQ(read_file(c("BRIM/BRMFILIX.DAT")), index);
}

// Links are structure: a round trip of archive with /DEL and restore
// gives back the tree as it was, every link untouched and never archived.
TEST_F(SafetyE2E, LinksSurviveAnArchiveWithDeleteAndTheRestore) {
  write_file(c("DATA/A.TXT"), "alpha");
  write_file(c("DATA/SUB/B.BIN"), noise(30000, 3));
  write_file(box.root() / "outside/O.TXT", "outside every drive");
  fs::create_symlink("A.TXT", c("DATA/TO_A.TXT"));
  fs::create_directory_symlink("SUB", c("DATA/SUBLINK"));
  fs::create_symlink((box.root() / "outside/O.TXT").string(), c("DATA/OUT.TXT"));
  fs::create_symlink("MISSING.TXT", c("DATA/SUB/DANGLING"));
  const auto before = tree(c("DATA"));

  e2e::Run r = archive("C:\\DATA\\*.*", {"/P", "/DEL"});
  EXPECT_EQ(r.status, 0) << r.err << r.last().text();
  EXPECT_TRUE(any_screen(r, "4 symbolic links were left out: a link stays as it is"));
  EXPECT_EQ(archived(read_file(c("BRIM/BRMFILIX.DAT"))),
            (std::vector<std::string>{"C:\\DATA\\A.TXT", "C:\\DATA\\SUB\\B.BIN"}));
  EXPECT_FALSE(fs::exists(c("DATA/A.TXT")));
  for (const char* link : {"DATA/TO_A.TXT", "DATA/SUBLINK", "DATA/OUT.TXT", "DATA/SUB/DANGLING"})
    EXPECT_TRUE(fs::is_symlink(c(link))) << link;
  EXPECT_EQ(read_file(box.root() / "outside/O.TXT"), "outside every drive");

  r = box.run({"ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/R", "/S"});
  r = box.run({"ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\SUB\\*.*", "/R", "/S"});
  EXPECT_EQ(tree(c("DATA")), before) << e2e::all_screens(r);
}

// Stubs killed at one change after another (BRIMVALE_CHANGE_FAULT): the
// file is the whole old one or the finished stub, never an empty file with
// today's stamp that a later run would take for the newest version.
TEST_F(SafetyE2E, AKilledStubLeavesTheOldFileOrTheStub) {
  constexpr int64_t kStamp = 1600000000 + 3 * 3600 + 62;  // well after midnight
  const std::string data = noise(300000, 5);
  int kills = 0;
  for (int at = 1; at < 40; ++at) {
    SCOPED_TRACE("killed at change " + std::to_string(at));
    fs::remove_all(c("DATA"));
    fs::remove_all(c("BRIM"));
    fs::remove_all(a());
    fs::create_directories(a());
    write_file(c("DATA/BIG.BIN"), data);
    e2e::set_mtime(c("DATA/BIG.BIN"), kStamp);
    ASSERT_EQ(archive("C:\\DATA\\*.*", {"/ND"}).status, 0);
    box.env["BRIMVALE_CHANGE_FAULT"] = std::to_string(at);
    // Utilities, "Prepare files for auto-restore", Yes, F10, Process, Yes.
    e2e::Run r = box.run({"U", "DOWN", "ENTER", "ENTER", "F10", "P", "ENTER", "ENTER", "E"});
    box.env.erase("BRIMVALE_CHANGE_FAULT");
    const bool stub = fs::file_size(c("DATA/BIG.BIN")) == 0;
    if (stub)
      EXPECT_EQ(e2e::mtime(c("DATA/BIG.BIN")), kStamp - kStamp % 86400);
    else {
      EXPECT_TRUE(read_file(c("DATA/BIG.BIN")) == data);
      EXPECT_EQ(e2e::mtime(c("DATA/BIG.BIN")), kStamp);
    }
    if (r.status != 128 + 9 && r.status != 9) {
      EXPECT_EQ(r.status, 0) << e2e::all_screens(r);
      EXPECT_TRUE(stub);
      break;
    }
    ++kills;
  }
  EXPECT_GE(kills, 3);
}

// A restore into a folder removes the restore work files a killed run
// left there: regular files of that naming only, never a link, a folder or
// a name of another pattern.
TEST_F(SafetyE2E, ARestoreRemovesStaleWorkFilesOfItsFolderOnly) {
  archived_data();
  fs::remove(c("DATA/A.TXT"));
  write_file(c("DATA/BRIMRS07.$$$"), noise(5000, 1));
  write_file(c("DATA/BRIMRS1A.$$$"), "left by a killed stub");
  write_file(c("DATA/BRIMRS7.$$$"), "not of the pattern");
  write_file(c("DATA/BRIMRSXY.TXT"), "not of the pattern");
  fs::create_directories(c("DATA/BRIMRS09.$$$"));
  fs::create_symlink("A.TXT", c("DATA/BRIMRS08.$$$"));
  write_file(c("ELSE/BRIMRS05.$$$"), "in a folder no restore goes to");
  e2e::Run r = box.run({"ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/R", "/S"});
  EXPECT_EQ(read_file(c("DATA/A.TXT")), "alpha") << e2e::all_screens(r);
  EXPECT_FALSE(fs::exists(c("DATA/BRIMRS07.$$$")));
  EXPECT_FALSE(fs::exists(c("DATA/BRIMRS1A.$$$")));
  EXPECT_TRUE(fs::exists(c("DATA/BRIMRS7.$$$")));
  EXPECT_TRUE(fs::exists(c("DATA/BRIMRSXY.TXT")));
  EXPECT_TRUE(fs::is_directory(c("DATA/BRIMRS09.$$$")));
  EXPECT_TRUE(fs::is_symlink(c("DATA/BRIMRS08.$$$")));
  EXPECT_TRUE(fs::exists(c("ELSE/BRIMRS05.$$$")));
  // And they are never archived.
  r = archive("C:\\*.*", {"/P", "/ND"});
  for (const std::string& name : archived(read_file(c("BRIM/BRMFILIX.DAT"))))
    EXPECT_EQ(name.find("BRIMRS05"), std::string::npos) << name;
}

// A kill while a new diskette was labelled leaves an empty or partial
// label and no file index record of its volume: a free diskette, taken as
// new without a question even by an unattended run.
TEST_F(SafetyE2E, AHalfLabelledDisketteIsTakenAsNew) {
  for (const size_t kept : {size_t(0), size_t(30)}) {
    SCOPED_TRACE(kept);
    fs::remove_all(c("BRIM"));
    fs::remove_all(a());
    fs::create_directories(a());
    write_file(c("DATA/A.TXT"), "alpha");
    archived_data();
    const std::string label = read_file(a() / "VOL_0001.VOL");
    ASSERT_EQ(label.size(), 66u);
    // The same diskette, its labelling cut short, in a fresh catalogue.
    fs::remove_all(c("BRIM"));
    fs::remove_all(a());
    fs::create_directories(a());
    write_file(a() / "VOL_0001.VOL", label.substr(0, kept));
    e2e::Run r = archive("C:\\DATA\\*.*", {"/ND"});
    EXPECT_EQ(r.status, 0) << e2e::all_screens(r);
    EXPECT_EQ(read_file(a() / "VOL_0001.VOL").size(), 66u);
    EXPECT_EQ(archived(read_file(c("BRIM/BRMFILIX.DAT"))).size(), 2u);
  }
}

}  // namespace
