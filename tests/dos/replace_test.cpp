// Replacing a file by another in one step (what packing the file index
// relies on): on fixed and in-memory drives the new file takes the old
// name; every refusal leaves both files as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include "dos/host_names.h"
#include "support/temp_dos.h"

namespace {

void make(dos::Dos& dos, const std::string& path, const std::string& data) {
  int h = -1;
  ASSERT_EQ(dos.create(path, 0, h), 0) << path;
  uint32_t n = 0;
  ASSERT_EQ(dos.write(h, data.data(), uint32_t(data.size()), n), 0);
  EXPECT_EQ(dos.commit(h), 0);
  ASSERT_EQ(dos.close(h), 0);
}
std::string contents(dos::Dos& dos, const std::string& path) {
  int h = -1;
  if (dos.open(path, dos::OpenMode::Read, h) != 0) return "<missing>";
  char buf[64];
  uint32_t got = 0;
  EXPECT_EQ(0, dos.read(h, buf, sizeof buf, got));
  EXPECT_EQ(0, dos.close(h));
  return std::string(buf, got);
}

TEST(Replace, TheNewFileTakesTheOldNameOnFixedAndMemoryDrives) {
  brim_test::TempDos t;
  t.mount_memory('A');
  for (const char* drive : {"C:", "A:"}) {
    const std::string tmp = std::string(drive) + "\\BRIM.TMP",
                      index = std::string(drive) + "\\IX.DAT";
    make(t.dos, tmp, "packed");
    make(t.dos, index, "old index");
    EXPECT_EQ(t.dos.replace(tmp, index), 0) << drive;
    EXPECT_EQ(contents(t.dos, index), "packed") << drive;
    EXPECT_EQ(contents(t.dos, tmp), "<missing>") << drive;
  }
}

TEST(Replace, RefusalsChangeNothing) {
  brim_test::TempDos t;
  ASSERT_EQ(t.dos.make_dir("C:\\SUB"), 0);
  make(t.dos, "C:\\NEW.TMP", "packed");
  make(t.dos, "C:\\SUB\\IX.DAT", "other folder");
  make(t.dos, "C:\\RO.DAT", "read only");
  ASSERT_EQ(t.dos.set_attrib("C:\\RO.DAT", dos::attr::kReadOnly), 0);
  const struct {
    const char* to;
    int error;
  } cases[] = {
      {"C:\\GONE.DAT", dos::kFileNotFound},     // nothing to replace: use rename
      {"C:\\SUB\\IX.DAT", dos::kAccessDenied},  // another directory
      {"C:\\RO.DAT", dos::kAccessDenied},       // read-only
      {"C:\\SUB", dos::kAccessDenied},          // a directory
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.dos.replace("C:\\NEW.TMP", c.to), c.error) << c.to;
    EXPECT_EQ(contents(t.dos, "C:\\NEW.TMP"), "packed") << c.to;
  }
  EXPECT_EQ(contents(t.dos, "C:\\SUB\\IX.DAT"), "other folder");
  EXPECT_EQ(contents(t.dos, "C:\\RO.DAT"), "read only");
}

}  // namespace

// The stamp of an open handle is the stamp of the file it opened: a file
// put in its name's place afterwards has another, and a write to the file
// itself changes it. Devices and closed handles have none.
TEST(FileStamp, IsTheOpenFilesOwnOnFixedAndMemoryDrives) {
  brim_test::TempDos t;
  t.mount_memory('A');
  for (const char* drive : {"C:", "A:"}) {
    SCOPED_TRACE(drive);
    const std::string name = std::string(drive) + "\\W.DAT", other = std::string(drive) + "\\N.TMP";
    make(t.dos, name, "first");
    int h = -1;
    ASSERT_EQ(t.dos.open(name, dos::OpenMode::Read, h), 0);
    dos::HostStamp opened, again;
    ASSERT_EQ(t.dos.file_stamp(h, opened), 0);
    EXPECT_EQ(opened.size, 5u);
    make(t.dos, other, "other");  // the same size
    ASSERT_EQ(t.dos.replace(other, name), 0);
    ASSERT_EQ(t.dos.file_stamp(h, again), 0);
    // Still the file opened (its ctime may move as it loses its name).
    EXPECT_EQ(again.inode, opened.inode);
    EXPECT_EQ(again.mtime_ns, opened.mtime_ns);
    int now = -1;
    ASSERT_EQ(t.dos.open(name, dos::OpenMode::ReadWrite, now), 0);
    dos::HostStamp replaced, written;
    ASSERT_EQ(t.dos.file_stamp(now, replaced), 0);
    EXPECT_NE(replaced, opened);
    uint32_t n = 0;
    ASSERT_EQ(t.dos.write(now, "OTHER", 5, n), 0);
    ASSERT_EQ(t.dos.file_stamp(now, written), 0);
    EXPECT_NE(written, replaced);
    EXPECT_EQ(t.dos.close(now), 0);
    EXPECT_EQ(t.dos.close(h), 0);
    EXPECT_EQ(t.dos.file_stamp(h, again), dos::kInvalidHandle);
  }
  int nul = -1;
  ASSERT_EQ(t.dos.open("NUL", dos::OpenMode::Write, nul), 0);
  dos::HostStamp none;
  EXPECT_EQ(t.dos.file_stamp(nul, none), dos::kInvalidFunction);
  EXPECT_EQ(t.dos.close(nul), 0);
}

// The host path a handle was opened by: the host name behind an alias, the
// path as opened even once the file is renamed; none on a memory drive, a
// device or a closed handle.
TEST(FileHostPath, IsThePathTheFileWasOpenedBy) {
  brim_test::TempDos t;
  t.mount_memory('A');
  brim_test::write_file(t.c_root + "/Long Report.txt", "report");
  const std::string alias = "C:\\" + dos::dos_alias("Long Report.txt", 0);
  int h = -1;
  ASSERT_EQ(t.dos.open(alias, dos::OpenMode::Read, h), 0);
  EXPECT_EQ(t.dos.file_host_path(h), t.c_root + "/Long Report.txt");
  std::filesystem::rename(t.c_root + "/Long Report.txt", t.c_root + "/moved.txt");
  EXPECT_EQ(t.dos.file_host_path(h), t.c_root + "/Long Report.txt");
  EXPECT_EQ(t.dos.close(h), 0);
  EXPECT_EQ(t.dos.file_host_path(h), "");
  make(t.dos, "A:\\M.DAT", "memory");
  ASSERT_EQ(t.dos.open("A:\\M.DAT", dos::OpenMode::Read, h), 0);
  EXPECT_EQ(t.dos.file_host_path(h), "");
  EXPECT_EQ(t.dos.close(h), 0);
  ASSERT_EQ(t.dos.open("NUL", dos::OpenMode::Write, h), 0);
  EXPECT_EQ(t.dos.file_host_path(h), "");
  EXPECT_EQ(t.dos.close(h), 0);
}
