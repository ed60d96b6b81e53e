// A whole file handed to a drive to write behind the program's back
// (Dos::store_behind), and what comes back when one fails.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/host_attributes.h"

namespace dos {

// What the preparing step of a store found: a code for the caller (0:
// nothing to tell), and whether the file is written.
struct StorePrepared {
  int code = 0;
  bool write = true;
};

// A whole file to write behind the program's back (Dos::store_behind).
struct StoreRequest {
  std::vector<uint8_t> bytes;
  // Run by the writer thread before anything is written, so that the work
  // that makes the file's bytes (expanding them) is done there too: it may
  // replace `bytes`. `size` is the file's size it makes (for the budget).
  std::function<StorePrepared(std::vector<uint8_t>& bytes)> prepare;
  uint64_t size = 0;
  uint16_t date = 0, time = 0;  // its DOS stamp
  uint8_t attrib = 0;           // read-only, hidden, system; archive is always set
  bool replace = false;         // takes the place of the file there; else none may be there
  // A new file's own host name, taken when it is free and shows as the
  // file's DOS name (else the DOS name is the host name).
  std::string host_name;
  bool short_write = false;  // (tests) the write stops halfway, as on a full disk
  // What the file keeps on Linux, and its permission bits as given.
  HostAttributes kept{};
  std::optional<uint32_t> kept_mode{};
  // The bytes the file takes, as far as they are known now.
  uint64_t file_size() const { return std::max<uint64_t>(bytes.size(), size); }
};

// A file written behind the program's back that did not reach its place
// (the file that was there, if any, is as it was), or whose preparing step
// gave a code (step Prepare; the file is in place when that step wrote it).
struct StoreFailure {
  enum class Step { Prepare, Create, Write, Stamp, Attributes, Place };
  Step step = Step::Create;
  int error = 0;     // the DOS error code (0: the disk is full), or the preparing step's code
  std::string path;  // as the program gave it
};

}  // namespace dos
