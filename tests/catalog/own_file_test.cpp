// The program's own files in its directory: never archived, deleted or
// stubbed, whatever installation ID they belong to.
#include <gtest/gtest.h>

#include "catalog/catalog.h"

namespace {
// The directory must match exactly, ignoring case, so subdirectories and other drives don't count.
// An index name needs a three-character ID: XYZVOLIX.DAT matches and ABFILIX.DAT doesn't. SORTWK
// needs two digits after it.
TEST(OwnFile, CatalogueAndWorkFilesOfTheProgramDirectoryOnly) {
  const struct {
    const char* path;
    bool own;
  } cases[] = {
      {"C:\\BRIM\\BRMVALEX.DAT", true},   {"C:\\BRIM\\BRMFILIX.DAT", true},
      {"C:\\BRIM\\XYZVOLIX.DAT", true},   {"c:\\brim\\abcgrpix.dat", true},
      {"C:\\BRIM\\DISK.FIL", true},       {"C:\\BRIM\\BRIMVALE.DEL", true},
      {"C:\\BRIM\\SORTWK07.$$$", true},   {"C:\\BRIM\\BRIM.TMP", true},
      {"C:\\BRIM\\SORTWKAB.$$$", false},  {"C:\\BRIM\\BRMFILIX.BAK", false},
      {"C:\\BRIM\\ABFILIX.DAT", false},   {"C:\\BRIM\\NOTES.TXT", false},
      {"C:\\BRIM\\SUB\\DISK.FIL", false}, {"C:\\DATA\\BRMFILIX.DAT", false},
      {"D:\\BRIM\\BRMFILIX.DAT", false},  {"C:\\BRIM", false},
  };
  for (const auto& c : cases) EXPECT_EQ(catalog::own_file("C:\\BRIM\\", c.path), c.own) << c.path;
  // With no program directory set, nothing is an own file, even a bare catalogue name.
  EXPECT_FALSE(catalog::own_file("", "BRMFILIX.DAT"));
}
}  // namespace
