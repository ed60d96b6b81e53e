// The member check value: byte i of the data is XORed into byte i mod 4 of
// the 32-bit little-endian value.
#include "base/le.h"
#include "dcl/dcl.h"

namespace dcl {

void CheckValue::update(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  for (; i < size && phase_ != 0; ++i, phase_ = (phase_ + 1) & 3)
    acc_ ^= std::uint32_t{data[i]} << (8 * phase_);
  std::uint64_t wide = 0;
  for (; i + 8 <= size; i += 8) wide ^= base::get_u64(data + i);
  acc_ ^= static_cast<std::uint32_t>(wide) ^ static_cast<std::uint32_t>(wide >> 32);
  for (; i < size; ++i, phase_ = (phase_ + 1) & 3) acc_ ^= std::uint32_t{data[i]} << (8 * phase_);
}

std::uint32_t check_value(const std::uint8_t* data, std::size_t size) {
  CheckValue c;
  c.update(data, size);
  return c.value();
}

}  // namespace dcl
