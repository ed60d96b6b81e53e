// Placing the kit's buffers in the caller's work area.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dcl {

// The work area may come at any address; buffers start at the next multiple
// of this, so the sizes in dcl.h include it.
constexpr std::size_t kWorkAlign = 16;

inline void* align_work(void* work) {
  auto at = reinterpret_cast<std::uintptr_t>(work);
  return reinterpret_cast<void*>((at + kWorkAlign - 1) & ~std::uintptr_t{kWorkAlign - 1});
}

}  // namespace dcl
