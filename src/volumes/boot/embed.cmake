# Turns the assembled boot program into a C++ source that defines
# volumes::boot_program(). Run as: cmake -DINPUT=bin -DOUTPUT=cpp -DSIZE=n -P embed.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
if(NOT bytes EQUAL SIZE)
  message(FATAL_ERROR "boot program is ${bytes} bytes, the boot sector has room for exactly ${SIZE}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " body "${body}")
file(WRITE ${OUTPUT}.tmp
"// Generated from src/volumes/boot/boot.asm at build time; do not edit.
#include \"volumes/format_boot.h\"

namespace volumes {
namespace {
constexpr uint8_t kBootProgram[${bytes}] = {
    ${body}
};
}  // namespace

std::span<const uint8_t> boot_program() { return kBootProgram; }
}  // namespace volumes
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
