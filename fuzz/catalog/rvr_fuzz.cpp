// RVR through IOMV on a volume index of arbitrary bytes.
#include "catalog/volume_index.h"
#include "fuzz_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  const std::vector<uint8_t> file = catalog_fuzz::shaped(input, input_size, 12);
  const uint8_t* data = file.data();
  const size_t size = file.size();
  catalog_fuzz::Harness h;
  if (!h.open_with("BRMVOLIX.DAT", data, size)) std::abort();
  catalog_fuzz::allowing_stop([&] {
    int32_t pos = 0;
    catalog::VOLINDX v;
    while (catalog::IOMV(h.cat, h.svc, catalog::RecordOp::ReadNext, pos, v) == 0) {
    }
    // For a reshaped input this byte is the first record's length, so the number sought is 0 to
    // 15; an empty file seeks 1.
    v.volser = size ? int16_t(data[0]) : 1;
    (void)catalog::IOMV(h.cat, h.svc, catalog::RecordOp::FindKey, pos, v);
  });
  // Stands outside allowing_stop so that the file is compared even when the program ended midway.
  catalog_fuzz::Harness::check_unchanged(h.get("BRMVOLIX.DAT"), data, size);
  return 0;
}
