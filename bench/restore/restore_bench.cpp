// GET_FILES, the name sort of DISK.FIL and the opening of the archived-file
// list for catalogues of 10,000 and 100,000 records on a temporary fixed
// drive. Each case reports its time and the peak of heap bytes in use
// during it (counted by the replaced operator new), so the growth with the
// catalogue size can be seen.
//
//   brim_restore_bench
//   brim_restore_bench --benchmark_filter=100000
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "archive/zip.h"
#include "catalog/catalog.h"
#include "restore/list_browser.h"
#include "restore/selection.h"
#include "shell/program.h"
#include "support/temp_dos.h"
#include "support/test_program.h"
#include "ui/headless.h"
#include "ui/toolkit.h"

// ---- heap accounting
namespace {
// Bytes the callers asked for, without the 16-byte block headers. Both counters are atomic because
// allocations may come from more than one thread.
std::atomic<int64_t> g_in_use{0}, g_peak{0};
void note(int64_t delta) {
  int64_t now = g_in_use.fetch_add(delta) + delta;
  int64_t p = g_peak.load();
  // A failed exchange reloads p with the current peak, so the loop ends once this total is stored
  // or another thread has stored one at least as high.
  while (now > p && !g_peak.compare_exchange_weak(p, now)) {
  }
}
}  // namespace
void* operator new(size_t n) {
  // The 16 extra bytes in front keep the requested size for operator delete, and 16 rather than
  // sizeof(size_t) keeps malloc's alignment for the caller. A request for 100 bytes takes 116 and
  // counts as 100.
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  note(int64_t(n));
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  note(-int64_t(*reinterpret_cast<size_t*>(base)));
  std::free(base);
}
// The sized and array forms all end in the one pair above, so each block they free has the header
// that pair expects.
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

struct Quiet : base::Reporter {
  void report(const std::string&) override {}
  void report_dos(const std::string&, int) override {}
  void report_explained(const std::string&, int) override {}
};

// A program with a catalogue of `count` file index records.
struct World {
  // Declaration order matters: svc is built from t.dos and rep, and sel from ctx and sorter, so
  // each must follow what it uses and is destroyed before it.
  brim_test::TempDos t;
  Quiet rep;
  catalog::Services svc{t.dos, rep, [] { base::terminate_program(8); }, nullptr, nullptr, true};
  catalog::Catalog cat;
  std::unique_ptr<brim_test::TestProgram<ui::HeadlessBackend>> tp;
  shell::Program* p = nullptr;
  archive::StreamState stream;
  archive::RunValues run;
  std::unique_ptr<archive::Context> ctx;
  sort::SortState sorter;
  std::unique_ptr<restore::Selection> sel;

  explicit World(int count) {
    // Seeding with the count gives the same catalogue on every run of one size.
    std::mt19937 rng{uint32_t(count)};
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string file;
    for (int i = 0; i < count; ++i) {
      catalog::FILEINDX r;
      std::string name;
      for (int k = 0, n = 1 + int(rng() % 8); k < n; ++k) name += letters[rng() % 36];
      catalog::set_text(r.filename, name + ".DOC");
      // Disk numbers rise every 500 records: records 0 to 499 get 1, and record 99,999 gets 200.
      r.disknbr = r.ldisknbr = int16_t(1 + i / 500);
      r.offset = int32_t(rng() % 300000);
      r.fdate = uint16_t(rng());
      r.ftime = uint16_t(rng());
      r.fsize = int32_t(rng() % 100000);
      r.csize = r.fsize / 2;
      r.arcdate = uint16_t(rng());
      r.path = "C:\\DIR" + std::to_string(rng() % 40) + "\\SUB\\";
      r.desc = i % 3 ? "" : "quarterly report";
      std::vector<uint8_t> b = catalog::encode(r);
      file.append(b.begin(), b.end());
    }
    // The index file must be complete before open_catalog runs on it below.
    t.put("C:\\BRIM\\BRMFILIX.DAT", file);
    t.dos.set_program_dir("C:\\BRIM\\");
    if (catalog::open_catalog(cat, svc, "C:\\BRIM\\") != 0) std::abort();
    std::vector<ui::ScriptStep> keys(1000000, ui::ScriptStep{ui::KeyEvent{ui::key::Esc}, {}});
    auto backend = std::make_unique<ui::HeadlessBackend>(std::move(keys));
    backend->keep_screens = false;
    tp = std::make_unique<brim_test::TestProgram<ui::HeadlessBackend>>(t.dos, std::move(backend));
    p = &tp->program;
    ctx = std::make_unique<archive::Context>(archive::Context{*p, rep, cat, svc, stream, run});
    sel = std::make_unique<restore::Selection>(*ctx, sorter);
    sel->heap_budget = 200000;
  }
  // The destructor body runs before any member is destroyed, so cat, svc and the temporary drive
  // still exist for the close.
  ~World() { (void)catalog::close_catalog(cat, svc); }
};

// Drops the peak left by the setup. Call it after reading base and before the timed loop, or the
// setup's own high point would be reported.
void reset_peak() { g_peak.store(g_in_use.load()); }
void report(benchmark::State& st, int64_t base) {
  st.counters["peak_heap_KiB"] = double(g_peak.load() - base) / 1024.0;
}

void BM_GET_FILES(benchmark::State& st) {
  World w(int(st.range(0)));
  int64_t base = g_in_use.load();
  reset_peak();
  // The peak spans all iterations together, while the two counters below describe the selection
  // the last one left.
  for (auto _ : st) {
    if (w.sel->GET_FILES("*", "*", "*.*", "") != 0) std::abort();
  }
  report(st, base);
  st.counters["records"] = double(w.sel->count);
  st.counters["interval"] = w.sel->interval;
}

void BM_NameSort(benchmark::State& st) {
  World w(int(st.range(0)));
  if (w.sel->GET_FILES("*", "*", "*.*", "") != 0) std::abort();
  // Taken after GET_FILES, so the selection's own memory is left out and only what sorting adds is
  // reported.
  int64_t base = g_in_use.load();
  reset_peak();
  // Nothing restores the GET_FILES order between iterations, so only the first one sorts the list
  // as it was gathered.
  for (auto _ : st) w.sel->sort(restore::Order::Name);
  report(st, base);
}

void BM_OpenList(benchmark::State& st) {
  World w(int(st.range(0)));
  if (w.sel->GET_FILES("*", "*", "*.*", "") != 0) std::abort();
  w.sel->sort(restore::Order::Name);
  int view = 1;
  int64_t base = g_in_use.load();
  reset_peak();
  for (auto _ : st) {
    // The panel and browser are built anew in each iteration, so their construction and
    // destruction are part of the time.
    restore::StatsPanel panel(*w.p, w.cat.options.colors[14]);
    panel.open(false, 'C', *w.sel);
    restore::ListBrowser b(*w.p, view);
    b.sel = w.sel.get();
    b.selection = true;
    // Opens, draws the first page, and ends at the Esc of the key script.
    benchmark::DoNotOptimize(
        b.open_list(nullptr, "Select files for restore", 2, 0, 14, 79, {ui::key::Esc}));
  }
  report(st, base);
}

BENCHMARK(BM_GET_FILES)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NameSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
