// RFR through IOMF on a file index of arbitrary bytes.
#include "catalog/file_index.h"
#include "fuzz_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  const std::vector<uint8_t> file = catalog_fuzz::shaped(input, input_size, 576);
  const uint8_t* data = file.data();
  const size_t size = file.size();
  catalog_fuzz::Harness h;
  if (!h.open_with("BRMFILIX.DAT", data, size)) std::abort();
  catalog_fuzz::allowing_stop([&] {
    int32_t pos = 0;
    catalog::FileRecord buf{};
    while (catalog::IOMF(h.cat, h.svc, catalog::RecordOp::ReadNext, pos, buf) == 0) {
      catalog::FILEINDX rec = catalog::decode_file(buf.data(), buf.size());
      (void)rec;
    }
    pos = 1;  // and once more from the start, restarting
    (void)catalog::IOMF(h.cat, h.svc, catalog::RecordOp::ReadFirst, pos, buf);
  });
  catalog_fuzz::Harness::check_unchanged(h.get("BRMFILIX.DAT"), data, size);
  return 0;
}
