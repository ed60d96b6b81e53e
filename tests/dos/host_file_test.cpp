// Host files read outside the drives (the help file, the files a compress
// worker reads): what opens, what each refusal says, and the stamps.
#include "dos/host_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "dos/errors.h"
#include "support/files.h"

namespace {

TEST(HostFile, OpensOnlyRegularFilesAndSaysWhyNot) {
  brim_test::TempDir tmp;
  const std::string dir = tmp.path();
  brim_test::write_file(dir + "/file.txt", "contents");
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    int rc;
  };
  const Case cases[] = {
      {"file.txt", dos::kOk},
      {"missing.txt", dos::kFileNotFound},
      {"file.txt/below", dos::kPathNotFound},
      {".", dos::kAccessDenied},
      {"fifo", dos::kAccessDenied},  // refused at once, never waited on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos::HostFile f;
    EXPECT_EQ(f.open(dir + "/" + c.name), c.rc);
    EXPECT_EQ(f.is_open(), c.rc == dos::kOk);
  }
}

TEST(HostFile, ReadsSeeksAndKeepsTheStampItWasOpenedWith) {
  brim_test::TempDir tmp;
  const std::string path = tmp.path() + "/f.bin";
  brim_test::write_file(path, "0123456789");
  dos::HostFile f;
  ASSERT_EQ(f.open(path), dos::kOk);
  char buf[16] = {};
  uint32_t got = 0;
  ASSERT_EQ(f.seek(4), dos::kOk);
  ASSERT_EQ(f.read(buf, sizeof buf, got), dos::kOk);
  EXPECT_EQ(std::string(buf, got), "456789");
  dos::HostStamp opened, now;
  ASSERT_TRUE(f.opened_stamp(opened));
  ASSERT_TRUE(f.stamp(now));
  EXPECT_TRUE(opened == now);
  EXPECT_EQ(opened.size, 10u);
  // Grown after the open: the opened stamp stays, the stamp now differs.
  brim_test::write_file(path, "0123456789ab");
  ASSERT_TRUE(f.opened_stamp(opened));
  ASSERT_TRUE(f.stamp(now));
  EXPECT_FALSE(opened == now);
  EXPECT_EQ(opened.size, 10u);
  dos::HostFile closed;
  EXPECT_FALSE(closed.opened_stamp(opened));
  EXPECT_EQ(closed.read(buf, 1, got), dos::kInvalidHandle);
}

}  // namespace
