// Housekeeping on demand through the headless brim: "Remove files after
// archival" and "Prepare files for auto-restore" against files changed,
// hidden and missing since they were archived, /R over the stubs, "Delete
// files from archives", and "Pack the archive index" with "Yes", with
// "Expired files" and on a disk that fills up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <climits>
#include <cstdio>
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
using e2e::any_screen;
using e2e::mtime;
using e2e::set_mtime;

int count_screens(const e2e::Run& r, const std::string& text) {
  int n = 0;
  for (const auto& s : r.screens) n += s.contains(text);
  return n;
}

// The file names of the records of a file index, with their flag byte.
std::vector<std::string> names(const std::string& index) {
  std::vector<std::string> out;
  for (size_t at = 0; at + 2 <= index.size();) {
    const size_t len = uint8_t(index[at]) | size_t(uint8_t(index[at + 1])) << 8;
    out.push_back(std::string(index.c_str() + at + 10) + (index[at + 23] == 'D' ? " D" : ""));
    at += len + 2;
  }
  return out;
}

constexpr int64_t kStamp = 1600000000 + 3 * 3600 + 62;  // a time of day well after midnight

class HousekeepingE2E : public ::testing::Test {
 protected:
  e2e::Sandbox box;
  fs::path a() const { return box.root() / "a"; }
  fs::path c(const std::string& rel) const { return box.c() / rel; }
  fs::path index() const { return c("BRIM/BRMFILIX.DAT"); }

