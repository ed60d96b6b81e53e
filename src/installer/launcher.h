// The launchers the installer writes: BRIM.BAT, the DOS batch file that
// changes to the program directory and starts the program, and beside it
// `brim`, a shell script doing the same steps for a Linux shell (which
// cannot run a batch file).
#pragma once

#include <string>

namespace installer {
// The five lines of BRIM.BAT for the program directory `target` ("D:\ARC\BRIM"),
// each ending in CR LF: "@echo off", the drive, "cd" to the directory without
// its drive, the program with nine arguments, and "cd \ " back to the root.
std::string batch_file(const std::string& target, const std::string& program);

// The shell launcher for the host folder of the program directory: changes
// there and starts the program `program` (a file in it) with the arguments.
std::string shell_launcher(const std::string& host_target, const std::string& program);

// The text as one /bin/sh word, quoted so that no character in it is taken
// for shell syntax.
std::string shell_quote(const std::string& text);
}  // namespace installer
