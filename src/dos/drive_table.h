// The drive table: which back end serves each drive letter, and where the
// printer devices go.
#pragma once

#include <map>
#include <string>

namespace dos {

// How one drive letter is served, as the drive table gives it.
struct DriveSpec {
  enum class Kind { Fixed, DisketteBox, Image, Device } kind = Kind::Fixed;
  std::string host_path;                // root folder, diskette box folder, image file or device
  std::string diskette_type = "1.44M";  // "360K", "720K", "1.2M", "1.44M", "2.88M"
};

// Printer devices of the drive table: "LPT1", "LPT2", "PRN" -> target.
// A target is "file:/host/path" (output appended to that file) or a command
// ("lp -d office", optionally written "cmd:lp -d office") that receives the
// output of one open-write-close on its standard input.
using PrinterTable = std::map<std::string, std::string>;

// Parses a drive table: "C=/home/ann;A=diskette:/box;LPT1=lp" (';' or
// newlines between entries; blank lines and lines starting with '#' are
// skipped). Unknown or malformed entries are errors: `error` names the first
// one and the result is empty. Printer entries go to `printers` when given.
std::map<char, DriveSpec> parse_drive_table(const std::string& text, std::string& error,
                                            PrinterTable* printers = nullptr);
// The host path of the drive table file: $XDG_CONFIG_HOME/brimvale/drives
// (~/.config when XDG_CONFIG_HOME is unset or not absolute).
std::string drive_table_file();
// BRIMVALE_DRIVES, else $XDG_CONFIG_HOME/brimvale/drives, else the embedded
// default (C: = home directory, A: = 1.44M diskette box under the XDG data dir).
// Host folders of fixed drives must exist.
std::map<char, DriveSpec> load_drive_table(std::string& error, PrinterTable* printers = nullptr);
// The embedded default table for the given environment values (empty = unset).
std::map<char, DriveSpec> default_drive_table(const std::string& home,
                                              const std::string& xdg_data_home);

}  // namespace dos
