// The common pieces of every screen: background, title lines, the error
// reports, the "Working..." sign, the questions before an archive run, the
// description and expiration date prompts, the DOS command prompt (F3), and
// small helpers for drives, disk space and numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/report.h"
#include "shell/program.h"
#include "ui/toolkit.h"

namespace shell {
struct DiskSpace {
  uint32_t total = 0, free = 0, used = 0;  // bytes
};

class Frame : public base::Reporter {
 public:
  explicit Frame(Program& p) : p_(p) {}

  // Rows 0-24 filled with character 176 in the main normal colour
  // (textured 'Y'), else a cleared screen.
  void background(bool textured);
  // Rows 0-2: the title centred, "F1=HELP" at column 1, "ID=xxx " at
  // column 73 when the ID was given; the B R I M V A L E line with today's
  // date and the time; a line of 78 horizontal line characters.
  void title_line(const std::string& title);
  // Row 0 only: " BRIMVALE ", the title centred (from column 10 at the
  // earliest), "ID=xxx " or "F1=HELP" at column 72, a blank at column 79.
  void short_title_line(const std::string& title);
  // "Working..." blinking at row 24, column 32; off puts back what was there.
  void working(bool on);

  // Reporter: centred message boxes that wait for a key; texts are cut at
  // 79 characters.
  void report(const std::string& message) override;
  void report_dos(const std::string& message, int dos_error) override;
  void report_explained(const std::string& message, int error_number) override;
  void inform(const std::string& message) override;

  // Before an archive run: the expiration date and the descriptions
  // question, by the options' `expprompt` and `descr`. 0, or -1 on Esc.
  int archive_questions(char expprompt, char descr);
  // "Enter archive expiration date:" into the run expiration date (empty
  // leaves it; invalid dates are reported and asked again).
  void expiration_prompt();
  // "Enter a description for %s": 1 with the text, 0 on Esc (which also
  // switches further description prompts of the run off).
  int description_prompt(const std::string& file_name, std::string& result);
  bool descriptions() const { return descriptions_; }
  void set_descriptions(bool on) { descriptions_ = on; }
  // The F3 hot key: asks for a command and runs it through the command
  // processor with the terminal handed over.
  void dos_command_prompt();

  // Drive helpers through the DOS layer (drive number 0 = A).
  bool drive_exists(char letter);
  DiskSpace disk_space(int drive);
  uint32_t cluster_size(int drive);

  // A key from the toolkit, F3 coming back as 61.
  int read_key();

  Program& program() { return p_; }

 private:
  enum class BoxKind { Failure, Notice };
  void box(const std::vector<std::string>& lines, BoxKind kind, const std::string& said_after = {});
  Program& p_;
  bool descriptions_ = false;
  std::string last_command_;
  bool working_on_ = false;
  std::string working_saved_;
  std::vector<uint8_t> working_attrs_;
};

// The title bar's texts (today "05MAR92", now "09:05a").
std::string today_text(const dos::Dos& d);
std::string now_text(const dos::Dos& d);
}  // namespace shell
