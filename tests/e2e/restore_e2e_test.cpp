// Restore, verify, list, print, rebuild and /R through the headless brim:
// files archived by the command-line mode onto a volume folder (A: as a
// fixed folder, so the run needs no diskette changes), then brought back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/harness.h"
#include "support/files.h"
#include "support/test_data.h"

namespace {

namespace fs = std::filesystem;
using brim_test::noise;
using brim_test::read_file;
using brim_test::write_file;
using e2e::any_screen;
using e2e::mtime;
using e2e::set_mtime;

class RestoreE2E : public ::testing::Test {
 protected:
  e2e::Sandbox box;
  fs::path a() const { return box.root() / "a"; }
  fs::path c(const std::string& rel) const { return box.c() / rel; }

  RestoreE2E() {
    fs::create_directories(a());
    box.drives = "C=" + box.c().string() + ";A=" + a().string() +
                 ";LPT1=file:" + (box.root() / "lpt1.txt").string();
  }
  // Archives a path and pattern unattended (/P: with its subdirectories);
  // the files stay on disk.
  void archive(const std::string& path_spec, bool tree = false) {
    std::vector<std::string> args{path_spec, "/BA", "/S", "/ND"};
    if (tree) args.push_back("/P");
    e2e::Run r = box.run({"N", "ENTER", "ENTER", "ENTER"}, args);
    ASSERT_TRUE(r.status == 0 || r.status == 99) << r.status << r.err << r.out << r.last().text();
  }
  // Sets the overwrite option in the options file (byte 107 of AOPTREC).
  void set_overlay(char v) {
    std::string opt = read_file(c("BRIM/BRMVALEX.DAT"));
    ASSERT_EQ(opt.size(), 430u);
    opt[107] = v;
    write_file(c("BRIM/BRMVALEX.DAT"), opt);
  }
  // The menu restore of everything, restored immediately; then Exit.
  e2e::Run restore_all(std::vector<std::string> answers = {}) {
    std::vector<std::string> keys{"R", "F10", "R", "ENTER"};
    keys.insert(keys.end(), answers.begin(), answers.end());
    keys.insert(keys.end(), {"ENTER", "E"});
    return box.run(keys);
  }
};

TEST_F(RestoreE2E, RoundTripByteExactWithStampsAndAttributes) {
  const std::map<std::string, std::string> files = {
      {"DATA/A.TXT", "hello world\r\n"},  {"DATA/B.BIN", noise(70000, 1)},  {"DATA/EMPTY.TXT", ""},
      {"DATA/SUB/C.DOC", noise(5000, 2)}, {"DATA/SUB/RO.TXT", "read only"},
  };
  for (auto& [rel, data] : files) write_file(c(rel), data);
  fs::permissions(c("DATA/SUB/RO.TXT"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  std::map<std::string, int64_t> times;
  int64_t t0 = 1600000000;
  for (auto& [rel, data] : files) {
    set_mtime(c(rel), t0);
    times[rel] = t0;
    t0 += 3600 * 24 + 62;
  }
  archive("C:\\DATA\\*.*");
  archive("C:\\DATA\\SUB\\*.*");
  for (auto& [rel, data] : files) {
    fs::permissions(c(rel), fs::perms::owner_write, fs::perm_options::add);
    fs::remove(c(rel));
  }
  e2e::Run r = restore_all();
  EXPECT_TRUE(any_screen(r, "Restore request has been completed successfully.")) << r.last().text();
  for (auto& [rel, data] : files) {
    EXPECT_TRUE(read_file(c(rel)) == data)
        << rel << " has " << read_file(c(rel)).size() << " bytes";
    EXPECT_EQ(mtime(c(rel)), times[rel]) << rel;
  }
  EXPECT_EQ(fs::status(c("DATA/SUB/RO.TXT")).permissions() & fs::perms::owner_write,
            fs::perms::none);
  EXPECT_NE(fs::status(c("DATA/A.TXT")).permissions() & fs::perms::owner_write, fs::perms::none);
}

// Under an address-space limit the writer threads' stacks may not be had:
// the restore goes on with fewer of them, or stores the files itself. A
// folder of 40 files, and a tree of 320 in eight folders (one in ten
// host-named), each restored whole with the writers on.
TEST_F(RestoreE2E, RestoreCompletesUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit";
#endif
  std::map<std::string, std::string> folder, tree;
  for (int i = 0; i < 40; ++i)
    folder["DATA/F" + std::to_string(i) + ".BIN"] = noise(20000 + 997 * i, uint32_t(10 + i));
  for (int i = 0; i < 320; ++i) {
    const std::string name = i % 10 == 0 ? "Report number " + std::to_string(i) + ".txt"
                                         : "F" + std::to_string(i) + ".BIN";
    tree["TREE/D" + std::to_string(i % 8) + "/" + name] = noise(1000 + 211 * i, uint32_t(100 + i));
  }
  struct Case {
    const char* name;
    const std::map<std::string, std::string>& files;
    std::string path, top;
    bool subdirectories;
  } cases[] = {{"a folder of 40", folder, "C:\\DATA\\*.*", "DATA", false},
               {"a tree of 320", tree, "C:\\TREE\\*.*", "TREE", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& [rel, data] : k.files) write_file(c(rel), data);
    archive(k.path, k.subdirectories);
    for (auto& [rel, data] : k.files) fs::remove(c(rel));
    box.launcher = "bash -c 'ulimit -v 200000; exec \"$0\" \"$@\"'";
    e2e::Run r = restore_all();
    box.launcher.clear();
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(any_screen(r, "Restore request has been completed successfully."))
        << r.last().text();
    for (auto& [rel, data] : k.files) EXPECT_TRUE(read_file(c(rel)) == data) << rel;
    fs::remove_all(c(k.top));  // the next case restores only its own files
  }
}

// The restore screen's thermometer is the archive run's: the vertical bar
// of 19 cells in its own colours, full at the end, with the percentage.
TEST_F(RestoreE2E, RunShowsTheProgressThermometer) {
  write_file(c("DATA/A.TXT"), noise(30000, 3));
  archive("C:\\DATA\\*.*");
  fs::remove(c("DATA/A.TXT"));
  e2e::Run r = restore_all();
  const e2e::Screen* end = nullptr;
  for (const auto& s : r.screens)
    if (s.contains("Restore request has been completed successfully.")) end = &s;
  ASSERT_NE(end, nullptr) << r.last().text();
  EXPECT_EQ(end->at(2, 13, 4), "100%");
  EXPECT_EQ(end->at(20, 13, 2), "0%");
  for (int row : {2, 6, 18, 20}) {  // rows the closing box leaves visible
    EXPECT_EQ(end->at(row, 10, 2), "██") << row;
    EXPECT_EQ(end->attrs(row).at(10), 78) << row;  // colour set 12
  }
  EXPECT_EQ(end->at(23, 2, 26), "Percentage Complete:  100%");
  EXPECT_EQ(read_file(c("DATA/A.TXT")), noise(30000, 3));
}

TEST_F(RestoreE2E, UpdateReplacesAStubAndKeepsANewerFile) {
  write_file(c("DATA/STUB.TXT"), "archived stub text");
  write_file(c("DATA/NEWER.TXT"), "archived older text");
  set_mtime(c("DATA/STUB.TXT"), 1600000000 + 3600 * 5);
  set_mtime(c("DATA/NEWER.TXT"), 1600000000);
  archive("C:\\DATA\\*.TXT");
  set_overlay('U');
  write_file(c("DATA/STUB.TXT"), "");
  set_mtime(c("DATA/STUB.TXT"), 1600000000 + 3600 * 5 - ((1600000000 + 3600 * 5) % 86400));
  write_file(c("DATA/NEWER.TXT"), "changed after archiving");
  set_mtime(c("DATA/NEWER.TXT"), 1600000000 + 86400 * 3);
  e2e::Run r = restore_all();
  EXPECT_EQ(read_file(c("DATA/STUB.TXT")), "archived stub text");
  EXPECT_EQ(read_file(c("DATA/NEWER.TXT")), "changed after archiving");
  EXPECT_FALSE(any_screen(r, "already exists"));
}

TEST_F(RestoreE2E, ContNoReplaceSkipsEveryExistingFileAfterOneQuestion) {
  write_file(c("DATA/A.TXT"), "archived a");
  write_file(c("DATA/B.TXT"), "archived b");
  write_file(c("DATA/C.TXT"), "archived c");
  archive("C:\\DATA\\*.*");
  write_file(c("DATA/A.TXT"), "disk a");
  write_file(c("DATA/B.TXT"), "disk b");
  fs::remove(c("DATA/C.TXT"));
  e2e::Run r = restore_all({"O"});
  EXPECT_EQ(read_file(c("DATA/A.TXT")), "disk a");
  EXPECT_EQ(read_file(c("DATA/B.TXT")), "disk b");
  EXPECT_EQ(read_file(c("DATA/C.TXT")), "archived c");
  int questions = 0;
  for (const auto& s : r.screens)
    if (s.contains("already exists.  Ok to replace?")) ++questions;
  EXPECT_EQ(questions, 1);
}

TEST_F(RestoreE2E, VerifyChangesNothingAndReportsADamagedMember) {
  write_file(c("DATA/GOOD.TXT"), "good content that stays");
  write_file(c("DATA/BAD.TXT"), std::string(300, 'q'));
  archive("C:\\DATA\\*.*");
  // Flip one byte inside BAD.TXT's stored data (the run of q's).
  std::string arc = read_file(a() / "ARCHIVE.DAT");
  size_t at = arc.find(std::string(300, 'q'));
  ASSERT_NE(at, std::string::npos);
  arc[at + 100] = 'Q';
  write_file(a() / "ARCHIVE.DAT", arc);
  const int64_t before = mtime(c("DATA/BAD.TXT"));
  e2e::Run r = box.run({"U", "V", "F10", "V", "ENTER", "ENTER", "C", "ENTER", "E"});
  EXPECT_TRUE(any_screen(r, "CRC error on file BAD.TXT")) << r.last().text();
  EXPECT_TRUE(any_screen(r, "A DOS I/O or CRC error has occured during the processing."));
  EXPECT_TRUE(any_screen(r, "Verification process ended with errors."));
  EXPECT_EQ(read_file(c("DATA/BAD.TXT")), std::string(300, 'q'));
  EXPECT_EQ(mtime(c("DATA/BAD.TXT")), before);
}

// Under "Maximum" a file that would grow compressed is stored: its record
// says so, and verify and restore read it as stored.
TEST_F(RestoreE2E, IncompressibleFilesAreStoredAndComeBackUnderACompressedSetting) {
  const std::map<std::string, std::string> files = {
      {"DATA/RANDOM.BIN", brim_test::random_bytes(300000, 7)},
      {"DATA/TINY.BIN", brim_test::random_bytes(9, 8)},
      {"DATA/TEXT.TXT", noise(200000, 9)},
  };
  for (auto& [rel, data] : files) write_file(c(rel), data);
  write_file(c("FIRST/A.TXT"), "first");
  archive("C:\\FIRST\\*.*");  // the catalogue, with its options file
  std::string opt = read_file(c("BRIM/BRMVALEX.DAT"));
  ASSERT_EQ(opt.size(), 430u);
  opt[89] = '1';  // ctype: "Maximum"
  write_file(c("BRIM/BRMVALEX.DAT"), opt);
  archive("C:\\DATA\\*.*");

  // The file index: FILEINDX records back to back, each after its length
  // word; the name at 10, fsize at 28, csize at 38, ctype at 48.
  const std::string index = read_file(c("BRIM/BRMFILIX.DAT"));
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(index[at])) | uint32_t(uint8_t(index[at + 1])) << 8 |
           uint32_t(uint8_t(index[at + 2])) << 16 | uint32_t(uint8_t(index[at + 3])) << 24;
  };
  std::map<std::string, char> ctype;
  for (size_t at = 0; at + 2 <= index.size();
       at += 2 + size_t(uint8_t(index[at]) | uint8_t(index[at + 1]) << 8)) {
    const std::string name = index.substr(at + 10, index.find('\0', at + 10) - at - 10);
    ctype[name] = index[at + 48];
    // A stored member is the file's bytes: no larger than the file.
    const uint32_t fsize = u32(at + 28), csize = u32(at + 38);
    if (ctype[name] == 'N')
      EXPECT_EQ(csize, fsize) << name;
    else
      EXPECT_LT(csize, fsize) << name;
  }
  EXPECT_EQ(ctype, (std::map<std::string, char>{
                       {"A.TXT", 'N'}, {"RANDOM.BIN", 'N'}, {"TINY.BIN", 'N'}, {"TEXT.TXT", '1'}}));

  e2e::Run v = box.run({"U", "V", "F10", "V", "ENTER", "ENTER", "E"});
  EXPECT_TRUE(any_screen(v, "Verification complete.  All files confirmed OK")) << v.last().text();
  for (auto& [rel, data] : files) fs::remove(c(rel));
  e2e::Run r = restore_all();
  EXPECT_TRUE(any_screen(r, "Restore request has been completed successfully.")) << r.last().text();
  for (auto& [rel, data] : files) EXPECT_TRUE(read_file(c(rel)) == data) << rel;
}

// Files over 4 MB are compressed in pieces on the workers: the members,
// their check values and records are those of a run without workers, for
// files either side of the size compressed whole, stored or compressed,
// and for a run of one byte, whose pieces are compressed again in turn.
TEST_F(RestoreE2E, WorkersCompressLargeFilesInPiecesToTheSameBytes) {
  const std::string exe = read_file("/proc/self/exe");
  std::string binary;
  while (binary.size() < 6500000) binary += exe;
  binary.resize(6500000);
  std::string barely = brim_test::random_bytes(5000000, 21);
  for (size_t at = 100; at + 40 < barely.size(); at += 124)
    barely.replace(at, 24, barely, at - 60, 24);
  const std::map<std::string, std::string> files = {
      {"DATA/BELOW.TXT", noise((4u << 20) - 1, 22)},
      {"DATA/AT.TXT", noise(4u << 20, 23)},
      {"DATA/ABOVE.BIN", brim_test::random_bytes((4u << 20) + 1, 24)},
      {"DATA/TEXT.TXT", noise(9000000, 25)},
      {"DATA/BINARY.BIN", binary},
      {"DATA/BARELY.BIN", barely},
      {"DATA/ZEROS.BIN", std::string(5000000, '\0')},
  };
  for (auto& [rel, data] : files) write_file(c(rel), data);
  write_file(c("FIRST/A.TXT"), "first");
  struct Outcome {
    std::string members, index;
  };
  auto archive_with = [&](const char* workers) {
    fs::remove_all(c("BRIM"));
    fs::remove_all(a());
    fs::create_directories(a());
    box.env["BRIMVALE_NOW"] = "2026-03-04 05:06:07";
    box.env["BRIMVALE_WORKERS"] = workers;
    archive("C:\\FIRST\\*.*");
    std::string opt = read_file(c("BRIM/BRMVALEX.DAT"));
    opt[89] = '1';
    write_file(c("BRIM/BRMVALEX.DAT"), opt);
    archive("C:\\DATA\\*.*");
    Outcome o;
    o.index = read_file(c("BRIM/BRMFILIX.DAT"));
    const std::string arc = read_file(a() / "ARCHIVE.DAT");
    auto u16 = [](const std::string& b, size_t i) {
      return size_t(uint8_t(b[i])) | size_t(uint8_t(b[i + 1])) << 8;
    };
    auto u32 = [&](const std::string& b, size_t i) { return u16(b, i) | u16(b, i + 2) << 16; };
    // The members end where the last one's trailer does: what follows is
    // the catalogue copy, with the stamps of this run's files. A header's
    // length word gives its size; the record its offset and csize.
    size_t end = 0;
    for (size_t at = 0; at + 2 <= o.index.size(); at += 2 + u16(o.index, at)) {
      const size_t offset = u32(o.index, at + 6);
      if (offset + 2 > arc.size()) return o;
      end = std::max(end, offset + 2 + u16(arc, offset) + u32(o.index, at + 38) + 16);
    }
    o.members = arc.substr(0, end);
    return o;
  };
  const Outcome one = archive_with("1");
  const Outcome several = archive_with("6");
  EXPECT_GT(one.members.size(), 15000000u);  // every member is in it
  EXPECT_TRUE(several.members == one.members);
  EXPECT_TRUE(several.index == one.index);
  // Which member differs: name, csize, check and ctype of each record.
  auto fields = [](const std::string& index) {
    auto hex = [](const std::string& b) {
      std::string h;
      for (unsigned char ch : b) h += "0123456789abcdef"[ch >> 4], h += "0123456789abcdef"[ch & 15];
      return h;
    };
    std::vector<std::string> out;
    for (size_t at = 0; at + 2 <= index.size();
         at += 2 + size_t(uint8_t(index[at]) | uint8_t(index[at + 1]) << 8))
      out.push_back(index.substr(at + 10, 13) + " " + hex(index.substr(at + 28, 14)) + " " +
                    index[at + 48]);
    return out;
  };
  EXPECT_EQ(fields(several.index), fields(one.index));
  for (auto& [rel, data] : files) fs::remove(c(rel));
  e2e::Run r = restore_all();
  EXPECT_TRUE(any_screen(r, "Restore request has been completed successfully.")) << r.last().text();
  for (auto& [rel, data] : files) EXPECT_TRUE(read_file(c(rel)) == data) << rel;
}

TEST_F(RestoreE2E, ListInEachViewAndPrint) {
  write_file(c("DATA/A.TXT"), std::string(1000, 'a'));
  write_file(c("DATA/B.TXT"), "bee");
  archive("C:\\DATA\\*.*");
  e2e::Run r = box.run({"L", "F10", "O", "O", "O", "F8", "L", "ENTER", "ESC", "E"});
  const char* headers[] = {
      "Name          Date      Time      Size       Path",
      "Name          ArcDate   ArcTime   ArcSize   Size   Ratio   Disk",
      "Name          Description",
      "Name          Group Name        ExpDate     Disk: Start End     Offset"};
  for (const char* h : headers) EXPECT_TRUE(any_screen(r, h)) << h;
  EXPECT_TRUE(any_screen(r, "A.TXT"));
  EXPECT_TRUE(any_screen(r, "List stats -   Total files:     2  Characters:  1,003"));
  EXPECT_TRUE(any_screen(r, " scrolls, Press ESC to exit"));
  const std::string printed = read_file(box.root() / "lpt1.txt");
  ASSERT_GE(printed.size(), 20u) << r.last().text();
  EXPECT_EQ(printed.substr(0, 4), "\r\n\r\n");
  EXPECT_NE(printed.find("Brimvale listing of archive files as of "), std::string::npos);
  EXPECT_NE(printed.find(std::string(headers[3]) + "\r\n"), std::string::npos);  // view 4 on screen
  EXPECT_NE(printed.find("A.TXT"), std::string::npos);
  EXPECT_NE(printed.find("B.TXT"), std::string::npos);
  // The program says where the listing went.
  EXPECT_TRUE(any_screen(r, (box.root() / "lpt1.txt").string())) << e2e::all_screens(r);
  EXPECT_TRUE(any_screen(r, "The listing was written to the file"));
}

// The criteria forms carry their function's title, not the group
// prompt's, and view 4 names a file of no group as such.
TEST_F(RestoreE2E, FormsAndTheGroupColumnSayWhatTheyShow) {
  write_file(c("DATA/A.TXT"), "a");
  archive("C:\\DATA\\*.*");
  struct Case {
    std::vector<std::string> keys;
    const char* title;
  } cases[] = {
      {{"R", "ESC", "E"}, "Restore Files"},
      {{"L", "ESC", "E"}, "List archived files"},
      {{"U", "V", "ESC", "ESC", "E"}, "Verify restored files"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title);
    e2e::Run r = box.run(k.keys);
    const e2e::Screen* form = nullptr;
    for (const auto& s : r.screens)
      if (s.contains("Select files ARCHIVED from")) form = &s;
    ASSERT_NE(form, nullptr) << e2e::all_screens(r);
    EXPECT_NE(form->row(0).find(k.title), std::string::npos) << form->text();
    EXPECT_EQ(form->text().find("Group processing"), std::string::npos) << form->text();
  }
  e2e::Run list = box.run({"L", "F10", "O", "O", "O", "ESC", "E"});
  EXPECT_TRUE(any_screen(list, "A.TXT         (no group)")) << e2e::all_screens(list);
  EXPECT_FALSE(any_screen(list, "A.TXT           (All groups)")) << e2e::all_screens(list);
}

// F2 switches the restore list to its larger layout and opens the
// statistics panel again: the tags and their bytes stay counted.
TEST_F(RestoreE2E, ZoomKeepsTheTaggedCountAndBytes) {
  for (int i = 0; i < 5; ++i)
    write_file(c("DATA/F" + std::to_string(i) + ".TXT"), std::string(size_t(1000 + 3000 * i), 'x'));
  archive("C:\\DATA\\*.*");
  e2e::Run r = box.run({"R", "F10", "L", "T", "F2", "F2", "ESC", "E"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<const e2e::Screen*> lists;  // before T, after T, after each F2
  for (const auto& s : r.screens)
    if (s.contains("List stats -")) lists.push_back(&s);
  ASSERT_EQ(lists.size(), 4u) << r.last().text();
  auto number = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    return std::stoll(t.substr(0, t.find(' ')));
  };
  auto commas = [](long long n) {
    std::string d = std::to_string(n);
    for (int i = int(d.size()) - 3; i > 0; i -= 3) d.insert(size_t(i), ",");
    return d;
  };
  // Row 22 ends with the tagged count; row 23 ends with the drive's free
  // bytes, whole; row 24 is "Projected free space: %-15s Tagged: %-14s".
  EXPECT_NE(lists[0]->row(22).find("Tagged:     0 "), std::string::npos) << lists[0]->row(22);
  EXPECT_EQ(lists[0]->at(24, 38, 10), "Tagged: 0 ");
  const std::string tagged_bytes = lists[1]->at(24, 46, 13);
  EXPECT_GE(number(tagged_bytes), 35000);
  EXPECT_FALSE(lists[2]->contains("F2 ZOOM"));  // the larger layout
  for (const e2e::Screen* s : {lists[1], lists[2], lists[3]}) {
    EXPECT_EQ(s->row(22), lists[1]->row(22));
    EXPECT_NE(s->row(22).find("Tagged:     5 "), std::string::npos) << s->row(22);
    ASSERT_EQ(s->at(24, 0, 22), "Projected free space: ");
    EXPECT_EQ(s->at(24, 46, 13), tagged_bytes);
    const std::string row = s->row(23);
    std::string free = row.substr(row.rfind("Free: ") + 6);
    free.erase(free.find_last_not_of(' ') + 1);
    EXPECT_EQ(commas(number(s->at(24, 22, 15)) + number(tagged_bytes)), free) << row;
  }
}

class RebuildE2E : public RestoreE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(RebuildE2E, IndexesFromTheLastVolumeThenARestore) {
  const std::string id = GetParam();
  write_file(c("DATA/A.TXT"), "alpha");
  write_file(c("DATA/B.TXT"), noise(9000, 4));
  archive("C:\\DATA\\*.*");
  std::map<std::string, std::string> saved;
  for (const char* f : {"VALEX.DAT", "VOLIX.DAT", "GRPIX.DAT", "FILIX.DAT"}) {
    saved[f] = read_file(c(std::string("BRIM/BRM") + f));
    fs::remove(c(std::string("BRIM/BRM") + f));
  }
  std::vector<std::string> args;
  if (id != "BRM") args.push_back("/ID:" + id);
  // The catalogue is new again: its defaults form first.
  e2e::Run r = box.run({"ESC", "U", "B", "ENTER", "ENTER", "E"}, args);
  EXPECT_TRUE(any_screen(r, "Index successfully restored")) << r.last().text();
  for (const char* f : {"VALEX.DAT", "VOLIX.DAT", "GRPIX.DAT", "FILIX.DAT"}) {
    const fs::path p = c("BRIM/" + id + f);
    ASSERT_TRUE(fs::exists(p)) << p;
    if (std::string(f) != "VALEX.DAT") {
      EXPECT_TRUE(read_file(p) == saved[f]) << f;
    }
  }
  fs::remove(c("DATA/A.TXT"));
  fs::remove(c("DATA/B.TXT"));
  e2e::Run again = box.run({"R", "F10", "R", "ENTER", "ENTER", "E"}, args);
  EXPECT_EQ(read_file(c("DATA/A.TXT")), "alpha") << again.last().text();
  EXPECT_TRUE(read_file(c("DATA/B.TXT")) == noise(9000, 4));
}
INSTANTIATE_TEST_SUITE_P(Ids, RebuildE2E, ::testing::Values("BRM", "XYZ"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param);
                         });

TEST_F(RestoreE2E, AutoRestoreBringsBackStubsAndKeepsAChangedFile) {
  write_file(c("LETTERS/ONE.DOC"), "letter one");
  write_file(c("LETTERS/TWO.DOC"), "letter two");
  write_file(c("LETTERS/KEEP.DOC"), "archived keep");
  write_file(c("LETTERS/NOTE.TXT"), "not a doc");
  for (const char* f : {"ONE.DOC", "TWO.DOC", "KEEP.DOC", "NOTE.TXT"})
    set_mtime(c(std::string("LETTERS/") + f), 1600000000 + 7200);
  archive("C:\\LETTERS\\*.*");
  write_file(c("LETTERS/ONE.DOC"), "letter one, second version");
  set_mtime(c("LETTERS/ONE.DOC"), 1600000000 + 9000);
  archive("C:\\LETTERS\\ONE.DOC");
  set_overlay('U');
  const int64_t midnight = 1600000000 + 7200 - ((1600000000 + 7200) % 86400);
  for (const char* f : {"ONE.DOC", "TWO.DOC", "NOTE.TXT"}) {
    write_file(c(std::string("LETTERS/") + f), "");
    set_mtime(c(std::string("LETTERS/") + f), midnight);
  }
  write_file(c("LETTERS/KEEP.DOC"), "changed after archiving");
  set_mtime(c("LETTERS/KEEP.DOC"), 1600000000 + 86400 * 2);
  e2e::Run r = box.run({"ENTER", "ENTER"}, {"C:\\LETTERS\\*.DOC", "/R", "/S"});
  EXPECT_EQ(r.status, 0) << r.last().text();
  EXPECT_EQ(read_file(c("LETTERS/ONE.DOC")), "letter one, second version");
  EXPECT_EQ(read_file(c("LETTERS/TWO.DOC")), "letter two");
  EXPECT_EQ(read_file(c("LETTERS/KEEP.DOC")), "changed after archiving");
  EXPECT_EQ(read_file(c("LETTERS/NOTE.TXT")), "");  // not named by the pattern
}

}  // namespace

