// Whole files written behind the program's back on a fixed drive: what a
// later call sees while they go in and once they are in, and what is left
// when one fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "base/text_format.h"
#include "dos/folder_names.h"
#include "dos/handle.h"
#include "dos/host_names.h"
#include "support/temp_dos.h"
#include "support/test_data.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kRHS = dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem;

dos::StoreRequest request(const std::string& bytes, uint16_t date, uint16_t time,
                          uint8_t attrib = 0, bool replace = false) {
  dos::StoreRequest req;
  req.bytes.assign(bytes.begin(), bytes.end());
  req.date = date;
  req.time = time;
  req.attrib = attrib;
  req.replace = replace;
  return req;
}

// The names of a folder as a search shows them.
std::set<std::string> names_in(dos::Dos& d, const std::string& dir) {
  std::set<std::string> names;
  dos::FindData fd;
  for (int rc = d.find_first(dir + "\\*.*", kRHS | dos::attr::kDirectory, fd); rc == 0;
       rc = d.find_next(fd))
    names.insert(fd.name);
  return names;
}

// Host files left under a work name.
int work_files_left(const std::string& root) {
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().starts_with("BRIMRS")) ++n;
  return n;
}

struct Stored {
  std::string path, bytes;
  uint16_t date, time;
  uint8_t attrib;
};

TEST(WriteBehind, FilesLandWholeWithStampAndAttributesAndShowAtOnce) {
  brim_test::TempDos t;
  for (const char* dir : {"C:\\A", "C:\\B", "C:\\B\\SUB"}) ASSERT_EQ(t.dos.make_dir(dir), 0);
  std::vector<Stored> stored;
  const size_t sizes[] = {0, 1, 700, 5000, 70000, 300000};
  for (int i = 0; i < 240; ++i) {
    const char* dir = i < 80 ? "C:\\A" : i < 160 ? "C:\\B" : "C:\\B\\SUB";
    Stored s{base::strprintf("%s\\F%05d.DAT", dir, i),
             brim_test::random_bytes(sizes[i % 6], unsigned(i)),
             uint16_t((40 << 9) | (((i % 12) + 1) << 5) | ((i % 28) + 1)),
             uint16_t(((i % 24) << 11) | ((i % 60) << 5) | (i % 30)),
             uint8_t(i % 5 == 0 ? kRHS : 0)};
    ASSERT_TRUE(t.dos.stores_behind(s.path, s.bytes.size()));
    ASSERT_EQ(t.dos.store_behind(s.path, request(s.bytes, s.date, s.time, s.attrib)), 0);
    stored.push_back(s);
    // A look at a file just stored waits for it; a search of its folder
    // shows every file stored there so far.
    if (i % 7 == 3) {
      uint8_t a = 0;
      ASSERT_EQ(t.dos.get_attrib(s.path, a), 0) << s.path;
      EXPECT_EQ(a, s.attrib | dos::attr::kArchive) << s.path;
      EXPECT_EQ(t.get(s.path), s.bytes) << s.path;
    }
    if (i % 50 == 49) {
      std::set<std::string> want;
      for (const Stored& o : stored)
        if (o.path.rfind(std::string(dir) + "\\", 0) == 0 &&
            o.path.find('\\', std::strlen(dir) + 1) == std::string::npos)
          want.insert(o.path.substr(std::strlen(dir) + 1));
      std::set<std::string> seen = names_in(t.dos, dir);
      seen.erase("SUB");
      seen.erase(".");
      seen.erase("..");
      EXPECT_EQ(seen, want) << dir << " after " << i;
    }
  }
  EXPECT_TRUE(t.dos.store_failures(true).empty());
  EXPECT_EQ(work_files_left(t.c_root), 0);
  // What a drive that never saw the stores finds on the host.
  dos::Dos fresh({{'C', dos::DriveSpec{dos::DriveSpec::Kind::Fixed, t.c_root, "1.44M"}}});
  for (const Stored& s : stored) {
    SCOPED_TRACE(s.path);
    EXPECT_EQ(brim_test::read_file(t.host(s.path)), s.bytes);
    dos::FindData fd;
    ASSERT_EQ(fresh.find_first(s.path, kRHS, fd), 0);
    EXPECT_EQ(fd.size, s.bytes.size());
    EXPECT_EQ(fd.date, s.date);
    EXPECT_EQ(fd.time, s.time);
    EXPECT_EQ(fd.attrib, s.attrib | dos::attr::kArchive);
  }
}

