// A program in a temporary drive table for the volume and member tests:
// C: a fixed drive with the catalogue in C:\BRIM\, A: a diskette drive that
// holds one of several in-memory diskettes (360K figures by default), the
// screen toolkit on a key script, and a Volumes on top.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/member.h"
#include "catalog/catalog.h"
#include "catalog/file_index.h"
#include "catalog/volume_index.h"
#include "dos/clock.h"
#include "dos/diskette/box.h"
#include "dos/diskette/factory.h"
#include "dos/diskette/fat12.h"
#include "shell/program.h"
#include "support/exit_status.h"
#include "support/memory_drive.h"
#include "support/reporter.h"
#include "support/temp_dos.h"
#include "support/test_program.h"
#include "ui/headless.h"
#include "ui/toolkit.h"
#include "volumes/volumes.h"

namespace voltest {

using brim_test::RecordingReporter;
using brim_test::ScriptBackend;

// A diskette drive over several in-memory diskettes; one (or none) is in it.
class SwapDrive : public dos::Drive {
 public:
  // Diskette 0 is in the drive from the start, because current_ begins at 0. With a count of 0
  // there is no such diskette, so eject() must come before any file call.
  SwapDrive(dos::CriticalRaiser& raiser, int count) : empty_(raiser, 0) {
    empty_.set_empty(true);
    for (int i = 0; i < count; ++i) {
      disks_.push_back(std::make_unique<dos::MemoryDrive>(raiser, 0));
      // 2 * 512 * 354 = 362496 bytes, the same figure add_volume_record() stores in tspace.
      disks_.back()->set_geometry(2, 512, 354);  // 360K
    }
  }
  // No range check here: an index of count() or more goes unnoticed until d() uses it. Handles
  // already open are not touched by a swap.
  void insert(int i) { current_ = i; }
  void eject() { current_ = -1; }
  int inserted() const { return current_; }
  dos::MemoryDrive& disk(int i) { return *disks_.at(size_t(i)); }
  int count() const { return int(disks_.size()); }
  // The fault is raised before the diskette is reached, so the caller's byte count stays as it
  // was. Failed reads still add to `reads`.
  bool fail_reads = false;  // every file read fails (30, read fault)
  int reads = 0;
  // 0 lets the diskette's own result through; any other value replaces it, even when the real
  // close failed.
  int fail_close = 0;  // a DOS code every file close returns (after closing)

  bool removable() const override { return true; }
  int create(const std::string& p, uint8_t a, bool n, int& f) override {
    return d().create(p, a, n, f);
  }
  int open(const std::string& p, dos::OpenMode m, int& f) override { return d().open(p, m, f); }
  int read(int f, void* b, uint32_t c, uint32_t& g) override {
    ++reads;
    if (fail_reads) return dos::kReadFault;
    return d().read(f, b, c, g);
  }
  int write(int f, const void* b, uint32_t c, uint32_t& w) override {
    return d().write(f, b, c, w);
  }
  int seek(int f, int32_t o, dos::Whence w, uint32_t& p) override { return d().seek(f, o, w, p); }
  int truncate(int f) override { return d().truncate(f); }
  int close(int f) override {
    const int rc = d().close(f);
    return fail_close != 0 ? fail_close : rc;
  }
  int get_file_time(int f, uint16_t& a, uint16_t& b) override { return d().get_file_time(f, a, b); }
  int set_file_time(int f, uint16_t a, uint16_t b) override { return d().set_file_time(f, a, b); }
  int remove(const std::string& p) override { return d().remove(p); }
  int rename(const std::string& a, const std::string& b) override { return d().rename(a, b); }
  int get_attrib(const std::string& p, uint8_t& a) override { return d().get_attrib(p, a); }
  int set_attrib(const std::string& p, uint8_t a) override { return d().set_attrib(p, a); }
  int make_dir(const std::string& p) override { return d().make_dir(p); }
  int remove_dir(const std::string& p) override { return d().remove_dir(p); }
  bool is_dir(const std::string& p) override { return d().is_dir(p); }
  int find(dos::FindData& o) override { return d().find(o); }
  int free_space(dos::DiskFree& o) override { return d().free_space(o); }
  // Counted only: the memory drive holds every byte as soon as it is written.
  void flush() override { ++flushes; }
  void write_out() override { ++write_outs; }
  uint32_t write_out_interval() const override { return interval; }
  int flushes = 0, write_outs = 0;
  uint32_t interval = 0;  // as a real diskette drive's when set

