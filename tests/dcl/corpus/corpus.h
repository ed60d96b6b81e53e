// Deterministic inputs for the compression kit tests, shared by the unit
// tests and by the generator the cross-check script runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dcl_test {

using Bytes = std::vector<std::uint8_t>;

Bytes text_input(std::size_t size);    // English-like prose with line breaks
Bytes random_input(std::size_t size);  // uniformly random bytes
Bytes run_input(std::size_t size);     // one byte value, repeated
// The first `size` bytes of the file, or, when it cannot be read, a
// synthetic stand-in with the texture of machine code and tables.
Bytes binary_input(const std::string& path, std::size_t size);

// The named inputs every interoperability test runs on; `shrink` divides the
// sizes for slow peers.
std::vector<std::pair<std::string, Bytes>> standard_inputs(const std::string& binary_path,
                                                           unsigned shrink = 1);

}  // namespace dcl_test
