// Stand-in for libFuzzer's main when the fuzz targets are built without
// clang: feeds the target the files named on the command line, then a fixed
// series of pseudo-random inputs (seeded, so a failure is repeatable).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  long runs = 3000;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0)
      runs = std::strtol(argv[i] + 7, nullptr, 10);
    else
      files.push_back(argv[i]);
  }
  for (const auto& name : files) {
    std::ifstream in(name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::mt19937 rng(12345);
  std::vector<uint8_t> buf;
  for (long r = 0; r < runs; ++r) {
    size_t len = rng() % (r % 10 == 9 ? 65536 : 1024);
    buf.resize(len);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("replayed %zu files and %ld random inputs\n", files.size(), runs);
  return 0;
}
