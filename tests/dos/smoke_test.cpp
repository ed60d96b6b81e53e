/*
 * Writes a file on the emulated C: drive and reads it back under other spellings of its name, so
 * neither letter case nor slash direction may matter.
 */
#include <gtest/gtest.h>

#include "support/temp_dos.h"

TEST(DosSmoke, CreateWriteReadBack) {
  brim_test::TempDos t;
  int h = -1;
  ASSERT_EQ(t.dos.create("C:\\hello.txt", 0, h), 0);
  // Handles 0 to 4 are the standard DOS ones, so a new file gets 5 or higher.
  EXPECT_GE(h, 5);
  uint32_t n = 0;
  ASSERT_EQ(t.dos.write(h, "abc", 3, n), 0);
  EXPECT_EQ(n, 3u);
  ASSERT_EQ(t.dos.close(h), 0);
  EXPECT_EQ(t.get("C:\\HELLO.TXT"), "abc");
  ASSERT_EQ(t.dos.open("c:/Hello.Txt", dos::OpenMode::Read, h), 0);
  char buf[8] = {};
  ASSERT_EQ(t.dos.read(h, buf, 8, n), 0);
  EXPECT_EQ(std::string(buf, n), "abc");
  t.dos.close(h);
}
