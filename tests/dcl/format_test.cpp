// The stream format: code tables, the published test vector, hand-built
// streams of each kind, every kind of damage, and the check value.
#include <gtest/gtest.h>

#include <string>

#include "dcl/tables.h"
#include "helpers.h"

namespace dcl_test {
namespace {

unsigned wire(const std::string& bits) {
  unsigned v = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) v |= (bits[i] == '1' ? 1u : 0u) << i;
  return v;
}

TEST(DclCodes, LengthCodesAreTheTable) {
  const char* kBits[16] = {"11",     "101",    "100",     "011",    "0101",  "0100",
                           "0011",   "00101",  "00100",   "00011",  "00010", "000011",
                           "000010", "000001", "0000001", "0000000"};
  for (unsigned s = 0; s < 16; ++s) {
    EXPECT_EQ(dcl::tables::kLenCode[s], wire(kBits[s])) << s;
    EXPECT_EQ(dcl::tables::kLenCodeBits[s], std::string(kBits[s]).size()) << s;
  }
}

TEST(DclCodes, DistanceCodesAreTheTable) {
  const char* kBits[64] = {"11",       "1011",     "1010",     "10011",    "10010",    "10001",
                           "10000",    "011111",   "011110",   "011101",   "011100",   "011011",
                           "011010",   "011001",   "011000",   "010111",   "010110",   "010101",
                           "010100",   "010011",   "010010",   "010001",   "0100001",  "0100000",
                           "0011111",  "0011110",  "0011101",  "0011100",  "0011011",  "0011010",
                           "0011001",  "0011000",  "0010111",  "0010110",  "0010101",  "0010100",
                           "0010011",  "0010010",  "0010001",  "0010000",  "0001111",  "0001110",
                           "0001101",  "0001100",  "0001011",  "0001010",  "0001001",  "0001000",
                           "00001111", "00001110", "00001101", "00001100", "00001011", "00001010",
                           "00001001", "00001000", "00000111", "00000110", "00000101", "00000100",
                           "00000011", "00000010", "00000001", "00000000"};
  for (unsigned s = 0; s < 64; ++s) {
    EXPECT_EQ(dcl::tables::kDistCode[s], wire(kBits[s])) << s;
    EXPECT_EQ(dcl::tables::kDistCodeBits[s], std::string(kBits[s]).size()) << s;
  }
}

TEST(DclCodes, LiteralCodesFollowTheCanonicalRule) {
  // Space is the only 4-bit code: integer 0, inverted. The 5-bit codes follow
  // from 2 in value order: 'E' (69) gets 2, 'a' (97) gets 3.
  EXPECT_EQ(dcl::tables::kLitCodeBits[' '], 4);
  EXPECT_EQ(dcl::tables::kLitCode[' '], wire("1111"));
  EXPECT_EQ(dcl::tables::kLitCode['E'], wire("11101"));
  EXPECT_EQ(dcl::tables::kLitCode['a'], wire("11100"));
  // The full set is checked against StormLib's ASCII streams in the interop tests.
}

// The published test vector: literal A, literal I, a copy of length 11 from
// distance 2, the end code.
const Bytes kVector = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f};
const std::string kAiai = "AIAIAIAIAIAIA";

// Streams written out by hand. The first set is also what our encoder
// writes for the data; the second is read only.
struct HandStream {
  const char* name;
  Bytes stream;
  Bytes data;
  unsigned dict;
};

class DclHandStreams : public testing::TestWithParam<HandStream> {};
class DclHandStreamsWritten : public testing::TestWithParam<HandStream> {};

void expect_decodes(const HandStream& c) {
  for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{1}}) {
    auto r = run_explode(c.stream, chunk);
    ASSERT_EQ(r.code, dcl::kOk);
    EXPECT_EQ(r.out, c.data);
  }
}

TEST_P(DclHandStreams, Decode) { expect_decodes(GetParam()); }
TEST_P(DclHandStreamsWritten, Decode) { expect_decodes(GetParam()); }

TEST_P(DclHandStreamsWritten, Encode) {
  const auto& c = GetParam();
  auto r = run_implode(c.data, c.dict);
  ASSERT_EQ(r.code, dcl::kOk);
  EXPECT_EQ(r.out, c.stream);
}

auto stream_name = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(
    Streams, DclHandStreamsWritten,
    testing::Values(
        // An empty input gets one zero byte after the end code: decoders of
        // the StormLib family refuse streams of 4 bytes or fewer.
        HandStream{"empty4096", {0x00, 0x06, 0x01, 0xFF, 0x00}, {}, 4096},
        HandStream{"empty1024", {0x00, 0x04, 0x01, 0xFF, 0x00}, {}, 1024},
        HandStream{"oneByte", {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01}, {0x41}, 4096},
        HandStream{"testVector", kVector, Bytes(kAiai.begin(), kAiai.end()), 1024}),
    stream_name);

