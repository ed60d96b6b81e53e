// Removing the files of a completed archive run: WRITE_PR writes their
// names to BRIMVALE.DEL in the program directory; after the catalogue copy
// is safely on the last volume, DELETE_PR deletes the listed files or turns
// them into auto-restore stubs, as the settings say, and offers to remove
// directories left empty.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "dos/dos.h"
#include "shell/program.h"
#include "ui/toolkit.h"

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
  uint8_t fattr = 0;
  // The host stamp of the file as the run read it, when there is one: a
  // rewrite within the two seconds of the DOS time shows there.
  std::optional<dos::HostStamp> host{};
};

// How the file on disk compares with its archived copy.
enum class DiskCopy {
  Missing,      // not there
  Same,         // size, date and time as archived
  Stub,         // already a stub of it: length 0, its date, 00:00:00
  SizeDiffers,  // changed since it was archived
  DateDiffers,
};
// Looks the file up, hidden and system files included; with a host stamp,
// a file whose stamp is another now differs too.
DiskCopy compare_with_archived(dos::Dos& dos, const std::string& path, const ArchivedFile& a);
// For a file changed since it was archived (a stub counts as changed):
// the two-line box with the path and the "... Skipping" text, and true.
bool skip_if_changed(ui::Toolkit& tk, const std::string& path, DiskCopy copy);

// The Esc check of the long loops: a pending key other than Esc is
// discarded; Esc asks, and Yes or Esc stops the loop (true).
bool break_check(shell::Program& p);

struct RemoveContext {
  shell::Program& program;       // DOS, screen, tones, help topic
  const catalog::Services& svc;  // the reports, the orderly exit
  std::string program_dir;       // where BRIMVALE.DEL lies, ending in '\'
  std::string list_path() const { return program_dir + kDeleteList; }
};

// The two on-demand ways of taking archived files off the disk.
constexpr int kRemoveFiles = 1;  // "Remove files after archival"
constexpr int kMakeStubs = 2;    // "Prepare files for auto-restore"
// One file of an on-demand run, checked against its newest archived copy:
// kRemoveFiles deletes an unchanged file; kMakeStubs makes a stub of an
// unchanged one and creates a missing one as a stub. A changed file is left
// alone with its message; a file that already is a stub is left alone.
// kRemoveFiles deletes as DOS does: a read-only file stays, and a delete
// that fails is not reported; the result tells the caller.
enum class TakeOff { Done, Missing, Left, Failed };
TakeOff take_off_disk(RemoveContext& rc, int mode, const std::string& path, const ArchivedFile& a);

// Writes one line per path. 0 (also when both settings are N and nothing is
// written), -1 after "WRITE_PR:  File open error on %s", or the close result.
int WRITE_PR(RemoveContext& rc, const RemovalSettings& s, const std::vector<std::string>& paths);

// Works through BRIMVALE.DEL. 0, or -1 when the list cannot be opened or
// positioned. With `archived`, only listed files found in it, unchanged,
// are deleted or stubbed.
int DELETE_PR(RemoveContext& rc, const RemovalSettings& s,
              const std::map<std::string, ArchivedFile>* archived = nullptr);

}  // namespace housekeeping
