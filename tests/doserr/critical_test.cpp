/*
 * Checks the text, layout, keys and results of the DOS critical error boxes, both the program's
 * and the installer's. The program tests that bring up a box use a Rig, which joins an empty
 * diskette drive, scripted keys and the installed handler. A test either touches a file on A:, so
 * that the error travels from the drive through the hook to the box, or fills in a CriticalError
 * and calls the handler directly. The headless backend keeps the screens shown as keys are read,
 * which reveals refused keys as well as what was drawn. The installer's handler needs only a
 * toolkit and returns Abort, where the program's throws ProgramExit.
 */
#include "doserr/critical.h"

#include <gtest/gtest.h>

#include <memory>

#include "shell/program.h"
#include "support/memory_drive.h"
#include "support/test_program.h"
#include "ui/headless.h"
#include "ui/toolkit.h"

namespace {
// A program whose drive A: is an empty in-memory diskette drive, with the
// handler installed and keys from a script.
struct Rig {
  // Members are built in this order: tp takes d, and the pointers below it reach into tp, so
  // neither may move after them.
  dos::Dos d{{}};
  brim_test::TestProgram<ui::HeadlessBackend> tp;
  ui::HeadlessBackend* backend = tp.keys;
  ui::Toolkit* tk = &tp.tk;
  shell::Program* p = &tp.program;
  dos::MemoryDrive* drive;

  explicit Rig(const std::string& keys) : tp(d, brim_test::headless(keys)) {
    auto m = std::make_unique<dos::MemoryDrive>(d, 0);
    // Taken before the move into mount, since m is empty afterwards and the tests still have to
    // reach the drive.
    drive = m.get();
    drive->set_empty(true);
    d.mount('A', std::move(m));
    doserr::install(*p);
  }
  int open_a() {
    int h = -1;
    return d.open("A:\\VOL_0001.VOL", dos::OpenMode::Read, h);
  }
  std::string screen(size_t n) const { return backend->screens().at(n); }
};

std::string row_of(const std::string& screen, int row) {
  // Rows count from 0 and the row asked for must exist. The last row needs no newline, because
  // substr stops at the end of the text.
  size_t pos = 0;
  for (int i = 0; i < row; ++i) pos = screen.find('\n', pos) + 1;
  return screen.substr(pos, screen.find('\n', pos) - pos);
}
}  // namespace

TEST(CriticalMessage, DisksAndDevices) {
  dos::CriticalError e;
  e.code = 2;
  e.drive = 0;
  EXPECT_EQ(doserr::critical_message(e), "Not ready error reading drive A");
  e.code = 0x10;  // only the low four bits name the error
  e.writing = true;
  e.drive = 1;
  EXPECT_EQ(doserr::critical_message(e), "Write protect error writing drive B");
  e.device = true;
  e.code = 9;
  // The name comes padded with blanks to eight characters, and the message must drop them. With
  // device set, the drive number left from above plays no part.
  e.device_name = "LPT1    ";
  EXPECT_EQ(doserr::critical_message(e), "Printer out of paper error writing device LPT1");
  EXPECT_STREQ(doserr::error_name(15), "Disk change");
  EXPECT_STREQ(doserr::error_name(12), "General failure");
}

TEST(CriticalHandler, NotReadyBoxRetryThenFail) {
  // r retries (the drive is still empty, so the box comes back), f fails.
  Rig rig("R\nF\nr\nf\n");
  rig.p->critical_error = 0;
  EXPECT_EQ(rig.open_a(), dos::kNotReady);
  EXPECT_EQ(rig.p->critical_error, 1);
  // Once for the open and once for the retry; the refused R and F do not go back to the drive.
  EXPECT_EQ(rig.drive->raised(), 2);
  ASSERT_EQ(rig.backend->screens().size(), 4u);  // R and F were ignored
  std::string s = rig.screen(0);
  // The 4-row box: centred as wide as the message + 8, then 4 columns left.
  const std::string msg = "Not ready error reading drive A";
  int width = int(msg.size()) + 8;
  // For the 31-character message the width is 39 and left is 20 - 4 = 16, so the message starts at
  // column 16 + 4 = 20 and the answer line at 16 + 10 + 7 = 33.
  int left = (80 - width) / 2 - 4;
  EXPECT_NE(row_of(s, 10).find(" DOS Error "), std::string::npos);
  // In code page 437 each character is one byte, so the offset find gives is a screen column even
  // after the box's border.
  EXPECT_EQ(ui::cp437(row_of(s, 11)).find(msg), size_t(left + (width - int(msg.size())) / 2));
  std::string answer = ui::cp437(row_of(s, 12));
  size_t at = answer.find("Retry, Fail ?");
  EXPECT_EQ(at, size_t(left + (width - 20 + 1) / 2 + 7));
  // Tone sequence 2 each time the box came up.
  EXPECT_EQ(rig.backend->tone_sequences(), (std::vector<int>{2, 2}));
  // The box is gone afterwards.
  EXPECT_EQ(rig.tk->text().find("DOS Error"), std::string::npos);
}

