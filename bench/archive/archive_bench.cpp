// Archiving throughput: a 50 MB tree (text and binary files) archived with
// automatic selection and the archive run onto as many 1.44M diskette
// images as it takes, each inserted new and formatted at its prompt; and
// the compression kit alone (implode from memory to memory) on the same
// bytes with the same dictionary. Both report MB/s of source data.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/archive_desk.h"
#include "dcl/dcl.h"
#include "dos/diskette/box.h"
#include "dos/diskette/factory.h"
#include "dos/diskette/fat12.h"
#include "support/files.h"
#include "support/test_program.h"
#include "ui/headless.h"

namespace {
namespace fs = std::filesystem;

constexpr size_t kFiles = 100, kFileSize = 500 * 1000;  // 50 MB

// The generator is seeded from the index alone, so file i has the same bytes on each call. That is
// what lets BM_KitAloneSameData compress the data that Tree wrote to disk without reading it back.
std::string file_data(size_t i) {
  std::mt19937 g(unsigned(i) * 7919u + 1);
  std::string s;
  s.reserve(kFileSize);
  // Indexes 3, 7, 11 up to 99 take this branch, 25 of the 100 files.
  if (i % 4 == 3) {  // one in four is incompressible
    while (s.size() < kFileSize) s += char(g());
  } else {
    static const char* words[] = {"archive", "volume", "diskette", "catalogue", "figures",
                                  "the",     "of",     "and",      "quarterly", "report",
                                  "1992",    "member", "index",    "restore",   "BRIMVALE"};
    while (s.size() < kFileSize) {
      s += words[g() % 15];
      s += g() % 9 ? ' ' : '\n';
    }
  }
  // Both loops stop at or just past the target. A nine-letter word and its separator added at
  // 499,999 bytes give 500,009, and the cut here brings each file to exactly kFileSize.
  s.resize(kFileSize);
  return s;
}

// Keeps the latest message instead of showing it. The benchmark takes a non-empty `last` after the
// run as a failure, so a report of any kind fails the measurement.
class Silent : public shell::Frame {
 public:
  using shell::Frame::Frame;
  void report(const std::string& m) override { last = m; }
  void report_dos(const std::string& m, int) override { last = m; }
  void report_explained(const std::string& m, int) override { last = m; }
  std::string last;
};

// Every wait is answered with Enter; a prompt for a new diskette first puts
// a freshly formatted image into the drive.
class Operator : public ui::Backend {
 public:
  std::string box;
  int images = 0;
  ui::Cells cells{};
  void present(const ui::Cells& c, const ui::Cursor&) override { cells = c; }
  ui::KeyEvent read_key() override {
    // The prompt is recognised by its wording on the screen last passed to present(). If that
    // wording changes, no image is made and the wait is answered with a bare Enter.
    if (ui::screen_text(cells).find("Insert NEW archive diskette") != std::string::npos) {
      const std::string name = "V" + std::to_string(++images) + ".IMG";
      std::string error;
      dos::diskette::create_image(box + "/" + name, *dos::fat12::geometry_by_name("1.44M"), true,
                                  77, error);
      // The slot is pointed at the image only after the file has been created. Names count up as
      // V1.IMG, V2.IMG and so on, so `images` is also the number of volumes used.
      dos::diskette::write_slot(box, 'A', name);
    }
    return ui::KeyEvent{ui::key::Enter};
  }
  bool key_waiting() override { return false; }
  void sound(ui::Sound, int) override {}
};

struct Tree {
  brim_test::TempDir dir{"brim-archive-bench"};
  fs::path root = dir.path();
  Tree() {
    fs::create_directories(root / "c" / "DATA");
    for (size_t i = 0; i < kFiles; ++i) {
      // Ten directories, D0 to D9, get ten files each: F3, F13 up to F93 go to D3. This local
      // `dir` hides the member that owns the temporary directory.
      fs::path dir = root / "c" / "DATA" / ("D" + std::to_string(i % 10));
      fs::create_directories(dir);
      std::ofstream(dir / ("F" + std::to_string(i) + ".DAT"), std::ios::binary) << file_data(i);
    }
  }
};

// The tree is built on the first call and shared by later ones, so both compression arguments
// archive the same files. The call comes before the timing loop, which keeps the building out of
// the figures.
Tree& tree() {
  static Tree t;
  return t;
}

void BM_ArchiveTreeOnto144M(benchmark::State& state) {
  Tree& t = tree();
  const char ctype = char(state.range(0));
  int volumes = 0;
  int64_t archived = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration must start with an empty box and program directory, or it would find the
    // images and catalogue of the previous one. DATA is left alone because it is written only
    // once.
    fs::remove_all(t.root / "box");
    fs::remove_all(t.root / "c" / "BRIM");
    fs::create_directories(t.root / "box");
    fs::create_directories(t.root / "c" / "BRIM");
    std::map<char, dos::DriveSpec> table{
        {'C', dos::DriveSpec{dos::DriveSpec::Kind::Fixed, (t.root / "c").string(), "1.44M"}},
        {'A',
         dos::DriveSpec{dos::DriveSpec::Kind::DisketteBox, (t.root / "box").string(), "1.44M"}}};
    dos::Dos d(table, dos::make_standard_drive);
    d.set_program_dir("C:\\BRIM\\");
    auto op = std::make_unique<Operator>();
    // The plain pointer is taken before the move, since `op` is empty afterwards and the benchmark
    // still needs to set the box and read the image count.
    Operator* oper = op.get();
    oper->box = (t.root / "box").string();
    brim_test::TestProgram<Operator, Silent> tp(d, std::move(op));
    shell::Program& p = tp.program;
    Silent& frame = tp.frame;
    catalog::Services svc{d, frame, [] {}, nullptr, nullptr, true};
    p.program_path = "C:\\BRIM\\";
    (void)catalog::open_catalog(p.catalog, svc, "C:\\BRIM\\");
    p.catalog.options.ctype = ctype;
    p.catalog.options.sounds = {'N', 0};
    p.run.delete_after = 'N';
    p.run.process_tree = 'Y';
    app::ArchiveDesk desk(p, frame, svc);
    desk.volumes.box_for = nullptr;
    // This callback needs the desk, and the desk is constructed from svc, so it can only be set
    // once both exist.
    svc.close_volume_files = [&desk] { desk.volumes.close_files(); };
    state.ResumeTiming();

    if (desk.select_auto("C:\\DATA", "*.*") != 0) state.SkipWithError("selection failed");
    archived = desk.list.total_bytes;
    if (desk.archive_run() != 0) state.SkipWithError("run failed");

    state.PauseTiming();
    volumes = oper->images;
    if (!frame.last.empty()) state.SkipWithError(frame.last.c_str());
    (void)catalog::close_catalog(p.catalog, svc);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * archived);
  state.counters["volumes"] = volumes;
}
BENCHMARK(BM_ArchiveTreeOnto144M)
    ->Arg('2')
    ->Arg('N')
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_KitAloneSameData(benchmark::State& state) {
  std::vector<std::string> data;
  for (size_t i = 0; i < kFiles; ++i) data.push_back(file_data(i));
  std::vector<uint8_t> work(dcl::kWorkSize);
  int64_t out_bytes = 0;
  for (auto _ : state) {
    out_bytes = 0;
    for (const std::string& s : data) {
      size_t pos = 0;
      const unsigned literal = dcl::kBinary, dict = 2048;
      dcl::implode(
          [&](uint8_t* b, unsigned* size) {
            // Near the end of a file the request is cut to what is left, and then to 0, which
            // marks the end of input. With requests of 4096 bytes, for example, a file gives 122
            // full pieces and one of 288.
            unsigned n = unsigned(std::min<size_t>(*size, s.size() - pos));
            std::memcpy(b, s.data() + pos, n);
            pos += n;
            return n;
          },
          [&](uint8_t*, unsigned* size) { out_bytes += *size; }, work.data(), &literal, &dict);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFiles * kFileSize));
  state.counters["ratio"] = double(out_bytes) / double(kFiles * kFileSize);
}
BENCHMARK(BM_KitAloneSameData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
