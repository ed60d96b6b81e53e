// The Linux install: `cmake --install` into a temporary prefix puts the
// programs, BRIM.HLP and the manual pages where they belong; the installed
// brim finds its help file, and man renders both pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/harness.h"

namespace {
namespace fs = std::filesystem;

TEST(LinuxInstall, InstalledBrimFindsItsHelpAndTheManualPagesRender) {
  e2e::Sandbox box;
  const fs::path prefix = box.root() / "prefix";
  const char* build = std::getenv("BRIM_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  ASSERT_EQ(e2e::sh(std::string(BRIM_CMAKE_COMMAND) + " --install " + e2e::shell_quote(build) +
                    " --prefix " + e2e::shell_quote(prefix.string()) + " >/dev/null"),
            0);
  for (const char* p :
       {"bin/brim", "bin/brim-disk", "bin/brim-dcl", "bin/brim-install", "share/brimvale/BRIM.HLP",
        "share/man/man1/brim.1", "share/man/man1/brim-disk.1"})
    EXPECT_TRUE(fs::exists(prefix / p)) << p;
  EXPECT_FALSE(fs::exists(prefix / "bin" / "BRIM.HLP"));

  // F1 on the main menu shows the help index read from share/brimvale.
  box.program = prefix / "bin" / "brim";
  // (Past the defaults form of the first start.)
  const e2e::Run run = box.run({"ESC", "F1"});
  ASSERT_EQ(run.status, 99) << run.err;
  ASSERT_GE(run.screens.size(), 3u);
  EXPECT_TRUE(run.screens[2].contains("BRIMVALE HELP #0")) << run.screens[2].text();

  if (e2e::sh("command -v man >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "man is not installed (Debian packages man-db, groff-base): the manual pages "
                    "were installed but not rendered";
  for (const char* page : {"brim", "brim-disk"}) {
    const fs::path out = box.root() / (std::string(page) + ".txt");
    const fs::path src = prefix / "share/man/man1" / (std::string(page) + ".1");
    ASSERT_EQ(e2e::sh("MANWIDTH=80 man -l " + e2e::shell_quote(src.string()) + " >" +
                      e2e::shell_quote(out.string()) + " 2>&1"),
              0)
        << page;
    const std::string text = brim_test::read_file(out);
    for (const char* section :
         {"NAME", "SYNOPSIS", "THE DISKETTE BOX", "HEADLESS MODE", "EXIT STATUS"})
      EXPECT_NE(text.find(section), std::string::npos) << page << ": " << section;
    EXPECT_EQ(text.find("warning"), std::string::npos) << text;
  }
  const std::string brim = brim_test::read_file(box.root() / "brim.txt");
  for (const char* word : {"/ID:xxx", "BRIMVALE_DRIVES", "diskette:BOX", "BRIMVALE_KEYS", "99"})
    EXPECT_NE(brim.find(word), std::string::npos) << word;
}
}  // namespace
