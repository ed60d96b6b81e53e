// The volume tests' program (C: with the catalogue in C:\BRIM\, A: with
// in-memory diskettes or 360K images, a key script) with the restore side
// on top, and helpers that archive files and read the catalogue back.
#pragma once

#include <random>

#include "catalog/file_index.h"
#include "restore/restore.h"
#include "volumes_fixture.h"

namespace restest {

inline std::string random_bytes(size_t n, unsigned salt) {
  std::mt19937 gen(salt);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen() % 7 == 0 ? gen() : 'a' + gen() % 4);
  return s;
}

class RestoreTest : public voltest::VolumesTest {
 protected:
  housekeeping::DirState dirs;
  sort::SortState sorter;
  std::unique_ptr<restore::Restore> r;
  std::vector<std::string> titles;
  int orderly_throws = 0;

  explicit RestoreTest(int diskettes = 6, bool images = false) : VolumesTest(diskettes, images) {
    r = std::make_unique<restore::Restore>(*ctx, *vol, dirs, sorter);
    r->hooks.title = [this](const std::string& t) { titles.push_back(t); };
    r->hooks.tone = [this](int n) { keys->tones.push_back(n); };
    run.no_prompts = true;
  }
  ~RestoreTest() override { r.reset(); }

  // Archives C:\<dir>\<name> with the given data, attributes and stamp.
  catalog::FILEINDX archive(const std::string& dir, const std::string& name,
                            const std::string& data, uint8_t attr = 0x20, uint16_t date = 0x5A21,
                            uint16_t time = 0x6000, char ctype = 'N',
                            const std::string& desc = "") {
    t.put(dir + name, data);
    opt().ctype = ctype;
    const archive::MemberResult r = vol->writer.ASTART({.dir = dir,
                                                        .name = name,
                                                        .fsize = int32_t(data.size()),
                                                        .fattr = attr,
                                                        .fdate = date,
                                                        .ftime = time,
                                                        .description = desc,
                                                        .ctype = ctype});
    EXPECT_EQ(r.result, 0) << ::testing::PrintToString(rep.lines);
    return r.rec;
  }
  // Ends writing: what waits in the output goes onto the diskette.
  void finish_output() {
    if (vol->output())
      (void)archive::pwrite(stream, rep, nullptr, 0, vol->output());  // checked by the tests
    vol->close_files();
    run.curvol = 0;
  }
  int zoltr(const catalog::FILEINDX& rec, const std::string& target = "") {
    run.fileindx = rec;
    const int rc = r->zoltr.ZOLTR(target);
    // As a run does before it looks at the files: every file written
    // behind is in place, or its failure reported.
    const int late = r->zoltr.files_behind_result(true);
    return rc == 0 ? late : rc;
  }
  uint8_t attrib(const std::string& path) {
    uint8_t a = 0xFF;
    EXPECT_EQ(0, t.dos.get_attrib(path, a));
    return a;
  }
  bool exists(const std::string& path) {
    uint8_t a = 0;
    return t.dos.get_attrib(path, a) == 0;
  }
  dos::FindData stamp(const std::string& path) {
    dos::FindData fd;
    EXPECT_EQ(t.dos.find_first(path, 0x27, fd), 0) << path;
    return fd;
  }
  void set_stamp(const std::string& path, uint16_t date, uint16_t time) {
    int h = -1;
    ASSERT_EQ(t.dos.open(path, dos::OpenMode::ReadWrite, h), 0);
    EXPECT_EQ(0, t.dos.set_file_time(h, date, time));
    EXPECT_EQ(0, t.dos.close(h));
  }
  bool reported(const std::string& text) const { return VolumesTest::reported(text); }
};

}  // namespace restest
