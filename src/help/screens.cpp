#include "help/screens.h"

#include <new>

#include "base/text_format.h"
#include "dos/host_file.h"

namespace help {
namespace {
bool same_place(const ui::Rect& a, const ui::Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

uint8_t attribute(const ui::ColourSet& cs, Tone tone) {
  return tone == Tone::Reverse ? cs.reverse : tone == Tone::Highlight ? cs.highlight : cs.normal;
}
}  // namespace

HelpScreens::HelpScreens(ui::Toolkit& tk, base::Reporter& reporter, Opener opener)
    : tk_(tk), reporter_(reporter), file_(reporter, std::move(opener)) {}

int HelpScreens::HELP_SHOW(int topic, const catalog::ColorSet& colours) {
  // Help that is already disabled is no new error: the result is 0 and nothing is reported,
  // whereas the call in which a load fails returns -1.
  if (file_.disabled()) return 0;
  int panel = topic < 0 ? 0 : topic;
  if (!lines_) {
    lines_.reset(new (std::nothrow) std::vector<std::string>);
    if (!lines_) {
      reporter_.report(msg::kNoLinesMemory);
      file_.disable();
      return -1;
    }
  }
  // Colour set bytes: normal, highlight, border, reverse.
  tk_.set_class(kHelpClass, colours[0], colours[3], colours[1], colours[2]);
  const ui::Cursor cursor = tk_.cursor();
  tk_.show_cursor(false);
  int result = 0;
  for (;;) {
    // Failures from here on break out instead of returning, because the window, the work area and
    // the cursor are put in order after the loop.
    const int count = file_.HELP_LOAD(panel, *lines_);
    if (count < 0) {
      result = -1;
      break;
    }
    // The order matters: the first line is looked at only if there is one, and its first character
    // only if it is not empty.
    if (count == 0 || (*lines_)[0].empty() || (*lines_)[0][0] != '#') {
      reporter_.report(base::strprintf(msg::kNoHash, panel));
      result = -1;
      break;
    }
    const Header h = parse_header((*lines_)[0]);
    place_window(h);
    draw(h, count);
    panel = follow(h);
    if (panel < 0) break;
  }
  window_.close();
  file_.release_work_area();
  tk_.set_cursor(cursor);
  return result;
}

// place_ holds what the header asked for, not where the user has moved the window. If one panel
// asks for row 5 and the user moves it to row 4, a next panel that also asks for row 5 stays at
// row 4. A header without a top row gets a newly opened window.
void HelpScreens::place_window(const Header& h) {
  const ui::Rect want = window_place(h);
  if (window_.is_open() && h.gives_top() && same_place(want, place_)) return;
  window_.close();
  window_ = ui::Window::open(tk_, want.top, want.left, want.bottom, want.right, {}, kHelpClass);
  place_ = want;
}

void HelpScreens::draw(const Header& h, int line_count) {
  const ui::ColourSet cs = tk_.colours(kHelpClass);
  const ui::Rect r = tk_.rect(window_);
  // The window may still show the panel before. The frame is drawn again too, since the title and
  // the keys text sit on its top and bottom rows.
  tk_.clear(window_);
  tk_.draw_frame(window_, {});
  tk_.print(window_, 0, -1, base::strprintf(" BRIMVALE HELP #%d ", h.panel), cs.highlight);
  tk_.print(window_, r.height() - 1, -1, " Keys: " + keys_text(h), cs.highlight);
  // Text lines from row 1, column 1, inside the frame; what does not fit the
  // window is left out.
  Tone tone = Tone::Normal;
  int row = 1;
  for (int i = 1; i < line_count; ++i) {
    const std::string& line = (*lines_)[size_t(i)];
    if (is_comment(line)) continue;
    const std::vector<Glyph> glyphs = render_line(line, tone);
    // In a window of 25 rows and 80 columns, text fills rows 1 to 23 and columns 1 to 78.
    if (row <= r.height() - 2)
      for (size_t c = 0; c < glyphs.size() && int(c) + 1 <= r.width() - 2; ++c)
        tk_.put_char(window_, row, int(c) + 1, glyphs[c].ch, attribute(cs, glyphs[c].tone));
    ++row;
  }
}

// Returns the next panel's number, or -1 to leave help. Moving and peeking stay in the loop, since
// they change no panel.
int HelpScreens::follow(const Header& h) {
  for (;;) {
    const int key = tk_.read_key();
    switch (key) {
      case ui::key::Enter:
        return h.enter < 0 ? -1 : h.enter;
      case ui::key::Esc:
        return -1;
      case ui::key::Home:
        return 0;
      case ui::key::PgUp:
        if (h.pgup >= 0) return h.pgup;
        break;
      case ui::key::Up:
      case ui::key::Down:
      case ui::key::Left:
      case ui::key::Right:
        move(key);
        break;
      case kPeekKey:
        peek();
        break;
      default:
        if (key >= '1' && key <= '9') {
          const int target = h.keys[size_t(key - '1')];
          // '3' reads keys[2]. A target the header did not give is -2, which fails this test, so
          // the key does nothing.
          if (target >= -1) return target;  // -1 leaves help
        }
        break;  // any other key, and a key without a target, is ignored
    }
  }
}

// Goes one cell per key and stops at the screen's edge; the size stays the same, so testing the
// edge on the side moved to is enough.
void HelpScreens::move(int key) {
  const ui::Rect r = tk_.rect(window_);
  int top = r.top, left = r.left;
  if (key == ui::key::Up && r.top > 0) --top;
  if (key == ui::key::Down && r.bottom < ui::kRows - 1) ++top;
  if (key == ui::key::Left && r.left > 0) --left;
  if (key == ui::key::Right && r.right < ui::kCols - 1) ++left;
  if (top != r.top || left != r.left) tk_.move_window(window_, top, left);
}

void HelpScreens::peek() {
  // The key that ends the peek is used up here and does not reach follow: Esc brings the window
  // back but does not leave help.
  tk_.hide_window(window_);
  (void)tk_.read_key();  // any key brings the help window back
  tk_.show_window(window_);
}

namespace {
// Owns the handle and closes it when destroyed; the Dos object is only referred to and must
// outlive it.
class DosInput final : public Input {
 public:
  DosInput(dos::Dos& d, int handle) : dos_(d), handle_(handle) {}
  ~DosInput() override { (void)dos_.close(handle_); }
  int read(uint8_t* buf, uint32_t count, uint32_t& got) override {
    return dos_.read(handle_, buf, count, got);
  }
  int seek(uint32_t offset) override {
    uint32_t pos = 0;
    return dos_.seek(handle_, int32_t(offset), dos::Whence::Start, pos);
  }