TEST(WriteBehind, AFileThereIsReplacedOnlyWhenAskedAndNotOtherwise) {
  brim_test::TempDos t;
  t.put("C:\\D\\OLD.TXT", "old");
  EXPECT_EQ(t.dos.store_behind("C:\\D\\OLD.TXT", request("new", 0x5021, 0)), dos::kAccessDenied);
  EXPECT_EQ(t.dos.store_behind("C:\\D\\NONE.TXT", request("x", 0x5021, 0, 0, true)),
            dos::kFileNotFound);
  EXPECT_EQ(t.dos.store_behind("C:\\NODIR\\F.TXT", request("x", 0x5021, 0)), dos::kPathNotFound);
  ASSERT_EQ(t.dos.store_behind("C:\\D\\OLD.TXT", request("replaced", 0x5021, 0, 0, true)), 0);
  EXPECT_TRUE(t.dos.store_failures(true).empty());
  EXPECT_EQ(t.get("C:\\D\\OLD.TXT"), "replaced");
  EXPECT_EQ(names_in(t.dos, "C:\\D"), (std::set<std::string>{".", "..", "OLD.TXT"}));
}

TEST(WriteBehind, AFailedFileLeavesWhatWasThereAndIsReportedOnce) {
  brim_test::TempDos t;
  t.put("C:\\D\\KEEP.TXT", "kept");
  ASSERT_EQ(t.dos.make_dir("C:\\D\\SUB"), 0);
  // A big file keeps the folder busy; meanwhile a file appears behind the
  // drive's back under a name the drive still takes for free.
  ASSERT_EQ(
      t.dos.store_behind("C:\\D\\BIG.DAT", request(brim_test::random_bytes(3000000, 1), 0x5021, 0)),
      0);
  t.put("C:\\D\\LATE.TXT", "theirs");
  ASSERT_EQ(t.dos.store_behind("C:\\D\\LATE.TXT", request("ours", 0x5021, 0)), 0);
  dos::StoreRequest full = request("replacement", 0x5021, 0, 0, true);
  full.short_write = true;
  ASSERT_EQ(t.dos.store_behind("C:\\D\\KEEP.TXT", std::move(full)), 0);

  std::vector<dos::StoreFailure> failures = t.dos.store_failures(true);
  ASSERT_EQ(failures.size(), 2u);
  std::sort(failures.begin(), failures.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  EXPECT_EQ(failures[0].path, "C:\\D\\KEEP.TXT");
  EXPECT_EQ(failures[0].step, dos::StoreFailure::Step::Write);
  EXPECT_EQ(failures[0].error, 0);  // a full disk
  EXPECT_EQ(failures[1].path, "C:\\D\\LATE.TXT");
  EXPECT_EQ(failures[1].step, dos::StoreFailure::Step::Place);
  EXPECT_EQ(failures[1].error, dos::kAccessDenied);
  EXPECT_TRUE(t.dos.store_failures(true).empty());

  EXPECT_EQ(t.get("C:\\D\\KEEP.TXT"), "kept");
  EXPECT_EQ(t.get("C:\\D\\LATE.TXT"), "theirs");
  EXPECT_EQ(t.get("C:\\D\\BIG.DAT").size(), 3000000u);
  EXPECT_EQ(work_files_left(t.c_root), 0);
  // The folder is read afresh after a failure: it shows what is there.
  EXPECT_EQ(names_in(t.dos, "C:\\D"),
            (std::set<std::string>{".", "..", "BIG.DAT", "KEEP.TXT", "LATE.TXT", "SUB"}));
}

// The preparing step runs before anything is written: it makes the bytes,
// and a code it gives comes back with the file, written or not as it says.
TEST(WriteBehind, ThePreparingStepMakesTheBytesAndItsCodeComesBack) {
  struct Case {
    const char* name;
    dos::StorePrepared prepared;
    const char* left;  // the file afterwards ("" none)
  };
  const Case cases[] = {{"FINE.TXT", {0, true}, "made by the writer"},
                        {"TOLD.TXT", {7, true}, "made by the writer"},
                        {"DROP.TXT", {9, false}, ""}};
  brim_test::TempDos t;
  ASSERT_EQ(t.dos.make_dir("C:\\D"), 0);
  for (const Case& c : cases) {
    dos::StoreRequest req = request("packed", 0x5021, 0);
    req.size = 18;
    req.prepare = [c](std::vector<uint8_t>& bytes) {
      const std::string made = "made by the writer";
      bytes.assign(made.begin(), made.end());
      return c.prepared;
    };
    ASSERT_EQ(t.dos.store_behind(std::string("C:\\D\\") + c.name, std::move(req)), 0);
  }
  std::vector<dos::StoreFailure> told = t.dos.store_failures(true);
  std::sort(told.begin(), told.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].path, "C:\\D\\DROP.TXT");
  EXPECT_EQ(told[0].step, dos::StoreFailure::Step::Prepare);
  EXPECT_EQ(told[0].error, 9);
  EXPECT_EQ(told[1].path, "C:\\D\\TOLD.TXT");
  EXPECT_EQ(told[1].error, 7);
  for (const Case& c : cases) {
    const std::string path = std::string("C:\\D\\") + c.name;
    EXPECT_EQ(t.get(path), c.left) << c.name;
    EXPECT_EQ(fs::exists(t.host(path)), *c.left != 0) << c.name;
  }
  EXPECT_EQ(work_files_left(t.c_root), 0);
  EXPECT_EQ(names_in(t.dos, "C:\\D"), (std::set<std::string>{".", "..", "FINE.TXT", "TOLD.TXT"}));
}

