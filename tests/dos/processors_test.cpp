/*
 * Checks the processor count from two sides: pure functions turn quota text into a number, with 0
 * for no usable limit, and usable_processors asks the running system. The last test narrows the
 * affinity mask to one processor, counts, and widens it again.
 */
#include "dos/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>

namespace {

// 150000 of quota per 100000 of period is 1.5 processors, given as 2. Malformed text and a zero
// period count as no limit.
TEST(Processors, CpuMaxTextGivesTheQuotaRoundedUp) {
  struct Case {
    const char* text;
    unsigned processors;
  } cases[] = {
      {"max 100000", 0},    {"100000 100000", 1},  {"150000 100000", 2},
      {"400000 100000", 4}, {"50000 100000", 1},   {"", 0},
      {"max", 0},           {"abc 100000", 0},     {"100000 0", 0},
      {"-1 100000", 0},     {"200000 50000\n", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::processors_of_cpu_max(c.text), c.processors) << c.text;
}

TEST(Processors, CfsQuotaAndPeriod) {
  EXPECT_EQ(dos::processors_of_cfs("-1", "100000"), 0u);  // no limit
  EXPECT_EQ(dos::processors_of_cfs("300000", "100000"), 3u);
  EXPECT_EQ(dos::processors_of_cfs("250000", "100000"), 3u);
  EXPECT_EQ(dos::processors_of_cfs("", ""), 0u);
}

// The count follows the affinity mask, as under taskset.
TEST(Processors, FollowTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = dos::usable_processors();
  // The mask is restored before the checks, since the later counts need it whole.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(pinned, 1u);
  EXPECT_GE(dos::usable_processors(), 1u);
  EXPECT_LE(dos::usable_processors(), unsigned(CPU_COUNT(&all)));
}

}  // namespace
