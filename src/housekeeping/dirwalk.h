// Directory services shared by several subsystems: a directory search that
// gives one entry at a time, a walk over a whole tree, clearing a diskette,
// deleting a tree, creating a path with all its levels, making sure a
// restore directory exists, and setting attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace base {
class Reporter;
}

namespace housekeeping {

// One entry of a directory search.
struct DirEntry {
  std::string name;  // "NAME.EXT"
  uint8_t attribute = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
  bool too_large = false;  // a host file of 2 GiB or more
};

// The small window shown while a diskette is cleared.
struct WaitWindow {
  std::function<void(const std::string& text)> open;
  std::function<void()> close;
};

struct DirState {
  // The one search buffer every search of the program runs in (DOS keeps a
  // search's state in it). Nested or interleaved searches save and restore it.
  dos::FindData search;

  // Tree walk.
  std::string current;       // "C:\" or "C:\WORK"
  std::string preset_start;  // used once by the next DIRWALK(0), then cleared
  int entry_count = 0;       // 0: the next DIRWALK_ENTRY starts a new search
  dos::FindData walk_search;
  std::list<std::string> queue;  // directories still to visit, in walk order

  // ENSUREDIR's last path asked for.
  bool ensured_set = false;
  std::string ensured;

  base::Reporter* reporter = nullptr;  // "Set drive default failed."
  WaitWindow wait;
};

int DIRFIRST(dos::Dos& dos, DirState& st, const std::string& pattern, uint8_t attributes,
             DirEntry& entry);
int DIRNEXT(dos::Dos& dos, DirState& st, DirEntry& entry);

// mode 0 starts a walk (path = start directory), 1 moves to the next queued
// directory (result 1 when none is left), 2 ends the walk.
int DIRWALK(DirState& st, int mode, char drive, std::string& path);
// The next entry of the walk's current directory; subdirectories are queued
// as they are met. A DOS code (18) at the end of the directory.
int DIRWALK_ENTRY(dos::Dos& dos, DirState& st, DirEntry& entry);

// True when path a sorts before b in walk order.
bool walk_order_before(const std::string& a, const std::string& b);

// Deletes every file and subdirectory on a diskette drive. 0, 1 when the
// drive cannot be made current, 2 when its directories are damaged (one
// leads back into itself): then nothing is deleted.
int CLEARDRIVE(dos::Dos& dos, DirState& st, char drive);
// Deletes a directory and everything in it; single failures are passed over.
void DELTREE(dos::Dos& dos, DirState& st, const std::string& dir);
// Creates every missing level; a level that cannot be made ends the program.
// host_names[i], when given and not empty, is the host name level i is made
// under (fixed drives; a name that does not show as the level is not used).
// `last_bits`, when given, are the permission bits the last level gets
// when this call makes it (fixed drives).
int MAKEPATH(dos::Dos& dos, const std::string& path,
             const std::vector<std::string>& host_names = {},
             std::optional<uint32_t> last_bits = std::nullopt);
// 0 when the directory exists or was made, -1 when its drive lacks room.
int ENSUREDIR(dos::Dos& dos, DirState& st, const std::string& path,
              const std::vector<std::string>& host_names = {},
              std::optional<uint32_t> last_bits = std::nullopt);
int SETATTR(dos::Dos& dos, const std::string& path, uint8_t attributes);

}  // namespace housekeeping
