/*
 * Generates test data that ranges from highly repetitive to incompressible. Each random generator
 * starts from a fixed seed and is used through plain remainders and casts, so a given size yields
 * the same bytes on every run. Only the binary input can depend on the machine, because it prefers
 * a real file. The mixed input is put together from the text and binary ones, and
 * standard_inputs() gives the whole collection names and sizes.
 */
#include "corpus.h"

#include <fstream>
#include <iterator>
#include <random>

namespace dcl_test {

Bytes text_input(std::size_t size) {
  static const char* kWords[] = {
      "the",     "archive", "volume", "of",    "diskette",   "and",       "file",   "index",
      "restore", "a",       "to",     "is",    "compressed", "catalogue", "member", "data",
      "in",      "each",    "record", "with",  "drive",      "copy",      "it",     "when",
      "group",   "date",    "free",   "space", "for",        "on",        "system", "label"};
  std::mt19937 rng(1992);
  Bytes out;
  std::size_t col = 0;
  bool cap = true;
  while (out.size() < size) {
    std::string w = kWords[rng() % (sizeof kWords / sizeof *kWords)];
    if (cap) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    cap = false;
    // About one word in nine gets a mark, a full stop in one case of three; only a full stop makes
    // the next word start with a capital.
    if (rng() % 9 == 0) {
      w += rng() % 3 ? "," : ".";
      cap = w.back() == '.';
    }
    if (col + w.size() > 72) {
      out.push_back('\r');
      out.push_back('\n');
      col = 0;
    } else if (col) {
      out.push_back(' ');
      ++col;
    }
    out.insert(out.end(), w.begin(), w.end());
    col += w.size();
  }
  // The loop stops after a whole word and may overshoot, so the end is cut to the exact size, even
  // inside a word.
  out.resize(size);
  return out;
}

Bytes random_input(std::size_t size) {
  std::mt19937 rng(4096);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

Bytes run_input(std::size_t size) { return Bytes(size, 0xE5); }

Bytes binary_input(const std::string& path, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  Bytes out;
  if (in) {
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file of at least half the size is used, so the result can be shorter than asked. For
    // 131072 bytes, a 70000-byte file is taken whole and a 60000-byte one is discarded.
    if (out.size() >= size / 2) {
      out.resize(std::min(out.size(), size));
      return out;
    }
  }
  // Stand-in: instruction-like byte groups with small operands, pointer tables
  // and zero padding.
  std::mt19937 rng(8086);
  out.clear();
  static const std::uint8_t kOps[] = {0x48, 0x89, 0x8b, 0xe8, 0x0f, 0x85, 0x74, 0xc3, 0x55, 0x41};
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0:
        for (int i = 0; i < 24; ++i) out.push_back(kOps[rng() % 10]), out.push_back(rng() % 16);
        break;
      case 1: {
        // Eight addresses 16 apart, each stored low byte first: 0x400010 becomes 10 00 40 00.
        std::uint32_t v = 0x400000 + (rng() % 4096) * 16;
        for (int i = 0; i < 8; ++i, v += 16)
          for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        break;
      }
      case 2:
        out.insert(out.end(), 16 + rng() % 48, 0);
        break;
      default:
        for (int i = 0; i < 16; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
    }
  }
  out.resize(size);
  return out;
}

// Text and machine code in turns of a few blocks: the encoder's effort
// changes with the kind of data while its chains hold both.
Bytes mixed_input(const std::string& binary_path, std::size_t size) {
  // Two turns of a third plus a sixth add up to the size: 2 * (32000 + 16000) = 96000.
  const Bytes text = text_input(size / 3), code = binary_input(binary_path, size / 6);
  Bytes out;
  for (int turn = 0; turn < 2; ++turn) {
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), code.begin(), code.end());
  }
  return out;
}

// shrink must not be 0, as it divides the sizes. The empty and one-byte inputs ignore it.
std::vector<std::pair<std::string, Bytes>> standard_inputs(const std::string& binary_path,
                                                           unsigned shrink) {
  return {
      {"text", text_input(100000 / shrink)},
      {"binary", binary_input(binary_path, 131072 / shrink)},
      {"mixed", mixed_input(binary_path, 96000 / shrink)},
      {"random", random_input(65536 / shrink)},
      {"run", run_input(70000 / shrink)},
      {"empty", {}},
      {"one", {0x41}},
  };
}

}  // namespace dcl_test
