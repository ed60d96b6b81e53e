// Critical errors on removable media: retry, fail, abort, the default hook.
#include <gtest/gtest.h>

#include "support/memory_drive.h"
#include "support/temp_dos.h"

namespace {

using dos::CriticalAnswer;
using dos::CriticalError;

// No hook is set, so each failing call comes back at once with its code. A count of 1 after open
// shows that it was not retried.
TEST(Critical, DefaultHookFailsTheCall) {
  brim_test::TempDos t;
  auto& a = t.mount_memory('A');
  a.set_empty(true);
  int h;
  EXPECT_EQ(t.dos.open("A:\\X.DAT", dos::OpenMode::Read, h), dos::kNotReady);
  EXPECT_EQ(a.raised(), 1);
  dos::DiskFree f;
  EXPECT_EQ(t.dos.free_space('A', f), dos::kNotReady);
}

TEST(Critical, RetryAfterTheDisketteIsInsertedSucceeds) {
  brim_test::TempDos t;
  auto& a = t.mount_memory('A');
  a.set_empty(true);
  std::vector<CriticalError> seen;
  // The first Retry changes nothing, so the second attempt fails as well and the hook is asked
  // again. The drive is filled only then, which makes two errors for one create.
  t.dos.set_critical_hook([&](const CriticalError& e) {
    seen.push_back(e);
    if (seen.size() == 2) a.set_empty(false);  // the user puts a diskette in
    return CriticalAnswer::Retry;
  });
  int h;
  ASSERT_EQ(t.dos.create("A:\\X.DAT", 0, h), 0);
  EXPECT_EQ(0, t.dos.close(h));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].code, 2);  // not ready
  EXPECT_EQ(seen[0].drive, 0);
  // The flag tells what the call was about to do, not what went wrong: create counts as writing
  // even with an empty drive.
  EXPECT_TRUE(seen[0].writing);
  EXPECT_FALSE(seen[0].device);
  // The word packs the error as DOS hands it to a critical error handler. The bits expected to be
  // set here add up to 0x1900; those not checked below are left open.
  uint16_t w = seen[0].status_word();
  EXPECT_EQ(w & 0xFF, 0);    // drive A
  EXPECT_TRUE(w & 0x0100);   // writing
  EXPECT_TRUE(w & 0x0800);   // fail allowed
  EXPECT_TRUE(w & 0x1000);   // retry allowed
  EXPECT_FALSE(w & 0x2000);  // ignore not allowed
  EXPECT_FALSE(w & 0x8000);  // a disk, not a character device
}

// arrange is a plain function pointer, so the lambdas in the table cannot capture anything. code
// is what the hook sees, while fail_rc is what the caller gets once the hook answers Fail.
struct FaultCase {
  const char* name;
  void (*arrange)(dos::MemoryDrive&);
  bool writing;
  uint8_t code;
  int fail_rc;
};

TEST(Critical, EachMediaFaultFailsWithItsCode) {
  const FaultCase cases[] = {
      {"empty read", [](dos::MemoryDrive& d) { d.set_empty(true); }, false, 2, dos::kNotReady},
      {"protected write", [](dos::MemoryDrive& d) { d.set_write_protected(true); }, true, 0,
       dos::kWriteProtect},
      {"bad sector read", [](dos::MemoryDrive& d) { d.set_bad_sectors(true); }, false, 4,
       dos::kCrcError},
      {"bad sector write", [](dos::MemoryDrive& d) { d.set_bad_sectors(true); }, true, 10,
       dos::kWriteFault},
  };
  for (const auto& c : cases) {
    // A new Dos for each case, so a fault set on one drive does not carry over into the next.
    brim_test::TempDos t;
    auto& a = t.mount_memory('B');
    int h;
    ASSERT_EQ(t.dos.create("B:\\F.DAT", 0, h), 0);
    uint32_t n;
    ASSERT_EQ(t.dos.write(h, "data", 4, n), 0);
    // The file is made and rewound before the fault is arranged, so the call under test is the
    // first to meet it. Without the seek the read would start at the end of the file. n receives
    // the new position here.
    ASSERT_EQ(t.dos.seek(h, 0, dos::Whence::Start, n), 0);
    std::vector<CriticalError> seen;
    t.dos.set_critical_hook([&](const CriticalError& e) {
      seen.push_back(e);
      return CriticalAnswer::Fail;
    });
    c.arrange(a);
    char buf[4];
    int rc = c.writing ? t.dos.write(h, "more", 4, n) : t.dos.read(h, buf, 4, n);
    EXPECT_EQ(rc, c.fail_rc) << c.name;
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].code, c.code) << c.name;
    EXPECT_EQ(seen[0].drive, 1) << c.name;
    EXPECT_EQ(seen[0].writing, c.writing) << c.name;
    // The fault is still in force, yet closing must succeed without needing the medium.
    EXPECT_EQ(0, t.dos.close(h));
  }
}

TEST(Critical, WriteProtectOnlyStopsWrites) {
  brim_test::TempDos t;
  auto& a = t.mount_memory('A');
  int h;
  ASSERT_EQ(t.dos.create("A:\\F.DAT", 0, h), 0);
  EXPECT_EQ(0, t.dos.close(h));
  a.set_write_protected(true);
  EXPECT_EQ(t.dos.open("A:\\F.DAT", dos::OpenMode::Read, h), 0);
  EXPECT_EQ(0, t.dos.close(h));
  EXPECT_EQ(t.dos.remove("A:\\F.DAT"), dos::kWriteProtect);
  EXPECT_EQ(t.dos.make_dir("A:\\D"), dos::kWriteProtect);
  // One error each for remove and make_dir; opening the file for reading raised none.
  EXPECT_EQ(a.raised(), 2);
}

