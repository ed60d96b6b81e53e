// A stream compressed in pieces and joined is, bit for bit, the stream
// implode writes, whatever the data: where the parses meet quickly (text,
// random bytes), slowly, or never (a run of one byte, whose copies of the
// longest length fall on other positions in every piece).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corpus/corpus.h"
#include "dcl/dcl.h"
#include "helpers.h"

namespace {

using dcl_test::Bytes;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes period(std::size_t size, const std::string& unit) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = std::uint8_t(unit[i % unit.size()]);
  return out;
}

struct Input {
  const char* name;
  Bytes data;
};

std::vector<Input> inputs() {
  constexpr std::size_t n = 1200 * 1000;
  return {
      {"text", dcl_test::text_input(n)},
      {"random", dcl_test::random_input(n)},
      {"run", dcl_test::run_input(n)},
      {"binary", dcl_test::binary_input("/proc/self/exe", n)},
      {"period 3", period(n, "abc")},
      {"mixed", concat({dcl_test::text_input(300000), dcl_test::random_input(300001),
                        dcl_test::run_input(299999),
                        dcl_test::binary_input("/proc/self/exe", 300000), period(77777, "xy z")})},
  };
}

TEST(Pieces, JoinedPiecesAreTheWholeStream) {
  struct Cut {
    unsigned dict;
    std::uint64_t piece;
  } cuts[] = {{4096, 256 * 1024}, {4096, 300007}, {2048, 262144 + 4093}, {1024, 256 * 1024}};
  for (const Input& in : inputs()) {
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(in.name) + " dict " + std::to_string(cut.dict) + " pieces of " +
                   std::to_string(cut.piece));
      const Bytes whole = dcl_test::run_implode(in.data, cut.dict).out;
      const Bytes joined =
          dcl::implode_in_pieces(in.data.data(), in.data.size(), cut.dict, cut.piece);
      ASSERT_EQ(joined.size(), whole.size());
      EXPECT_TRUE(joined == whole);
    }
  }
}

// Small streams are one piece: the stream itself, header and padding
// included.
TEST(Pieces, AStreamOfOnePiece) {
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{5000}, std::size_t{300000}}) {
    SCOPED_TRACE(size);
    const Bytes data = dcl_test::text_input(size);
    EXPECT_TRUE(dcl::implode_in_pieces(data.data(), data.size(), 4096, 256 * 1024) ==
                dcl_test::run_implode(data, 4096).out);
  }
}

// The choices depend on the data, not on how the reads fell.
TEST(Pieces, ReadSizesDoNotChangeTheStream) {
  const Bytes data =
      concat({dcl_test::text_input(200000), dcl_test::binary_input("/proc/self/exe", 200000)});
  const Bytes whole = dcl_test::run_implode(data, 4096).out;
  for (std::size_t chunk :
       {std::size_t{1}, std::size_t{777}, std::size_t{4096}, std::size_t{70000}})
    EXPECT_TRUE(dcl_test::run_implode(data, 4096, chunk).out == whole) << chunk;
}

TEST(Pieces, AJobMustHoldItsBytes) {
  const Bytes data = dcl_test::text_input(600000);
  std::vector<std::uint8_t> work(dcl::kWorkSize);
  const dcl::PiecePlan plan = dcl::plan_piece(data.size(), 256 * 1024, 1, 4096);
  dcl::Piece piece;
  dcl::PieceJob job = dcl::job_of(plan, data.data() + plan.data_from, data.size(), 4096);
  EXPECT_EQ(dcl::implode_piece(job, piece, work.data()), dcl::kOk);
  EXPECT_FALSE(piece.ended);
  EXPECT_GE(piece.stopped.state.pos, plan.stop_at);
  // Starting after the dictionary before the piece, or ending short of the
  // margin after its stop, is refused.
  dcl::PieceJob late = job;
  late.data_at += 1;
  late.data += 1;
  late.size -= 1;
  EXPECT_EQ(dcl::implode_piece(late, piece, work.data()), dcl::kBadParameter);
  dcl::PieceJob short_end = job;
  short_end.size -= 1;
  EXPECT_EQ(dcl::implode_piece(short_end, piece, work.data()), dcl::kBadParameter);
  job.dict = 3000;
  EXPECT_EQ(dcl::implode_piece(job, piece, work.data()), dcl::kBadParameter);
}

}  // namespace