// Memory that runs out while a writer expands a file fails that file
// alone (DOS error 8); the program and the files after it go on.
TEST(WriteBehind, AFileThatFindsNoMemoryFailsAloneAndTheOthersGoIn) {
  brim_test::TempDos t;
  ASSERT_EQ(t.dos.make_dir("C:\\D"), 0);
  dos::StoreRequest starved = request("packed", 0x5021, 0);
  starved.size = 1u << 30;
  starved.prepare = [](std::vector<uint8_t>&) -> dos::StorePrepared { throw std::bad_alloc(); };
  ASSERT_EQ(t.dos.store_behind("C:\\D\\BIG.DAT", std::move(starved)), 0);
  ASSERT_EQ(t.dos.store_behind("C:\\D\\NEXT.TXT", request("next", 0x5021, 0)), 0);

  const std::vector<dos::StoreFailure> failures = t.dos.store_failures(true);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].path, "C:\\D\\BIG.DAT");
  EXPECT_EQ(failures[0].error, dos::kInsufficientMemory);
  EXPECT_FALSE(fs::exists(t.host("C:\\D\\BIG.DAT")));
  EXPECT_EQ(t.get("C:\\D\\NEXT.TXT"), "next");
  EXPECT_EQ(work_files_left(t.c_root), 0);
}

