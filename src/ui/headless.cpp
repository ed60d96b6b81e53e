#include "ui/headless.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/program_exit.h"
#include "base/text.h"
#include "ui/cp437.h"

namespace ui {
namespace {
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::shared_ptr<std::ofstream> open_out(const char* path, std::string& error) {
  auto f = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*f) {
    error = std::string("cannot write ") + path;
    return nullptr;
  }
  return f;
}
}  // namespace

// Tries the name table, then F1 to F10, then the Ctrl letters, in either case. 0 can stand for an
// unknown name because no key in these tables has that code.
int key_code(const std::string& raw) {
  std::string n = base::upper(raw);
  static const struct {
    const char* name;
    int code;
  } kNames[] = {{"ENTER", key::Enter},
                {"ESC", key::Esc},
                {"TAB", key::Tab},
                {"SPACE", key::Space},
                {"BACKSPACE", key::Backspace},
                {"DEL", key::Del},
                {"INS", key::Ins},
                {"ALT-F2", key::AltF2},
                {"UP", key::Up},
                {"DOWN", key::Down},
                {"LEFT", key::Left},
                {"RIGHT", key::Right},
                {"PGUP", key::PgUp},
                {"PGDN", key::PgDn},
                {"HOME", key::Home},
                {"END", key::End},
                {"SHIFT-TAB", key::ShiftTab},
                {"F11", key::F11},
                {"F12", key::F12}};
  for (auto& k : kNames)
    if (n == k.name) return k.code;
  if (n.size() >= 2 && n[0] == 'F' && std::isdigit(uint8_t(n[1]))) {
    int f = std::atoi(n.c_str() + 1);
    // Comparing with the rebuilt name turns away "F01" and "F1X", which atoi would read as 1. F11
    // and F12 have to come from the table: key::f(11) would give -69, not -133.
    if (f >= 1 && f <= 10 && n == "F" + std::to_string(f)) return key::f(f);
  }
  if (n.size() == 6 && n.compare(0, 5, "CTRL-") == 0 && n[5] >= 'A' && n[5] <= 'Z')
    return key::ctrl(n[5]);
  return 0;
}

std::vector<ScriptStep> parse_key_script(const std::string& text, std::string& error) {
  std::vector<ScriptStep> out;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Drops the carriage return of a CRLF line, which TEXT would otherwise type and which would
    // hide a lone '#'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') {
      if (line.size() == 1 && line[0] == '#') out.push_back({KeyEvent{'#'}, {}});  // a lone '#'
      continue;
    }
    std::string head = base::upper(t.substr(0, t.find(' ')));
    if (head == "TEXT" && line.size() > 0) {
      size_t p = line.find_first_not_of(" \t");
      // Taken from the untrimmed line so that trailing blanks are typed too. Only one blank after
      // the word is a separator: with two blanks, the second is typed.
      std::string typed = line.substr(p + 4);
      if (!typed.empty() && typed[0] == ' ') typed.erase(0, 1);
      // The cast keeps codes from 128 up positive; negative ones would be read as extended keys.
      for (char c : cp437(typed)) out.push_back({KeyEvent{uint8_t(c)}, {}});
      continue;
    }
    if (head == "RUN") {
      std::string cmd = trim(t.substr(3));
      // read_key knows a RUN step by its non-empty command; an empty one would be delivered as key
      // 0.
      if (cmd.empty()) {
        error = "line " + std::to_string(number) + ": RUN without a command";
        return {};
      }
      out.push_back({KeyEvent{0}, cmd});
      continue;
    }
    if (head == "CLICK") {
      std::istringstream a(t.substr(5));
      int r = -1, c = -1;
      if (!(a >> r >> c) || r < 0 || r >= kRows || c < 0 || c >= kCols) {
        error = "line " + std::to_string(number) + ": CLICK needs a row 0-24 and a column 0-79";
        return {};
      }
      out.push_back({KeyEvent{key::Click, r, c}, {}});
      continue;
    }
    if (head == "KEY") {
      std::istringstream a(t.substr(3));
      int k = 0;
      // Negative codes are accepted, so "KEY -59" is F1.
      if (!(a >> k) || k == 0) {
        error = "line " + std::to_string(number) + ": KEY needs a key code";
        return {};
      }
      out.push_back({KeyEvent{k}, {}});
      continue;
    }
    if (t.size() == 1) {
      out.push_back({KeyEvent{uint8_t(t[0])}, {}});
      continue;
    }
    int k = key_code(t);
    if (k == 0) {
      error = "line " + std::to_string(number) + ": unknown key \"" + t + "\"";
      return {};
    }
    out.push_back({KeyEvent{k}, {}});
  }
  return out;
}

std::string screen_text(const Cells& cells) {
  std::string out;
  for (int y = 0; y < kRows; ++y) {
    std::string row;
    for (int x = 0; x < kCols; ++x) row += char(cells[size_t(y * kCols + x)].ch);
    out += cp437_to_utf8(row);
    out += '\n';
  }
  return out;
}

