// The names of a folder kept up to date one change at a time must be the
// names the whole folder would get at once.
#include "dos/folder_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// Takes `host` out of `kept` under the DOS name it shows as (none for a
// name left out).
bool take_out(dos::FolderNames& kept, const std::string& host) {
  std::string shown;
  for (const auto& [d, h] : kept.entries())
    if (h == host) shown = d;
  return kept.remove(shown, host);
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
        ASSERT_TRUE(take_out(kept, pick)) << pick;
        present.erase(at);
      }
      const dos::FolderNames whole(present);
      ASSERT_EQ(kept.entries(), whole.entries()) << "run " << run << " step " << step;
      ASSERT_EQ(kept.left_out(), whole.left_out());
    }
  }
}

// A restore brings files back one by one under the aliases they were
// archived under: a pinned name keeps its later alias while the name that
// pushed it there is not back yet, and the changes around pinned names
// still name like the whole folder with the same pins.
TEST(FolderNames, PinnedNamesKeepTheirAliasWhileTheRestNameLikeTheWholeFolder) {
  const std::vector<std::string> pool = competing_names();
  const std::map<std::string, std::string> wanted = {
      {"report 7.txt", dos::dos_alias("report 7.txt", 2)},
      {"report 3.txt", dos::dos_alias("report 3.txt", 1)},
      {"report 12.txt", dos::dos_alias("report 12.txt", 1)},
      {"Long Folder Name 2", dos::dos_alias("Long Folder Name 2", 1)}};
  for (unsigned run = 1; run <= 40; ++run) {
    std::mt19937 rng(run);
    std::vector<std::string> present;
    dos::FolderNames kept;
    for (int step = 0; step < 150; ++step) {
      const std::string& pick = pool[rng() % pool.size()];
      auto at = std::find(present.begin(), present.end(), pick);
      if (at == present.end()) {
        if (auto w = wanted.find(pick); w != wanted.end()) kept.pin(pick, w->second);
        kept.add(pick);
        present.push_back(pick);
      } else {
        ASSERT_TRUE(take_out(kept, pick)) << pick;
        present.erase(at);
      }
      const dos::FolderNames whole(present, kept.pins());
      ASSERT_EQ(kept.entries(), whole.entries()) << "run " << run << " step " << step;
      ASSERT_EQ(kept.left_out(), whole.left_out());
      for (const auto& [host, alias] : kept.pins()) {
        const std::string* holder = whole.host_of(alias);
        if (holder && *holder != host) {
          EXPECT_EQ(dos::short_dos_name(*holder), alias);
        }
      }
    }
  }
}

// A folder of many names sharing their first letters (as cameras and
// screenshots name files), restored in an order of its own with each name
// pinned to the alias it was archived under, while names also leave: every
// change names like the whole folder, and removals that free a name some
// other name passed on its way or an 8.3 name lost are seen as such.
TEST(FolderNames, AFolderOfLikeNamesChangesLikeTheWholeFolder) {
  std::vector<std::string> pool;
  for (int i = 0; i < 600; ++i)
    pool.push_back("small file number " + std::to_string(10000 + i) + ".txt");
  // 8.3 host names that are aliases of others, in both spellings.
  for (int i = 0; i < 600; i += 37) {
    const std::string alias = dos::dos_alias(pool[size_t(i)], 0);
    std::string low = alias;
    for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
    pool.push_back(alias);
    pool.push_back(low);
  }
  const dos::FolderNames archived(pool);
  for (unsigned run = 1; run <= 6; ++run) {
    std::mt19937 rng(run);
    std::vector<std::string> order = pool;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::string> present;
    dos::FolderNames kept;
    size_t next = 0;
    for (int step = 0; step < 900; ++step) {
      const bool leave = !present.empty() && (next == order.size() || rng() % 4 == 0);
      if (!leave) {
        const std::string& host = order[next++];
        for (const auto& [d, h] : archived.entries())
          if (h == host) kept.pin(host, d);
        kept.add(host);
        present.push_back(host);
      } else {
        const size_t at = rng() % present.size();
        const std::string host = present[at];
        ASSERT_TRUE(take_out(kept, host)) << host;
        present.erase(present.begin() + std::ptrdiff_t(at));
      }
      if (step % 7 != 0 && next < order.size()) continue;  // the whole folder now and then
      const dos::FolderNames whole(present, kept.pins());
      ASSERT_EQ(kept.entries(), whole.entries()) << "run " << run << " step " << step;
      ASSERT_EQ(kept.left_out(), whole.left_out());
      for (const auto& [d, h] : kept.entries())
        ASSERT_TRUE(kept.dos_of(h) && *kept.dos_of(h) == d) << h;
      for (const std::string& h : present)
        if (!kept.dos_of(h)) {
          EXPECT_GT(kept.left_out(), 0u) << h;
        }
    }
  }
}

TEST(FolderNames, ANameBackBeforeTheOneThatPushedItKeepsItsArchivedAlias) {
  // Two names of the kind cameras give, sharing their first alias.
  std::string first, second;
  for (int i = 0; first.empty(); ++i)
    for (int j = 0; j < i && first.empty(); ++j) {
      const std::string a = "small file number " + std::to_string(10000 + j) + ".txt";
      const std::string b = "small file number " + std::to_string(10000 + i) + ".txt";
      if (dos::dos_alias(a, 0) == dos::dos_alias(b, 0)) first = a, second = b;
    }
  const dos::FolderNames archived({first, second});
  const std::string pushed = dos::dos_alias(second, 1);
  ASSERT_EQ(*archived.host_of(pushed), second);
  dos::FolderNames restored;
  restored.pin(second, pushed);
  restored.add(second);
  ASSERT_NE(restored.host_of(pushed), nullptr);
  EXPECT_EQ(*restored.host_of(pushed), second);
  EXPECT_EQ(restored.host_of(dos::dos_alias(second, 0)), nullptr);
  restored.add(first);
  EXPECT_EQ(restored.entries(), archived.entries());
  // An alias the name cannot take, or its first one, is no pin.
  restored.pin(first, "OTHER~1.TXT");
  restored.pin(second, dos::dos_alias(second, 0));
  EXPECT_EQ(restored.pins().size(), 1u);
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