namespace {
// Dates after 1999: shown with two-digit years and typed with them too.
TEST_F(RestoreE2E, DatesAfter1999AreShownAndSelected) {
  write_file(c("NEW/DEC.TXT"), "first of december");
  write_file(c("NEW/FEB.TXT"), "first of february");
  set_mtime(c("NEW/DEC.TXT"), 1796126400);  // 1 December 2026, noon UTC
  set_mtime(c("NEW/FEB.TXT"), 1801483200);  // 1 February 2027
  box.env["TZ"] = "UTC";
  box.env["BRIMVALE_NOW"] = "2027-03-01 10:00:00";
  e2e::Run a = box.run({"N", "ENTER", "ENTER", "ENTER"},
                       {"C:\\NEW\\*.*", "/D:12-15-26", "/BA", "/S", "/ND"});
  ASSERT_TRUE(a.status == 0 || a.status == 99) << a.status << a.last().text();
  e2e::Run r = box.run({"L", "F10", "ESC", "E"});
  EXPECT_TRUE(any_screen(r, "DEC.TXT         1DEC26   12:00p")) << r.last().text();
  EXPECT_FALSE(any_screen(r, "FEB.TXT"));  // newer than the limit
  EXPECT_TRUE(any_screen(r, "List stats -   Total files:     1"));
}
}  // namespace

