// What the files of the DOS services share about open handles; not for use
// outside src/dos/.
#pragma once

#include <cstdio>
#include <string>

#include "dos/drive.h"

namespace dos {

// Handles 0..4 are the standard devices (input, output, error, AUX, PRN);
// the handle table hands out the rest.
constexpr int kFirstHandle = 5;
constexpr int kMaxHandles = 255;

inline bool is_standard_handle(int handle) { return handle >= 0 && handle < kFirstHandle; }

// An open DOS handle: a file of a drive, or a device.
struct OpenFile {
  enum class Kind { File, Nul, Console, Printer } kind = Kind::File;
  char letter = 0;
  Drive* drive = nullptr;
  int file = -1;
  std::string device;
  FILE* pipe = nullptr;  // printer: command
  int fd = -1;           // printer: host file
  int inner = -1;        // printer: DOS handle of LPTn.TXT
};

// "\DIR" + "NAME" -> "\DIR\NAME"; an empty name gives the folder itself.
std::string join_path(const std::string& dir, const std::string& name);

// Where a DOS path leads: its drive, its resolved folder and its last
// component (upper case, not yet checked; empty for a folder).
struct Located {
  char letter = 0;
  Drive* drive = nullptr;
  std::string dir, name;
  std::string path() const { return join_path(dir, name); }
};
// True when the command is an executable file in one of the PATH folders.
bool command_exists(const std::string& name);

}  // namespace dos
