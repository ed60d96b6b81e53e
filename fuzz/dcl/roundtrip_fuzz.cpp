// explode(implode(x)) == x for any x, any dictionary size and literal mode,
// with input and compressed stream fed in arbitrary pieces; the stream must
// not depend on how the input was cut up.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "chunked.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  unsigned dict = 1024u << (data[0] % 3);
  unsigned mode = (data[0] >> 2) & 1 ? dcl::kAscii : dcl::kBinary;
  std::uint32_t salt = data[1] | data[2] << 8;
  data += 3;
  // 16 KiB already slides the window many times; more only slows the run.
  size = std::min<std::size_t>(size - 3, 16384);
  std::vector<std::uint8_t> work(dcl::kWorkSize);

  dcl_fuzz::Source in{data, size, 0, salt};
  std::vector<std::uint8_t> packed;
  dcl_fuzz::check(dcl::implode(in.reader(), dcl_fuzz::writer(packed), work.data(), &mode, &dict) ==
                  dcl::kOk);

  dcl_fuzz::Source in_whole{data, size, 0, 0};
  std::vector<std::uint8_t> packed_whole;
  dcl::implode(in_whole.reader(), dcl_fuzz::writer(packed_whole), work.data(), &mode, &dict);
  dcl_fuzz::check(packed == packed_whole);

  dcl_fuzz::Source stream{packed.data(), packed.size(), 0, salt ^ 0x5A5Au};
  std::vector<std::uint8_t> back;
  dcl_fuzz::check(dcl::explode(stream.reader(), dcl_fuzz::writer(back), work.data()) == dcl::kOk);
  dcl_fuzz::check(back.size() == size && std::equal(back.begin(), back.end(), data));
  return 0;
}
