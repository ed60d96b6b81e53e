// A model of a real 1.44M drive's timing, run on the sector transfers the
// diskette layer makes during an archive run and a restore: 300 rpm (a
// track of 18 sectors passes the head in 200 ms), 3 ms a track to step plus
// 15 ms to settle, and the wait for the wanted sector to come round. Each
// run is set against the physical minimum: every sector it wrote (or read)
// once, track by track. Two volumes: many small files, a few large ones.
// The drive is a device: drive (a plain file standing in for the block
// device), so the program treats it as a real drive.
//
//   brim_diskette_model_bench        counters: archive_x and restore_x are
//                                    the ratios (goal <= 1.25 and <= 1.1)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/archive_desk.h"
#include "app/restore_desk.h"
#include "dos/diskette/box.h"
#include "dos/diskette/diskette_drive.h"
#include "dos/diskette/factory.h"
#include "dos/diskette/media.h"
#include "support/files.h"
#include "support/test_data.h"
#include "support/test_program.h"
#include "ui/headless.h"

namespace {
namespace fs = std::filesystem;
namespace dd = dos::diskette;

// Times in microseconds.
constexpr int64_t kSectorTime = 200000 / 18;
constexpr int64_t kRevolution = kSectorTime * 18;
constexpr int64_t kStep = 3000, kSettle = 15000;
constexpr uint32_t kSectorsPerTrack = 18, kHeads = 2;
constexpr int64_t kSkew = 2;  // sectors

// The head, the disk's turn and the clock. Nothing but the drive is timed:
// the computer is taken to keep up.
class DriveModel {
 public:
  void transfer(uint32_t first, uint32_t count) {
    while (count > 0) {
      const uint32_t track = first / kSectorsPerTrack, sector = first % kSectorsPerTrack;
      const int cylinder = int(track / kHeads);
      const uint32_t n = std::min(count, kSectorsPerTrack - sector);
      if (cylinder != cylinder_) {
        now_ += kStep * std::abs(cylinder - cylinder_) + kSettle;
        cylinder_ = cylinder;
      }
      // Wait for the sector to come under the head (head switches cost
      // nothing), then let the n sectors pass. The tracks of each cylinder
      // start two sectors further round than the last (22 ms, more than a
      // step and its settling), so a run over the whole diskette loses no
      // turn at a step: the 33 s a whole diskette takes.
      const int64_t at = (int64_t(sector) + int64_t(cylinder) * kSkew) % kSectorsPerTrack;
      now_ += (at * kSectorTime - now_ % kRevolution + kRevolution) % kRevolution;
      now_ += int64_t(n) * kSectorTime;
      first += n;
      count -= n;
    }
  }
  int64_t now() const { return now_; }