TEST(CriticalHandler, RetrySucceedsWhenTheDisketteIsInserted) {
  Rig rig("r\n");
  rig.tk->set_hot_key(ui::key::F1, [&] {});  // the hook inserts while the box is up
  // The diskette goes in before the handler is called, so the r that answers the box lets the
  // repeated create succeed.
  rig.d.set_critical_hook([&](const dos::CriticalError& e) {
    rig.drive->set_empty(false);
    return doserr::critical_handler(*rig.p, e);
  });
  int h = -1;
  EXPECT_EQ(rig.d.create("A:\\X.DAT", 0, h), 0);
  // Set although the create succeeded in the end: it tells that an error came up, not that the
  // call failed.
  EXPECT_EQ(rig.p->critical_error, 1);
}

TEST(CriticalHandler, PAbortsWithStatus2AndTheAbortLine) {
  Rig rig("P\np\n");
  try {
    rig.open_a();
    // Reached only if the open returns; the abort has to leave as an exception through the DOS
    // call.
    FAIL() << "no abort";
  } catch (const base::ProgramExit& e) {
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.console_text, "\n\nAbort selection has terminated processing\n\r");
  }
  EXPECT_FALSE(rig.tk->running());
}

TEST(CriticalHandler, OnlyPEndsABoxWithoutRetryOrFail) {
  Rig rig("r\nf\nESC\nENTER\np\n");
  dos::CriticalError e;
  e.code = 2;
  e.allow_retry = false;
  e.allow_fail = false;
  EXPECT_THROW(doserr::critical_handler(*rig.p, e), base::ProgramExit);
  // One screen for each of the four refused keys and one for p: Esc and Enter are no way out
  // either.
  EXPECT_EQ(rig.backend->screens().size(), 5u);
  EXPECT_NE(rig.screen(0).find("      ?"), std::string::npos);
}

TEST(CriticalHandler, ArchiveRunBoxRecommendsFail) {
  Rig rig("f\n");
  rig.p->archive_run = 1;
  dos::CriticalError e;
  e.code = 0;
  e.writing = true;
  EXPECT_EQ(doserr::critical_handler(*rig.p, e), dos::CriticalAnswer::Fail);
  std::string s = rig.screen(0);
  // The advice takes two more rows than the plain box, so the message moves from row 11 to 13 and
  // the answers from 12 to 14.
  EXPECT_NE(row_of(s, 11).find("We recommend that you Fail the request"), std::string::npos);
  EXPECT_NE(row_of(s, 13).find("Write protect error writing drive A"), std::string::npos);
  EXPECT_NE(row_of(s, 14).find("Retry, Fail ?"), std::string::npos);
  EXPECT_NE(row_of(s, 15).find("\u2518"), std::string::npos);  // 6 rows: 10..15
}

TEST(CriticalHandler, F1AndF3AreOffWhileTheBoxIsUp) {
  Rig rig("F1\nF3\nf\nF1\n");
  int help = 0, shell_runs = 0;
  rig.tk->set_hot_key(ui::key::F1, [&] { ++help; });
  rig.tk->set_hot_key(ui::key::F3, [&] { ++shell_runs; });
  dos::CriticalError e;
  e.code = 2;
  EXPECT_EQ(doserr::critical_handler(*rig.p, e), dos::CriticalAnswer::Fail);
  EXPECT_EQ(help, 0);
  EXPECT_EQ(shell_runs, 0);
  // Both are back afterwards.
  EXPECT_THROW(rig.tk->read_key(), base::ProgramExit);
  EXPECT_EQ(help, 1);
  EXPECT_TRUE(rig.tk->has_hot_key(ui::key::F3));
}

