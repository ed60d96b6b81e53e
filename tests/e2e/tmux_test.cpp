// brim in a real terminal: tmux at 80x25, keys by send-keys, the screen read
// back with capture-pane.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "e2e/harness.h"
#include "support/files.h"

namespace {
// Owns a private tmux server with one session named "brim". It keeps only a reference to the
// sandbox, so the sandbox must be declared first and outlive it.
class Tmux {
 public:
  explicit Tmux(e2e::Sandbox& box) : box_(box) {
    std::random_device rd;
    // A random socket name keeps tests that run side by side on separate servers, so kill-server
    // in the destructor ends just this one.
    socket_ = "brim-test-" + std::to_string(rd());
  }
  ~Tmux() { e2e::sh(tmux() + " kill-server >/dev/null 2>&1"); }

  // With /dev/null as its configuration, tmux ignores the user's own settings, which could change
  // keys or colours.
  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }

  // Starts brim in a fresh 80x`rows` session; `before` runs in the pane
  // first, `redirect` follows the program's arguments.
  bool start(const std::string& before = "", int rows = 25, const std::string& redirect = "") {
    // env -i drops the caller's environment, so only the variables listed here reach the program.
    // The shell writes the exit status after the program ends, and the final sleep keeps the pane
    // open so that its last output can still be captured.
    std::string env = before + "env -i PATH=\"$PATH\" TERM=xterm-256color LANG=C.UTF-8 HOME=" +
                      e2e::shell_quote((box_.root() / "home").string()) +
                      " XDG_CONFIG_HOME=" + e2e::shell_quote((box_.root() / "config").string()) +
                      " XDG_DATA_HOME=" + e2e::shell_quote((box_.root() / "data").string()) +
                      " BRIMVALE_DRIVES=" + e2e::shell_quote(box_.drives) + " " +
                      e2e::shell_quote(e2e::brim_path().string()) + redirect + "; echo $? > " +
                      e2e::shell_quote((box_.root() / "status.txt").string()) + "; sleep 30";
    // The command line is quoted once more to reach tmux as a single argument. Because -d returns
    // without waiting, true means only that the session was created; callers use wait_for() or
    // status() to learn what the program did.
    return e2e::sh("cd " + e2e::shell_quote(box_.root().string()) + " && " + tmux() +
                   " new-session -d -s brim -x 80 -y " + std::to_string(rows) + " " +
                   e2e::shell_quote(env)) == 0;
  }