 private:
  int64_t now_ = 0;
  int cylinder_ = 0;
};

// The least time `sectors` distinct sectors take: track after track, one
// step between cylinders.
int64_t minimum(size_t sectors) {
  const int64_t tracks = int64_t((sectors + kSectorsPerTrack - 1) / kSectorsPerTrack);
  const int64_t cylinders = (tracks + kHeads - 1) / kHeads;
  return tracks * kRevolution + std::max<int64_t>(cylinders - 1, 0) * (kStep + kSettle);
}

struct Traced {
  DriveModel model;
  std::set<uint32_t> sectors;
  size_t transfers = 0;
  void add(uint32_t first, uint32_t count) {
    model.transfer(first, count);
    for (uint32_t s = first; s < first + count; ++s) sectors.insert(s);
    ++transfers;
  }
  double ratio() const { return double(model.now()) / double(minimum(sectors.size())); }
};

class Silent : public shell::Frame {
 public:
  using shell::Frame::Frame;
  void report(const std::string& m) override { last = m; }
  void report_dos(const std::string& m, int) override { last = m; }
  void report_explained(const std::string& m, int) override { last = m; }
  std::string last;
};

// Answers every wait with Enter after the keys it was given.
class Operator : public ui::Backend {
 public:
  std::vector<ui::KeyEvent> keys;
  ui::Cells cells{};
  void present(const ui::Cells& c, const ui::Cursor&) override { cells = c; }
  ui::KeyEvent read_key() override {
    if (keys.empty()) return ui::KeyEvent{ui::key::Enter};
    ui::KeyEvent k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  bool key_waiting() override { return false; }
  void sound(ui::Sound, int) override {}
};

struct Mix {
  size_t files, size;
};

void BM_RealDriveModel(benchmark::State& state) {
  const Mix mix = state.range(0) == 0 ? Mix{500, 2500} : Mix{3, 420000};
  brim_test::TempDir dir{"brim-drive-model"};
  const fs::path root = dir.path();
  Traced archive, restore;
  for (auto _ : state) {
    fs::remove_all(root / "c");
    fs::create_directories(root / "c" / "BRIM");
    fs::create_directories(root / "c" / "DATA");
    std::map<std::string, std::string> files;
    for (size_t i = 0; i < mix.files; ++i) {
      const std::string name = "F" + std::to_string(i) + ".DAT";
      files[name] = brim_test::random_bytes(mix.size, unsigned(i) + 1);
      std::ofstream(root / "c" / "DATA" / name, std::ios::binary) << files[name];
    }
    const std::string image = (root / "fd0.img").string();
    fs::remove(image);
    std::string error;
    dd::create_image(image, *dos::fat12::geometry_by_name("1.44M"), true, 77, error);
    std::map<char, dos::DriveSpec> table{
        {'C', dos::DriveSpec{dos::DriveSpec::Kind::Fixed, (root / "c").string(), "1.44M"}},
        {'A', dos::DriveSpec{dos::DriveSpec::Kind::Device, image, "1.44M"}}};
    dos::Dos d(table, dos::make_standard_drive);
    d.set_program_dir("C:\\BRIM\\");
    auto* drive = dynamic_cast<dd::DisketteDrive*>(d.drive('A'));
    if (!drive) {
      state.SkipWithError("A: is no diskette drive");
      return;
    }
    Traced* now = &archive;
    drive->set_trace([&now](bool, uint32_t first, uint32_t count) { now->add(first, count); });

    auto op = std::make_unique<Operator>();
    Operator* oper = op.get();
    brim_test::TestSession<Operator, Silent> ts(d, std::move(op));
    shell::Program& p = ts.program;
    shell::Session& s = ts.session;
    p.program_path = "C:\\BRIM\\";
    (void)catalog::open_catalog(p.catalog, s.svc, "C:\\BRIM\\");
    p.catalog.options.ctype = 'N';  // stored: the bytes on the volume are the files' own
    p.catalog.options.sounds = {'N', 0};
    p.catalog.options.overlay = 'Y';
    p.run.delete_after = 'N';
    p.run.process_tree = 'Y';
    app::ArchiveDesk desk(p, s.frame, s.svc);
    desk.volumes.box_for = nullptr;
    app::RestoreDesk rest(s, desk);

    if (desk.select_auto("C:\\DATA", "*.*") != 0) state.SkipWithError("selection failed");
    if (desk.archive_run() != 0) state.SkipWithError("archive run failed");
    desk.volumes.close_files();
    if (!ts.frame.last.empty()) state.SkipWithError(ts.frame.last.c_str());

    for (const auto& [name, bytes] : files) fs::remove(root / "c" / "DATA" / name);
    now = &restore;
    oper->keys = {ui::KeyEvent{ui::key::F10}, ui::KeyEvent{'R'}};
    (void)rest.function(restore::Function::Restore);
    desk.volumes.close_files();
    for (const auto& [name, bytes] : files)
      if (brim_test::read_file(root / "c" / "DATA" / name) != bytes) {
        state.SkipWithError(("not restored: " + name).c_str());
        break;
      }
    (void)catalog::close_catalog(p.catalog, s.svc);
  }
  state.counters["archive_s"] = double(archive.model.now()) / 1e6;
  state.counters["archive_min_s"] = double(minimum(archive.sectors.size())) / 1e6;
  state.counters["archive_x"] = archive.ratio();
  state.counters["archive_transfers"] = double(archive.transfers);
  state.counters["restore_s"] = double(restore.model.now()) / 1e6;
  state.counters["restore_min_s"] = double(minimum(restore.sectors.size())) / 1e6;
  state.counters["restore_x"] = restore.ratio();
  state.counters["restore_transfers"] = double(restore.transfers);
}
BENCHMARK(BM_RealDriveModel)
    ->ArgName("few_large_files")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
