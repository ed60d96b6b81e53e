// Help files made by hand for the reader's tests: the offset table written
// byte by byte and panels as literal-only streams of the compressed format
// (flag bit 0 and 8 plain bits per byte, then the end code), which this
// file encodes itself rather than through the kit's implode.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/report.h"
#include "help/help_file.h"

namespace helptest {
class BitWriter {
 public:
  void bits(uint32_t value, int count) {  // least significant bit first
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) out.push_back(0);
      if ((value >> i) & 1) out.back() |= uint8_t(1u << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  std::vector<uint8_t> out;

 private:
  int used_ = 0;
};

// Binary mode, 1024-byte dictionary, every byte a literal.
inline std::vector<uint8_t> literal_stream(const std::string& text) {
  BitWriter w;
  w.out = {0, 4};
  for (unsigned char c : text) {
    w.bits(0, 1);
    w.bits(c, 8);
  }
  w.bits(1, 1);     // a copy ...
  w.bits(0, 7);     // ... length code 15 ("0000000")
  w.bits(0xFF, 8);  // extra bits all ones: length 519, the end
  return w.out;
}

// A help file with the given panels; entry n of the table holds the offset
// of panel n, four bytes low byte first.
inline std::vector<uint8_t> help_file(const std::map<int, std::string>& panels) {
  std::vector<uint8_t> file(800, 0);
  for (const auto& [n, text] : panels) {
    const uint32_t at = uint32_t(file.size());
    file[size_t(4 * n)] = uint8_t(at);
    file[size_t(4 * n + 1)] = uint8_t(at >> 8);
    file[size_t(4 * n + 2)] = uint8_t(at >> 16);
    file[size_t(4 * n + 3)] = uint8_t(at >> 24);
    const std::vector<uint8_t> s = literal_stream(text);
    file.insert(file.end(), s.begin(), s.end());
  }
  return file;
}

// The file in memory; reads after the first `fail_reads_after` fail with
// a read fault (DOS error 30).
class FailingInput final : public help::Input {
 public:
  explicit FailingInput(std::vector<uint8_t> bytes, int fail_reads_after = -1)
      : bytes_(std::move(bytes)),
        memory_(bytes_.data(), bytes_.size()),
        fail_after_(fail_reads_after) {}
  int read(uint8_t* buf, uint32_t count, uint32_t& got) override {
    got = 0;
    if (fail_after_ >= 0 && reads_++ >= fail_after_) return 30;
    return memory_.read(buf, count, got);
  }
  int seek(uint32_t offset) override { return memory_.seek(offset); }

 private:
  std::vector<uint8_t> bytes_;
  help::MemoryInput memory_;
  int fail_after_;
  int reads_ = 0;
};

inline help::Opener opener_of(const std::vector<uint8_t>& file, int fail_reads_after = -1,
                              int* opens = nullptr) {
  return [file, fail_reads_after, opens](int&, std::string&) -> std::unique_ptr<help::Input> {
    if (opens) ++*opens;
    return std::make_unique<FailingInput>(file, fail_reads_after);
  };
}

struct Recorder final : base::Reporter {
  std::vector<std::string> messages;
  void report(const std::string& m) override { messages.push_back(m); }
  void report_dos(const std::string& m, int e) override {
    messages.push_back(m);
    messages.push_back("DOS " + std::to_string(e));
  }
  void report_explained(const std::string& m, int) override { messages.push_back(m); }
};
}  // namespace helptest
