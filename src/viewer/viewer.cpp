#include "viewer/viewer.h"

#include <array>
#include <new>

#include "base/le.h"
#include "base/text_format.h"
#include "ui/picklist.h"
#include "ui/toolkit.h"

namespace viewer {

namespace {
// Lengths of the fixed-length function codes 0xC0-0xC7, the code byte at
// both ends included; 0xC8-0xCF have none.
constexpr std::array<int, 16> kFixedLength = {4, 9, 11, 3, 3, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr size_t kReadPiece = 5000;
constexpr size_t kReadBuffer = 6000;
constexpr size_t kReadLimit = 50000;
constexpr size_t kTextLine = 99;  // characters read per line at most
constexpr size_t kTextCut = 78;   // a longer line keeps this many

// DOS text-mode reading: CR LF comes back as LF, Ctrl-Z ends the file.
class TextStream {
 public:
  TextStream(dos::Dos& dos, int handle) : dos_(dos), handle_(handle) {}
  // The next character, -1 at the end of the file.
  int get() {
    int c = raw();
    if (c == 0x1A) {
      ended_ = true;
      return -1;
    }
    if (c == '\r' && peek() == '\n') c = raw();
    return c;
  }
  // fgets: up to kTextLine characters, ending after a line feed; false at
  // the end of the file with nothing read.
  bool line(std::string& out) {
    out.clear();
    while (out.size() < kTextLine) {
      const int c = get();
      if (c < 0) break;
      out += char(c);
      if (c == '\n') break;
    }
    return !out.empty();
  }

 private:
  int peek() {
    if (pos_ == len_ && !fill()) return -1;
    return buf_[pos_];
  }
  int raw() {
    if (ended_ || (pos_ == len_ && !fill())) return -1;
    return buf_[pos_++];
  }
  bool fill() {
    uint32_t got = 0;
    if (dos_.read(handle_, buf_.data(), uint32_t(buf_.size()), got) != 0 || got == 0) {
      ended_ = true;
      return false;
    }
    pos_ = 0;
    len_ = got;
    return true;
  }
  dos::Dos& dos_;
  int handle_;
  std::array<uint8_t, 4096> buf_{};
  size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
};
}  // namespace

// ---------------------------------------------------------------------------
// The document line builder.

void LineBuilder::send(const std::string& line) {
  if (!full()) table_.push_back(line);
}

void LineBuilder::start_line(const std::string& text) {
  line_ = std::string(size_t(indent_), ' ') + text;
  // Text that would not fit after the indent starts at column 0, so that
  // every line the builder keeps stays below the wrap column.
  if (int(line_.size()) >= kWrapColumn) line_ = text;
}

void LineBuilder::wrap() {
  size_t blank = 0;
  for (size_t i = size_t(kWrapColumn) - 1; i >= 1; --i)
    if (line_[i] == ' ') {
      blank = i;
      break;
    }
  if (blank == 0) {
    send(line_);
    start_line({});
    return;
  }
  send(line_.substr(0, blank));
  const size_t text = line_.find_first_not_of(' ', blank + 1);
  start_line(text == std::string::npos ? std::string() : line_.substr(text));
}

void LineBuilder::store(char c) {
  line_ += c;
  if (int(line_.size()) >= kWrapColumn) wrap();
}

void LineBuilder::blanks_to(int target, bool indent) {
  if (target >= kWrapColumn) {
    // No room left on this line: it ends here, the next one starts at the
    // indent column.
    send(line_);
    start_line({});
    return;
  }
  line_.append(size_t(target) - line_.size(), ' ');
  if (indent) indent_ = target;
}

void LineBuilder::put(int code) {
  const int column = int(line_.size());
  switch (code) {
    case 0x0B:
    case 0x0C:
      if (!line_.empty()) send(line_);
      send(std::string(70, '='));
      line_.clear();
      break;
    case kIndent:
    case kTab:
      blanks_to((column / 5 + 1) * 5, code == kIndent);
      break;
    case 0x0A:
      send(line_);
      line_.clear();
      indent_ = 0;
      break;
    case 0x0D:
      store(' ');
      break;
    default:
      store(char(code));
      break;
  }
}

void LineBuilder::finish() {
  if (!line_.empty()) send(line_);
  line_.clear();
}

// ---------------------------------------------------------------------------
// Documents.

bool is_document(const uint8_t* data, size_t size) {
  return size >= 4 && data[1] == 'W' && data[2] == 'P' && data[3] == 'C';
}

int decode_document(const uint8_t* data, size_t size, Lines& lines, std::string& message,
                    bool* more) {
  auto fail = [&](const char* text) {
    message = text;
    lines.clear();
    return -1;
  };
  LineBuilder b(lines);
  size_t pos = size >= 8 ? base::get_u32(data + 4) : size;
  // A function that runs past the bytes read ends the document there: it
  // was cut off by the buffer's limit.
  while (pos < size && !b.full()) {
    const uint8_t c = data[pos];
    if (c >= 0x20 && c <= 0x7E) {
      b.put(c);
      ++pos;
    } else if (c < 0x20) {
      if (c >= 0x0A && c <= 0x0D) b.put(c);
      ++pos;
    } else if (c == 0x7F) {
      return fail("Unknown file format - 3");
    } else if (c <= 0xBF) {
      if (c == 0xA0) b.put(' ');
      if (c == 0xA9 || c == 0xAA) b.put('-');
      if (c == 0x8C) b.put(0x0A);
      ++pos;
    } else if (c <= 0xCF) {
      const size_t length = size_t(kFixedLength[c - 0xC0]);
      if (length == 0) return fail("Unknown file format - 2");
      if (pos + length > size) break;
      if (data[pos + length - 1] != c) return fail("Unknown file format - 2");
      if (c == 0xC2) b.put(LineBuilder::kIndent);
      if (c == 0xC1 && data[pos + 1] < 64) b.put(LineBuilder::kTab);
      pos += length;
    } else {
      if (pos + 4 > size) break;
      const size_t length = base::get_u16(data + pos + 2);
      if (pos + length + 4 > size) break;
      if (data[pos + length + 3] != c) return fail("Unknown file format - 1");
      pos += length + 4;
    }
  }
  if (more) *more = b.full() && pos < size;
  b.finish();
  return 0;
}

int read_document(dos::Dos& dos, base::Reporter& reporter, const std::string& path, Lines& lines,
                  bool* more) {
  int h = -1;
  if (dos.open(path, dos::OpenMode::Read, h) != 0) {
    reporter.report("Error reading file");
    return -1;
  }
  uint8_t mark[4] = {0, 0, 0, 0};
  uint32_t got = 0, pos = 0;
  if (dos.seek(h, 1, dos::Whence::Start, pos) != 0 || dos.read(h, mark + 1, 3, got) != 0 ||
      got != 3 || !is_document(mark, 4)) {
    (void)dos.close(h);  // the file was only read
    return 1;
  }
  std::vector<uint8_t> document, piece;
  try {
    document.reserve(kDocumentBuffer);
  } catch (const std::bad_alloc&) {
    (void)dos.close(h);  // the file was only read
    reporter.report("1-Insufficient memory");
    return -1;
  }
  try {
    piece.resize(kReadBuffer);
  } catch (const std::bad_alloc&) {
    (void)dos.close(h);  // the file was only read
    reporter.report("2-Insufficient memory");
    return -1;
  }
  (void)dos.seek(h, 0, dos::Whence::Start, pos);  // a failed seek shows in the read
  do {
    got = 0;
    if (dos.read(h, piece.data(), uint32_t(kReadPiece), got) != 0) got = 0;
    document.insert(document.end(), piece.begin(), piece.begin() + got);
  } while (got == kReadPiece && document.size() <= kReadLimit);
  (void)dos.close(h);  // the file was only read
  std::string message;
  try {
    if (decode_document(document.data(), document.size(), lines, message, more) != 0) {
      reporter.report(message);
      return -1;
    }
  } catch (const std::bad_alloc&) {
    lines.clear();
    reporter.report("Insufficent memory");
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Text files.

int TEXTREAD(shell::Program& p, base::Reporter& reporter, const std::string& path, Lines& lines,
             bool* more) {
  p.help_topic = base::topic::ViewFile;
  int h = -1;
  if (p.dos.open(path, dos::OpenMode::Read, h) != 0) return -1;
  TextStream in(p.dos, h);
  try {
    lines.push_back(std::string(76, ' '));
    std::string line;
    while (lines.size() < kMaxLines && in.line(line)) {
      // The line is a C string: it ends at a NUL byte.
      line.resize(std::min(line.find('\0'), line.size()));
      if (line.size() > kTextCut - 1) line.resize(kTextCut);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    if (more) *more = lines.size() >= kMaxLines && in.line(line);
  } catch (const std::bad_alloc&) {
    lines.clear();
    (void)p.dos.close(h);  // the file was only read
    reporter.report("TEXTREAD:  Insuffcient memory");
    return -1;
  }
  (void)p.dos.close(h);  // the file was only read
  return 0;
}

void pad(Lines& lines, bool more) {
  while (lines.size() < 23) lines.push_back(" ");
  std::string last = more ? kGoesOn : "";
  last.resize(77, ' ');
  lines.push_back(last);
}

std::string title(const Entry& e) {
  return base::strprintf(" %s  %s  %s %ld", e.name.c_str(), e.date_text.c_str(),
                         e.time_text.c_str(), long(e.size));
}

void ZOLTVIEW(shell::Program& p, base::Reporter& reporter, const Entry& e) {
  if (e.attribute & dos::attr::kDirectory) {
    if (p.tones) p.screen.sound(ui::Sound::ToneSequence, 1);
    reporter.report("    Cannot view directory       ");
    return;
  }
  Lines lines;
  try {
    lines.reserve(kTableSlots);
  } catch (const std::bad_alloc&) {
    reporter.report("Insuffcient memory for ZOLTVIEW");
    return;
  }
  const std::string& path = e.path.empty() ? e.name : e.path;
  bool more = false;
  int rc = read_document(p.dos, reporter, path, lines, &more);
  if (rc == 1) rc = TEXTREAD(p, reporter, path, lines, &more);
  if (rc != 0) return;
  pad(lines, more);
  ui::text_window(p.screen, title(e), lines);
}

}  // namespace viewer