std::string screen_attrs(const Cells& cells) {
  std::string out;
  char hex[3];
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      std::snprintf(hex, sizeof hex, "%02X", cells[size_t(y * kCols + x)].attr);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

HeadlessBackend::HeadlessBackend(std::vector<ScriptStep> script, Sink screen, Runner runner)
    : script_(script.begin(), script.end()),
      screen_(std::move(screen)),
      runner_(std::move(runner)) {
  if (!runner_) runner_ = [](const std::string& cmd) { return std::system(cmd.c_str()); };
}

// The caller must pass `error` empty and check it afterwards, as null alone may just mean that no
// script was named. Output files are opened, and so truncated, only after the script has parsed,
// so a bad script leaves earlier output as it was.
std::unique_ptr<HeadlessBackend> HeadlessBackend::from_environment(std::string& error) {
  const char* keys = std::getenv("BRIMVALE_KEYS");
  if (!keys) return nullptr;
  std::ifstream in(keys, std::ios::binary);
  if (!in) {
    error = std::string("cannot read the key script ") + keys;
    return nullptr;
  }
  // Read one byte past the limit, so an endless source (/dev/zero) or a huge
  // file is refused without being held in memory.
  std::string text;
  char chunk[65536];
  // The last, partial read fails yet still delivers bytes, so the count is tested and not the
  // stream.
  while (text.size() <= kMaxKeyScriptBytes && in.read(chunk, sizeof chunk).gcount() > 0)
    text.append(chunk, size_t(in.gcount()));
  if (text.size() > kMaxKeyScriptBytes) {
    error = std::string("the key script ") + keys + " is larger than " +
            std::to_string(kMaxKeyScriptBytes / (1024 * 1024)) + " MB";
    return nullptr;
  }
  auto script = parse_key_script(text, error);
  if (!error.empty()) {
    error = std::string(keys) + ": " + error;
    return nullptr;
  }
  Sink screen;
  if (const char* path = std::getenv("BRIMVALE_SCREEN"); path && *path) {
    auto f = open_out(path, error);
    if (!f) return nullptr;
    // The lambda shares ownership of the stream, which keeps the file open as long as the sink
    // exists. Flushing each time leaves the file complete up to the latest screen, however the
    // program ends.
    screen = [f](const std::string& s) { *f << s << std::flush; };
  }
  auto b = std::make_unique<HeadlessBackend>(std::move(script), screen);
  // Screens are not gathered in memory as well, where they would pile up with each key read.
  b->keep_screens = false;
  if (const char* path = std::getenv("BRIMVALE_ATTRS"); path && *path) {
    auto f = open_out(path, error);
    if (!f) return nullptr;
    b->attrs_sink = [f](const std::string& s) { *f << s << std::flush; };
  }
  if (const char* path = std::getenv("BRIMVALE_TONES"); path && *path) {
    auto f = open_out(path, error);
    if (!f) return nullptr;
    b->sound_sink = [f](const std::string& s) { *f << s << std::flush; };
  }
  return b;
}

void HeadlessBackend::present(const Cells& cells, const Cursor&) { cells_ = cells; }

KeyEvent HeadlessBackend::read_key() {
  // The waiting screen goes out first: a RUN step acts on the screen the
  // program waits on, as a person outside it would (an operator script
  // reading the screen file answers the current prompt, not the one before).
  if (screen_ || keep_screens) {
    std::string s = screen_text(cells_) + "----\n";
    if (screen_) screen_(s);
    if (keep_screens) screens_.push_back(s);
  }
  if (attrs_sink) attrs_sink(screen_attrs(cells_) + "----\n");
  // RUN steps happen while the program waits, before the next key.
  while (!script_.empty() && !script_.front().run.empty()) {
    std::string cmd = script_.front().run;
    script_.pop_front();
    std::fflush(nullptr);
    runner_(cmd);
  }
  if (script_.empty()) base::terminate_program(base::exit_status::KeysRanOut);
  KeyEvent k = script_.front().key;
  script_.pop_front();
  return k;
}

void HeadlessBackend::sound(Sound what, int sequence) {
  std::string s;
  switch (what) {
    case Sound::Beep:
      s = "beep";
      break;
    case Sound::ToneSequence:
      s = "tone " + std::to_string(sequence);
      break;
    case Sound::Click:
      s = "click";
      break;
    case Sound::Completion:
      s = "done";
      break;
  }
  sounds_.push_back(s);
  if (sound_sink) sound_sink(s + "\n");
}

std::vector<int> HeadlessBackend::tone_sequences() const {
  std::vector<int> out;
  // Reads the numbers back from the recorded text: "tone 12" gives 12, other sounds are passed
  // over.
  for (auto& s : sounds_)
    if (s.compare(0, 5, "tone ") == 0) out.push_back(std::atoi(s.c_str() + 5));
  return out;
}
}  // namespace ui