namespace {
// A whole-drive run with /P /DEL over the drive that holds the program
// directory: the catalogue is neither archived nor deleted, and what was
// archived before can still be restored.
TEST_F(RestoreE2E, WholeDriveRunLeavesTheCatalogueAlone) {
  write_file(c("DOCS/A.TXT"), "first letter");
  archive("C:\\DOCS\\*.*");
  write_file(c("DOCS/B.TXT"), "second letter");
  write_file(c("BRIM/SORTWK01.$$$"), "work");
  const std::vector<std::string> own{"BRMVALEX.DAT", "BRMFILIX.DAT", "BRMVOLIX.DAT", "BRMGRPIX.DAT",
                                     "SORTWK01.$$$"};
  e2e::Run r = box.run({"Y", "ENTER", "ENTER", "ENTER"}, {"C:\\*.*", "/P", "/BA", "/S", "/DEL"});
  EXPECT_EQ(r.status, 0) << e2e::all_screens(r);
  for (const std::string& f : own) EXPECT_TRUE(fs::exists(c("BRIM/" + f))) << f;
  EXPECT_EQ(read_file(c("BRIM/BRMFILIX.DAT")).find("\\BRIM"), std::string::npos);
  EXPECT_FALSE(fs::exists(c("DOCS/A.TXT")));
  EXPECT_FALSE(fs::exists(c("DOCS/B.TXT")));

  // The next run finds its volume records, and both files come back.
  r = restore_all();
  EXPECT_EQ(read_file(c("DOCS/A.TXT")), "first letter") << e2e::all_screens(r);
  EXPECT_EQ(read_file(c("DOCS/B.TXT")), "second letter");
}
}  // namespace

