// A whole restore (and a verification) from a volume whose ARCHIVE.DAT is
// the input, with a catalogue record made from the input's first bytes:
// no crash, and nothing is written anywhere but the target directory.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "archive/member.h"
#include "archive/zip.h"
#include "catalog/catalog.h"
#include "catalog/label.h"
#include "dos/dos.h"
#include "housekeeping/dirwalk.h"
#include "restore/zoltr.h"
#include "shell/program.h"
#include "support/memory_drive.h"
#include "ui/headless.h"
#include "ui/toolkit.h"
#include "volumes/volumes.h"

namespace {
struct QuietReporter : base::Reporter {
  void report(const std::string&) override {}
  void report_dos(const std::string&, int) override {}
  void report_explained(const std::string&, int) override {}
};

void put(dos::Dos& d, const std::string& path, const void* bytes, size_t n) {
  int h = -1;
  if (d.create(path, 0, h) != 0) std::abort();
  uint32_t w = 0;
  if (n) (void)d.write(h, bytes, uint32_t(n), w);  // a failed setup leaves less to parse
  (void)d.close(h);
}

// Every file and directory on the drive must lie in \DATA (or be the
// setup's own files).
void check_tree(dos::Dos& d, const std::string& dir) {
  dos::FindData fd;
  for (int rc = d.find_first(dir + "*.*", 0x17, fd); rc == 0; rc = d.find_next(fd)) {
    if (fd.name == "." || fd.name == "..") continue;
    const std::string path = dir + fd.name;
    const bool allowed =
        path == "C:\\DATA" || path.rfind("C:\\DATA\\", 0) == 0 || path == "C:\\BRIM";
    if (!allowed) std::abort();
    if (fd.attrib & dos::attr::kDirectory) {
      dos::FindData saved = fd;
      check_tree(d, path + "\\");
      fd = saved;
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  dos::Dos d({});
  d.mount('C', std::make_unique<dos::MemoryDrive>(d, 2));
  d.mount('A', std::make_unique<dos::MemoryDrive>(d, 0));
  (void)d.make_dir("C:\\BRIM");  // a failed setup leaves less to parse
  (void)d.make_dir("C:\\DATA");
  put(d, "C:\\DATA\\OLD.TXT", "old", 3);

  std::vector<ui::ScriptStep> script;
  for (int i = 0; i < 8; ++i) script.push_back({ui::KeyEvent{i % 2 ? ui::key::Enter : 'Y'}, {}});
  ui::Toolkit tk(std::make_unique<ui::HeadlessBackend>(script));
  tk.start();
  shell::Program p(d, tk);
  QuietReporter rep;
  catalog::Services svc{d, rep, [] { base::terminate_program(0); }, nullptr, nullptr, true};
  catalog::Catalog cat;
  cat.program_dir = "C:\\BRIM\\";
  archive::StreamState stream;
  archive::RunValues run;
  run.no_prompts = true;
  archive::Context ctx{p, rep, cat, svc, stream, run};
  cat.options.highvol = 3;
  cat.options.overlay = data[0] & 1 ? 'Y' : 'U';

  catalog::LABELFIL l1 = catalog::fresh_label(1, 0, 0x21);
  l1.next = data[1] % 3;  // 0, 1 (a loop onto itself) or 2
  auto b1 = catalog::encode(l1);
  put(d, "A:\\VOL_0001.VOL", b1.data(), b1.size());
  catalog::LABELFIL l2 = catalog::fresh_label(2, 1, 0x21);
  l2.next = 1;  // back to volume 1: a loop
  auto b2 = catalog::encode(l2);
  put(d, "A:\\VOL_0002.VOL", b2.data(), b2.size());
  // Half the inputs get a well-formed header whose name and directory
  // come from the input, so the path checks see hostile texts.
  std::vector<uint8_t> arc(data + 8, data + size);
  const bool framed = data[0] & 2;
  if (framed && size > 24) {
    archive::MemberHeader h;
    h.filename.assign(reinterpret_cast<const char*>(data + 8), data[1] % 13);
    h.dir.assign(reinterpret_cast<const char*>(data + 8 + 6), data[2] % 12);
    h.filename.erase(std::find(h.filename.begin(), h.filename.end(), '\0'), h.filename.end());
    h.dir.erase(std::find(h.dir.begin(), h.dir.end(), '\0'), h.dir.end());
    if (data[3] & 1) h.dir = "C:\\" + h.dir + "\\";
    h.ctype = "N123"[data[4] % 4];
    h.fsize = int32_t(size - 24);
    h.fattr = data[5] & 0x27;
    arc = archive::encode(h);
    arc.insert(arc.end(), data + 24, data + size);
  }
  put(d, "A:\\ARCHIVE.DAT", arc.data(), arc.size());

  housekeeping::DirState dirs;
  try {
    volumes::Volumes vol(ctx);
    vol.box_for = nullptr;
    restore::Restorer r(ctx, vol, vol.zip, dirs);
    for (int pass = 0; pass < 2; ++pass) {
      catalog::FILEINDX rec;
      rec.disknbr = 1;
      rec.ldisknbr = int16_t(1 + (data[2] & 1));
      rec.offset = framed ? 0 : int32_t(data[3] | (data[4] << 8)) % int32_t(size);
      rec.csize = int32_t(data[5] | (data[6] << 8));
      rec.check = data[7];
      run.fileindx = rec;
      run.curvol = 0;
      r.verify_run = pass == 1;
      stream.io_abort = 0;
      (void)r.ZOLTR("C:\\DATA\\");
      if (vol.zip.WKHAND != -1) std::abort();
    }
    vol.close_files();
  } catch (const base::ProgramExit&) {
  }
  check_tree(d, "C:\\");
  return 0;
}
