// Whether a file index names a volume, from framed records written out by
// hand: the length word, then the first and last volume of the member.
#include <gtest/gtest.h>

#include <vector>

#include "volumes/volumes.h"

namespace {

TEST(IndexNamesVolume, FirstToLastVolumeOfEachRecordAndNothingPastDamage) {
  const std::vector<uint8_t> index = {
      0x06, 0x00, 0x02, 0x00, 0x02, 0x00, 0xAA, 0xBB,  // volume 2 only
      0x04, 0x00, 0x04, 0x00, 0x06, 0x00,              // volumes 4 to 6
      0x09, 0x00, 0x09, 0x00,                          // cut short: length 9, two bytes left
  };
  struct Case {
    int volume;
    bool named;
  } cases[] = {{1, false}, {2, true}, {3, false}, {4, true},
               {5, true},  {6, true}, {7, false}, {9, false}};
  for (const Case& c : cases)
    EXPECT_EQ(volumes::index_names_volume(index, c.volume), c.named) << c.volume;
  EXPECT_FALSE(volumes::index_names_volume({}, 1));
  EXPECT_FALSE(volumes::index_names_volume({0x02, 0x00, 0x01}, 1));
}

}  // namespace
