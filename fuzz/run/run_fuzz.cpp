// Damaged work files: the bytes become DISK.FIL, read back record by record
// with GETARCREC, and BRIMVALE.DEL, worked through by DELETE_PR with stubs
// (every listed path is resolved; nothing outside the temporary drive).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "archive/process.h"
#include "dos/dos.h"
#include "housekeeping/remove.h"
#include "shell/program.h"
#include "ui/headless.h"
#include "ui/toolkit.h"

namespace {
class Quiet : public base::Reporter {
 public:
  void report(const std::string&) override {}
  void report_dos(const std::string&, int) override {}
  void report_explained(const std::string&, int) override {}
};

struct World {
  std::string root;
  std::unique_ptr<dos::Dos> dos;
  World() {
    root =
        (std::filesystem::temp_directory_path() / ("brim-fuzz-run-" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(root + "/BRIM");
    std::map<char, dos::DriveSpec> t;
    t['C'] = dos::DriveSpec{dos::DriveSpec::Kind::Fixed, root, "1.44M"};
    dos = std::make_unique<dos::Dos>(t);
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  dos::Dos& d = *w.dos;
  Quiet rep;
  catalog::Services svc{d, rep, [] { base::terminate_program(8); }, nullptr, nullptr, true};

  // DISK.FIL
  catalog::Catalog cat;
  int h = -1;
  if (d.create("C:\\BRIM\\DISK.FIL", 0, h) != 0) return 0;
  uint32_t written = 0;
  (void)d.write(h, data, uint32_t(size), written);  // a failed setup leaves less to parse
  cat.diskfil = h;
  const int32_t whole = int32_t(size / archive::PROCESS::kSize);
  for (int32_t i = 0; i <= whole; ++i) {
    archive::PROCESS rec;
    try {
      archive::GETARCREC(cat, svc, i, rec);
      if (rec.path.size() > 100 || rec.desc.size() > 57) __builtin_trap();  // bounded by the fields
    } catch (const base::ProgramExit&) {
      if (i < whole) __builtin_trap();  // only the record past the end is refused
    }
  }
  (void)d.close(h);  // a failed setup leaves less to parse

  // BRIMVALE.DEL, with stubs so a listed file that exists keeps its name.
  if (d.create("C:\\BRIM\\BRIMVALE.DEL", 0, h) != 0) return 0;
  (void)d.write(h, data, uint32_t(size), written);  // a failed setup leaves less to parse
  (void)d.close(h);
  static ui::Toolkit tk(std::make_unique<ui::HeadlessBackend>(std::vector<ui::ScriptStep>{}));
  shell::Program p(d, tk);
  housekeeping::RemoveContext rc{p, svc, "C:\\BRIM\\"};
  std::map<std::string, housekeeping::ArchivedFile>
      none;  // nothing was archived: nothing may be touched
  try {
    housekeeping::DELETE_PR(rc, {'N', 'Y'}, &none);
  } catch (const base::ProgramExit&) {
  }
  return 0;
}