TEST(WriteBehind, TheDrivesOwnChangesWaitForTheFilesTheyTouch) {
  brim_test::TempDos t;
  ASSERT_EQ(t.dos.make_dir("C:\\D"), 0);
  ASSERT_EQ(
      t.dos.store_behind("C:\\D\\A.DAT", request(brim_test::random_bytes(2000000, 2), 0x5021, 0)),
      0);
  // Renaming the folder waits for the file going into it, and the file
  // is then found under the new name.
  ASSERT_EQ(t.dos.rename("C:\\D", "C:\\E"), 0);
  EXPECT_EQ(t.get("C:\\E\\A.DAT").size(), 2000000u);
  ASSERT_EQ(t.dos.store_behind("C:\\E\\B.DAT", request("b", 0x5021, 0)), 0);
  ASSERT_EQ(t.dos.rename("C:\\E\\B.DAT", "C:\\E\\C.DAT"), 0);
  EXPECT_EQ(t.get("C:\\E\\C.DAT"), "b");
  ASSERT_EQ(t.dos.store_behind("C:\\E\\D.DAT", request("d", 0x5021, 0)), 0);
  ASSERT_EQ(t.dos.remove("C:\\E\\D.DAT"), 0);
  for (const char* f : {"C:\\E\\A.DAT", "C:\\E\\C.DAT"}) ASSERT_EQ(t.dos.remove(f), 0);
  EXPECT_EQ(t.dos.remove_dir("C:\\E"), 0);
  EXPECT_TRUE(t.dos.store_failures(true).empty());
  EXPECT_FALSE(fs::exists(t.c_root + "/E"));
}

// A work file a writer has just made is not in the listing the drive keeps
// for the folder while its files go in: a new file under that name is one
// that exists (the next work name is tried), not one that is refused.
TEST(WriteBehind, ANameAWriterTookIsOneThatExists) {
  brim_test::TempDos t;
  ASSERT_EQ(t.dos.make_dir("C:\\D"), 0);
  ASSERT_EQ(t.dos.store_behind("C:\\D\\A.DAT", request("a", 0x5021, 0)), 0);
  // (A name the writer of A.DAT never takes.)
  brim_test::write_file(t.c_root + "/D/BRIMRS80.$$$", "being written");
  dos::Handle h(t.dos);
  EXPECT_EQ(h.create_new("C:\\D\\BRIMRS80.$$$", 0), dos::kFileExists);
  EXPECT_EQ(h.create_new("C:\\D\\BRIMRS81.$$$", 0), 0);
  EXPECT_EQ(t.get("C:\\D\\BRIMRS80.$$$"), "being written");
}

// The restore's own way with a host-named file (a holder under the host
// name, a work file, then the swap) while the writers put 8.3-named files
// into the same folders: every file ends under its host name. Races show
// only now and then, so the round goes many times.
TEST(WriteBehind, HostNamedFilesGoInBesideTheWriters) {
  // The DOS names the folders had when they were archived, in the order
  // the catalogue gives them.
  std::vector<std::string> hosts;
  for (int i = 0; i < 200; ++i) hosts.push_back(base::strprintf("Host file %05d.txt", i));
  const dos::FolderNames archived(hosts);
  for (int round = 0; round < 6; ++round) {
    brim_test::TempDos t;
    const char* dirs[] = {"C:\\P", "C:\\Q"};
    for (const char* d : dirs) ASSERT_EQ(t.dos.make_dir(d), 0);
    int i = 0;
    for (const auto& [name, host] : archived.entries()) {
      for (const char* d : dirs) {
        const std::string dir = d;
        const std::string plain = base::strprintf("%s\\F%05d.DAT", d, i);
        const size_t size = i % 256 == 0 ? size_t(3) << 20 : size_t(i % 3) * 900;
        ASSERT_EQ(t.dos.store_behind(plain, request(std::string(size, 'p'), 0x5021, 0)), 0);
        ++i;
        const std::string path = dir + "\\" + name;
        dos::Handle holder(t.dos);
        ASSERT_EQ(holder.create_new_named(path, host, 0), 0) << path;
        ASSERT_EQ(holder.close(), 0);
        dos::Handle out(t.dos);
        int rc = dos::kFileExists;
        std::string temp;
        for (int n = 0; n < 256 && rc == dos::kFileExists; ++n) {
          temp = base::strprintf("%s\\BRIMRS%02X.$$$", d, n);
          rc = out.create_new(temp, 0);
        }
        ASSERT_EQ(rc, 0) << "round " << round << ", " << path;
        uint32_t written = 0;
        ASSERT_EQ(t.dos.write(out.get(), host.data(), uint32_t(host.size()), written), 0);
        ASSERT_EQ(out.close(), 0);
        ASSERT_EQ(t.dos.replace(temp, path), 0) << path;
      }
    }
    EXPECT_TRUE(t.dos.store_failures(true).empty());
    for (const char* d : dirs)
      for (const std::string& host : hosts)
        EXPECT_EQ(t.get(std::string(d) + "\\" + host), host) << d << " " << host;
    EXPECT_EQ(work_files_left(t.c_root), 0);
  }
}