 private:
  // Looked up afresh on every call, so a handle opened on one diskette is passed to whichever one
  // is in the drive now. Any negative index selects empty_, which stands for a drive with nothing
  // in it.
  dos::MemoryDrive& d() { return current_ < 0 ? empty_ : *disks_[size_t(current_)]; }
  dos::MemoryDrive empty_;
  std::vector<std::unique_ptr<dos::MemoryDrive>> disks_;
  int current_ = 0;
};

inline std::vector<uint8_t> to_bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}
// Built from the whole range, so zero bytes inside the data are kept.
inline std::string to_string(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// Drive table entries of an image-backed A: (a 360K diskette drive).
inline std::map<char, dos::DriveSpec> box_table(const std::string& box) {
  return {{'A', dos::DriveSpec{dos::DriveSpec::Kind::DisketteBox, box, "360K"}}};
}

class VolumesTest : public ::testing::Test {
 protected:
  brim_test::TempDir box;
  const bool images;
  brim_test::TempDos t;
  // Not owned: t.dos holds the drive once it is mounted. It stays null with image files, so tests
  // that set fail_reads or fail_close need the in-memory diskettes.
  SwapDrive* a = nullptr;
  brim_test::TestProgram<> tp{t.dos};
  ScriptBackend* keys = tp.keys;
  shell::Program* program = &tp.program;
  RecordingReporter rep;
  int orderly_exits = 0;
  std::unique_ptr<volumes::Volumes> vol;
  // The callback looks at vol when it runs, not when it is made. vol is null until the end of the
  // constructor and again during teardown, hence the check.
  catalog::Services svc = brim_test::test_services(t.dos, rep, orderly_exits, [this] {
    if (vol) vol->close_files();
  });
  catalog::Catalog cat;
  archive::StreamState stream;
  archive::RunValues run;
  std::unique_ptr<archive::Context> ctx;

  // diskettes: in-memory diskettes (360K figures), or with `use_images`
  // 360K FAT12 image files D0.IMG ... in a diskette box.
  // Gives the C: file at host path `rel` (from the drive root) the mode
  // 640, its folder the mode 750 and the time a quarter second after the
  // odd second in the DOS stamp 0x5A21 0x6000 (1 Jan 2025, 12:00:00) the
  // tests archive with, and returns the fifth header string its member
  // then keeps, written out by hand.
  std::string fixed_host_side(const std::string& rel) {
    const std::string host = t.c_root + "/" + rel;
    const std::string folder = host.substr(0, host.rfind('/'));
    EXPECT_EQ(::chmod(host.c_str(), 0640), 0) << host;
    EXPECT_EQ(::chmod(folder.c_str(), 0750), 0) << folder;
    const int64_t second = dos::dos_time_to_host(0x5A21, 0x6000) + 1;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(second), 250000000}};
    EXPECT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0) << host;
    return "LX1 m640 d750 t" + std::to_string(second) + ".250000000 u" +
           std::to_string(::getuid()) + " g" + std::to_string(::getgid()) + std::string(1, '\0');
  }

  explicit VolumesTest(int diskettes = 6, bool use_images = false)
      : images(use_images),
        t(false, use_images ? dos::DriveFactory(dos::make_standard_drive) : nullptr,
          use_images ? box_table(box.path()) : std::map<char, dos::DriveSpec>{}) {
    t.dos.set_clock([] {
      dos::DateTime d;
      d.year = 2025;
      d.month = 4;
      d.day = 20;
      d.hour = 10;
      d.minute = 30;
      return d;
    });
    if (images) {
      const dos::fat12::Geometry* g = dos::fat12::geometry_by_name("360K");
      for (int i = 0; i < diskettes; ++i) {
        std::string error;
        EXPECT_TRUE(dos::diskette::create_image(box.path() + "/D" + std::to_string(i) + ".IMG", *g,
                                                true, 1234, error))
            << error;
      }
      dos::diskette::write_slot(box.path(), 'A', "D0.IMG");
    } else {
      auto drive = std::make_unique<SwapDrive>(t.dos, diskettes);
      a = drive.get();
      t.dos.mount('A', std::move(drive));
    }
    t.dos.set_program_dir("C:\\BRIM\\");
    t.put("C:\\BRIM\\KEEP", "");
    EXPECT_EQ(catalog::open_catalog(cat, svc, "C:\\BRIM\\"), 0);
    ctx =
        std::make_unique<archive::Context>(archive::Context{*program, rep, cat, svc, stream, run});
    vol = std::make_unique<volumes::Volumes>(*ctx);
    vol->box_for = nullptr;
  }
  ~VolumesTest() override {
    vol.reset();
    if (cat.is_open()) (void)catalog::close_catalog(cat, svc);
  }

  catalog::AOPTREC& opt() { return cat.options; }
  void key(int k, std::function<void()> before = nullptr) {
    keys->steps.push_back({k, std::move(before)});
  }
  // Puts diskette i into A: (-1 empties the drive); the one in it before.
  int insert(int i) {
    int before = inserted_;
    inserted_ = i;
    if (images)
      dos::diskette::write_slot(box.path(), 'A',
                                i < 0 ? std::string() : "D" + std::to_string(i) + ".IMG");
    else if (i < 0)
      a->eject();
    else
      a->insert(i);
    return before;
  }
  void enter_with(int diskette) {
    key(ui::key::Enter, [this, diskette] { insert(diskette); });
  }
  // The screen at the n-th key wait, and whether any screen shows `text`.
  const std::string& screen(size_t n) const { return keys->screens.at(n); }
  bool shown(const std::string& text) const { return keys->shown(text); }
  bool reported(const std::string& text) const { return rep.reported(text); }
  // A file on diskette i, read through DOS ("A:\\NAME"); empty when missing.
  std::vector<uint8_t> file_on(int diskette, const std::string& path) {
    int saved = insert(diskette);
    std::vector<uint8_t> out;
    int h = -1;
    std::string p = path.rfind("A:", 0) == 0 ? path : "A:" + path;
    if (t.dos.open(p, dos::OpenMode::Read, h) == 0) {
      uint8_t buf[4096];
      uint32_t got = 0;
      while (t.dos.read(h, buf, sizeof buf, got) == 0 && got > 0)
        out.insert(out.end(), buf, buf + got);
      EXPECT_EQ(0, t.dos.close(h));
    }
    insert(saved);
    return out;
  }
  bool exists_on(int diskette, const std::string& path) {
    int saved = insert(diskette);
    uint8_t attr = 0;
    bool ok = t.dos.get_attrib(path, attr) == 0;
    insert(saved);
    return ok;
  }
  std::vector<catalog::VOLINDX> volume_records() {
    std::vector<catalog::VOLINDX> out;
    std::string bytes = t.get("C:\\BRIM\\BRMVOLIX.DAT");
    for (size_t at = 0; at + 14 <= bytes.size(); at += 14)
      out.push_back(catalog::decode_volume(reinterpret_cast<const uint8_t*>(bytes.data()) + at));
    return out;
  }
  // Writes a label file onto a diskette.
  void put_label(int diskette, const catalog::LABELFIL& l) {
    int saved = insert(diskette);
    int h = -1;
    ASSERT_EQ(t.dos.create(catalog::label_path('A', "", l.volser), 0, h), 0);
    auto b = catalog::encode(l);
    uint32_t w = 0;
    EXPECT_EQ(0, t.dos.write(h, b.data(), uint32_t(b.size()), w));
    EXPECT_EQ(0, t.dos.close(h));
    insert(saved);
  }
  void put_file(int diskette, const std::string& path, const std::string& data) {
    int saved = insert(diskette);
    int h = -1;
    ASSERT_EQ(t.dos.create(path, 0, h), 0);
    uint32_t w = 0;
    EXPECT_EQ(0, data.empty() ? 0 : t.dos.write(h, data.data(), uint32_t(data.size()), w));
    EXPECT_EQ(0, t.dos.close(h));
    insert(saved);
  }
  void add_volume_record(int16_t volser, int16_t prev, int16_t next, int16_t status) {
    catalog::VOLINDX r;
    r.volser = volser;
    r.prev = prev;
    r.next = next;
    r.status = status;
    r.tspace = 362496;
    int32_t pos = 0;
    (void)catalog::IOMV(cat, svc, catalog::RecordOp::Append, pos, r);
  }
  catalog::LABELFIL label_on(int diskette, int volser) {
    auto b = file_on(diskette, catalog::label_path('A', "", volser));
    EXPECT_EQ(b.size(), 66u);
    b.resize(66);
    return catalog::decode_label(b.data());
  }
  uint16_t today() const { return uint16_t((2025 - 1980) * 512 + 4 * 32 + 20); }
  uint16_t now() const { return uint16_t(10 * 2048 + 30 * 32); }

 private:
  int inserted_ = 0;
};

using brim_test::exit_status_of;

// Case names of tests parameterised by the compression type: "stored" for
// 'N', "level1" for '1' and so on.
inline std::string ctype_case_name(const ::testing::TestParamInfo<char>& info) {
  // GoogleTest allows only letters, digits and underscores in these names, so the parameter must
  // be such a character; it is appended as a character, not as a number.
  return info.param == 'N' ? std::string("stored") : std::string("level") + info.param;
}

}  // namespace voltest