namespace {
// A directory that still holds a host file the program cannot see is not
// empty: its removal is not offered.
TEST_F(RestoreE2E, DirectoryWithAHostOnlyFileIsNotOfferedForRemoval) {
  write_file(c("MIXED/A.TXT"), "archived");
  const std::string hidden = std::string("MIXED/notes") + '\x01' + "about";  // no DOS name
  write_file(c(hidden), "a host file");
  write_file(c("PLAIN/B.TXT"), "archived too");
  e2e::Run r = box.run({"Y", "ENTER", "ENTER", "ENTER"}, {"C:\\*.*", "/P", "/BA", "/S", "/DEL"});
  // The file no DOS name shows was asked for and left out: status 8.
  EXPECT_EQ(r.status, 8) << e2e::all_screens(r);
  EXPECT_TRUE(any_screen(r, "1 file was left out: no DOS name can show the host name"));
  EXPECT_FALSE(fs::exists(c("MIXED/A.TXT")));
  EXPECT_EQ(read_file(c(hidden)), "a host file");
  EXPECT_TRUE(fs::exists(c("MIXED")));
  EXPECT_FALSE(fs::exists(c("PLAIN")));  // /BA takes the offered Yes
}
}  // namespace

// Restores killed at one write after another, over files that changed since
// they were archived: each file is afterwards either the one that was there
// or the archived one, never a part; the next restore brings every archived
// file back exactly.
class KilledRestoreE2E : public RestoreE2E {
 protected:
  std::map<std::string, std::string> archived = {{"DATA/A.TXT", noise(40000, 5)},
                                                 {"DATA/B.TXT", noise(3000, 6)},
                                                 {"DATA/SUB/C.TXT", noise(70000, 7)}};
  void SetUp() override {
    for (auto& [rel, data] : archived) write_file(c(rel), data);
    archive("C:\\DATA\\*.*");
    archive("C:\\DATA\\SUB\\*.*");
    set_overlay('Y');
  }
  std::string changed(const std::string& rel) const { return "changed since " + rel; }
  void change_all() {
    for (auto& [rel, data] : archived) write_file(c(rel), changed(rel));
  }
};

