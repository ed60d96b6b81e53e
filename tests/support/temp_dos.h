// A dos::Dos on temporary folders, for tests (CMake target brim_test_support;
// TempDir and read_file are in support/files.h).
//
//   brim_test::TempDos t;            // dos::Dos with C: on a fresh folder
//   brim_test::TempDos t(true);      // ... and D: on a second one
//   t.dos                            // the dos::Dos (current drive C:)
//   t.c_root, t.d_root               // host folders behind C: and D:
//   t.host("C:\\SUB\\F.TXT")         // host path of a DOS path, spelt as given
//   t.put("C:\\SUB\\F.TXT", "data")  // writes a host file (makes folders)
//   t.get("C:\\SUB\\F.TXT")          // reads a host file ("" when missing)
//   dos::MemoryDrive& a = t.mount_memory('A');  // removable test double
//
// The drive table is explicit: HOME, XDG_* and BRIMVALE_DRIVES are never
// read. A factory and extra table entries (diskette kinds) may be given.
#pragma once

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "dos/dos.h"
#include "support/files.h"
#include "support/memory_drive.h"

namespace brim_test {

class TempDos {
 public:
  explicit TempDos(bool with_d = false, dos::DriveFactory factory = nullptr,
                   std::map<char, dos::DriveSpec> extra = {})
      : c_root(make_root("c")),
        d_root(with_d ? make_root("d") : std::string()),
        dos_(make_dos(std::move(factory), std::move(extra))),
        dos(*dos_) {
    dos.set_console([this](const std::string& s) { console += s; });
  }

  // Root folder holding c/ and d/; free for other test files.
  const std::string& scratch() const { return tmp_.path(); }

  // Host path of "X:\DIR\NAME" (absolute DOS paths on C: or D:), spelt as given.
  std::string host(const std::string& dos_path) const {
    char letter = char(std::toupper(static_cast<unsigned char>(dos_path.at(0))));
    std::string root = letter == 'D' ? d_root : c_root;
    std::string rest = dos_path.size() > 2 ? dos_path.substr(2) : std::string();
    for (char& ch : rest)
      if (ch == '\\') ch = '/';
    if (!rest.empty() && rest[0] != '/') rest = "/" + rest;
    return root + rest;
  }
  void put(const std::string& dos_path, const std::string& data) const {
    write_file(host(dos_path), data);
  }
  std::string get(const std::string& dos_path) const { return read_file(host(dos_path)); }

  dos::MemoryDrive& mount_memory(char letter) {
    auto drive = std::make_unique<dos::MemoryDrive>(dos, uint8_t(letter - 'A'));
    dos::MemoryDrive& ref = *drive;
    dos.mount(letter, std::move(drive));
    return ref;
  }

 private:
  TempDir tmp_;

  std::string make_root(const char* name) {
    std::string root = tmp_.path() + "/" + name;
    std::filesystem::create_directories(root);
    return root;
  }
  std::unique_ptr<dos::Dos> make_dos(dos::DriveFactory factory,
                                     std::map<char, dos::DriveSpec> table) {
    table['C'] = dos::DriveSpec{dos::DriveSpec::Kind::Fixed, c_root, "1.44M"};
    if (!d_root.empty()) table['D'] = dos::DriveSpec{dos::DriveSpec::Kind::Fixed, d_root, "1.44M"};
    return std::make_unique<dos::Dos>(std::move(table), std::move(factory));
  }

 public:
  std::string c_root, d_root;  // host folders behind C: and D: ("" when no D:)
  std::string console;         // what dos.print() wrote

 private:
  std::unique_ptr<dos::Dos> dos_;

 public:
  dos::Dos& dos;
};

}  // namespace brim_test
