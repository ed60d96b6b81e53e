// Removing the files of a completed archive run: WRITE_PR writes their
// names to BRIMVALE.DEL in the program directory; after the catalogue copy
// is safely on the last volume, DELETE_PR deletes the listed files or turns
// them into auto-restore stubs, as the settings say, and offers to remove
// directories left empty.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "shell/program.h"

namespace housekeeping {

constexpr const char* kDeleteList = "BRIMVALE.DEL";

// Names never deleted or stubbed, in whatever directory (exact, case-sensitive).
constexpr const char* kProtectedNames[] = {"DISK.FIL", "COMMAND.COM", "BRIM.EXE",  "MSDOS.SYS",
                                           "IO.SYS",   "IBMDOS.SYS",  "IBMBIO.COM"};
bool protected_name(const std::string& name);

struct RemovalSettings {
  char delete_after = 'N';  // "Delete files after archival? (Y/N/Ask)" for this run
  char autorest = 'N';      // "Make files available for automatic restore?"
};

// A file as it was archived. A listed file that differs from it now (it
// was changed while or after it was archived) is left alone.
struct ArchivedFile {
  int32_t fsize = 0;
  uint16_t fdate = 0, ftime = 0;
};

struct RemoveContext {
  shell::Program& program;       // DOS, screen, tones, help topic
  const catalog::Services& svc;  // the reports, the orderly exit
  std::string program_dir;       // where BRIMVALE.DEL lies, ending in '\'
  std::string list_path() const { return program_dir + kDeleteList; }
};

// Writes one line per path. 0 (also when both settings are N and nothing is
// written), -1 after "WRITE_PR:  File open error on %s", or the close result.
int WRITE_PR(RemoveContext& rc, const RemovalSettings& s, const std::vector<std::string>& paths);

// Works through BRIMVALE.DEL. 0, or -1 when the list cannot be opened or
// positioned. With `archived`, only listed files found in it, unchanged,
// are deleted or stubbed.
int DELETE_PR(RemoveContext& rc, const RemovalSettings& s,
              const std::map<std::string, ArchivedFile>* archived = nullptr);

}  // namespace housekeeping
