// The owning file handle: closes on every way out, hands over on a move.
#include "dos/handle.h"

#include <gtest/gtest.h>

#include "support/temp_dos.h"

namespace {

// The DOS handle numbers a scope opened are free again after it.
TEST(Handle, ClosesAtScopeEndAndAfterMove) {
  brim_test::TempDos t;
  int first = -1;
  {
    dos::Handle h(t.dos);
    ASSERT_EQ(h.create("C:\\A.TXT", 0), 0);
    first = h.get();
    dos::Handle moved = std::move(h);
    EXPECT_FALSE(h.is_open());
    EXPECT_EQ(moved.get(), first);
  }
  dos::Handle again(t.dos);
  ASSERT_EQ(again.open("C:\\A.TXT", dos::OpenMode::Read), 0);
  EXPECT_EQ(again.get(), first);  // the number was given back
  EXPECT_EQ(again.close(), 0);
  EXPECT_EQ(again.close(), 0);  // a second close is harmless
}

TEST(Handle, FailedOpenOwnsNothing) {
  brim_test::TempDos t;
  dos::Handle h(t.dos);
  EXPECT_EQ(h.open("C:\\MISSING.TXT", dos::OpenMode::Read), 2);
  EXPECT_FALSE(h.is_open());
  int raw = -1;
  ASSERT_EQ(t.dos.create("C:\\B.TXT", 0, raw), 0);
  dos::Handle adopted(t.dos, raw);
  EXPECT_EQ(adopted.release(), raw);
  EXPECT_EQ(t.dos.close(raw), 0);
}
}  // namespace
