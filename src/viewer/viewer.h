// The text file viewer (ZOLTVIEW): reads a file into a table of display
// lines and shows them full screen. A WordPerfect 5 document ("WPC" at byte
// 1) is decoded into plain text with a simple word wrap; every other file is
// read as text, line by line (TEXTREAD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/report.h"
#include "dos/dos.h"
#include "shell/program.h"

namespace viewer {

// Lines collected at most (the first blank line of a text view included).
constexpr size_t kMaxLines = 498;
// Slots of the line table (the collected lines plus the padding).
constexpr size_t kTableSlots = 501;
// Bytes of a document decoded at most.
constexpr size_t kDocumentBuffer = 55000;
// Column at which the document line builder wraps.
constexpr int kWrapColumn = 69;

// The file being viewed, as the browser lists it. The date and time texts
// are the caller's: the viewer does not depend on the date layer.
struct Entry {
  uint8_t attribute = 0;
  uint16_t time = 0, date = 0;
  int32_t size = 0;
  std::string name;
  std::string path;  // where the file is read; empty: `name` in the current directory
  std::string date_text, time_text;
};

using Lines = std::vector<std::string>;

// Builds the display lines of a document one code at a time: characters,
// the control codes 0x0A-0x0D, an indent and a tab.
class LineBuilder {
 public:
  static constexpr int kIndent = 0x100, kTab = 0x101;
  explicit LineBuilder(Lines& table) : table_(table) {}
  void put(int code);
  // Sends the unfinished line.
  void finish();
  // The table holds kMaxLines lines: decoding stops.
  bool full() const { return table_.size() >= kMaxLines; }

 private:
  void send(const std::string& line);
  void store(char c);
  void wrap();
  void blanks_to(int target, bool indent);
  // Starts a new line at the indent column with `text`.
  void start_line(const std::string& text);

  Lines& table_;
  std::string line_;  // its size is the current column
  int indent_ = 0;
};

// True when the bytes are a WordPerfect 5 document ("WPC" at byte 1).
bool is_document(const uint8_t* data, size_t size);
// Decodes the bytes of a document (the file from its start) into `lines`.
// 0, or -1 with the message of a damaged document (the lines are then
// released). `more` (when given) tells whether the table filled up before
// the document ended.
int decode_document(const uint8_t* data, size_t size, Lines& lines, std::string& message,
                    bool* more = nullptr);

// Reads the file at `path` as a document: 1 when it is no document, 0 with
// the lines, -1 after a failure was reported.
int read_document(dos::Dos& dos, base::Reporter& reporter, const std::string& path, Lines& lines,
                  bool* more = nullptr);
// Reads the file at `path` as text: the line of 76 blanks, then its lines
// (CR LF read as one line end, Ctrl-Z ending the file), each cut to 78
// characters. 0, or -1 when it cannot be opened. `more` (when given) tells
// whether the file goes on past the lines read.
int TEXTREAD(shell::Program& p, base::Reporter& reporter, const std::string& path, Lines& lines,
             bool* more = nullptr);
// Pads the table to 23 lines with one-blank lines, then adds the line of 77
// blanks; that line says the file goes on when the view stopped at its
// limit (`more`).
void pad(Lines& lines, bool more = false);
// The last line of a view that stopped at its limit.
inline constexpr const char* kGoesOn =
    "  ...  The file goes on past this line; no more of it is shown.";
// " NAME.EXT  15MAR92  12:00a 1234".
std::string title(const Entry& e);

// Views the entry; returns when the user leaves the display.
void ZOLTVIEW(shell::Program& p, base::Reporter& reporter, const Entry& e);

}  // namespace viewer
