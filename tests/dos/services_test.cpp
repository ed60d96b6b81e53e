// The rest of DOS: clock, version, verify, motor count, memory, commands,
// program directory.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dos.h"

namespace {

// Three sources are tried in turn: a readable BRIMVALE_NOW, an unreadable one, and a clock set by
// the caller. The variable has to be set before each TempDos is made.
TEST(Services, ClockFromSetClockOrBrimvaleNow) {
  ::setenv("BRIMVALE_NOW", "1992-03-14 15:09:26", 1);
  brim_test::TempDos fixed;
  dos::DateTime n = fixed.dos.now();
  EXPECT_EQ(n.year, 1992);
  EXPECT_EQ(n.month, 3);
  EXPECT_EQ(n.day, 14);
  EXPECT_EQ(n.hour, 15);
  EXPECT_EQ(n.minute, 9);
  EXPECT_EQ(n.second, 26);
  // Weekdays count from Sunday as 0, as in DOS, so Saturday is 6.
  EXPECT_EQ(n.weekday, 6);  // a Saturday
  ::setenv("BRIMVALE_NOW", "not a date", 1);
  brim_test::TempDos bad;
  EXPECT_GE(bad.dos.now().year, 2020);  // falls back to the host clock
  ::unsetenv("BRIMVALE_NOW");
  brim_test::TempDos t;
  t.dos.set_clock([] {
    dos::DateTime d;
    d.year = 1999;
    return d;
  });
  EXPECT_EQ(t.dos.now().year, 1999);
}

// BRIMVALE_NOW is read when Dos is made: changing it later moves no clock,
// and set_clock still wins over it.
TEST(Services, BrimvaleNowIsReadOnceAtStart) {
  ::setenv("BRIMVALE_NOW", "2001-02-03 04:05:06", 1);
  brim_test::TempDos t;
  ::setenv("BRIMVALE_NOW", "1999-12-31 23:59:58", 1);
  EXPECT_EQ(t.dos.now().year, 2001);
  ::unsetenv("BRIMVALE_NOW");
  EXPECT_EQ(t.dos.now().year, 2001);
  // A second look at the variable would have given 58 here, from the value set after t was made.
  EXPECT_EQ(t.dos.now().second, 6);
  t.dos.set_clock([] {
    dos::DateTime d;
    d.year = 1985;
    return d;
  });
  EXPECT_EQ(t.dos.now().year, 1985);
}

// The directory words: year-1980 in bits 9-15, month 5-8, day 0-4; hours
// 11-15, minutes 5-10, seconds/2 0-4.
TEST(Services, PackDateTimeGivesTheDirectoryWords) {
  dos::DateTime t;
  t.year = 1992;
  t.month = 3;
  t.day = 14;
  t.hour = 15;
  t.minute = 9;
  // An odd second shows the loss in the format: 27 / 2 is stored as 13, which reads back as 26.
  t.second = 27;
  uint16_t date = 0, time = 0;
  dos::pack_date_time(t, date, time);
  // 1992 - 1980 = 12, and 12 << 9 is 0x1800; month 3 << 5 is 0x60 and day 14 is 0x0E, together
  // 0x186E.
  EXPECT_EQ(date, 0x186E);
  // 15 << 11 is 0x7800, 9 << 5 is 0x120 and the halved second is 0x0D, together 0x792D.
  EXPECT_EQ(time, 0x792D);
}

TEST(Services, VersionVerifyMotorMemory) {
  brim_test::TempDos t;
  // The major version is in the high byte and the minor in the low one: 5.00.
  EXPECT_EQ(t.dos.version(), 0x0500);
  EXPECT_FALSE(t.dos.verify());
  // Verify may not change the result of a write, so the file must read back the same with it on.
  t.dos.set_verify(true);
  int h;
  ASSERT_EQ(t.dos.create("C:\\V.TXT", 0, h), 0);
  uint32_t n;
  EXPECT_EQ(t.dos.write(h, "verified", 8, n), 0);
  EXPECT_EQ(0, t.dos.close(h));
  EXPECT_EQ(t.get("C:\\V.TXT"), "verified");
  // motor_count returns a reference, so callers set the count by assigning to the call.
  t.dos.motor_count() = 37;
  EXPECT_EQ(t.dos.motor_count(), 37);
  EXPECT_GT(t.dos.free_memory(), 0u);
  // The upper bound is the largest signed 32-bit number, so the result never turns negative in a
  // caller that keeps it as one.
  EXPECT_LE(t.dos.free_memory(), 0x7FFFFFFFu);
}

TEST(Services, RunCommandStatusNulAndCurrentDirectory) {
  brim_test::TempDos t;
  const char* old = std::getenv("COMSPEC");
  std::string saved = old ? old : "";
  ::unsetenv("COMSPEC");
  EXPECT_EQ(t.dos.run_command("exit 3"), 3);
  // Passed on unchanged, this would make a host file called nul in the current directory, here the
  // root of C:.
  EXPECT_EQ(t.dos.run_command("echo hidden > nul"), 0);
  EXPECT_FALSE(std::filesystem::exists(t.c_root + "/nul"));
  ASSERT_EQ(t.dos.make_dir("C:\\WORK"), 0);
  ASSERT_EQ(t.dos.change_dir("C:\\WORK"), 0);
  // Commands start in the current DOS directory, so the relative OUT.TXT lands in C:\WORK.
  EXPECT_EQ(t.dos.run_command("pwd > OUT.TXT"), 0);
  std::string pwd = t.get("C:\\WORK\\OUT.TXT");
  EXPECT_NE(pwd.find("/WORK"), std::string::npos) << pwd;
  ::setenv("COMSPEC", "/bin/sh", 1);
  EXPECT_EQ(t.dos.run_command("exit 5"), 5);
  ::setenv("COMSPEC", "/no/such/shell", 1);  // not runnable: /bin/sh
  EXPECT_EQ(t.dos.run_command("exit 6"), 6);
  // The old pointer is only tested for null here, which tells an unset variable from an empty one;
  // the value comes from the copy.
  if (old)
    ::setenv("COMSPEC", saved.c_str(), 1);
  else
    ::unsetenv("COMSPEC");
}

TEST(Services, ChildEnvironmentReachesCommandsOnly) {
  brim_test::TempDos t;
  ::setenv("PROMPT", "$P$G", 1);
  t.dos.set_child_environment("PROMPT", "Type 'EXIT' to return to BRIMVALE$_$P$G");
  // The double quotes keep the value in one piece, and the shell does not expand the $ signs
  // inside it a second time.
  EXPECT_EQ(t.dos.run_command("echo \"$PROMPT\" > ENV.TXT"), 0);
  EXPECT_EQ(t.get("C:\\ENV.TXT"), "Type 'EXIT' to return to BRIMVALE$_$P$G\n");
  // The process keeps its own PROMPT: the override is applied for the child alone.
  EXPECT_STREQ(std::getenv("PROMPT"), "$P$G");
  ::unsetenv("PROMPT");
}

TEST(Services, ProgramDirectory) {
  brim_test::TempDos t;
  brim_test::write_file(t.c_root + "/Apps/Brim/brim", "exe");
  // The result is the folder of the program in DOS form, in capitals and with a final backslash,
  // so a file name can be added directly.
  EXPECT_EQ(t.dos.locate_program_dir(t.c_root + "/Apps/Brim/brim"), "C:\\APPS\\BRIM\\");
  // locate_program_dir also stores its answer, which program_dir then returns.
  EXPECT_EQ(t.dos.program_dir(), "C:\\APPS\\BRIM\\");
  brim_test::write_file(t.c_root + "/run", "exe");
  // In the root the backslash is not doubled.
  EXPECT_EQ(t.dos.locate_program_dir(t.c_root + "/run"), "C:\\");
  // A folder that is not 8.3, or outside every drive: C:\BRIM\, made.
  brim_test::write_file(t.c_root + "/Long Folder/brim", "exe");
  // "Long Folder" has a blank and eleven characters, so no DOS path can name it.
  EXPECT_EQ(t.dos.locate_program_dir(t.c_root + "/Long Folder/brim"), "C:\\BRIM\\");
  EXPECT_TRUE(std::filesystem::is_directory(t.c_root + "/BRIM"));
  brim_test::write_file(t.scratch() + "/elsewhere/brim", "exe");
  EXPECT_EQ(t.dos.locate_program_dir(t.scratch() + "/elsewhere/brim"), "C:\\BRIM\\");
  EXPECT_FALSE(dos::executable_path().empty());
}

TEST(Services, CurrentDrivePerDriveDirectories) {
  brim_test::TempDos t(true);
  EXPECT_EQ(t.dos.current_drive(), 'C');
  ASSERT_EQ(t.dos.make_dir("D:\\DD"), 0);
  ASSERT_EQ(t.dos.change_dir("D:\\DD"), 0);  // does not change drives
  EXPECT_EQ(t.dos.current_drive(), 'C');
  ASSERT_EQ(t.dos.set_current_drive('d'), 0);
  int h;
  // With D: current, a bare name goes to the directory set for D: above, while "C:FILE.TXT" below
  // still uses that of C:.
  ASSERT_EQ(t.dos.create("FILE.TXT", 0, h), 0);
  EXPECT_EQ(0, t.dos.close(h));
  EXPECT_TRUE(std::filesystem::exists(t.d_root + "/DD/FILE.TXT"));
  EXPECT_EQ(t.dos.full_path("FILE.TXT"), "D:\\DD\\FILE.TXT");
  EXPECT_EQ(t.dos.full_path("C:FILE.TXT"), "C:\\FILE.TXT");
  std::string cwd;
  EXPECT_EQ(t.dos.current_dir('Q', cwd), dos::kInvalidDrive);
}

TEST(Services, OnlyRedirectionsToNulBecomeDevNull) {
  // nul is replaced only as a whole word right after a redirection sign, with or without blanks
  // between. Quoted text, plain arguments and longer names such as nul.txt or nul2 stay as they
  // are.
  const struct {
    const char* command;
    const char* shell;
  } cases[] = {
      {"dir >nul", "dir >/dev/null"},
      {"dir > nul", "dir > /dev/null"},
      {"dir >>NUL", "dir >>/dev/null"},
      {"dir 2>nul", "dir 2>/dev/null"},
      {"sort <nul >out.txt", "sort </dev/null >out.txt"},
      {"echo rm nul", "echo rm nul"},
      {"echo \"a >nul\" 'b >nul'", "echo \"a >nul\" 'b >nul'"},
      {"copy nul x >nul.txt", "copy nul x >nul.txt"},
      {"dir >nul2", "dir >nul2"},
      {"nul", "nul"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::map_nul_redirections(c.command), c.shell) << c.command;
}

}  // namespace
