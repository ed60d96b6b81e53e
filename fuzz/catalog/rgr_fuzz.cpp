// RGR through IOMG on a group index of arbitrary bytes.
#include "catalog/group_index.h"
#include "fuzz_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  const std::vector<uint8_t> file = catalog_fuzz::shaped(input, input_size, 78);
  const uint8_t* data = file.data();
  const size_t size = file.size();
  catalog_fuzz::Harness h;
  if (!h.open_with("BRMGRPIX.DAT", data, size)) std::abort();
  catalog_fuzz::allowing_stop([&] {
    int32_t key = 0;
    catalog::GroupRecord buf{};
    // Bounded: a damaged file may hold group numbers in any order.
    for (int i = 0; i < 10000 && catalog::IOMG(h.cat, h.svc,
                                               i == 0 ? catalog::RecordOp::ReadFirst
                                                      : catalog::RecordOp::ReadNext,
                                               key, buf) == 0;
         ++i) {
      catalog::GRPINDX g = catalog::decode_group(buf.data(), buf.size());
      (void)g;
    }
  });
  catalog_fuzz::Harness::check_unchanged(h.get("BRMGRPIX.DAT"), data, size);
  return 0;
}
