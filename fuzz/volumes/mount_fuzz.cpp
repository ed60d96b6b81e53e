// Mounting, opening ARCHIVE.DAT and the rebuild on a diskette whose label
// (first 66 input bytes) and ARCHIVE.DAT (the rest) are arbitrary, with a
// volume index of arbitrary records. Nothing may crash; the program ending
// (an immediate stop, or the key script running out) is a fine outcome.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_drive.h"
#include "ui/headless.h"
#include "ui/toolkit.h"
#include "volumes/volumes.h"

namespace {
class QuietReporter : public base::Reporter {
 public:
  void report(const std::string&) override {}
  void report_dos(const std::string&, int) override {}
  void report_explained(const std::string&, int) override {}
};

void put(dos::Dos& dos, const std::string& path, const uint8_t* data, size_t size) {
  int h = -1;
  uint32_t written = 0;
  if (dos.create(path, 0, h) != 0) return;
  if (size)
    (void)dos.write(h, data, uint32_t(size), written);  // a failed setup leaves less to parse
  (void)dos.close(h);
}

template <typename Fn>
void allowing_stop(Fn&& fn) {
  try {
    fn();
  } catch (const base::ProgramExit&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dos::Dos dos{std::map<char, dos::DriveSpec>{}};
  dos.mount('C', std::make_unique<dos::MemoryDrive>(dos, uint8_t(2)));
  auto a = std::make_unique<dos::MemoryDrive>(dos, uint8_t(0));
  a->set_geometry(2, 512, 354);
  dos.mount('A', std::move(a));
  dos.set_program_dir("C:\\BRIM\\");
  (void)dos.make_dir("C:\\BRIM");  // a failed setup leaves less to parse

  const size_t label_size = size < 66 ? size : 66;
  // Half the labels are made to describe a catalogue copy on small volume
  // numbers, so the continuation and overwrite paths are reached.
  std::vector<uint8_t> label(data, data + label_size);
  if (label_size == 66 && (data[0] & 2)) {
    label[12] = 'Y';
    for (size_t at : {6, 50, 52, 54, 56, 58, 60, 62, 64}) {
      label[at] = uint8_t(label[at] % 4);
      label[at + 1] = 0;
    }
  }
  put(dos, "A:VOL_0001.VOL", label.data(), label.size());
  put(dos, "A:ARCHIVE.DAT", data + label_size, size - label_size);
  // Volume records: number 1, then records built from the input.
  std::vector<uint8_t> vix = {12, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (size_t i = 0; i + 12 <= label_size; i += 12) {
    vix.push_back(12);
    vix.push_back(0);
    vix.insert(vix.end(), data + i, data + i + 12);
  }
  put(dos, "C:\\BRIM\\BRMVOLIX.DAT", vix.data(), vix.size());
  put(dos, "C:\\DATA.TXT", data, size < 300 ? size : 300);

  std::string error;
  auto script = ui::parse_key_script("ENTER\nENTER\n", error);
  ui::Toolkit tk(std::make_unique<ui::HeadlessBackend>(script));
  tk.start();
  shell::Program program(dos, tk);
  QuietReporter reporter;
  catalog::Services svc{dos, reporter, nullptr, nullptr, nullptr, true};
  catalog::Catalog cat;
  if (catalog::open_catalog(cat, svc, "C:\\BRIM\\") != 0) return 0;
  archive::StreamState stream;
  archive::RunValues run;
  archive::Context ctx{program, reporter, cat, svc, stream, run};
  volumes::Volumes vol(ctx);
  vol.box_for = nullptr;
  cat.options.lastdisk = 1;
  cat.options.highvol = 1;
  cat.options.freevol = size && (data[0] & 1) ? 'Y' : 'N';
  run.no_prompts = true;

  allowing_stop([&] {
    (void)vol.writer.ASTART({.dir = "C:\\",
                             .name = "DATA.TXT",
                             .fsize = int32_t(size < 300 ? size : 300),
                             .groupid = 1,
                             .ctype = cat.options.ctype});  // a failure is what is fuzzed
  });
  allowing_stop([&] {
    run.fileindx.disknbr = 1;
    run.fileindx.ldisknbr = 1;
    run.curvol = 0;
    vol.close_files();
    if (vol.ZOLTOARC(1) != 0) return;
    if (archive::pseek(stream, vol.input(), 0, 0) != 0) return;
    uint8_t buf[600];
    int16_t got = archive::pread(stream, reporter, buf, sizeof buf, vol.input());
    archive::MemberHeader h;
    if (got > 0) (void)archive::decode_member_header(buf, size_t(got), h);  // refused or decoded
  });
  allowing_stop([&] {
    vol.close_files();
    vol.zoltr = [](const std::string&) { return 0; };
    (void)vol.rebuild();  // any result, but no crash
  });
  vol.close_files();
  return 0;
}
