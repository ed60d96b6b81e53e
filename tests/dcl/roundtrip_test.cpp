// Our own pair: round trips with callbacks that hand over 1 byte at a time
// and odd sizes, the reach of each dictionary, and the caller's work area.
#include <gtest/gtest.h>

#include <memory>

#include "helpers.h"

namespace dcl_test {
namespace {

const std::vector<std::pair<std::string, Bytes>>& inputs() {
  static const auto all = standard_inputs(binary_source());
  return all;
}

class DclRoundTrip : public testing::TestWithParam<unsigned> {};

TEST_P(DclRoundTrip, AnyCallbackChunking) {
  const unsigned dict = GetParam();
  for (const auto& [name, data] : inputs()) {
    auto whole = run_implode(data, dict);
    ASSERT_EQ(whole.code, dcl::kOk) << name;
    ASSERT_GE(whole.out.size(), 2u);
    EXPECT_EQ(whole.out[0], 0) << name;
    EXPECT_EQ(whole.out[1], dict == 1024 ? 4 : dict == 2048 ? 5 : 6) << name;
    for (std::size_t chunk : {1u, 3u, 7u, 1000u, 4097u}) {
      // The stream does not depend on how the input arrives...
      auto packed = run_implode(data, dict, chunk);
      ASSERT_EQ(packed.code, dcl::kOk);
      ASSERT_TRUE(packed.out == whole.out) << name << " read chunk " << chunk;
      // ...and expands to the original however it is fed back.
      auto back = run_explode(whole.out, chunk);
      ASSERT_EQ(back.code, dcl::kOk) << name << " chunk " << chunk;
      ASSERT_TRUE(back.out == data) << name << " chunk " << chunk;
    }
  }
}

TEST_P(DclRoundTrip, AsciiMode) {
  for (const auto& [name, data] : inputs()) {
    auto packed = run_implode(data, GetParam(), 1 << 20, dcl::kAscii);
    ASSERT_EQ(packed.code, dcl::kOk);
    ASSERT_EQ(packed.out[0], 1);
    auto back = run_explode(packed.out, 5);
    ASSERT_EQ(back.code, dcl::kOk) << name;
    ASSERT_TRUE(back.out == data) << name;
  }
}

// Copies reach the whole dictionary and no further: a random block repeated
// at distance 4096 packs to about one copy of it with the 4096 dictionary,
// and to two with the smaller ones.
TEST_P(DclRoundTrip, DictionaryReach) {
  const unsigned dict = GetParam();
  Bytes block = random_input(4096);
  Bytes data = cat(block, block);
  auto packed = run_implode(data, dict);
  auto back = run_explode(packed.out);
  ASSERT_EQ(back.code, dcl::kOk);
  ASSERT_TRUE(back.out == data);
  if (dict == 4096)
    EXPECT_LT(packed.out.size(), 4096u * 9 / 8 + 64);
  else
    EXPECT_GT(packed.out.size(), 8192u * 9 / 8 - 256);
  // A repeat at exactly the dictionary size is still found.
  Bytes near = random_input(dict);
  Bytes twice = cat(near, near);
  auto p2 = run_implode(twice, dict);
  EXPECT_LT(p2.out.size(), dict * 9 / 8 + 64);
  auto b2 = run_explode(p2.out);
  ASSERT_EQ(b2.code, dcl::kOk);
  EXPECT_TRUE(b2.out == twice);
}

// Long inputs slide the window many times; writes come in bounded pieces.
TEST_P(DclRoundTrip, LongInputStreams) {
  Bytes data;
  for (int i = 0; i < 12; ++i) {
    data = cat(data, text_input(20000 + i * 1111));
    data = cat(data, random_input(3000 + i * 7));
    data = cat(data, run_input(1000 * i));
  }
  auto packed = run_implode(data, GetParam(), 4093);
  ASSERT_EQ(packed.code, dcl::kOk);
  EXPECT_GT(packed.writes, 10u);
  auto back = run_explode(packed.out, 777);
  ASSERT_EQ(back.code, dcl::kOk);
  EXPECT_TRUE(back.out == data);
  EXPECT_GT(back.writes, 10u);
}

INSTANTIATE_TEST_SUITE_P(Dicts, DclRoundTrip, testing::Values(1024u, 2048u, 4096u),
                         [](const testing::TestParamInfo<unsigned>& i) {
                           return "dict" + std::to_string(i.param);
                         });

// The work area is the caller's: exactly the stated size, at any address.
// Each area ends exactly where the stated size does, so the address sanitizer
// catches any byte used beyond it.
TEST(DclWorkArea, StatedSizeAtAnyAddress) {
  static_assert(dcl::kWorkSize <= 35256, "fits the archive side's buffer");
  static_assert(dcl::kExplodeWorkSize <= 13000, "fits the help reader's buffer");
  const Bytes data = text_input(30000);
  for (std::size_t offset : {0u, 1u, 3u, 7u}) {
    auto imp = std::make_unique<std::uint8_t[]>(offset + dcl::kImplodeWorkSize);
    auto exp = std::make_unique<std::uint8_t[]>(offset + dcl::kExplodeWorkSize);
    Bytes packed, back;
    std::size_t pos = 0;
    auto reader = [&pos](const Bytes& src) {
      return [&src, &pos](std::uint8_t* buf, unsigned* size) -> unsigned {
        auto n = static_cast<unsigned>(std::min<std::size_t>(*size, src.size() - pos));
        if (n) std::memcpy(buf, src.data() + pos, n);
        pos += n;
        return n;
      };
    };
    auto writer = [](Bytes& dst) {
      return [&dst](std::uint8_t* b, unsigned* n) { dst.insert(dst.end(), b, b + *n); };
    };
    unsigned mode = dcl::kBinary, dict = 4096;
    ASSERT_EQ(dcl::implode(reader(data), writer(packed), imp.get() + offset, &mode, &dict),
              dcl::kOk);
    pos = 0;
    ASSERT_EQ(dcl::explode(reader(packed), writer(back), exp.get() + offset), dcl::kOk);
    EXPECT_TRUE(back == data) << offset;
  }
}

TEST(DclWorkArea, NoWorkArea) {
  unsigned mode = 0, dict = 1024;
  auto none = [](std::uint8_t*, unsigned*) -> unsigned { return 0; };
  auto sink = [](std::uint8_t*, unsigned*) {};
  EXPECT_EQ(dcl::implode(none, sink, nullptr, &mode, &dict), dcl::kNoWorkArea);
  EXPECT_EQ(dcl::explode(none, sink, nullptr), dcl::kNoWorkArea);
}

}  // namespace
}  // namespace dcl_test
