// The help file BRIM.HLP and HELP_LOAD, which expands one panel into lines.
//
// The file starts with a table of 200 little-endian 32-bit offsets; entry n
// is where the compressed text of panel n starts (0 = no panel n). A panel is
// one stream of the compression kit's format, which ends itself. Its text is
// code page 437 lines ending in LF; CR is ignored and Ctrl-Z ends the text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/report.h"

namespace help {
constexpr int kPanelCount = 200;  // panels 0-199; panel 0 is the index
constexpr uint32_t kTableBytes = 4 * kPanelCount;
constexpr int kMaxRows = 50;     // the row counter may not pass this: header + 50 lines
constexpr int kMaxColumns = 80;  // nor the column counter this
constexpr std::size_t kWorkAreaSize = 13000;
constexpr const char* kHelpFileName = "BRIM.HLP";
// The folder of an installed help file, relative to the program's folder.
constexpr const char* kInstalledHelpDir = "../share/brimvale";

// Where the help file's bytes come from. Both calls return 0 or a DOS error.
class Input {
 public:
  virtual ~Input() = default;
  virtual int read(uint8_t* buf, uint32_t count, uint32_t& got) = 0;
  virtual int seek(uint32_t offset) = 0;  // from the start of the file
};
// A help file already in memory (the build tool's read-back, tests); the
// bytes are not copied and must outlive it.
class MemoryInput final : public Input {
 public:
  MemoryInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int read(uint8_t* buf, uint32_t count, uint32_t& got) override;
  int seek(uint32_t offset) override {
    pos_ = offset;
    return 0;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Opens the help file: the input, or null with the DOS error and the path tried.
using Opener = std::function<std::unique_ptr<Input>(int& error, std::string& path)>;

// The help file of one program run: opened at the first HELP_LOAD and kept
// open, its offset table read once. Once a failure has disabled help it
// stays disabled.
class HelpFile {
 public:
  HelpFile(base::Reporter& reporter, Opener opener);
  ~HelpFile();

  // Expands panel n into `lines` (replacing what they held) and returns
  // the number of lines, or -1 (help disabled, panel number too large, a
  // damaged stream).
  int HELP_LOAD(int panel, std::vector<std::string>& lines);

  bool disabled() const { return disabled_; }
  void disable() { disabled_ = true; }
  // The decompression work area is released whenever help closes.
  void release_work_area() { work_.reset(); }
  bool has_work_area() const { return work_ != nullptr; }

 private:
  bool open_file();
  int expand(std::vector<std::string>& lines);

  base::Reporter& reporter_;
  Opener opener_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<std::array<uint32_t, kPanelCount>> table_;
  std::unique_ptr<uint8_t[]> work_;
  bool disabled_ = false;
};

// The reader of one panel's output: splits the bytes into lines and checks
// the limits. Exposed for the build tool, which holds its panels to them.
class LineSplitter {
 public:
  explicit LineSplitter(std::vector<std::string>& lines) : lines_(lines) { lines_.clear(); }
  // Takes the next output bytes. False once the text broke the limits (the
  // rest is then ignored, as it is after Ctrl-Z).
  bool take(const uint8_t* data, std::size_t size);
  bool failed() const { return failed_; }
  int rows() const { return row_; }
  int columns() const { return col_; }
  int line_count() const { return count_; }

 private:
  std::vector<std::string>& lines_;
  int row_ = 0, col_ = 0, count_ = 0;
  bool failed_ = false, ended_ = false;
};

// Messages of the help reader.
namespace msg {
constexpr const char* kAccessError = "Error %d accessing help file file %s...";
constexpr const char* kNoTableMemory = "No memory for help function";
constexpr const char* kTableReadError = "Error %d reading help file offsets";
constexpr const char* kNoWorkArea = "ZOLTZIP-Unable to allocate help buffer";
constexpr const char* kPanelTooLarge = "Help panel number (%d) exceeds maximum of (%d)";
constexpr const char* kNotDefined = "Help panel %d not defined.  Help logic error!";
constexpr const char* kSeekError = "Help system seek error. DOS error %d--%s";
constexpr const char* kReadError = "Error %d reading help file";
constexpr const char* kInvalidPanel = "Invalid help panel, (%d) rows > 24 or (%d) cols > 80";
constexpr const char* kNoLineMemory = "No memory for help line...";
constexpr const char* kNoLinesMemory = "No memory for help lines";
constexpr const char* kNoHash = "Help panel %d is invalid, no # on first line";
}  // namespace msg
}  // namespace help
