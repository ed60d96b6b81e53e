// File index bytes of any shape asked whether a record lies on a volume:
// an answer, never a read past the end.
#include <cstdint>
#include <vector>

#include "volumes/volumes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t> index(input + 1, input + size);
  (void)volumes::index_names_volume(index, int(input[0]) - 8);  // only a crash would be wrong
  return 0;
}