TEST_F(KilledRestoreE2E, EveryFileIsOldOrNewAndTheNextRestoreCompletes) {
  const std::string catalogue = read_file(c("BRIM/BRMFILIX.DAT"));
  int kills = 0;
  for (int at = 1; at <= 16; ++at) {
    SCOPED_TRACE("killed at write " + std::to_string(at));
    change_all();
    box.env["BRIMVALE_WRITE_FAULT"] = std::to_string(at);
    e2e::Run r = restore_all();
    if (r.status == 128 + 9 || r.status == 9) ++kills;
    for (auto& [rel, data] : archived) {
      const std::string now = read_file(c(rel));
      EXPECT_TRUE(now == data || now == changed(rel)) << rel << " holds " << now.size() << " bytes";
    }
    box.env.erase("BRIMVALE_WRITE_FAULT");
    e2e::Run again = restore_all();
    EXPECT_TRUE(any_screen(again, "Restore request has been completed successfully."))
        << again.last().text();
    for (auto& [rel, data] : archived) EXPECT_TRUE(read_file(c(rel)) == data) << rel;
    EXPECT_TRUE(read_file(c("BRIM/BRMFILIX.DAT")) == catalogue);
    // The work files the killed run left went with the next restore into
    // their folders.
    for (auto& e : fs::recursive_directory_iterator(box.c()))
      EXPECT_EQ(e.path().filename().string().rfind("BRIMRS", 0), std::string::npos) << e.path();
  }
  EXPECT_GE(kills, 8);
}

