// Housekeeping on demand through the headless brim: "Remove files after
// archival" and "Prepare files for auto-restore" against files changed,
// hidden and missing since they were archived, /R over the stubs, "Delete
// files from archives", and "Pack the archive index" with "Yes", with
// "Expired files" and on a disk that fills up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/records.h"
#include "e2e/harness.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void spit(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}
int64_t mtime(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}
void set_mtime(const fs::path& p, int64_t t) {
  fs::last_write_time(
      p, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(t))));
}
int count_screens(const e2e::Run& r, const std::string& text) {
  int n = 0;
  for (const auto& s : r.screens) n += s.contains(text);
  return n;
}
bool any_screen(const e2e::Run& r, const std::string& text) { return count_screens(r, text) > 0; }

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
    spit(c(rel), data);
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
  EXPECT_EQ(slurp(c("DATA/B.TXT")), "bravo, grown since");
  EXPECT_EQ(slurp(c("DATA/C.TXT")), "charlie");
  EXPECT_FALSE(fs::exists(c("DATA/SUB")));  // a missing file stays missing
  EXPECT_EQ(r.sounds.back(), "done");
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
  EXPECT_EQ(slurp(c("DATA/B.TXT")), "bravo, grown since");
  EXPECT_EQ(slurp(c("DATA/C.TXT")), "charlie");
  EXPECT_EQ(mtime(c("DATA/C.TXT")), kStamp + 3600);

  // A second run leaves the stubs alone without a word about them.
  e2e::Run again =
      box.run({"U", "DOWN", "ENTER", "ENTER", "F10", "P", "ENTER", "ENTER", "ENTER", "ENTER", "E"});
  EXPECT_EQ(count_screens(again, "C:\\DATA\\A.TXT"), 0);

  // /R with the update setting restores the stubs and keeps the changed files.
  std::string opt = slurp(c("BRIM/BRMVALEX.DAT"));
  ASSERT_EQ(opt.size(), 430u);
  opt[catalog::aopt::kOverlay] = 'U';
  spit(c("BRIM/BRMVALEX.DAT"), opt);
  e2e::Run rr = box.run({"ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/R", "/S"});
  EXPECT_EQ(rr.status, 0) << rr.last().text();
  e2e::Run rs = box.run({"ENTER", "ENTER"}, {"C:\\DATA\\SUB\\*.*", "/R", "/S"});
  EXPECT_EQ(rs.status, 0) << rs.last().text();
  EXPECT_EQ(slurp(c("DATA/A.TXT")), "alpha alpha");
  EXPECT_EQ(slurp(c("DATA/H.TXT")), "hidden hotel");
  EXPECT_EQ(slurp(c("DATA/SUB/D.TXT")), "delta in a folder");
  EXPECT_EQ(mtime(c("DATA/A.TXT")), kStamp);
  EXPECT_EQ(slurp(c("DATA/B.TXT")), "bravo, grown since");
}

}  // namespace
