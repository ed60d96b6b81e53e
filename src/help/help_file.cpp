/*
 * Reads panels from the help file and expands them into text lines. HELP_LOAD opens the file and
 * its offset table on first use, seeks to the panel's stream and lets expand run dcl::explode,
 * whose callbacks pull bytes from the Input and push output through a LineSplitter. The table,
 * input and work area are kept between calls.
 */
#include "help/help_file.h"

#include <cstring>
#include <new>

#include "base/le.h"
#include "base/text_format.h"
#include "dcl/dcl.h"
#include "dos/errors.h"

// explode is given the work area without its size, so this is the only check that it is big
// enough.
static_assert(help::kWorkAreaSize >= dcl::kExplodeWorkSize);

namespace help {
int MemoryInput::read(uint8_t* buf, uint32_t count, uint32_t& got) {
  // A seek may have gone past the end; the test keeps the subtraction from wrapping. Reading there
  // gives 0 bytes and no error.
  const std::size_t left = pos_ < size_ ? size_ - pos_ : 0;
  got = uint32_t(count < left ? count : left);
  if (got) std::memcpy(buf, data_ + pos_, got);
  pos_ += got;
  return 0;
}

bool LineSplitter::take(const uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size && !ended_; ++i) {
    // Checked before each byte, line ends included: an 81st character is still stored, and the
    // next byte, even LF, then fails the text. 80 characters followed by LF pass.
    if (row_ > kMaxRows || col_ > kMaxColumns) {
      failed_ = ended_ = true;
      break;
    }
    if (size_t(row_) >= lines_.size()) lines_.emplace_back();  // a row's buffer at its start
    std::string& line = lines_[size_t(row_)];
    switch (data[i]) {
      case '\n':
        // An empty line is stored as one blank.
        if (line.empty()) line.push_back(' ');
        count_ = row_ + 1;
        ++row_;
        col_ = 0;
        break;
      case '\r':
        break;
      case 26:  // Ctrl-Z ends the text
        ended_ = true;
        break;
      default:
        line += char(data[i]);
        ++col_;
        count_ = row_ + 1;
        break;
    }
  }
  return !failed_;
}

HelpFile::HelpFile(base::Reporter& reporter, Opener opener)
    : reporter_(reporter), opener_(std::move(opener)) {}

HelpFile::~HelpFile() = default;

bool HelpFile::open_file() {
  int error = 0;
  std::string path;
  input_ = opener_ ? opener_(error, path) : nullptr;
  if (!input_) {
    reporter_.report_dos(base::strprintf(msg::kAccessError, error, path.c_str()), error);
    return false;
  }
  table_.reset(new (std::nothrow) std::array<uint32_t, kPanelCount>{});
  if (!table_) {
    reporter_.report_dos(msg::kNoTableMemory, dos::kInsufficientMemory);
    return false;
  }
  uint8_t bytes[kTableBytes];
  uint32_t got = 0;
  int rc = input_->seek(0);
  if (rc == 0) rc = input_->read(bytes, kTableBytes, got);
  if (rc == 0 && got != kTableBytes) rc = dos::kReadFault;  // a file shorter than its table
  if (rc != 0) {
    // A table that is set means its offsets were read, so a failed read must drop it.
    table_.reset();
    reporter_.report_dos(base::strprintf(msg::kTableReadError, rc), rc);
    return false;
  }
  for (int n = 0; n < kPanelCount; ++n) (*table_)[size_t(n)] = base::get_u32(bytes + 4 * n);
  return true;
}

int HelpFile::HELP_LOAD(int panel, std::vector<std::string>& lines) {
  if (disabled_) return -1;
  if (!table_ && !open_file()) {
    disabled_ = true;
    return -1;
  }
  if (!work_) {
    work_.reset(new (std::nothrow) uint8_t[kWorkAreaSize]);
    if (!work_) {
      reporter_.report_dos(msg::kNoWorkArea, dos::kInsufficientMemory);
      disabled_ = true;
      return -1;
    }
  }
  // A bad number fails this call only; help stays enabled.
  if (panel < 0 || panel >= kPanelCount) {
    reporter_.report(base::strprintf(msg::kPanelTooLarge, panel, kPanelCount - 1));
    return -1;
  }
  if ((*table_)[size_t(panel)] == 0) {
    reporter_.report(base::strprintf(msg::kNotDefined, panel));
    panel = 0;
  }
  if (int rc = input_->seek((*table_)[size_t(panel)]); rc != 0) {
    reporter_.report_dos(base::strprintf(msg::kSeekError, rc, dos::error_text(rc)), rc);
    disabled_ = true;
    return -1;
  }
  return expand(lines);
}

int HelpFile::expand(std::vector<std::string>& lines) {
  LineSplitter split(lines);
  bool stop = false;  // the text broke a limit or the file could not be read
  auto read = [&](uint8_t* buf, unsigned* size) -> unsigned {
    if (stop) return 0;
    uint32_t got = 0;
    if (int rc = input_->read(buf, *size, got); rc != 0) {
      reporter_.report_dos(base::strprintf(msg::kReadError, rc), rc);
      disabled_ = stop = true;
      return 0;
    }
    return got;
  };
  // The callback cannot return an error to explode, so stop makes later calls do nothing. Memory
  // failures are caught here and do not pass through explode.
  auto write = [&](uint8_t* buf, unsigned* size) {
    if (stop) return;
    try {
      if (split.take(buf, *size)) return;
      reporter_.report(base::strprintf(msg::kInvalidPanel, split.rows(), split.columns()));
    } catch (const std::bad_alloc&) {
      reporter_.report_dos(msg::kNoLineMemory, dos::kInsufficientMemory);
    }
    disabled_ = stop = true;
  };
  const int result = dcl::explode(read, write, work_.get());
  if (result != dcl::kOk || stop) return -1;  // a damaged stream is not reported
  // Drops a row begun by a lone CR or Ctrl-Z: "A", LF, Ctrl-Z makes two buffers but counts one
  // line.
  lines.resize(size_t(split.line_count()));
  return split.line_count();
}
}  // namespace help