  HousekeepingE2E() {
    fs::create_directories(a());
    box.drives = "C=" + box.c().string() + ";A=" + a().string();
  }
  void archive(const std::string& path_spec, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{path_spec, "/BA", "/S", "/ND"};
    args.insert(args.end(), more.begin(), more.end());
    e2e::Run r = box.run({"N", "ENTER", "ENTER", "ENTER"}, args);
    ASSERT_TRUE(r.status == 0 || r.status == 99) << r.status << r.err << r.last().text();
  }
  void put(const std::string& rel, const std::string& data, int64_t t = kStamp) {
    write_file(c(rel), data);
    set_mtime(c(rel), t);
  }
  // Five files archived: A and H unchanged afterwards (H made hidden),
  // B grown, C touched an hour later, SUB\D deleted with its folder.
  void archive_and_change() {
    put("DATA/A.TXT", "alpha alpha");
    put("DATA/B.TXT", "bravo");
    put("DATA/C.TXT", "charlie");
    put("DATA/H.TXT", "hidden hotel");
    put("DATA/SUB/D.TXT", "delta in a folder");
    archive("C:\\DATA\\*.*", {"/P"});
    put("DATA/B.TXT", "bravo, grown since");
    set_mtime(c("DATA/C.TXT"), kStamp + 3600);
    ASSERT_EQ(::setxattr(c("DATA/H.TXT").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
    fs::remove_all(c("DATA/SUB"));
  }
};

// Clearing the archive bits (/RA) changes the files' host stamps after
// they were read: the run keeps the stamps it took again then, so /DEL
// still deletes the files nobody else changed.
TEST_F(HousekeepingE2E, DelAfterClearingTheArchiveBitsDeletesTheUnchangedFiles) {
  put("DATA/A.TXT", "alpha alpha");
  put("DATA/B.TXT", "bravo");
  archive("C:\\DATA\\*.*", {"/RA", "/DEL"});
  EXPECT_FALSE(fs::exists(c("DATA/A.TXT")));
  EXPECT_FALSE(fs::exists(c("DATA/B.TXT")));
  EXPECT_EQ(names(read_file(index())), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

TEST_F(HousekeepingE2E, RemoveDeletesTheUnchangedFilesAndSkipsTheChangedOnes) {
  archive_and_change();
  // Utilities, "Remove files after archival", F10 on the form, Process,
  // Yes, the two skip messages, the closing message, Exit.
  e2e::Run r = box.run({"U", "ENTER", "F10", "P", "Y", "ENTER", "ENTER", "ENTER", "E"});
  EXPECT_EQ(r.status, 0) << r.err << r.last().text();
  EXPECT_TRUE(any_screen(r, "Are you sure you wish to delete the files now?"));
  EXPECT_TRUE(any_screen(r, "Now deleting matching files off drive C:"));
  EXPECT_TRUE(any_screen(r, "File on disk is different size than when archived... Skipping"));
  EXPECT_TRUE(
      any_screen(r, "File on disk has different date than when archived (modified).  Skipping"));
  EXPECT_TRUE(any_screen(r, "C:\\DATA\\B.TXT"));
  EXPECT_TRUE(any_screen(r, "Files successfully deleted"));
  EXPECT_FALSE(fs::exists(c("DATA/A.TXT")));
  EXPECT_FALSE(fs::exists(c("DATA/H.TXT")));  // hidden files are looked up too
  EXPECT_EQ(read_file(c("DATA/B.TXT")), "bravo, grown since");
  EXPECT_EQ(read_file(c("DATA/C.TXT")), "charlie");
  EXPECT_FALSE(fs::exists(c("DATA/SUB")));  // a missing file stays missing
  EXPECT_EQ(r.sounds.back(), "done");
}

// A read-only file stays, as DOS's delete leaves it, without a message of
// its own; the closing message says what was and was not deleted.
TEST_F(HousekeepingE2E, RemoveLeavesAReadOnlyFileAndSaysSo) {
  put("DATA/A.TXT", "alpha");
  put("DATA/R.TXT", "read only");
  archive("C:\\DATA\\*.*");
  fs::permissions(c("DATA/R.TXT"), fs::perms::owner_read | fs::perms::group_read);
  e2e::Run r = box.run({"U", "ENTER", "F10", "P", "Y", "ENTER", "E"});
  EXPECT_EQ(r.status, 0) << r.err << r.last().text();
  EXPECT_FALSE(fs::exists(c("DATA/A.TXT")));
  EXPECT_EQ(read_file(c("DATA/R.TXT")), "read only");
  EXPECT_FALSE(any_screen(r, "Error deleting"));
  EXPECT_FALSE(any_screen(r, "Files successfully deleted"));
  EXPECT_TRUE(any_screen(r, "Files deleted: 1"));
  EXPECT_TRUE(any_screen(r, "Not deleted (read-only or in use): 1"));

  // Nothing left to delete: no claim of success either.
  e2e::Run again = box.run({"U", "ENTER", "F10", "P", "Y", "ENTER", "E"});
  EXPECT_TRUE(any_screen(again, "Not deleted (read-only or in use): 1"));
  fs::permissions(c("DATA/R.TXT"), fs::perms::owner_all);
  fs::remove(c("DATA/R.TXT"));
  e2e::Run none = box.run({"U", "ENTER", "F10", "P", "Y", "ENTER", "E"});
  EXPECT_TRUE(any_screen(none, "No files were deleted")) << none.last().text();
}

// The message names the drive the files were chosen on: the form's drive.
TEST_F(HousekeepingE2E, RemoveNamesTheDriveOfTheForm) {
  fs::create_directories(box.root() / "d" / "DATA");
  box.drives += ";D=" + (box.root() / "d").string();
  write_file(box.root() / "d" / "DATA" / "E.TXT", "echo");
  write_file(box.root() / "d" / "DATA" / "F.TXT", "foxtrot");
  archive("D:\\DATA\\*.*");
  // F.TXT grows: its skip message shows the window behind it.
  write_file(box.root() / "d" / "DATA" / "F.TXT", "foxtrot, grown");
  e2e::Run r = box.run({"U", "ENTER", "TEXT D", "F10", "P", "Y", "ENTER", "ENTER", "E"});
  EXPECT_TRUE(any_screen(r, "Now deleting matching files off drive D:")) << e2e::all_screens(r);
  EXPECT_FALSE(fs::exists(box.root() / "d" / "DATA" / "E.TXT"));
}

// F1 on the removal form and on its tagging list shows their own panels;
// on the list of "Delete files from archives" the panel of that function.
TEST_F(HousekeepingE2E, RemovalScreensShowTheirOwnHelp) {
  put("DATA/A.TXT", "alpha");
  archive("C:\\DATA\\*.*");
  e2e::Run r = box.run(
      {"U", "ENTER", "F1", "ESC", "F10", "ENTER", "F1", "ESC", "ESC", "U", "D", "F10", "F1"});
  std::vector<std::string> panels;
  for (const auto& s : r.screens)
    if (s.contains("BRIMVALE HELP #")) {
      const std::string t = s.text();
      const size_t at = t.find("BRIMVALE HELP #") + 15;
      panels.push_back(t.substr(at, t.find(' ', at) - at));
    }
  EXPECT_EQ(panels, (std::vector<std::string>{"13", "14", "62"})) << e2e::all_screens(r);
  EXPECT_TRUE(any_screen(r, "Tag the files to take off the disk"));
}

// Volume 10,000 would need a label name of nine characters: the run says
// so before it asks for the diskette and ends with status 8, the file kept.
TEST_F(HousekeepingE2E, TheLastVolumeNumberEndsTheRunCleanly) {
  put("DATA/A.TXT", "alpha");
  archive("C:\\DATA\\A.TXT");
  std::string opt = read_file(c("BRIM/BRMVALEX.DAT"));
  ASSERT_EQ(opt.size(), 430u);
  auto put16 = [&](size_t at, int v) {
    opt[at] = char(v & 0xFF);
    opt[at + 1] = char(v >> 8);
  };
  put16(catalog::aopt::kLastdisk, 0);
  put16(catalog::aopt::kHighvol, 9999);
  write_file(c("BRIM/BRMVALEX.DAT"), opt);
  put("DATA/B.TXT", "bravo");
  const std::string index_before = read_file(index());
  e2e::Run r =
      box.run({"ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\B.TXT", "/BA", "/S", "/ND", "/DEL"});
  EXPECT_EQ(r.status, 8) << r.err << r.last().text();
  EXPECT_TRUE(any_screen(r, "The catalogue has reached its last volume number, 9999"))
      << e2e::all_screens(r);
  EXPECT_FALSE(any_screen(r, "Insert NEW archive diskette"));
  EXPECT_EQ(read_file(c("DATA/B.TXT")), "bravo");
  EXPECT_EQ(read_file(index()), index_before);
  EXPECT_FALSE(fs::exists(a() / "VOL_10000.VOL"));
}

// A fixed archive drive keeps one ARCHIVE.DAT whose offsets are signed
// 32-bit. Near that limit a small file still goes in; one whose member could
// pass it is not begun: the run says the archive file is full and what to
// do, ends with status 8 and removes nothing.
TEST_F(HousekeepingE2E, AFixedArchiveDriveStopsCleanlyAtTheTwoGigabyteLimit) {
  const fs::path d = box.root() / "d";
  fs::create_directories(d);
  box.drives += ";D=" + d.string();
  catalog::AOPTREC o;
  o.arcdrive = 'D';
  o.arcpath = {'\\', 0};
  o.arcdtype = 10;
  o.delafter = 'Y';
  o.descr = {'N', 0};
  o.grpmode = 'N';
  o.sounds = {'N', 0};
  const auto b = catalog::encode(o);
  write_file(c("BRIM/BRMVALEX.DAT"), std::string(b.begin(), b.end()));
  const uint64_t near_limit = uint64_t(INT32_MAX) - 65536;
  { std::ofstream f(d / "ARCHIVE.DAT", std::ios::binary); }
  fs::resize_file(d / "ARCHIVE.DAT", near_limit);  // sparse: no disk taken

  put("DATA/S.TXT", std::string(100, 's'));
  e2e::Run small =
      box.run({"ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\S.TXT", "/BA", "/S", "/ND", "/DEL"});
  EXPECT_EQ(small.status, 0) << small.err << e2e::all_screens(small);
  EXPECT_FALSE(fs::exists(c("DATA/S.TXT")));
  EXPECT_GT(fs::file_size(d / "ARCHIVE.DAT"), near_limit);
  EXPECT_LE(fs::file_size(d / "ARCHIVE.DAT"), uint64_t(INT32_MAX));

  const std::string index_before = read_file(index());
  const uint64_t size_before = fs::file_size(d / "ARCHIVE.DAT");
  put("DATA/L.TXT", std::string(100000, 'l'));
  e2e::Run large =
      box.run({"ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\L.TXT", "/BA", "/S", "/ND", "/DEL"});
  EXPECT_EQ(large.status, 8) << large.err;
  EXPECT_TRUE(any_screen(large, "The archive file on drive D: is full at 2 GB: choose another"))
      << e2e::all_screens(large);
  EXPECT_FALSE(any_screen(large, "Processing ended abnormally"));
  EXPECT_EQ(read_file(c("DATA/L.TXT")), std::string(100000, 'l'));
  EXPECT_EQ(read_file(index()), index_before);
  EXPECT_EQ(fs::file_size(d / "ARCHIVE.DAT"), size_before);
}

// /F:n against the drive's true free space: a disk with more than 3 GB
// free needs no archiving for /F:3000M (the DOS service's figures stop at
// 2 GB and would archive).
TEST_F(HousekeepingE2E, FreespaceSwitchSeesBeyondTwoGigabytes) {
  if (fs::space(box.c()).available < (uint64_t(4) << 30)) GTEST_SKIP() << "under 4 GB free here";
  put("DATA/A.TXT", "alpha");
  e2e::Run r = box.run({"ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/S", "/ND", "/F:3000M"});
  EXPECT_TRUE(any_screen(r, "No archiving necessary.  Specified freespace already available"))
      << e2e::all_screens(r);
  EXPECT_FALSE(fs::exists(index()) && read_file(index()).size() > 0);
}

TEST_F(HousekeepingE2E, PrepareMakesStubsRecreatesMissingFilesAndRestoreBringsThemBack) {
  archive_and_change();
  // Utilities, "Prepare files for auto-restore", Yes to the question, F10,
  // Process, Yes (the default), the two skip messages, the closing message.
  e2e::Run r =
      box.run({"U", "DOWN", "ENTER", "ENTER", "F10", "P", "ENTER", "ENTER", "ENTER", "ENTER", "E"});
  EXPECT_EQ(r.status, 0) << r.err << r.last().text();
  EXPECT_TRUE(any_screen(r, "already been archived files for auto-restore.  It does this by"));
  EXPECT_TRUE(any_screen(r, "Are you sure you wish to reset time/size on files?"));
  EXPECT_TRUE(any_screen(r, "File successfully processed"));
  const int64_t midnight = kStamp - kStamp % 86400;
  for (const char* f : {"DATA/A.TXT", "DATA/H.TXT", "DATA/SUB/D.TXT"}) {
    EXPECT_TRUE(fs::exists(c(f))) << f;
    EXPECT_EQ(fs::file_size(c(f)), 0u) << f;
    EXPECT_EQ(mtime(c(f)), midnight) << f;
  }
  EXPECT_EQ(read_file(c("DATA/B.TXT")), "bravo, grown since");
  EXPECT_EQ(read_file(c("DATA/C.TXT")), "charlie");
  EXPECT_EQ(mtime(c("DATA/C.TXT")), kStamp + 3600);

  // A second run leaves the stubs alone without a word about them.
  e2e::Run again =
      box.run({"U", "DOWN", "ENTER", "ENTER", "F10", "P", "ENTER", "ENTER", "ENTER", "ENTER", "E"});
  EXPECT_EQ(count_screens(again, "C:\\DATA\\A.TXT"), 0);

  // /R with the update setting restores the stubs and keeps the changed files.
  std::string opt = read_file(c("BRIM/BRMVALEX.DAT"));
  ASSERT_EQ(opt.size(), 430u);
  opt[catalog::aopt::kOverlay] = 'U';
  write_file(c("BRIM/BRMVALEX.DAT"), opt);
  e2e::Run rr = box.run({"ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/R", "/S"});
  EXPECT_EQ(rr.status, 0) << rr.last().text();
  e2e::Run rs = box.run({"ENTER", "ENTER"}, {"C:\\DATA\\SUB\\*.*", "/R", "/S"});
  EXPECT_EQ(rs.status, 0) << rs.last().text();
  EXPECT_EQ(read_file(c("DATA/A.TXT")), "alpha alpha");
  EXPECT_EQ(read_file(c("DATA/H.TXT")), "hidden hotel");
  EXPECT_EQ(read_file(c("DATA/SUB/D.TXT")), "delta in a folder");
  EXPECT_EQ(mtime(c("DATA/A.TXT")), kStamp);
  EXPECT_EQ(read_file(c("DATA/B.TXT")), "bravo, grown since");
}

// /DEL empties a subfolder and removes it; a scheduled /R of that folder
// must bring its files back and make the folder again, and /R of the
// folder named at archive time its own files. A folder never archived
// stays an invalid path.
TEST_F(HousekeepingE2E, AutoRestoreRemakesAFolderThatDelRemoved) {
  put("DATA/A.TXT", "alpha in the top folder");
  put("DATA/SUB/D.TXT", "delta in a folder");
  put("DATA/SUB/DEEP/E.TXT", "echo two folders down");
  archive("C:\\DATA\\*.*", {"/P", "/DEL"});
  ASSERT_FALSE(fs::exists(c("DATA/SUB"))) << "the run was to remove the emptied folder";
  ASSERT_FALSE(fs::exists(c("DATA/A.TXT")));

  struct Case {
    const char* path;  // on the command line
    const char* file;  // what it brings back
    const char* bytes;
  };
  const Case cases[] = {
      {"C:\\DATA\\SUB\\DEEP\\*.*", "DATA/SUB/DEEP/E.TXT", "echo two folders down"},
      {"C:\\DATA\\SUB\\*.*", "DATA/SUB/D.TXT", "delta in a folder"},
      {"C:\\DATA\\*.*", "DATA/A.TXT", "alpha in the top folder"},
  };
  for (const Case& k : cases) {
    e2e::Run r = box.run({"ENTER", "ENTER"}, {k.path, "/R", "/S"});
    EXPECT_EQ(r.status, 0) << k.path << "\n" << e2e::all_screens(r) << r.err;
    EXPECT_EQ(read_file(c(k.file)), k.bytes) << k.path;
  }

  e2e::Run never = box.run({"ENTER", "ENTER"}, {"C:\\DATA\\NEVER\\*.*", "/R", "/S"});
  EXPECT_TRUE(any_screen(never, "Invalid pathname provided:  C:\\DATA\\NEVER\\*.*") ||
              never.err.find("Invalid pathname provided:  C:\\DATA\\NEVER\\*.*") !=
                  std::string::npos)
      << e2e::all_screens(never) << never.err;
  EXPECT_FALSE(fs::exists(c("DATA/NEVER")));
}

// Records of one file index, as stored (length word and body).
std::vector<std::string> records(const std::string& index) {
  std::vector<std::string> out;
  for (size_t at = 0; at + 2 <= index.size();) {
    const size_t len = uint8_t(index[at]) | size_t(uint8_t(index[at + 1])) << 8;
    out.push_back(index.substr(at, len + 2));
    at += len + 2;
  }
  return out;
}
std::string joined(const std::vector<std::string>& recs) {
  std::string s;
  for (const auto& r : recs) s += r;
  return s;
}

class CatalogueE2E : public HousekeepingE2E {
 protected:
  CatalogueE2E() { box.env["BRIMVALE_NOW"] = "1992-06-15 10:00:00"; }
  void set_option(size_t at, char v) {
    std::string opt = read_file(c("BRIM/BRMVALEX.DAT"));
    ASSERT_EQ(opt.size(), 430u);
    opt[at] = v;
    write_file(c("BRIM/BRMVALEX.DAT"), opt);
  }
  // Utilities, "Pack the archive index", then the answer's key.
  e2e::Run pack(const std::string& answer) {
    return box.run({"U", "DOWN", "DOWN", "DOWN", "DOWN", "ENTER", answer, "ENTER", "E"});
  }
  // "List archived files" of everything: the names on its first screen.
  e2e::Run list() { return box.run({"L", "F10", "ESC", "E"}); }
};

TEST_F(CatalogueE2E, DeleteRecordsListThemAndPackWithYesAndWithExpiredFiles) {
  put("DATA/A.TXT", "alpha");
  put("DATA/B.TXT", "bravo");
  archive("C:\\DATA\\*.TXT");
  put("DATA/C.OLD", "expired on the first of June");
  archive("C:\\DATA\\C.OLD", {"/EX:01JUN92"});
  put("DATA/T.NEW", "expires today");
  archive("C:\\DATA\\T.NEW", {"/EX:15JUN92"});
  const std::vector<std::string> before = records(read_file(index()));
  ASSERT_EQ(names(read_file(index())),
            (std::vector<std::string>{"A.TXT", "B.TXT", "C.OLD", "T.NEW"}));

  // Delete files from archives: everything, B.TXT tagged in the list (in
  // name order A.TXT, B.TXT, T.NEW; the expired C.OLD is not offered).
  e2e::Run d = box.run({"U", "D", "F10", "DOWN", "SPACE", "F10", "ENTER", "E"});
  EXPECT_EQ(d.status, 0) << d.last().text();
  EXPECT_TRUE(any_screen(d, "Delete records"));
  EXPECT_TRUE(any_screen(d, "  Deletion process completed   "));
  std::vector<std::string> expected = before;
  expected[1][23] = 'D';  // only the flag byte of B.TXT changes
  EXPECT_EQ(read_file(index()), joined(expected));

  e2e::Run l = list();
  EXPECT_TRUE(any_screen(l, "A.TXT"));
  EXPECT_FALSE(any_screen(l, "B.TXT"));
  set_option(catalog::aopt::kIncdel, 'Y');
  e2e::Run all = list();
  EXPECT_TRUE(any_screen(all, "B.TXT"));
  EXPECT_TRUE(any_screen(all, "C.OLD"));
  set_option(catalog::aopt::kIncdel, 'N');

  // "Yes" drops the deleted record and keeps the expired one.
  e2e::Run y = pack("ENTER");
  EXPECT_TRUE(any_screen(y, "Are you sure you want to pack the archive index file?"));
  EXPECT_TRUE(any_screen(y, "Index successfully packed")) << y.last().text();
  EXPECT_EQ(read_file(index()), before[0] + before[2] + before[3]);
  EXPECT_FALSE(fs::exists(c("BRIM/BRIM.TMP")));

  // "Expired files" drops C.OLD too; T.NEW expires today and stays.
  e2e::Run x = pack("E");
  EXPECT_TRUE(any_screen(x, "Index successfully packed"));
  EXPECT_EQ(read_file(index()), before[0] + before[3]);

  // Nothing left to remove: the same bytes again; the catalogue still works.
  pack("ENTER");
  EXPECT_EQ(read_file(index()), before[0] + before[3]);
  e2e::Run after = list();
  EXPECT_TRUE(any_screen(after, "T.NEW"));
  EXPECT_TRUE(any_screen(after, "List stats -   Total files:     2"));
}

// A disk that fills up while BRIM.TMP is written (a file size limit on the
// program, which then sees short writes as on a full disk): the old file
// index stays byte for byte, and nothing half-written is left behind.
TEST_F(CatalogueE2E, PackOnAFullDiskLeavesTheOldIndexAlone) {
  put("DATA/A.TXT", "alpha");
  archive("C:\\DATA\\A.TXT");
  // A large index: the archived record, then 3000 made-up ones, every
  // tenth marked deleted, so the packed copy outgrows the limit below.
  std::string idx = read_file(index());
  const std::string first = records(idx).at(0);
  for (int i = 0; i < 3000; ++i) {
    catalog::FILEINDX rec;
    catalog::set_text(rec.filename, "F" + std::to_string(i) + ".TXT");
    rec.path = "C:\\SOME\\LONGER\\DIRECTORY\\PATH\\";
    rec.desc = "a description that makes the record longer";
    rec.recflag = i % 10 == 0 ? 'D' : ' ';
    const std::vector<uint8_t> bytes = catalog::encode(rec);
    idx.append(bytes.begin(), bytes.end());
  }
  ASSERT_GT(idx.size(), 300000u);
  write_file(index(), idx);
  box.launcher = "bash -c 'trap \"\" XFSZ; ulimit -f 128; exec \"$0\" \"$@\"'";
  e2e::Run r = pack("ENTER");
  EXPECT_EQ(r.status, 0) << r.err << r.last().text();
  EXPECT_TRUE(any_screen(r, "The archive index was not changed.")) << r.last().text();
  EXPECT_FALSE(any_screen(r, "Index successfully packed"));
  EXPECT_TRUE(read_file(index()) == idx);
  EXPECT_FALSE(fs::exists(c("BRIM/BRIM.TMP")));

  // Without the limit the same pack goes through.
  box.launcher.clear();
  e2e::Run ok = pack("ENTER");
  EXPECT_TRUE(any_screen(ok, "Index successfully packed"));
  EXPECT_EQ(records(read_file(index())).size(), 1u + 2700u);
  EXPECT_EQ(records(read_file(index())).at(0), first);
}

// A file index append on a full disk (a file size limit a few bytes past the
// index's end): the program stops with the disk-full message, the index is
// left as it was, not with part of a record, and /DEL deleted nothing; the
// next run appends as usual.
TEST_F(CatalogueE2E, AnIndexAppendOnAFullDiskLeavesTheIndexWhole) {
  put("DATA/A.TXT", "alpha");
  archive("C:\\DATA\\A.TXT");
  std::string idx = read_file(index());
  const size_t limit = 64 * 1024;
  for (int i = 0; idx.size() + 200 < limit; ++i) {
    catalog::FILEINDX rec;
    catalog::set_text(rec.filename, "F" + std::to_string(i) + ".TXT");
    rec.path = "C:\\SOME\\PATH\\";
    const std::vector<uint8_t> bytes = catalog::encode(rec);
    idx.append(bytes.begin(), bytes.end());
  }
  // One more record, its description long enough to end 20 bytes short of the limit.
  catalog::FILEINDX rec;
  catalog::set_text(rec.filename, "LAST.TXT");
  rec.path = "C:\\SOME\\PATH\\";
  const size_t bare = catalog::encode(rec).size();
  rec.desc = std::string(limit - 20 - idx.size() - bare, 'd');
  const std::vector<uint8_t> bytes = catalog::encode(rec);
  idx.append(bytes.begin(), bytes.end());
  ASSERT_EQ(idx.size(), limit - 20);
  write_file(index(), idx);
  put("DATA/B.TXT", "bravo");
  box.launcher = "bash -c 'trap \"\" XFSZ; ulimit -f 64; exec \"$0\" \"$@\"'";
  e2e::Run r = box.run({"N", "ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\B.TXT", "/BA", "/S", "/DEL"});
  EXPECT_EQ(r.status, 8) << r.last().text();
  EXPECT_TRUE(any_screen(r, "IOMF-Disk Full.  Unable to write file index record"))
      << r.last().text();
  EXPECT_TRUE(read_file(index()) == idx);
  EXPECT_EQ(read_file(c("DATA/B.TXT")), "bravo");
  box.launcher.clear();
  archive("C:\\DATA\\B.TXT");
  EXPECT_GT(read_file(index()).size(), idx.size());
}

// A file index longer than 16-bit record numbers reach: 70,000 records, the
// only Z.TXT the 65,537th. Deleting it marks that record and no other (a
// number kept in 16 bits would mark record 1).
TEST_F(CatalogueE2E, DeleteReachesARecordPast65535) {
  put("DATA/Z.TXT", "zulu");
  archive("C:\\DATA\\Z.TXT");
  const std::string z = records(read_file(index())).at(0);
  constexpr int kRecords = 70000, kTarget = 65537;
  std::string idx;
  idx.reserve(z.size() * kRecords);
  for (int n = 1; n <= kRecords; ++n) {
    std::string r = z;
    if (n != kTarget) {
      char name[13] = {};
      std::snprintf(name, sizeof name, "A%05d.TXT", n);
      r.replace(10, 13, name, 13);
    }
    idx += r;
  }
  write_file(index(), idx);

  // Delete files from archives, pattern Z.TXT, tag the one line, F10, Yes.
  e2e::Run d =
      box.run({"U", "D", "DOWN", "DOWN", "TEXT Z.TXT", "F10", "SPACE", "F10", "ENTER", "E"});
  EXPECT_EQ(d.status, 0) << d.last().text();
  EXPECT_TRUE(any_screen(d, "  Deletion process completed   "));
  const std::string after = read_file(index());
  ASSERT_EQ(after.size(), idx.size());
  std::vector<size_t> marked;
  for (size_t n = 0; n < size_t(kRecords); ++n)
    if (after[n * z.size() + 23] == 'D') marked.push_back(n + 1);
  EXPECT_EQ(marked, std::vector<size_t>{size_t(kTarget)});
}

}  // namespace
