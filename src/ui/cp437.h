// Code page 437, the PC's character set. Screen cells hold CP437 bytes;
// the terminal shows them through their Unicode equivalents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {
// Unicode code point of a CP437 byte (0 shows as a blank).
char32_t cp437_to_unicode(uint8_t byte);
// CP437 byte for a code point; `fallback` when the code page has none.
uint8_t unicode_to_cp437(char32_t code, uint8_t fallback = '?');
// A CP437 text as UTF-8 (for dumps and tests).
std::string cp437_to_utf8(std::string_view cp437);
// UTF-8 text as CP437 bytes, so callers may write "░" or "◄─┘" in source.
std::string cp437(std::string_view utf8);
// The same, cut or padded with blanks to `width` characters (host names).
std::string cp437_fitted(std::string_view utf8, size_t width);

// Characters the system draws with.
namespace ch {
constexpr uint8_t Shade = 176;   // ░ textured background
constexpr uint8_t Block = 219;   // █ gauges
constexpr uint8_t HLine = 196;   // ─
constexpr uint8_t VLine = 179;   // │
constexpr uint8_t DHLine = 205;  // ═
constexpr uint8_t Check = 251;   // √ tag mark
constexpr uint8_t ArrowUp = 24, ArrowDown = 25, ArrowRight = 26, ArrowLeft = 27;
}  // namespace ch
}  // namespace ui
