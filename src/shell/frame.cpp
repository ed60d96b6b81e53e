/*
 * Draws the frame the shell's screens share, shows its messages and asks the short questions that
 * come before or during a run. Everything goes through the one Program: its screen, its DOS layer,
 * the help topic and the flag that a failure was reported. The reporting methods all end in box,
 * which falls back to standard error when no key can be read. archive_questions decides whether
 * descriptions are wanted, and description_prompt can withdraw that for the rest of the run.
 */
#include "shell/frame.h"

#include <algorithm>
#include <cstdio>

#include "base/program_exit.h"
#include "base/text.h"
#include "base/text_format.h"
#include "dates/dates.h"
#include "dos/dos.h"
#include "shell/tones.h"
#include "ui/boxes.h"

namespace shell {
namespace {
std::string cut79(const std::string& s) { return s.size() > 79 ? s.substr(0, 79) : s; }
// The text a message box holds in a row inside its frame and margins.
constexpr size_t kBoxText = 76;
}  // namespace

std::string today_text(const dos::Dos& d) {
  std::string t;
  dates::TODAYTEXT(d, t);
  return t;
}

std::string now_text(const dos::Dos& d) {
  std::string t;
  dates::NOWTEXT(d, t);
  return t;
}

void Frame::background(bool textured) {
  ui::Toolkit& tk = p_.screen;
  uint8_t a = tk.colours(ui::cls::Main).normal;
  tk.fill(ui::kScreen, 0, 0, ui::kRows - 1, ui::kCols - 1, textured ? ui::ch::Shade : ' ', a);
  // The fill has wiped any "Working..." mark. Were the flag left set, working(false) would paint
  // the old saved cells over the new screen.
  working_on_ = false;
}

void Frame::title_line(const std::string& title) {
  ui::Toolkit& tk = p_.screen;
  uint8_t a = tk.colours(ui::cls::Main).highlight;
  std::string t = cut79(title);
  std::string row0(ui::kCols, ' ');
  // Centres the title: 23 characters start at column (79 - 23) / 2 = 28. The cut to 79 keeps the
  // start from going negative. The help hint and the ID are laid over the title afterwards, so a
  // very long title loses its ends to them.
  row0.replace(size_t((79 - int(t.size())) / 2), t.size(), t);
  row0.replace(1, 7, "F1=HELP");
  if (p_.id_given) {
    std::string id = base::strprintf("ID=%s ", p_.installation_id.c_str());
    row0.replace(73, std::min(id.size(), size_t(7)), id.substr(0, 7));
  }
  tk.print(0, 0, row0, a);
  std::string row1 =
      base::strprintf(" %s                        B R I M V A L E                          %s ",
                      today_text(p_.dos).c_str(), now_text(p_.dos).c_str());
  // Padding or cutting to the full width makes the print cover whatever the row held before.
  row1.resize(ui::kCols, ' ');
  tk.print(1, 0, row1, a);
  std::string row2 = " " + std::string(78, char(ui::ch::HLine)) + " ";
  tk.print(2, 0, row2, a);
}

void Frame::short_title_line(const std::string& title) {
  ui::Toolkit& tk = p_.screen;
  uint8_t a = tk.colours(ui::cls::Main).highlight;
  std::string row0(ui::kCols, ' ');
  row0.replace(0, 10, " BRIMVALE ");
  std::string t = title.substr(0, std::min(title.size(), size_t(62)));
  // The title keeps clear of the name on the left and the tail at column 72. One of 62 characters
  // would centre at 8, is moved to 10 and ends at column 71.
  int start = std::max(10, (79 - int(t.size())) / 2);
  t = t.substr(0, size_t(std::max(0, 72 - start)));
  row0.replace(size_t(start), t.size(), t);
  std::string tail =
      p_.id_given ? base::strprintf("ID=%s ", p_.installation_id.c_str()) : std::string("F1=HELP");
  row0.replace(72, std::min(tail.size(), size_t(7)), tail.substr(0, 7));
  row0[79] = ' ';
  tk.print(0, 0, row0, a);
}

void Frame::working(bool on) {
  ui::Toolkit& tk = p_.screen;
  const std::string text = "Working...";
  if (on) {
    // The cells are saved only when the mark is not up yet; a second call would otherwise save the
    // mark itself as the background.
    if (!working_on_) {
      working_saved_.clear();
      working_attrs_.clear();
      for (int i = 0; i < int(text.size()); ++i) {
        ui::Cell c = tk.cell(24, 32 + i);
        working_saved_ += char(c.ch);
        working_attrs_.push_back(c.attr);
      }
    }
    tk.print(24, 32, text, uint8_t(tk.colours(ui::cls::Main).normal | 0x80));
    working_on_ = true;
    tk.refresh();
  } else if (working_on_) {
    // Characters were kept as char, which may be signed; the cast brings codes above 127 back
    // unchanged.
    for (size_t i = 0; i < working_saved_.size(); ++i)
      tk.put_char(ui::kScreen, 24, 32 + int(i), uint8_t(working_saved_[i]), working_attrs_[i]);
    working_on_ = false;
    tk.refresh();
  }
}

namespace {
std::string without_edge_spaces(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
}  // namespace

// A box that waits for a key; a line too long for it goes on over the next
// rows, so the end of a message (often its reason) stays inside the frame. Without a terminal no
// key can come: the box's own text goes to standard error instead (with `said_after`, the text of
// the box that would follow), a failure ending the run with its status and a notice letting it go
// on.
void Frame::box(const std::vector<std::string>& lines, BoxKind kind,
                const std::string& said_after) {
  // Only the box gets the wrapped rows; the standard error text is built from the unwrapped lines,
  // so it stays one line.
  std::vector<std::string> rows;
  for (auto& l : lines)
    for (std::string& r : base::wrapped(l, kBoxText)) rows.push_back(std::move(r));
  try {
    ui::message_box(p_.screen, -1, -1, rows);
  } catch (const base::ProgramExit& e) {
    // Only the lack of input is handled here; a program exit for another reason passes on to the
    // caller.
    if (e.status != base::exit_status::NoInput) throw;
    std::string text = "brim:";
    for (const auto& l : lines) text += " " + without_edge_spaces(l);
    if (!said_after.empty()) text += " " + said_after;
    if (kind == BoxKind::Failure) base::terminate_with_error(base::exit_status::Failure, text);
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

// Every report is a failure an unattended run passes on in its status.
void Frame::report(const std::string& message) {
  // Set before the box, since without a terminal the box does not return.
  p_.failure_reported = true;
  box({message}, BoxKind::Failure);
}

void Frame::inform(const std::string& message) { box({message}, BoxKind::Notice); }

void Frame::report_dos(const std::string& message, int dos_error) {
  p_.failure_reported = true;
  const std::string explanation =
      base::strprintf("DOS Explanation of error %d is: %s", dos_error, dos::error_text(dos_error));
  // The explanation goes along with the first box because, without a terminal, that box ends the
  // run and the second is never reached. At a terminal it appears in the second box only.
  box({message}, BoxKind::Failure, explanation);
  box({explanation}, BoxKind::Failure);
}

void Frame::report_explained(const std::string& message, int error_number) {
  p_.failure_reported = true;
  box({message, base::strprintf("Explanation:  %s", dos::error_text(error_number))},
      BoxKind::Failure);
}

// Returns -1 when the descriptions question gives 0, else 0. A setting of 'Y' acts without asking,
// 'A' asks first, and a descr value other than N, Y or A leaves the earlier choice standing.
int Frame::archive_questions(char expprompt, char descr) {
  if (expprompt == 'Y' || expprompt == 'A') {
    title_line("Expiration date");
    if (expprompt == 'Y') {
      expiration_prompt();
    } else if (ui::yes_no(p_.screen, -1, -1, {"Do you want to enter an expiration date?"}) == 1) {
      expiration_prompt();
    }
  }
  if (descr == 'N') {
    descriptions_ = false;
  } else if (descr == 'Y') {
    descriptions_ = true;
  } else if (descr == 'A') {
    title_line("Archive Processing");
    p_.help_topic = base::topic::DescriptionsQuestion;
    int c = ui::yes_no(
        p_.screen, -1, -1,
        {"Do you want to enter descriptions for the files to be archived? (Y/N)", " ",
         "If Yes, BRIMVALE will prompt to enter a description each time a file is",
         "selected for processing.  Pressing ESC at the description prompt will",
         "eliminate any further prompting.  ENTER alone leaves the description", "blank."});
    descriptions_ = c == 1;
    if (c == 0) return -1;
  }
  return 0;
}

// Asks until a date parses or the user leaves with Esc or an empty entry. Leaving at the first
// prompt keeps the expiration already set; after a refused entry it is 0, so a bad date never
// leaves an older one in force.
void Frame::expiration_prompt() {
  for (;;) {
    std::string entry;
    int k = ui::text_prompt(p_.screen, -1, -1, "Enter archive expiration date:", entry, 8);
    if (k == ui::key::Esc || entry.empty()) return;
    uint16_t date = 0;
    if (dates::DATEPARSE(p_.dos, p_.dates, "D:(" + entry, date) == 0) {
      p_.run_expiration = date;
      return;
    }
    p_.help_topic = base::topic::InvalidDate;
    p_.run_expiration = 0;
    report(base::strprintf("Date %s invalid", entry.c_str()));
  }
}

// Gives 1 with the text, which may be empty after ENTER alone, and 0 on Esc, which also turns off
// descriptions_.
int Frame::description_prompt(const std::string& file_name, std::string& result) {
  p_.help_topic = base::topic::DescriptionEntry;
  std::string text;
  int k =
      ui::text_prompt(p_.screen, -1, -1,
                      base::strprintf("Enter a description for %s", file_name.c_str()), text, 55);
  if (k == ui::key::Esc) {
    result.clear();
    descriptions_ = false;
    return 0;
  }
  result = text;
  return 1;
}

void Frame::dos_command_prompt() {
  ui::Toolkit& tk = p_.screen;
  // Let the diskette motor stop while the user types and the command runs.
  if (p_.archive_run || p_.restore_run) p_.dos.motor_count() = 0;
  uint16_t topic = p_.help_topic;
  p_.help_topic = base::topic::DosCommand;
  std::string command = last_command_;
  int k = ui::text_prompt(
      tk, 16, 1,
      base::strprintf("Enter DOS command to execute:              Memory available:  %s",
                      base::with_commas(long(p_.dos.free_memory())).c_str()),
      command, 73);
  // Put back before the Esc test, so both ways out restore the caller's topic.
  p_.help_topic = topic;
  if (k == ui::key::Esc) return;
  // Kept to be offered at the next prompt. Even a blank line replaces the old command, though it
  // is not run.
  last_command_ = command;
  if (command.find_first_not_of(' ') == std::string::npos) return;
  ui::Window w =
      ui::Window::open(tk, 0, 0, ui::kRows - 1, ui::kCols - 1, {}, ui::cls::Main, ui::Frame::None);
  tk.fill(w, 0, 0, ui::kRows - 1, ui::kCols - 1, ' ', 0x07);
  ui::Cursor saved = tk.cursor();
  tk.place_cursor(1, 0);
  // The command's status is its own.
  tk.run_outside([&] { (void)p_.dos.run_command(command); }, "Press any key to continue...");
  tk.set_cursor(saved);
}

// Probes by making the drive current and asking which one is: with C current, 'b' becomes 'B' and
// exists if DOS then names B. The letter is raised first because the comparison is exact. A failed
// switch needs no way back, as the current drive did not become the one asked for.
bool Frame::drive_exists(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  char current = p_.dos.current_drive();
  if (letter == current) return true;
  (void)p_.dos.set_current_drive(letter);  // checked just below
  if (p_.dos.current_drive() == letter) {
    (void)p_.dos.set_current_drive(current);  // the drive was current before
    return true;
  }
  return false;
}

// Drives count from 0 for A, so 2 asks about C. When DOS gives no figures, the result is a
// DiskSpace as first constructed.
DiskSpace Frame::disk_space(int drive) {
  dos::DiskFree f;
  DiskSpace s;
  if (p_.dos.free_space(char('A' + drive), f) != 0) return s;
  s.total = f.cluster_bytes() * f.total_clusters;
  s.free = f.cluster_bytes() * f.free_clusters;
  s.used = s.total - s.free;
  return s;
}

// 0 means the drive could not be read, so callers must test it before dividing by it.
uint32_t Frame::cluster_size(int drive) {
  dos::DiskFree f;
  if (p_.dos.free_space(char('A' + drive), f) != 0) return 0;
  return f.cluster_bytes();
}

// Callers see F3 as 61 and must compare with that, not with ui::key::F3.
int Frame::read_key() {
  int k = p_.screen.read_key();
  return k == ui::key::F3 ? 61 : k;
}
}  // namespace shell
