// The label record of arbitrary bytes: decoded, encoded back unchanged,
// and the questions the mount asks of it.
#include <cstdlib>
#include <string>

#include "catalog/label.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)catalog::label_number(
      std::string(reinterpret_cast<const char*>(data), size < 16 ? size : 16));
  if (size < catalog::LABELFIL::kSize) return 0;
  catalog::LABELFIL l = catalog::decode_label(data);
  auto again = catalog::encode(l);
  for (size_t i = 0; i < again.size(); ++i)
    if (again[i] != data[i]) std::abort();
  catalog::continuation_only(l);
  int32_t offset = 0;
  (void)catalog::first_copy_offset(l, offset);
  return 0;
}