TEST_F(KilledRestoreE2E, AFullDiskKeepsTheOldFile) {
  change_all();
  // 64K of file size: the 70000-byte file cannot be written whole.
  box.launcher = "bash -c 'trap \"\" XFSZ; ulimit -f 64; exec \"$0\" \"$@\"'";
  e2e::Run r = restore_all();
  EXPECT_EQ(read_file(c("DATA/SUB/C.TXT")), changed("DATA/SUB/C.TXT")) << r.last().text();
  EXPECT_TRUE(read_file(c("DATA/A.TXT")) == archived.at("DATA/A.TXT"));
  box.launcher.clear();
  e2e::Run again = restore_all();
  for (auto& [rel, data] : archived) EXPECT_TRUE(read_file(c(rel)) == data) << rel;
}

// A full disk is said as such, with its DOS error number, and nothing
// suggests that the diskette was bad.
TEST_F(KilledRestoreE2E, AFullDiskSaysSoAndNothingElse) {
  change_all();
  box.launcher = "bash -c 'trap \"\" XFSZ; ulimit -f 64; exec \"$0\" \"$@\"'";
  e2e::Run r = restore_all();
  box.launcher.clear();
  EXPECT_TRUE(any_screen(r, "The target disk is full: the file is not restored (DOS error 39)"))
      << e2e::all_screens(r);
  EXPECT_FALSE(any_screen(r, "error decompressing/reading archive data")) << e2e::all_screens(r);
  EXPECT_FALSE(any_screen(r, "Error writing restore file")) << e2e::all_screens(r);
}

