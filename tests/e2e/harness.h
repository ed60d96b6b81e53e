// Runs the built `brim` headless for end-to-end tests: writes the key
// script, points the drive table, HOME and the XDG folders at a temporary
// folder, and returns every screen the program waited on.
//
//   e2e::Sandbox box;                       // a fresh temporary world
//   auto run = box.run({"DOWN", "ENTER", "ESC"});
//   EXPECT_EQ(run.status, 99);              // the keys ran out
//   EXPECT_TRUE(run.last().contains("Main Menu"));
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "support/files.h"

namespace e2e {
// One screen: 25 rows of 80 characters (UTF-8).
struct Screen {
  std::vector<std::string> rows;
  std::string text() const;  // rows joined with '\n'
  bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }
  std::string row(int r) const {
    return r >= 0 && r < int(rows.size()) ? rows[size_t(r)] : std::string();
  }
  // `length` characters of row r from column `col` (columns count
  // characters, not UTF-8 bytes).
  std::string at(int r, int col, int length) const;
  // Attribute bytes of the row (filled when the run asked for attributes).
  std::vector<int> attrs(int r) const;
  std::vector<std::vector<int>> attr_rows;
};

struct Run {
  int status = -1;
  std::vector<Screen> screens;
  std::vector<std::string> sounds;  // "tone 2", "beep", "click", "done"
  std::string out, err;             // the program's stdout and stderr
  const Screen& last() const;
};

class Sandbox {
 public:
  // Makes <tmp>/brim-e2e-XXXXXX (removed with the sandbox) with c/ (drive C:), box/ (the diskette
  // box of A:), home/, config/ and data/.
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path c() const { return root_ / "c"; }
  std::filesystem::path box() const { return root_ / "box"; }
  // The drive table handed over in BRIMVALE_DRIVES (changeable).
  std::string drives;
  // Extra environment variables for the run.
  std::map<std::string, std::string> env;
  // A shell command the program is started through ("" none): it is
  // followed by the program's path and arguments.
  std::string launcher;
  // The program run (empty: the built brim, brim_path()).
  std::filesystem::path program;

  // Runs brim with the keys (one key line each, as the key script takes
  // them) and command-line arguments.
  Run run(const std::vector<std::string>& keys, const std::vector<std::string>& args = {});
  // The first start done: the catalogue made and its defaults form left, so
  // that later runs start at the main menu.
  void first_start();

 private:
  brim_test::TempDir dir_;
  std::filesystem::path root_;
};

// The modification time of a host file in seconds (-1 missing); the
// contents go through brim_test::read_file and write_file.
int64_t mtime(const std::filesystem::path& p);
void set_mtime(const std::filesystem::path& p, int64_t seconds);
// True when some screen of the run shows the text.
bool any_screen(const Run& r, const std::string& text);
// Every screen of a run, as the BRIMVALE_SCREEN file holds them.
std::string all_screens(const Run& run);

// The built program (BRIM_BUILD_DIR/src/app/brim).
std::filesystem::path brim_path();
// The built diskette tool (BRIM_BUILD_DIR/src/dos/diskette/brim-disk).
std::filesystem::path brim_disk_path();
// A text quoted for /bin/sh.
std::string shell_quote(const std::string& s);
// Runs a shell command line; its exit status.
int sh(const std::string& command);
// The options record of a catalogue whose runs ask nothing: no
// descriptions, expiration date, group, deletion, auto-restore or tones.
catalog::AOPTREC quiet_options();
// Writes `o` as the options file C:\BRIM\BRMVALEX.DAT of `box`.
void write_options(const Sandbox& box, const catalog::AOPTREC& o);

}  // namespace e2e