TEST(Critical, AbortEndsTheProgramWithStatus2) {
  brim_test::TempDos t;
  auto& a = t.mount_memory('A');
  a.set_empty(true);
  t.dos.set_critical_hook([](const CriticalError&) { return CriticalAnswer::Abort; });
  int h;
  try {
    // open has to throw before it returns, so reaching FAIL means that the abort was lost.
    EXPECT_EQ(0, t.dos.open("A:\\X", dos::OpenMode::Read, h));
    FAIL() << "no ProgramExit";
  } catch (const base::ProgramExit& e) {
    EXPECT_EQ(e.status, 2);
  }
}

TEST(Critical, AnswersTheErrorDoesNotAllowAreMapped) {
  brim_test::TempDos t;
  std::vector<CriticalAnswer> answers;
  CriticalAnswer give = CriticalAnswer::Ignore;
  // The hook reads give by reference, so assigning to it changes the next answer without setting a
  // new hook.
  t.dos.set_critical_hook([&](const CriticalError&) { return give; });
  CriticalError e;
  e.allow_ignore = false;
  EXPECT_EQ(t.dos.raise(e), CriticalAnswer::Fail);  // ignore not allowed: fail
  e.allow_ignore = true;
  EXPECT_EQ(t.dos.raise(e), CriticalAnswer::Ignore);
  give = CriticalAnswer::Retry;
  e.allow_retry = false;
  EXPECT_EQ(t.dos.raise(e), CriticalAnswer::Fail);
  give = CriticalAnswer::Fail;
  // Retry is still switched off from the step before, and Fail is now refused as well. raise
  // therefore does not return.
  e.allow_fail = false;  // DOS turns a fail it does not allow into abort
  EXPECT_THROW(t.dos.raise(e), base::ProgramExit);
}

TEST(Critical, UnmountedDisketteKindIsNotReadyUnmappedIsInvalid) {
  std::map<char, dos::DriveSpec> extra;
  extra['A'] = dos::DriveSpec{dos::DriveSpec::Kind::DisketteBox, "/nonexistent/box", "1.44M"};
  // With no factory the diskette drive is never built. Its table entry alone makes it exist and
  // count as removable, and access finds it not ready. B: has no entry at all, so it is an invalid
  // drive.
  brim_test::TempDos t(false, nullptr, extra);
  int h;
  EXPECT_TRUE(t.dos.drive_exists('A'));
  EXPECT_TRUE(t.dos.is_removable('A'));
  EXPECT_FALSE(t.dos.is_removable('C'));
  EXPECT_EQ(t.dos.open("A:\\X", dos::OpenMode::Read, h), dos::kNotReady);
  EXPECT_EQ(t.dos.open("B:\\X", dos::OpenMode::Read, h), dos::kInvalidDrive);
  EXPECT_EQ(t.dos.set_current_drive('B'), dos::kInvalidDrive);
  // The dereferenced temporary gives the call something to write to and lives until the statement
  // ends.
  EXPECT_EQ(t.dos.get_device_params('C', *std::make_unique<dos::DeviceParams>()),
            dos::kInvalidFunction);
}

TEST(Critical, FactoryBuildsDrivesAndSeesTheRaiser) {
  std::map<char, dos::DriveSpec> extra;
  extra['A'] = dos::DriveSpec{dos::DriveSpec::Kind::DisketteBox, "/box", "720K"};
  std::vector<std::string> made;
  // Called once for each drive in the table, in letter order, while the Dos is being built. It
  // uses made by reference, so made is declared before t.
  dos::DriveFactory factory = [&](char letter, const dos::DriveSpec& entry,
                                  dos::CriticalRaiser& raiser) -> std::unique_ptr<dos::Drive> {
    made.push_back(std::string(1, letter) + entry.diskette_type);
    if (entry.kind != dos::DriveSpec::Kind::DisketteBox) return nullptr;  // fixed: default back end
    return std::make_unique<dos::MemoryDrive>(raiser, uint8_t(letter - 'A'));
  };
  brim_test::TempDos t(false, factory, extra);
  EXPECT_EQ(made, (std::vector<std::string>{"A720K", "C1.44M"}));
  int h;
  ASSERT_EQ(t.dos.create("A:\\F", 0, h), 0);
  EXPECT_EQ(0, t.dos.close(h));
  ASSERT_EQ(t.dos.create("C:\\F", 0, h), 0);
  EXPECT_EQ(0, t.dos.close(h));
  // The file turns up in the host folder, so returning null for C: did leave it to the default
  // back end.
  EXPECT_TRUE(std::filesystem::exists(t.c_root + "/F"));
}

TEST(Critical, MemoryDriveFreeSpaceFollowsItsGeometry) {
  brim_test::TempDos t;
  auto& a = t.mount_memory('A');
  // Two sectors of 512 bytes make a 1K cluster, and ten of them hold 10240 bytes. The write of
  // 20000 below would need 20 clusters, so it stops when the ten are used up.
  a.set_geometry(2, 512, 10);  // ten 1K clusters
  dos::DiskFree f;
  ASSERT_EQ(t.dos.free_space('A', f), 0);
  EXPECT_EQ(f.free_clusters, 10);
  EXPECT_EQ(f.free_bytes(), 10240u);
  int h;
  ASSERT_EQ(t.dos.create("A:\\F", 0, h), 0);
  std::string big(20000, 'x');
  uint32_t n;
  ASSERT_EQ(t.dos.write(h, big.data(), uint32_t(big.size()), n), 0);
  EXPECT_EQ(n, 10240u);  // disk full: short count, no error
  EXPECT_EQ(0, t.dos.close(h));
  ASSERT_EQ(t.dos.free_space('A', f), 0);
  EXPECT_EQ(f.free_clusters, 0);
  a.set_reserved_clusters(0);
}

}  // namespace
