// The boot program of the diskettes FormatDisk builds: bytes 62..509 of the
// boot sector, assembled from boot/boot.asm at build time.
#pragma once

#include <cstdint>
#include <span>

namespace volumes {
constexpr size_t kBootProgramOffset = 62;
constexpr size_t kBootProgramSize = 510 - kBootProgramOffset;
std::span<const uint8_t> boot_program();
}  // namespace volumes
