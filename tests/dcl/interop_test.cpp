// Cross-checks with independent implementations: our streams decoded by
// StormLib and dynamite, StormLib's streams decoded by us. (node-pkware is
// checked by node_interop.sh.)
#include <gtest/gtest.h>

#include "peers.h"

namespace dcl_test {
namespace {

// The input travels by name rather than by its bytes, which keeps the parameter small and lets it
// form part of the test's name.
struct Case {
  std::string input;
  unsigned dict;
};

const std::vector<std::pair<std::string, Bytes>>& inputs() {
  static const auto all = standard_inputs(binary_source());
  return all;
}

// The reference points into the static list and stays valid for the whole run. An unknown name
// gives an empty buffer instead of a failure, so names must come from inputs(), as cases() takes
// them.
const Bytes& input(const std::string& name) {
  for (const auto& [n, d] : inputs())
    if (n == name) return d;
  static const Bytes none;
  return none;
}

std::vector<Case> cases() {
  std::vector<Case> v;
  for (const auto& [name, data] : inputs())
    for (unsigned dict : {1024u, 2048u, 4096u}) v.push_back({name, dict});
  return v;
}

class DclInterop : public testing::TestWithParam<Case> {};

TEST_P(DclInterop, StormLibAndDynamiteDecodeOurs) {
  const auto& data = input(GetParam().input);
  auto ours = run_implode(data, GetParam().dict);
  ASSERT_EQ(ours.code, dcl::kOk);
  auto storm = storm_explode(ours.out);
  EXPECT_EQ(storm.code, 0);
  EXPECT_TRUE(storm.out == data) << "StormLib: " << storm.out.size() << " bytes of " << data.size();
  auto dyn = dynamite_explode_all(ours.out);
  EXPECT_EQ(dyn.code, DYNAMITE_SUCCESS);
  EXPECT_TRUE(dyn.out == data) << "dynamite: " << dyn.out.size() << " bytes of " << data.size();
}

TEST_P(DclInterop, WeDecodeStormLib) {
  const auto& data = input(GetParam().input);
  for (unsigned mode : {dcl::kBinary, dcl::kAscii}) {
    auto stream = storm_implode(data, GetParam().dict, mode);
    // storm_implode() reports no status, so a stream shorter than its two header bytes is the sign
    // of failure; stopping here also keeps stream[0] in range.
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(stream[0], mode);
    auto r = run_explode(stream);
    EXPECT_EQ(r.code, dcl::kOk) << "mode " << mode;
    EXPECT_TRUE(r.out == data) << "mode " << mode << ": " << r.out.size() << " of " << data.size();
  }
}

TEST_P(DclInterop, StormLibDecodesOurAsciiMode) {
  const auto& data = input(GetParam().input);
  // The read chunk of 1 << 20 is spelled out just to reach the mode argument behind it.
  auto ours = run_implode(data, GetParam().dict, 1 << 20, dcl::kAscii);
  ASSERT_EQ(ours.code, dcl::kOk);
  auto storm = storm_explode(ours.out);
  EXPECT_EQ(storm.code, 0);
  EXPECT_TRUE(storm.out == data);
}

// gtest wants unique names made of letters, digits and underscores, which binds the input names
// too.
INSTANTIATE_TEST_SUITE_P(Inputs, DclInterop, testing::ValuesIn(cases()), [](const auto& info) {
  return info.param.input + std::to_string(info.param.dict);
});

// Every byte value as an ASCII-mode literal, in StormLib's coding: checks the
// whole literal code table.
TEST(DclInteropAscii, EveryLiteralCode) {
  Bytes all;
  // 37 is odd, so b * 37 modulo 256 visits each byte value once per round: 0, 37, ... 222, then
  // 259 wraps to 3. Nothing repeats within the first round, so none of it can be coded as a copy.
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b * 37 + round));
  auto stream = storm_implode(all, 1024, dcl::kAscii);
  auto r = run_explode(stream);
  EXPECT_EQ(r.code, dcl::kOk);
  EXPECT_TRUE(r.out == all);
}

}  // namespace
}  // namespace dcl_test
