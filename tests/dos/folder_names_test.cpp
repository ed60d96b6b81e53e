// The names of a folder kept up to date one change at a time must be the
// names the whole folder would get at once.
#include "dos/folder_names.h"

#include <gtest/gtest.h>

#include <random>

#include "dos/host_names.h"

namespace {

// Host names that compete for DOS names: spellings of one 8.3 name, long
// names sharing alias prefixes, and 8.3 names that are other names' aliases.
std::vector<std::string> competing_names() {
  std::vector<std::string> pool = {"README.TXT", "readme.txt", "ReadMe.txt", "Readme.TXT",
                                   "a.b",        "A.B",        "Makefile",   "MAKEFILE"};
  for (int i = 0; i < 40; ++i) pool.push_back("report " + std::to_string(i) + ".txt");
  for (int i = 0; i < 12; ++i) pool.push_back("Long Folder Name " + std::to_string(i));
  for (const char* h : {"report 7.txt", "report 49.txt", "report 3.txt", "Long Folder Name 2"})
    for (unsigned k = 0; k < 3; ++k) {
      const std::string alias = dos::dos_alias(h, k);
      pool.push_back(alias);
      std::string low = alias;
      for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
      pool.push_back(low);
    }
  return pool;
}

TEST(FolderNames, ChangesOneByOneNameLikeTheWholeFolder) {
  const std::vector<std::string> pool = competing_names();
  for (unsigned run = 1; run <= 40; ++run) {
    std::mt19937 rng(run);
    std::vector<std::string> present;
    dos::FolderNames kept;
    for (int step = 0; step < 150; ++step) {
      const std::string& pick = pool[rng() % pool.size()];
      auto at = std::find(present.begin(), present.end(), pick);
      if (at == present.end()) {
        kept.add(pick);
        present.push_back(pick);
      } else {
        std::string shown;
        for (const auto& [d, h] : kept.entries())
          if (h == pick) shown = d;
        ASSERT_TRUE(kept.remove(shown, pick)) << pick;
        present.erase(at);
      }
      const dos::FolderNames whole(present);
      ASSERT_EQ(kept.entries(), whole.entries()) << "run " << run << " step " << step;
      ASSERT_EQ(kept.left_out(), whole.left_out());
    }
  }
}

TEST(FolderNames, RemovingRefusesANameThatDoesNotShowThatHost) {
  dos::FolderNames names({"README.TXT", "readme.txt"});
  ASSERT_NE(names.host_of("README.TXT"), nullptr);
  EXPECT_EQ(*names.host_of("README.TXT"), "README.TXT");
  EXPECT_FALSE(names.remove("README.TXT", "readme.txt"));
  EXPECT_TRUE(names.remove("README.TXT", "README.TXT"));
  // The other spelling takes the name it gave way on before.
  ASSERT_NE(names.host_of("README.TXT"), nullptr);
  EXPECT_EQ(*names.host_of("README.TXT"), "readme.txt");
  EXPECT_EQ(names.entries().size(), 1u);
}

}  // namespace
