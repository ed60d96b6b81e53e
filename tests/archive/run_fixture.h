// A program for the run and selection tests: C: a fixed drive on a
// temporary folder with the catalogue in C:\BRIM\, A: a diskette drive over
// in-memory 360K diskettes, the toolkit on a key script whose steps can
// also say "a key is waiting" (the Esc check between files), and the
// archive side of brim (volumes, selection, run, removal) on top.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/archive_desk.h"
#include "catalog/file_index.h"
#include "shell/frame.h"
#include "support/test_program.h"
#include "volumes/volumes_fixture.h"

namespace runtest {

using Keys = voltest::ScriptBackend;

using QuietFrame = brim_test::RecordingFrame;

class RunTest : public ::testing::Test {
 protected:
  brim_test::TempDos t;
  voltest::SwapDrive* a = nullptr;
  brim_test::TestProgram<Keys, QuietFrame> tp{t.dos};
  Keys* keys = tp.keys;
  shell::Program* program = &tp.program;
  QuietFrame* frame = &tp.frame;
  int orderly_exits = 0;
  std::unique_ptr<app::ArchiveDesk> desk;
  catalog::Services svc = brim_test::test_services(t.dos, tp.frame, orderly_exits, [this] {
    if (desk) desk->volumes.close_files();
  });

  explicit RunTest(int diskettes = 6) {
    t.dos.set_clock([] {
      dos::DateTime d;
      d.year = 2025, d.month = 4, d.day = 20, d.hour = 10, d.minute = 30;
      return d;
    });
    auto drive = std::make_unique<voltest::SwapDrive>(t.dos, diskettes);
    a = drive.get();
    t.dos.mount('A', std::move(drive));
    t.dos.set_program_dir("C:\\BRIM\\");
    t.put("C:\\BRIM\\KEEP", "");
    program->program_path = "C:\\BRIM\\";
    EXPECT_EQ(catalog::open_catalog(program->catalog, svc, "C:\\BRIM\\"), 0);
    desk = std::make_unique<app::ArchiveDesk>(*program, *frame, svc);
    desk->volumes.box_for = nullptr;
    program->run.delete_after = 'N';
  }
  ~RunTest() override {
    desk.reset();
    if (program->catalog.is_open()) (void)catalog::close_catalog(program->catalog, svc);
  }

  catalog::AOPTREC& opt() { return program->catalog.options; }
  void key(int k, std::function<void()> before = nullptr) {
    keys->steps.push_back({k, std::move(before)});
  }
  void enter_with(int diskette) {
    key(ui::key::Enter, [this, diskette] { a->insert(diskette); });
  }
  bool reported(const std::string& text) const { return frame->reported(text); }
  bool shown(const std::string& text) const { return keys->shown(text); }
  // The live file index records, in order.
  std::vector<catalog::FILEINDX> records(bool with_deleted = false) {
    std::vector<catalog::FILEINDX> out;
    catalog::FILEINDX r;
    int32_t pos = 0;
    for (int rc = catalog::IOMF(program->catalog, svc, catalog::RecordOp::ReadFirst, pos, r);
         rc == 0; rc = catalog::IOMF(program->catalog, svc, catalog::RecordOp::ReadNext, pos, r))
      if (with_deleted || r.recflag != 'D') out.push_back(r);
    return out;
  }
  std::vector<uint8_t> file_on(int diskette, const std::string& path) {
    return std::vector<uint8_t>(a->disk(diskette).contents(path));
  }
  // Memory-form list of the given files on C:.
  void pick(const std::vector<std::string>& paths) {
    desk->list = archive::ProcessList{};
    for (const auto& p : paths) {
      dos::FindData fd;
      ASSERT_EQ(t.dos.find_first(p, 0x07, fd), 0) << p;
      auto r = std::make_unique<archive::PROCESS>();
      r->path = p;
      r->fdate = fd.date, r->ftime = fd.time, r->fsize = int32_t(fd.size), r->fattr = fd.attrib;
      desk->list.pr.push_back(std::move(r));
    }
  }
};

}  // namespace runtest
