/*
 * Drives the program under test as a shell child and turns the files it leaves behind into values
 * a test can check. A Sandbox owns a temporary folder. Each run writes the key script there,
 * builds one quoted command line with a cleared environment, waits for it to end, then reads back
 * status, output, screens, attributes and tones. Screens and attributes come from two separate
 * files and are paired by position. The path, quoting and options helpers prepare such runs, and
 * the Screen and Run methods answer questions about the result.
 */
#include "e2e/harness.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace fs = std::filesystem;
using brim_test::read_file;

std::string all_screens(const Run& run) {
  std::string s;
  for (const auto& sc : run.screens) s += sc.text() + "\n----\n";
  return s;
}

namespace {

// Splits a file of screens ("rows...\n----\n" repeated) into row lists.
std::vector<std::vector<std::string>> split_screens(const std::string& text) {
  // A screen is stored only when its "----" line is reached, so rows after the last separator are
  // dropped.
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> cur;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "----") {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(line);
    }
  }
  return out;
}
}  // namespace

std::string Screen::text() const {
  std::string s;
  for (auto& r : rows) s += r + "\n";
  return s;
}

std::string Screen::at(int r, int col, int length) const {
  // An out-of-range row comes back as an empty string, so the loop does not run and the result is
  // empty.
  std::string line = row(r), out;
  int column = 0;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    unsigned char b = static_cast<unsigned char>(line[i]);
    // The lead byte gives the length of the UTF-8 sequence: "█" is E2 96 88, so n is 3 and the
    // three bytes advance column by one.
    if (b >= 0xF0)
      n = 4;
    else if (b >= 0xE0)
      n = 3;
    else if (b >= 0xC0)
      n = 2;
    if (column >= col && column < col + length) out += line.substr(i, n);
    i += n;
    ++column;
  }
  return out;
}

std::vector<int> Screen::attrs(int r) const {
  return r >= 0 && r < int(attr_rows.size()) ? attr_rows[size_t(r)] : std::vector<int>{};
}

const Screen& Run::last() const {
  // The static empty screen gives the returned reference something to point at when the run has no
  // screens.
  static const Screen kNone;
  return screens.empty() ? kNone : screens.back();
}

int64_t mtime(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

void set_mtime(const fs::path& p, int64_t seconds) {
  // last_write_time takes file_clock time, whose epoch may differ from the Unix one, hence the
  // conversion.
  fs::last_write_time(p, std::chrono::file_clock::from_sys(
                             std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

bool any_screen(const Run& r, const std::string& text) {
  for (const auto& s : r.screens)
    if (s.contains(text)) return true;
  return false;
}

fs::path brim_path() {
  const char* b = std::getenv("BRIM_BUILD_DIR");
  return fs::path(b ? b : ".") / "src" / "app" / "brim";
}

fs::path brim_disk_path() {
  const char* b = std::getenv("BRIM_BUILD_DIR");
  return fs::path(b ? b : ".") / "src" / "dos" / "diskette" / "brim-disk";
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot appear inside single quotes, so it closes the string, adds an escaped
  // quote and reopens: a'b becomes 'a'\''b'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int sh(const std::string& command) {
  int rc = std::system(command.c_str());
  // std::system's value is a wait status on this platform: the exit status
  // sits in the second byte.
  return rc == -1 ? -1 : (rc >> 8) & 0xFF;
}

Sandbox::Sandbox() : dir_("brim-e2e"), root_(dir_.path()) {
  for (const char* d : {"c", "box", "home", "config", "data"}) fs::create_directories(root_ / d);
  drives = "C=" + c().string() + ";A=diskette:" + box().string();
}

void Sandbox::first_start() {
  const Run r = run({"ESC", "e"});
  if (r.status != 0 || r.screens.empty() || !r.screens[0].contains("Specify system defaults"))
    throw std::runtime_error("first start: " + std::to_string(r.status) + " " + r.err);
  fs::remove(root_ / "status.txt");  // a later run under tmux leaves its own
}

Run Sandbox::run(const std::vector<std::string>& keys, const std::vector<std::string>& args) {
  {
    // The inner block closes the stream, so the keys are on disk before the program starts.
    std::ofstream k(root_ / "keys.txt", std::ios::binary | std::ios::trunc);
    for (auto& line : keys) k << line << "\n";
  }
  // The outer shell expands $PATH before env -i clears everything else, so the tester's own
  // settings do not reach the program.
  std::string cmd = "cd " + shell_quote(root_.string()) + " && env -i PATH=\"$PATH\"";
  auto add = [&](const std::string& name, const std::string& value) {
    cmd += " " + name + "=" + shell_quote(value);
  };
  add("HOME", (root_ / "home").string());
  add("XDG_CONFIG_HOME", (root_ / "config").string());
  add("XDG_DATA_HOME", (root_ / "data").string());
  add("BRIMVALE_DRIVES", drives);
  add("BRIMVALE_KEYS", (root_ / "keys.txt").string());
  add("BRIMVALE_SCREEN", (root_ / "screen.txt").string());
  add("BRIMVALE_ATTRS", (root_ / "attrs.txt").string());
  add("BRIMVALE_TONES", (root_ / "tones.txt").string());
  // These come last, so an entry here overrides a variable of the same name set above.
  for (auto& [n, v] : env) add(n, v);
  // Left unquoted so that the shell splits it into a command and its arguments.
  if (!launcher.empty()) cmd += " " + launcher;
  cmd += " " + shell_quote((program.empty() ? brim_path() : program).string());
  for (auto& a : args) cmd += " " + shell_quote(a);
  // The semicolon makes the shell record the exit status even when the program fails.
  cmd += " </dev/null >out.txt 2>err.txt; echo $? >status.txt";
  sh(cmd);
  Run r;
  r.status = std::atoi(read_file(root_ / "status.txt").c_str());
  r.out = read_file(root_ / "out.txt");
  r.err = read_file(root_ / "err.txt");
  auto texts = split_screens(read_file(root_ / "screen.txt"));
  auto attrs = split_screens(read_file(root_ / "attrs.txt"));
  for (size_t i = 0; i < texts.size(); ++i) {
    Screen s;
    s.rows = texts[i];
    // A screen without a matching attribute block keeps its text and has empty attr_rows.
    if (i < attrs.size())
      for (auto& hex : attrs[i]) {
        std::vector<int> row;
        // Two hex digits make one cell: "1F70" becomes 31, 112. An odd last digit is ignored.
        for (size_t j = 0; j + 1 < hex.size(); j += 2)
          row.push_back(std::stoi(hex.substr(j, 2), nullptr, 16));
        s.attr_rows.push_back(row);
      }
    r.screens.push_back(std::move(s));
  }
  std::istringstream tones(read_file(root_ / "tones.txt"));
  for (std::string line; std::getline(tones, line);) r.sounds.push_back(line);
  return r;
}
catalog::AOPTREC quiet_options() {
  catalog::AOPTREC o;
  // Fields not set here keep the record's own defaults.
  o.delafter = 'N';
  o.autorest = 'N';
  o.descr = {'N', 0};
  o.expprompt = 'N';
  o.grpmode = 'N';
  o.sounds = {'N', 0};
  return o;
}

void write_options(const Sandbox& box, const catalog::AOPTREC& o) {
  const auto b = catalog::encode(o);
  brim_test::write_file(box.c() / "BRIM" / "BRMVALEX.DAT", std::string(b.begin(), b.end()));
}

}  // namespace e2e
