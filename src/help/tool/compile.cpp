#include "help/tool/compile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "base/le.h"
#include "base/text_format.h"
#include "dcl/dcl.h"
#include "help/help_file.h"
#include "help/panel.h"
#include "ui/cp437.h"

namespace help::build {
namespace {
struct Panel {
  int number = -1;
  std::string name;
  std::string text;  // CP437
  // Further slots this panel serves, from its .also lines; they are range-checked later, when the
  // slots are claimed.
  std::vector<int> also;
  Header header;
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // Sources are read in binary, so a CRLF file still has its '\r' here; left in, it would count
    // as a character in the width checks.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// "006-system-defaults.txt" -> 6; -1 when the name does not start with
// three digits and a dash.
int number_of(const std::string& name) {
  if (name.size() < 4 || name[3] != '-') return -1;
  for (int i = 0; i < 3; ++i)
    if (name[size_t(i)] < '0' || name[size_t(i)] > '9') return -1;
  // Exactly three digits reach stoi, so it can neither throw nor overflow.
  return std::stoi(name.substr(0, 3));
}

std::vector<int> also_numbers(const std::string& line) {
  std::vector<int> out;
  if (line.rfind(".also", 0) != 0) return out;
  std::istringstream in(line.substr(5));
  int n = 0;
  while (in >> n) out.push_back(n);
  return out;
}

// The checks of one panel; errors are added to `errors`.
void check_panel(Panel& p, std::vector<std::string>& errors) {
  auto error = [&](const std::string& what) { errors.push_back(p.name + ": " + what); };
  const std::vector<std::string> lines = split_lines(p.text);
  if (lines.empty() || lines[0].empty() || lines[0][0] != '#') {
    error("the first line must be the header, beginning with \"#\"");
    // Without a header line there is no window to measure against, so the remaining checks are
    // skipped and p.header keeps its defaults.
    return;
  }
  if (int(lines.size()) > kMaxRows + 1)
    error(base::strprintf("%d lines; a panel has at most %d (the header and %d text lines)",
                          int(lines.size()), kMaxRows + 1, kMaxRows));
  for (size_t i = 0; i < lines.size(); ++i)
    if (int(lines[i].size()) > kMaxColumns)
      error(base::strprintf("line %d has %d characters; at most %d", int(i) + 1,
                            int(lines[i].size()), kMaxColumns));
  p.header = parse_header(lines[0]);
  const Header& h = p.header;
  if (h.fields_read < 1) error("the header gives no panel number");
  if (h.panel != p.number)
    error(base::strprintf("the header names panel %d; the file name says %d", h.panel, p.number));
  const ui::Rect r = window_place(h);
  // The edges are inclusive and belong to the frame, so at least one row and one column must lie
  // between them: top 5 with bottom 6 is refused, top 5 with bottom 7 leaves one text row.
  if (r.top >= r.bottom - 1 || r.left >= r.right - 1 || r.bottom >= ui::kRows ||
      r.right >= ui::kCols) {
    error(base::strprintf("window rows %d-%d, columns %d-%d do not fit the screen", r.top, r.bottom,
                          r.left, r.right));
    return;
  }
  // Counts only the lines that take up a window row. Comment lines are left out here, though they
  // do count towards the kMaxRows limit above.
  int row = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (is_comment(lines[i])) {
      for (int n : also_numbers(lines[i])) p.also.push_back(n);
      continue;
    }
    ++row;
    if (shown_width(lines[i]) > r.width() - 2)
      error(base::strprintf("line %d shows %d columns; the window has %d", int(i) + 1,
                            shown_width(lines[i]), r.width() - 2));
  }
  if (row > r.height() - 2)
    error(base::strprintf("%d text lines; the window has %d rows", row, r.height() - 2));
  const std::string keys = " Keys: " + keys_text(h);
  // " Keys: " takes 7 columns, so in a window 40 wide, with 38 inside the frame, keys_text may
  // give at most 31.
  if (int(keys.size()) > r.width() - 2)
    error(base::strprintf("the keys text (%d columns) is wider than the window", int(keys.size())));
}

std::vector<uint8_t> implode_text(const std::string& text) {
  size_t at = 0;
  std::vector<uint8_t> out;
  // The position `at` lives outside the callback and carries over between calls. A 5000-byte text
  // asked for in pieces of 4096 gives 4096, then 904, then 0, which tells the compressor that the
  // input has ended.
  auto read = [&](uint8_t* buf, unsigned* size) -> unsigned {
    const size_t n = std::min<size_t>(*size, text.size() - at);
    std::memcpy(buf, text.data() + at, n);
    at += n;
    return unsigned(n);
  };
  auto write = [&](uint8_t* buf, unsigned* size) { out.insert(out.end(), buf, buf + *size); };
  std::vector<uint8_t> work(dcl::kWorkSize);
  const unsigned mode = dcl::kBinary, dict = 4096;
  (void)dcl::implode(read, write, work.data(), &mode, &dict);  // fails only on its parameters
  return out;
}

// Stores the reader's messages in a list instead of showing them, dropping the numeric codes. It
// keeps only a reference, so the list must outlive it.
class Collect final : public base::Reporter {
 public:
  explicit Collect(std::vector<std::string>& out) : out_(out) {}
  void report(const std::string& m) override { out_.push_back(m); }
  void report_dos(const std::string& m, int) override { out_.push_back(m); }
  void report_explained(const std::string& m, int) override { out_.push_back(m); }