 private:
  dos::Dos& dos_;
  int handle_;
};

// Reads through the host's file system instead of a DOS handle; open must have succeeded before it
// is used as an Input.
class HostInput final : public Input {
 public:
  int open(const std::string& path) { return file_.open(path); }
  int read(uint8_t* buf, uint32_t count, uint32_t& got) override {
    return file_.read(buf, count, got);
  }
  int seek(uint32_t offset) override { return file_.seek(offset); }

 private:
  dos::HostFile file_;
};
}  // namespace

// The opener keeps a reference to d, so d must outlive it and the inputs it makes.
Opener help_file_opener(dos::Dos& d) {
  return [&d](int& error, std::string& path) -> std::unique_ptr<Input> {
    path = d.program_dir() + kHelpFileName;
    int handle = -1;
    // error and path keep the values of this first try whatever the host folders give, so a report
    // names the DOS path. After a successful fallback error is still not 0, and the caller must go
    // by the pointer.
    error = d.open(path, dos::OpenMode::Read, handle);
    if (error == 0) return std::make_unique<DosInput>(d, handle);
    const std::string beside = dos::executable_dir();
    if (beside.empty()) return nullptr;
    // Beside the program (the build tree), else where `cmake --install`
    // puts it for a program in PREFIX/bin.
    for (const std::string& dir : {beside, beside + "/" + kInstalledHelpDir}) {
      // Each folder gets a fresh object, and one that failed to open is dropped. For a program in
      // PREFIX/bin the second try is PREFIX/bin/../share/brimvale/BRIM.HLP.
      auto host = std::make_unique<HostInput>();
      if (host->open(dir + "/" + kHelpFileName) == 0) return host;
    }
    return nullptr;
  };
}
}  // namespace help