TEST(CriticalHandler, SilentWhenTonesAreOff) {
  Rig rig("f\n");
  rig.p->tones = false;
  dos::CriticalError e;
  doserr::critical_handler(*rig.p, e);
  EXPECT_TRUE(rig.backend->tone_sequences().empty());
}

TEST(InstallerHandler, AnswerLineAndKeys) {
  // Keys that are not offered come first in a script and must be passed over: i counts for nothing
  // until Ignore is allowed. When it is allowed, choosing it comes back as Fail.
  struct Case {
    const char* keys;
    bool retry, ignore, fail;
    dos::CriticalAnswer expect;
    const char* line;
  } cases[] = {
      {"R\nr\n", true, false, true, dos::CriticalAnswer::Retry, "Abort, Retry, Fail?"},
      {"i\nf\n", true, false, true, dos::CriticalAnswer::Fail, "Abort, Retry, Fail?"},
      {"i\n", true, true, true, dos::CriticalAnswer::Fail, "Abort, Retry, Ignore, Fail?"},
      {"r\nf\na\n", false, false, false, dos::CriticalAnswer::Abort, "Abort?"},
  };
  for (auto& c : cases) {
    std::string err;
    auto b = std::make_unique<ui::HeadlessBackend>(ui::parse_key_script(c.keys, err));
    // The toolkit takes over the backend on the next line, so the pointer for reading its screens
    // is kept here.
    auto* hb = b.get();
    ui::Toolkit tk(std::move(b));
    tk.start();
    dos::CriticalError e;
    e.code = 2;
    e.allow_retry = c.retry;
    e.allow_ignore = c.ignore;
    e.allow_fail = c.fail;
    EXPECT_EQ(doserr::installer_critical_handler(tk, e), c.expect) << c.keys;
    EXPECT_NE(hb->screens().at(0).find(c.line), std::string::npos) << c.keys;
    EXPECT_TRUE(hb->tone_sequences().empty());
  }
}

TEST(InstallerHandler, BoxWidthIsTheLargerOfTheLeastAnswerWidthAndTheMessagePlus3) {
  struct Case {
    const char* device;  // "" for drive A:
    bool retry, ignore, fail;
    int width;
  } cases[] = {
      // "Data error reading device X" is 27 characters; all three answers
      // need 28 columns: 28 + 3.
      {"X       ", true, true, true, 31},
      // Only Retry: 14 columns, so the message decides: 27 + 3.
      {"X       ", true, false, false, 30},
      // "Not ready error reading drive A", 31 characters: 31 + 3.
      {"", true, true, true, 34},
  };
  for (const auto& c : cases) {
    std::string err;
    auto b = std::make_unique<ui::HeadlessBackend>(ui::parse_key_script("a\n", err));
    auto* hb = b.get();
    ui::Toolkit tk(std::move(b));
    tk.start();
    dos::CriticalError e;
    // Code 4 gives the "Data error" text for the device and code 2 the "Not ready" text for drive
    // A, whose lengths the widths above count on.
    e.code = std::string(c.device).empty() ? 2 : 4;
    e.device = !std::string(c.device).empty();
    e.device_name = c.device;
    e.allow_retry = c.retry;
    e.allow_ignore = c.ignore;
    e.allow_fail = c.fail;
    // The least width is 7 columns plus 7 for Retry, 8 for Ignore and 6 for Fail: 28 with all
    // three, 14 with Retry alone.
    EXPECT_EQ(doserr::min_answer_width(e),
              7 + (c.retry ? 7 : 0) + (c.ignore ? 8 : 0) + (c.fail ? 6 : 0));
    doserr::installer_critical_handler(tk, e);
    // The 4-row box is centred: rows 10-13, the top border row.
    const std::string top = ui::cp437(row_of(hb->screens().at(0), 10));
    // The upper left and upper right corners of the single-line border in code page 437.
    const size_t left = top.find('\xDA'), right = top.find('\xBF');
    ASSERT_NE(left, std::string::npos) << c.width;
    EXPECT_EQ(int(right - left + 1), c.width) << c.device << c.retry << c.ignore;
    // An odd remainder leaves the spare column on the right: a box 31 wide starts at column 24 and
    // has 25 columns after it.
    EXPECT_EQ(int(left), (80 - c.width) / 2);
  }
}