  // The program's exit status once it has ended ("" after 5 seconds).
  std::string status() {
    std::string s;
    // The shell creates the file before echo fills it, so an empty read counts as not ended yet
    // and is tried again. A file left by an earlier start in the same sandbox would be taken for
    // the new result.
    for (int i = 0; i < 100 && s.empty(); ++i) {
      std::ifstream in(box_.root() / "status.txt");
      std::getline(in, s);
      if (s.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return s;
  }

  // With `escapes` the colour sequences stay in the text, as sgr_before() needs; without them a
  // search cannot be broken by a sequence inside a phrase.
  std::string capture(bool escapes) {
    std::string file = (box_.root() / "pane.txt").string();
    e2e::sh(tmux() + " capture-pane -p " + (escapes ? "-e " : "") + "-t brim > " +
            e2e::shell_quote(file));
    return brim_test::read_file(file);
  }

  // Waits until the pane shows `text`.
  bool wait_for(const std::string& text) {
    // 100 tries with 50 ms between them give at least 5 seconds. Text that is already on the pane
    // matches at once, so this cannot tell a redraw from the old screen.
    for (int i = 0; i < 100; ++i) {
      if (capture(false).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // `k` goes to the shell unquoted, so one call can send several keys; text with spaces needs its
  // own quotes, as in 'echo hi' Enter.
  void keys(const std::string& k) { e2e::sh(tmux() + " send-keys -t brim " + k); }

 private:
  e2e::Sandbox& box_;
  std::string socket_;
};

std::string line_with(const std::string& pane, const std::string& text) {
  std::istringstream in(pane);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) return line;
  return {};
}

// The last SGR sequence before `text` on the line.
std::string sgr_before(const std::string& line, const std::string& text) {
  // Searches backwards from the text: for "\033[34mAB\033[7mRestore" and "Restore" the result is
  // "\033[7m", the nearest sequence and not the first.
  size_t at = line.find(text);
  if (at == std::string::npos) return "<none>";
  size_t esc = line.rfind("\033[", at);
  if (esc == std::string::npos) return "<none>";
  return line.substr(esc, line.find('m', esc) - esc + 1);
}
}  // namespace

TEST(Terminal, MenuUnderTmux) {
  if (e2e::sh("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  e2e::Sandbox box;
  Tmux t(box);
  ASSERT_TRUE(t.start());
  // A first start: the new catalogue's settings, left with Esc.
  ASSERT_TRUE(t.wait_for("A new catalogue: these are its settings")) << t.capture(false);
  t.keys("Escape");
  ASSERT_TRUE(t.wait_for("Main Menu")) << t.capture(false);
  t.keys("Down");
  ASSERT_TRUE(t.wait_for("Main Menu"));
  std::string plain;
  std::string coloured;
  // Give the redraw a moment, then read the pane.
  for (int i = 0; i < 40; ++i) {
    // The menu was on the pane before Down, so its title says nothing about the bar. The two items
    // look alike until the bar reaches "Restore files"; the loop stops then, or after about 2
    // seconds, leaving the colour check below to fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    coloured = t.capture(true);
    if (sgr_before(line_with(coloured, "Restore files"), "Restore files") !=
        sgr_before(line_with(coloured, "List archived"), "List archived"))
      break;
  }
  plain = t.capture(false);
  // Box drawing through Unicode: the double frame of the menu, the shaded
  // background, the single frames of the panels.
  EXPECT_NE(plain.find("╔"), std::string::npos) << plain;
  EXPECT_NE(plain.find("╝"), std::string::npos);
  EXPECT_NE(plain.find("░░░"), std::string::npos);
  EXPECT_NE(plain.find("┌"), std::string::npos);
  EXPECT_NE(plain.find("Restore files from diskette"), std::string::npos);
  // The highlighted item is drawn in other colours than its neighbour.
  std::string bar = sgr_before(line_with(coloured, "Restore files"), "Restore files");
  std::string other = sgr_before(line_with(coloured, "List archived"), "List archived");
  EXPECT_NE(bar, "<none>");
  EXPECT_NE(bar, other) << coloured;
  // E leaves the program with status 0 and gives the terminal back.
  t.keys("e");
  std::string status;
  for (int i = 0; i < 100 && status.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(box.root() / "status.txt");
    std::getline(in, status);
  }
  EXPECT_EQ(status, "0");
  // The status file shows that the program has ended, so a menu still on the pane would mean the
  // screen was not given back.
  EXPECT_EQ(t.capture(false).find("Main Menu"), std::string::npos);
}

TEST(Terminal, DosCommandRunsOnAClearedScreen) {
  if (e2e::sh("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  e2e::Sandbox box;
  box.first_start();
  Tmux t(box);
  // The echo runs in the pane before the program and leaves text that the DOS command's screen
  // must not show.
  ASSERT_TRUE(t.start("echo LEFT BY THE SHELL; "));
  ASSERT_TRUE(t.wait_for("Main Menu")) << t.capture(false);
  t.keys("F3");
  ASSERT_TRUE(t.wait_for("Enter DOS command to execute:")) << t.capture(false);
  t.keys("'echo hi from dos' Enter");
  ASSERT_TRUE(t.wait_for("Press any key to continue...")) << t.capture(false);
  std::string pane = t.capture(false);
  EXPECT_EQ(pane.find("LEFT BY THE SHELL"), std::string::npos) << pane;
  size_t at = pane.find("hi from dos");
  ASSERT_NE(at, std::string::npos) << pane;
  // The newlines before the match give its row, so at most 1 means the output stands on the first
  // or second row of the pane.
  EXPECT_LE(std::count(pane.begin(), pane.begin() + long(at), '\n'), 1) << pane;
  t.keys("Enter");
  EXPECT_TRUE(t.wait_for("Main Menu")) << t.capture(false);
}

TEST(Terminal, CtrlCEndsTheProgramFromTheMenuAndFromTheSmallTerminalNotice) {
  if (e2e::sh("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const struct {
    int rows;
    const char* shown;
  } cases[] = {{25, "Main Menu"}, {20, "BRIMVALE needs a terminal of 80x25."}};
  // 25 rows are enough for the menu; 20 are too few and bring up the notice instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    e2e::Sandbox box;
    box.first_start();
    Tmux t(box);
    ASSERT_TRUE(t.start("", c.rows));
    ASSERT_TRUE(t.wait_for(c.shown)) << t.capture(false);
    t.keys("C-c");
    // 130 is 128 + 2, the shell's status for SIGINT. Waiting for it first also means the message
    // is looked for after the program has ended.
    EXPECT_EQ(t.status(), "130") << t.capture(false);
    EXPECT_NE(t.capture(false).find("brim: interrupted (Ctrl-C)"), std::string::npos);
  }
}

TEST(Terminal, StandardInputAtItsEndEndsTheProgramAtOnce) {
  if (e2e::sh("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  e2e::Sandbox box;
  Tmux t(box);
  const auto started = std::chrono::steady_clock::now();
  // Only standard input is redirected: output still goes to the pane and TERM is set, so it is the
  // end of input that stops the run.
  ASSERT_TRUE(t.start("", 25, " </dev/null"));
  EXPECT_EQ(t.status(), "4") << t.capture(false);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_NE(t.capture(false).find("brim: standard input ended"), std::string::npos)
      << t.capture(false);
}
