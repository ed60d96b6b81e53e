// explode on arbitrary bytes, fed in arbitrary pieces: it must never touch
// memory outside its buffers, must return one of its result codes, and must
// not depend on how the input was cut up.
#include <cstdint>
#include <vector>

#include "chunked.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint32_t salt = data[0] | data[1] << 8;
  data += 2;
  size -= 2;
  std::vector<std::uint8_t> work(dcl::kExplodeWorkSize);

  dcl_fuzz::Source pieces{data, size, 0, salt};
  std::vector<std::uint8_t> out1;
  int r1 = dcl::explode(pieces.reader(), dcl_fuzz::writer(out1), work.data());
  dcl_fuzz::check(r1 >= dcl::kOk && r1 <= dcl::kTruncated);

  dcl_fuzz::Source whole{data, size, 0, 0};
  std::vector<std::uint8_t> out2;
  int r2 = dcl::explode(whole.reader(), dcl_fuzz::writer(out2), work.data());
  dcl_fuzz::check(r1 == r2);
  if (r1 == dcl::kOk) dcl_fuzz::check(out1 == out2);
  return 0;
}