 private:
  std::vector<std::string>& out_;
};

// Goes by slot, not by panel, so a number given by .also is looked up through its own table entry.
// A fresh reader for each slot keeps one load from affecting the next.
void read_back(const std::vector<uint8_t>& file, const std::map<int, const Panel*>& slots,
               std::vector<std::string>& errors) {
  for (const auto& [n, panel] : slots) {
    std::vector<std::string> messages;
    Collect collect(messages);
    HelpFile reader(collect, [&file](int&, std::string&) -> std::unique_ptr<Input> {
      return std::make_unique<MemoryInput>(file.data(), file.size());
    });
    std::vector<std::string> lines;
    const int count = reader.HELP_LOAD(n, lines);
    if (count < 0 || !messages.empty() || lines.empty() || lines[0][0] != '#')
      errors.push_back(panel->name + base::strprintf(": panel %d does not read back", n) +
                       (messages.empty() ? "" : " (" + messages[0] + ")"));
  }
}
}  // namespace

Compiled compile_help(const std::vector<PanelSource>& sources, const Topics& topics) {
  Compiled result;
  std::vector<std::string>& errors = result.errors;
  std::vector<Panel> panels;
  for (const PanelSource& s : sources) {
    Panel p;
    p.name = s.name;
    p.number = number_of(s.name);
    p.text = ui::cp437(s.text);
    if (p.number < 0 || p.number >= kPanelCount) {
      errors.push_back(s.name + ": the name must start with the panel number (000-199) and \"-\"");
      continue;
    }
    check_panel(p, errors);
    panels.push_back(std::move(p));
  }
  // Which panel serves each slot of the offset table.
  std::map<int, const Panel*> slots;
  // The slots point into `panels`, so that vector must be complete before the first claim; adding
  // to it later could move the elements. emplace never replaces an entry: the first panel keeps a
  // contested slot and the later one is reported.
  auto claim = [&](int n, const Panel& p) {
    if (n < 0 || n >= kPanelCount)
      errors.push_back(p.name + base::strprintf(": .also %d is no panel number", n));
    else if (!slots.emplace(n, &p).second)
      errors.push_back(p.name + base::strprintf(": panel %d is given twice", n));
  };
  for (const Panel& p : panels) {
    claim(p.number, p);
    for (int n : p.also) claim(n, p);
  }
  if (!slots.count(0)) errors.push_back("no panel 0: the index is missing");
  for (const auto& [topic, where] : topics)
    if (topic < kPanelCount && !slots.count(topic))
      errors.push_back(
          base::strprintf("help topic %d (set in %s) has no panel", topic, where.c_str()));
    else if (topic >= kPanelCount)
      errors.push_back(base::strprintf("help topic %d (set in %s) is above %d", topic,
                                       where.c_str(), kPanelCount - 1));
  for (const Panel& p : panels) {
    const Header& h = p.header;
    std::vector<int> links{h.enter, h.pgup};
    links.insert(links.end(), h.keys.begin(), h.keys.begin() + 9);
    // A negative link means there is none. Targets are looked up among the slots, so a link may
    // also name a number that a panel serves only through .also.
    for (int t : links)
      if (t >= 0 && !slots.count(t))
        errors.push_back(p.name + base::strprintf(": links to panel %d, which does not exist", t));
  }
  if (!errors.empty()) return result;

  // The table is reserved first so that each stream's offset is final when it is appended. Slots
  // without a panel stay 0, which cannot be a stream's offset because the streams start at
  // kTableBytes.
  std::vector<uint8_t> file(kTableBytes, 0);
  std::map<const Panel*, uint32_t> offsets;
  for (const Panel& p : panels) {
    offsets[&p] = uint32_t(file.size());
    const std::vector<uint8_t> stream = implode_text(p.text);
    file.insert(file.end(), stream.begin(), stream.end());
  }
  // Each entry takes 4 bytes, so slot 6 is written at byte 24. Slots that share a panel get the
  // same offset, and its stream is stored once.
  for (const auto& [n, p] : slots) base::put_u32(&file[4 * size_t(n)], offsets[p]);
  read_back(file, slots, errors);
  if (errors.empty()) result.file = std::move(file);
  return result;
}

std::vector<PanelSource> read_panels(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<PanelSource> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    out.push_back({entry.path().filename().string(), text.str()});
  }
  // Directory order is unspecified. Sorting fixes the order of the streams in the file and decides
  // which panel is first to claim a slot.
  std::sort(out.begin(), out.end(),
            [](const PanelSource& a, const PanelSource& b) { return a.name < b.name; });
  return out;
}
}  // namespace help::build
