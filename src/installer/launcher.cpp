#include "installer/launcher.h"

#include "base/text_format.h"

namespace installer {
std::string batch_file(const std::string& target, const std::string& program) {
  // The batch file is a DOS text file: every line ends in CR LF.
  const std::string directory = target.size() > 2 ? target.substr(2) : std::string("\\");
  std::string text = "@echo off\r\n";
  text += base::strprintf("%c:\r\n", target.empty() ? 'C' : target[0]);
  text += base::strprintf("cd %s\r\n", directory.c_str());
  text += base::strprintf("%s %%1 %%2 %%3 %%4 %%5 %%6 %%7 %%8 %%9\r\n", program.c_str());
  text += "cd \\ \r\n";
  return text;
}

std::string shell_launcher(const std::string& host_target, const std::string& program) {
  std::string text = "#!/bin/sh\n";
  text += "# BRIMVALE launcher written by brim-install: the steps of BRIM.BAT.\n";
  // The program takes relative paths from the folder it was started in.
  text += "BRIMVALE_PWD=$(pwd) && export BRIMVALE_PWD\n";
  text += "cd " + shell_quote(host_target) + " || exit 1\n";
  text += "exec ./" + program + " \"$@\"\n";
  return text;
}

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  // A quote closes the quoted run, adds an escaped quote and opens a new run: it's becomes
  // 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace installer
