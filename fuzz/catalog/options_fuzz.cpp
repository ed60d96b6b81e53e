// The options file reader on an options file of arbitrary bytes: the open
// never writes it, and a file too short to be read whole is never written.
#include "catalog/catalog.h"
#include "fuzz_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  catalog_fuzz::Harness h;
  catalog_fuzz::allowing_stop([&] {
    bool opened = h.open_with("BRMVALEX.DAT", data, size);
    catalog_fuzz::Harness::check_unchanged(h.get("BRMVALEX.DAT"), data, size);
    if (opened != (size >= catalog::AOPTREC::kSize)) std::abort();
    (void)catalog::close_catalog(h.cat, h.svc);
    if (size < catalog::AOPTREC::kSize)
      catalog_fuzz::Harness::check_unchanged(h.get("BRMVALEX.DAT"), data, size);
  });
  return 0;
}
