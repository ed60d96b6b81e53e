// The launcher texts byte for byte, and shell quoting.
#include "installer/launcher.h"

#include <gtest/gtest.h>

namespace {
TEST(BatchFile, FiveDosLinesForTheProgramDirectory) {
  // Written out by hand: the drive, the directory without it, nine
  // arguments, the return to the root (with its blank), each line CR LF.
  const std::string expected =
      "@echo off\r\n"
      "D:\r\n"
      "cd \\ARC\\BRIM\r\n"
      "BRIM.EXE %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n"
      "cd \\ \r\n";
  EXPECT_EQ(installer::batch_file("D:\\ARC\\BRIM", "BRIM.EXE"), expected);
  // A program directory at the root of a drive.
  EXPECT_EQ(installer::batch_file("E:\\", "BRIM.EXE"),
            "@echo off\r\nE:\r\ncd \\\r\nBRIM.EXE %1 %2 %3 %4 %5 %6 %7 %8 %9\r\ncd \\ \r\n");
}

TEST(ShellLauncher, ChangesToTheProgramFolderAndPassesTheArguments) {
  // The folder it was started in goes on in BRIMVALE_PWD.
  EXPECT_EQ(installer::shell_launcher("/srv/d/ARC/BRIM", "brim"),
            "#!/bin/sh\n"
            "# BRIMVALE launcher written by brim-install: the steps of BRIM.BAT.\n"
            "BRIMVALE_PWD=$(pwd) && export BRIMVALE_PWD\n"
            "cd '/srv/d/ARC/BRIM' || exit 1\n"
            "exec ./brim \"$@\"\n");
}

TEST(ShellQuote, NothingInTheTextIsShellSyntax) {
  struct Case {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"/plain/path", "'/plain/path'"},
      {"/with space/x", "'/with space/x'"},
      {"/it's", "'/it'\\''s'"},
      {"/$(rm -rf x);`y`", "'/$(rm -rf x);`y`'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(installer::shell_quote(c.text), c.quoted) << c.text;
}
}  // namespace
