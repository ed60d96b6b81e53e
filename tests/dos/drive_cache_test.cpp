// The listings a fixed drive keeps: found by folder, the most recently
// used kept, and a bound on the folders and the names they hold.
#include "dos/drive_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

dos::Listing listing_of(const std::string& host, size_t names) {
  std::vector<std::string> hosts;
  for (size_t i = 0; i < names; ++i) hosts.push_back("F" + std::to_string(i) + ".TXT");
  dos::Listing l;
  l.host = host;
  l.names = dos::FolderNames(std::move(hosts));
  return l;
}

TEST(ListingCache, KeepsTheFoldersUsedLastWithinItsBounds) {
  const size_t folders = 8;
  dos::ListingCache cache(folders, 1000);
  for (size_t i = 0; i <= folders; ++i) cache.add(listing_of("/d" + std::to_string(i), 1));
  // One past the bound: the folder used longest ago went.
  EXPECT_FALSE(cache.holds("/d0"));
  EXPECT_TRUE(cache.holds("/d1"));
  EXPECT_TRUE(cache.holds("/d" + std::to_string(folders)));
  // A folder used again is kept over those used since.
  cache.use(cache.find("/d1"));
  cache.add(listing_of("/new", 1));
  EXPECT_TRUE(cache.holds("/d1"));
  EXPECT_FALSE(cache.holds("/d2"));
  // Erased and dropped folders are gone from the look-up too.
  cache.erase(cache.find("/d3"));
  cache.drop("/d4");
  EXPECT_FALSE(cache.holds("/d3"));
  EXPECT_FALSE(cache.holds("/d4"));
  EXPECT_EQ(cache.find("/d3"), cache.end());
  // A folder read again replaces its old listing.
  cache.add(listing_of("/d5", 3));
  cache.erase(cache.find("/d5"));
  EXPECT_FALSE(cache.holds("/d5"));
}

TEST(ListingCache, FoldersOfManyNamesMakeRoomByTheirNames) {
  const size_t most_names = 100;
  dos::ListingCache cache(8, most_names);
  const size_t half = most_names / 2 + 1;
  cache.add(listing_of("/a", half));
  cache.add(listing_of("/b", 10));
  EXPECT_TRUE(cache.holds("/a"));
  cache.add(listing_of("/c", half));
  EXPECT_FALSE(cache.holds("/a"));
  EXPECT_TRUE(cache.holds("/b"));
  EXPECT_TRUE(cache.holds("/c"));
  // A single folder larger than the bound is still kept.
  cache.add(listing_of("/huge", most_names + 1));
  EXPECT_TRUE(cache.holds("/huge"));
  EXPECT_FALSE(cache.holds("/c"));
  EXPECT_EQ(cache.newest().host, "/huge");
}

}  // namespace
