// The document decoder on any bytes: it ends, keeps at most 498 lines, every
// line short of the wrap column (or the page-break line), and a failure
// leaves no lines.
#include <cstdint>
#include <cstdlib>

#include "viewer/viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  viewer::Lines lines;
  std::string message;
  const int rc = viewer::decode_document(data, size, lines, message);
  if (rc != 0 && rc != -1) std::abort();
  if (rc == -1 && (!lines.empty() || message.empty())) std::abort();
  if (lines.size() > viewer::kMaxLines) std::abort();
  for (const std::string& l : lines)
    if (l.size() > 70) std::abort();
  return 0;
}