// Files of one folder after another, each looked at for itself: a hard
// link to the drive table between two plain files is refused, the files
// around it and those of the next folder come back.
TEST_F(RestoreE2E, TheProgramsFilesAmongOthersAreRefusedOneByOne) {
  for (const char* f : {"DATA/A.TXT", "DATA/M.TXT", "DATA/Z.TXT", "LATER/L.TXT"})
    write_file(c(f), std::string("archived ") + f);
  for (const char* dir : {"C:\\DATA\\*.*", "C:\\LATER\\*.*"}) archive(dir);
  for (const char* f : {"DATA/A.TXT", "DATA/M.TXT", "DATA/Z.TXT"}) fs::remove(c(f));
  fs::remove_all(c("LATER"));
  box.env["XDG_CONFIG_HOME"] = c(".config").string();
  write_file(c(".config/brimvale/drives"), box.drives + "\n");
  fs::create_hard_link(c(".config/brimvale/drives"), c("DATA/M.TXT"));
  set_overlay('Y');
  const std::string table = read_file(c(".config/brimvale/drives"));
  e2e::Run r = restore_all();
  EXPECT_EQ(read_file(c("DATA/A.TXT")), "archived DATA/A.TXT") << e2e::all_screens(r);
  EXPECT_EQ(read_file(c("DATA/Z.TXT")), "archived DATA/Z.TXT");
  EXPECT_EQ(read_file(c("LATER/L.TXT")), "archived LATER/L.TXT");
  EXPECT_EQ(read_file(c(".config/brimvale/drives")), table);
  EXPECT_TRUE(any_screen(r, "C:\\DATA\\M.TXT is one of the program's own files; not restored"))
      << e2e::all_screens(r);
}

