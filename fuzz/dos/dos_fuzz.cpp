// Drive table text and DOS paths from arbitrary bytes: parsing never
// crashes, and resolution on a fixed drive never leaves its root.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "dos/dos.h"

namespace {

struct Scratch {
  std::string root;
  std::unique_ptr<dos::Dos> dos;
  Scratch() {
    std::string base = std::filesystem::temp_directory_path().string() + "/brimfuzz-XXXXXX";
    if (mkdtemp(base.data())) root = base;
    std::filesystem::create_directories(root + "/c/SUB/DEEP");
    std::filesystem::create_directories(root + "/outside");
    std::map<char, dos::DriveSpec> table;
    table['C'] = dos::DriveSpec{dos::DriveSpec::Kind::Fixed, root + "/c", "1.44M"};
    dos = std::make_unique<dos::Dos>(table);
  }
  ~Scratch() {
    dos.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch s;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string err;
  dos::PrinterTable printers;
  auto table = dos::parse_drive_table(text, err, &printers);
  if (table.empty() == err.empty()) __builtin_trap();  // a table or an error, never both

  std::string path = text.substr(0, 200);
  char letter;
  std::string abs;
  if (s.dos->resolve(path, letter, abs) == 0) {
    if (abs.empty() || abs[0] != '\\' || abs.find("..") != std::string::npos) __builtin_trap();
  }
  uint8_t a;
  (void)s.dos->get_attrib(path, a);  // any answer will do; only a crash is wrong
  dos::FindData fd;
  for (int rc = s.dos->find_first(path, 0x16, fd), n = 0; rc == 0 && n < 10;
       rc = s.dos->find_next(fd), ++n) {
  }
  int h;
  if (s.dos->open(path, dos::OpenMode::Read, h) == 0) (void)s.dos->close(h);  // any answer will do
  (void)s.dos->change_dir(path);                                              // any answer will do
  (void)s.dos->change_dir("C:\\");  // the root is always there
  dos::match_83(path.substr(0, 20), path.size() > 20 ? path.substr(20, 12) : path);
  dos::valid_83_name(path.substr(0, 14));
  return 0;
}