INSTANTIATE_TEST_SUITE_P(
    Streams, DclHandStreams,
    testing::Values(
        HandStream{"emptyUnpadded", {0x00, 0x05, 0x01, 0xFF}, {}, 0},
        // ASCII mode: a space is `1111`, then the end code.
        HandStream{"asciiSpace", {0x01, 0x04, 0x3E, 0xE0, 0x1F}, {' '}, 0},
        // Length 2 uses 2 low distance bits: 'x' 'y', copy 2 from 2, end.
        HandStream{
            "lengthTwo",
            cat({0x00, 0x05}, pack_bits("0 00011110 0 10011110 1 101 11 10 1 0000000 11111111")),
            {'x', 'y', 'x', 'y'},
            0},
        // Distance 1, length 518 repeats the last byte (code 15, extra 254).
        HandStream{"longRun",
                   cat({0x00, 0x06},
                       pack_bits("0 10000000 1 0000000 01111111 11 000000 1 0000000 11111111")),
                   Bytes(519, 0x01), 0},
        // A copy reaching exactly to the first byte: dictionary 2048 uses
        // 5 low bits; distance 3 = high 0, low 2.
        HandStream{
            "reachToStart",
            cat({0x00, 0x05},
                pack_bits("0 10000110 0 01000110 0 11000110 1 11 11 01000 1 0000000 11111111")),
            {'a', 'b', 'c', 'a', 'b', 'c'},
            0},
        // The farthest copy of a 1024 dictionary: high 63, low 15.
        HandStream{"farthest1024",
                   cat(cat({0x00, 0x04}, pack_bits(std::string(1024 * 9, '0'))),
                       pack_bits("1 11 00000000 1111 1 0000000 11111111")),
                   Bytes(1027, 0x00), 0},
        // Bytes after the end code are not read as data.
        HandStream{"trailingBytes", {0x00, 0x04, 0x01, 0xFF, 0x55, 0xAA}, {}, 0}),
    stream_name);

struct Damaged {
  const char* name;
  Bytes stream;
  int code;
};

class DclDamage : public testing::TestWithParam<Damaged> {};

TEST_P(DclDamage, IsReported) {
  const auto& c = GetParam();
  EXPECT_EQ(run_explode(c.stream).code, c.code);
  EXPECT_EQ(run_explode(c.stream, 1).code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DclDamage,
    testing::Values(
        Damaged{"noInput", {}, dcl::kTruncated}, Damaged{"halfHeader", {0x00}, dcl::kTruncated},
        Damaged{"literalMode2", {0x02, 0x04, 0x01, 0xFF}, dcl::kBadHeader},
        Damaged{"dictBits3", {0x00, 0x03, 0x01, 0xFF}, dcl::kBadHeader},
        Damaged{"dictBits7", {0x01, 0x07, 0x01, 0xFF}, dcl::kBadHeader},
        // A copy as the first item reaches before the start.
        Damaged{"copyFirst", cat({0x00, 0x04}, pack_bits("1 11 11 0000")), dcl::kBadDistance},
        // After one byte, distance 2 is one too far.
        Damaged{"oneTooFar", cat({0x00, 0x04}, pack_bits("0 10000010 1 11 11 1000")),
                dcl::kBadDistance},
        // Length 2 with high distance bits 1 (distance 5) after 4 bytes.
        Damaged{"lengthTwoTooFar",
                cat({0x00, 0x06},
                    pack_bits("0 10000010 0 10000010 0 10000010 0 10000010 1 101 1011 00")),
                dcl::kBadDistance},
        Damaged{"noEndCode", {0x00, 0x04, 0x82, 0x24, 0x25, 0x8f}, dcl::kTruncated},
        Damaged{"endCodeCut", {0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80}, dcl::kTruncated},
        Damaged{"literalCut", {0x00, 0x04, 0x82}, dcl::kTruncated}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DclDamage, EveryPrefixOfAStreamIsTruncated) {
  auto data = text_input(3000);
  for (unsigned dict : {1024u, 4096u}) {
    auto packed = run_implode(data, dict).out;
    for (std::size_t n = 0; n < packed.size(); ++n) {
      Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n));
      ASSERT_EQ(run_explode(cut).code, dcl::kTruncated) << "prefix " << n;
    }
  }
}

TEST(DclImplode, RejectsParametersItDoesNotWrite) {
  struct Case {
    unsigned mode, dict;
  };
  for (auto c : {Case{2, 4096}, Case{0, 512}, Case{0, 8192}, Case{0, 0}, Case{1, 3000}}) {
    bool called = false;
    std::vector<std::uint8_t> work(dcl::kWorkSize);
    int r = dcl::implode(
        [&](std::uint8_t*, unsigned*) -> unsigned {
          called = true;
          return 0;
        },
        [&](std::uint8_t*, unsigned*) { called = true; }, work.data(), &c.mode, &c.dict);
    EXPECT_EQ(r, dcl::kBadParameter) << c.mode << " " << c.dict;
    EXPECT_FALSE(called);
  }
}

TEST(DclCheckValue, Examples) {
  const Bytes five = {1, 2, 3, 4, 5};
  EXPECT_EQ(dcl::check_value(five.data(), five.size()), 0x04030204u);
  EXPECT_EQ(dcl::check_value(nullptr, 0), 0u);
  const Bytes words = {0x78, 0x56, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF};
  EXPECT_EQ(dcl::check_value(words.data(), words.size()), 0x000000FFu);
}

TEST(DclCheckValue, PiecesOfAnySizeGiveTheWholeValue) {
  auto data = random_input(1000);
  std::uint32_t expect = 0;
  for (std::size_t i = 0; i < data.size(); ++i) expect ^= std::uint32_t{data[i]} << (8 * (i % 4));
  ASSERT_EQ(dcl::check_value(data.data(), data.size()), expect);
  for (std::size_t piece : {1u, 2u, 3u, 5u, 7u, 9u, 13u, 999u}) {
    dcl::CheckValue c;
    for (std::size_t i = 0; i < data.size(); i += piece)
      c.update(data.data() + i, std::min(piece, data.size() - i));
    EXPECT_EQ(c.value(), expect) << piece;
  }
}

}  // namespace
}  // namespace dcl_test
