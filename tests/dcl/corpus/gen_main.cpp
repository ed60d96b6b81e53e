// Writes the standard test inputs into a folder, one file per input:
//   dcl_corpus_gen DIR BINARY_SOURCE [small]
#include <fstream>
#include <iostream>

#include "corpus.h"

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "small")) {
    std::cerr << "usage: dcl_corpus_gen DIR BINARY_SOURCE [small]\n";
    return 1;
  }
  for (const auto& [name, data] : dcl_test::standard_inputs(argv[2], argc == 4 ? 4 : 1)) {
    std::ofstream out(std::string(argv[1]) + "/" + name + ".in", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out) {
      std::cerr << "dcl_corpus_gen: cannot write " << name << "\n";
      return 1;
    }
  }
  return 0;
}