// A catalogue record of a file in the program directory's catalogue (as
// older volumes may hold) is never restored over the catalogue in use.
TEST_F(RestoreE2E, CatalogueFilesInUseAreNotRestored) {
  write_file(c("DATA/KEEP.TXT"), "kept");
  archive("C:\\DATA\\*.*");
  // A member of that name from C:\OLDX\, then made to say C:\BRIM\ (as
  // a volume from before the program kept its own catalogue out would).
  write_file(c("OLDX/BRMVALEX.DAT"), std::string(430, 'o'));
  archive("C:\\OLDX\\BRMVALEX.DAT");
  for (const fs::path& f : {c("BRIM/BRMFILIX.DAT"), a() / "ARCHIVE.DAT"}) {
    std::string bytes = read_file(f);
    for (size_t at; (at = bytes.find("C:\\OLDX\\")) != std::string::npos;)
      bytes.replace(at, 8, "C:\\BRIM\\");
    write_file(f, bytes);
  }
  fs::remove(c("DATA/KEEP.TXT"));
  set_overlay('Y');
  const std::string before = read_file(c("BRIM/BRMVALEX.DAT"));
  e2e::Run r = restore_all();
  EXPECT_TRUE(any_screen(r, "is a catalogue file in use; not restored")) << e2e::all_screens(r);
  EXPECT_EQ(read_file(c("DATA/KEEP.TXT")), "kept");
  EXPECT_EQ(read_file(c("BRIM/BRMVALEX.DAT")).substr(0, 100), before.substr(0, 100));
}
