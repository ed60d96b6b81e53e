// brim-install: puts BRIMVALE on the hard disk. Asks for the program
// directory, makes it, deletes the old distribution documents there (the
// archive indexes stay), runs the self-extracting distribution file BRIM185
// into it, writes the launcher BRIM.BAT (and the shell launcher `brim`
// beside it) into a directory of the user's choice, and offers the
// configuration run of brim and the release notes.
#pragma once

#include <string>
#include <vector>

#include "shell/frame.h"
#include "shell/program.h"

namespace installer {
// Fixed names of the distribution.
inline constexpr const char* kBatchFile = "BRIM.BAT";
inline constexpr const char* kUnpacker = "BRIM185";
inline constexpr const char* kProgram = "BRIM.EXE";    // as BRIM.BAT starts it
inline constexpr const char* kHostProgram = "brim";    // the unpacked Linux program
inline constexpr const char* kShellLauncher = "brim";  // written beside BRIM.BAT
inline constexpr const char* kReleaseNotes = "README.1ST";

// Old distribution documents deleted from the program directory before
// unpacking, so that the unpacker finds none of them; only from a directory
// that holds an earlier installation (its program is there), so a user's
// own site.txt or README elsewhere stays.
const std::vector<std::string>& old_documents();
// The files BRIM185 unpacks. It never replaces a file that is there: the
// installer removes an earlier installation's own copies first and asks
// before it lets any other file go.
const std::vector<std::string>& distribution_files();
// The question before a file of the distribution's name that no
// installation made is replaced.
std::vector<std::string> replace_text(const std::string& name, const std::string& dir);

// The texts of the question boxes, one row each.
const std::vector<std::string>& welcome_text();
const std::vector<std::string>& target_text();
const std::vector<std::string>& launcher_text();
const std::vector<std::string>& configure_text();
const std::vector<std::string>& notes_text();
// The completion box, with the line on the shell launcher.
const std::vector<std::string>& completion_text();

enum class Outcome { Installed, Quit, Failed };

class Installer {
 public:
  // `source_dir`: the host folder BRIM185 is run from (the installer's own).
  Installer(shell::Program& p, shell::Frame& frame, std::string source_dir)
      : p_(p), frame_(frame), source_dir_(std::move(source_dir)) {}

  // The whole installation, from the colours and the frame to the closing
  // box; the current drive and directory are put back at the end.
  Outcome run();

 private:
  Outcome steps();
  // The program directory asked for, made and entered; false
  // after Esc (`quit`) or a reported failure.
  bool enter_target(bool& quit);
  // The program of an earlier installation is in the program directory.
  bool earlier_installation();
  void delete_old_documents();
  // Makes room for the unpacker: removes what it will put in place, asking
  // first about a file no installation made.
  void clear_distribution_files(bool earlier);
  bool unpack();
  bool write_launchers();
  // A Y/N question box (the welcome box too): true for Y; N and Esc are no.
  bool ask(const std::vector<std::string>& lines);
  void configure();
  void show_release_notes();
  std::string host_path(const std::string& dos_path);

  shell::Program& p_;
  shell::Frame& frame_;
  std::string source_dir_;
  std::string target_;       // "D:\ARC\BRIM"
  std::string host_target_;  // its host folder
  std::string launcher_dir_;
};
}  // namespace installer
