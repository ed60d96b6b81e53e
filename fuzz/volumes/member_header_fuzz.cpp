// Member headers and trailers of arbitrary bytes: refused or decoded, and a
// decoded header encodes to a header that decodes the same; the bytes as a
// fifth string give fields that encode to a string giving the same fields.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/member.h"

namespace {
void check_fifth_string(const std::string& text) {
  const dos::HostAttributes a = archive::decode_host_attributes(text);
  const std::string again = archive::encode_host_attributes(a);
  if (a.empty() != again.empty()) std::abort();
  if (!(archive::decode_host_attributes(again) == a)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  // As a fifth string, also with the tag in front.
  const std::string text(reinterpret_cast<const char*>(input), size);
  check_fifth_string(text);
  check_fifth_string("LX1 " + text);
  // Inputs whose first byte is odd get the tags, so random bytes also reach
  // the length and string checks.
  std::vector<uint8_t> shaped(input, input + size);
  if (size >= 16 && (input[0] & 1)) {
    std::memcpy(shaped.data() + 2, "ASTARTqw", 8);
    shaped[1] = 0;
  }
  const uint8_t* data = shaped.data();
  archive::MemberTrailer t;
  (void)archive::decode_member_trailer(data, size, t);  // only a crash would be wrong
  archive::MemberHeader h;
  if (!archive::decode_member_header(data, size, h)) return 0;
  if (h.reclen() + 2 > size) std::abort();
  std::vector<uint8_t> bytes = archive::encode(h);
  archive::MemberHeader again;
  if (!archive::decode_member_header(bytes.data(), bytes.size(), again)) std::abort();
  if (again.filename != h.filename || again.dir != h.dir || again.desc != h.desc ||
      again.str3 != h.str3 || again.str4 != h.str4 || again.str5 != h.str5 ||
      again.fsize != h.fsize || again.ctype != h.ctype)
    std::abort();
  return 0;
}