// Host-named files handed to the writers, among 8.3-named ones and a large
// one that keeps a writer busy, in the DOS name order of the catalogue:
// each lands under its host name and shows at once under the alias it was
// archived under; a spelling already there under another DOS name is
// left alone and the new file takes its DOS name.
TEST(WriteBehind, HostNamedFilesWrittenBehindKeepTheirNames) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 300; ++i) hosts.push_back(base::strprintf("small file number %05d.txt", i));
  const dos::FolderNames archived(hosts);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    brim_test::TempDos t;
    const char* dirs[] = {"C:\\P", "C:\\Q"};
    for (const char* d : dirs) ASSERT_EQ(t.dos.make_dir(d), 0);
    int i = 0;
    for (const auto& [name, host] : archived.entries()) {
      for (const char* d : dirs) {
        const std::string dir = d;
        const size_t size = i % 150 == 0 ? size_t(3) << 20 : size_t(i % 3) * 900;
        ASSERT_EQ(t.dos.store_behind(base::strprintf("%s\\F%05d.DAT", d, i),
                                     request(std::string(size, 'p'), 0x5021, 0)),
                  0);
        ++i;
        dos::StoreRequest req = request(host, 0x5021, 0);
        req.host_name = host;
        ASSERT_EQ(t.dos.store_behind(dir + "\\" + name, std::move(req)), 0) << name;
        if (i % 17 == 0) {  // a look while it may still be on its way
          uint8_t a = 0;
          ASSERT_EQ(t.dos.get_attrib(dir + "\\" + name, a), 0) << name;
        }
      }
    }
    EXPECT_TRUE(t.dos.store_failures(true).empty());
    EXPECT_EQ(work_files_left(t.c_root), 0);
    dos::Dos fresh({{'C', dos::DriveSpec{dos::DriveSpec::Kind::Fixed, t.c_root, "1.44M"}}});
    for (const char* d : dirs) {
      for (const auto& [name, host] : archived.entries()) {
        EXPECT_EQ(t.get(std::string(d) + "\\" + host), host) << d << " " << host;
        std::vector<std::string> names;
        ASSERT_EQ(fresh.host_names(std::string(d) + "\\" + name, names), 0) << name;
        EXPECT_EQ(names.back(), host) << name;
      }
    }
  }
  // A spelling there already, under a DOS name of its own.
  brim_test::TempDos t;
  t.put("C:\\D\\Long name here.txt", "theirs");
  const std::string theirs = dos::first_dos_name("Long name here.txt");
  const std::string ours = dos::dos_alias("Long name here.txt", 1);
  dos::StoreRequest req = request("ours", 0x5021, 0);
  req.host_name = "Long name here.txt";
  ASSERT_EQ(t.dos.store_behind("C:\\D\\" + ours, std::move(req)), 0);
  EXPECT_TRUE(t.dos.store_failures(true).empty());
  EXPECT_EQ(t.get("C:\\D\\Long name here.txt"), "theirs");
  EXPECT_EQ(t.get("C:\\D\\" + ours), "ours");
  EXPECT_EQ(names_in(t.dos, "C:\\D"), (std::set<std::string>{".", "..", theirs, ours}));
}

}  // namespace
