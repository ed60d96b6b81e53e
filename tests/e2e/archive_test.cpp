// Archiving end to end through the real brim in headless mode, on
// temporary drives with 1.44M and 360K diskette images: the label, volume
// index, file index and members checked byte by byte against the layouts,
// member data expanded by dynamite, spanning volumes, a second run over
// the catalogue copy, deletion and stubs afterwards, and the recovery from
// a critical error in the middle of a run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "catalog/records.h"
#include "e2e/harness.h"
#include "support/files.h"
#include "support/member_check.h"
#include "support/test_data.h"

namespace {

using brim_test::dynamite;
using brim_test::xor_words;

namespace fs = std::filesystem;
using brim_test::random_bytes;
using brim_test::read_file;
using brim_test::write_file;

uint16_t u16(const std::string& s, size_t at) {
  return uint16_t(uint8_t(s.at(at)) | uint8_t(s.at(at + 1)) << 8);
}
int16_t i16(const std::string& s, size_t at) { return int16_t(u16(s, at)); }
uint32_t u32(const std::string& s, size_t at) {
  return u16(s, at) | uint32_t(u16(s, at + 2)) << 16;
}
std::string cstr(const std::string& s, size_t at) { return std::string(s.c_str() + at); }

std::string text_lines(size_t n, unsigned salt) {
  std::string s;
  std::mt19937 g(salt);
  while (s.size() < n)
    s += "Line " + std::to_string(g() % 1000) + " of the quarterly figures, archived.\r\n";
  return s.substr(0, n);
}
// A file index record as the bytes give it.
struct Rec {
  int16_t disknbr, ldisknbr;
  int32_t offset, fsize, csize;
  uint32_t check;
  std::string filename, path, desc;
  uint16_t fdate, ftime, fattr;
  char ctype, recflag;
  int32_t groupid;
};
std::vector<Rec> file_index(const std::string& b) {
  std::vector<Rec> out;
  for (size_t at = 0; at + 2 <= b.size();) {
    const size_t len = u16(b, at);
    const std::string r = b.substr(at, len + 2);
    Rec x{i16(r, 2),
          i16(r, 4),
          int32_t(u32(r, 6)),
          int32_t(u32(r, 28)),
          int32_t(u32(r, 38)),
          u32(r, 32),
          cstr(r, 10),
          cstr(r, 74),
          "",
          u16(r, 24),
          u16(r, 26),
          u16(r, 36),
          r[48],
          r[23],
          int32_t(u32(r, 50))};
    x.desc = cstr(r, 74 + x.path.size() + 1);
    EXPECT_EQ(len, 76 + x.path.size() + x.desc.size()) << x.filename;
    EXPECT_EQ(r[49], ' ');
    EXPECT_EQ(r.substr(58, 16), std::string(16, 'X'));
    out.push_back(x);
    at += len + 2;
  }
  return out;
}

class ArchiveE2E : public ::testing::Test {
 protected:
  e2e::Sandbox box;
  std::string brim_disk;

  void SetUp() override { brim_disk = e2e::shell_quote(e2e::brim_disk_path().string()); }
  // The drive table with A: of the given type.
  void drive_type(const std::string& kind) {
    box.drives = "C=" + box.c().string() + ";A=" + kind + ":" + box.box().string();
  }
  std::string disk_cmd(const std::string& args) {
    return "BRIMVALE_DRIVES=" + e2e::shell_quote(box.drives) + " " + brim_disk + " " + args +
           " >/dev/null";
  }
  void disk(const std::string& args) { ASSERT_EQ(e2e::sh(disk_cmd(args)), 0) << args; }
  // A file of a diskette image, read with mtools (independent of our FAT12 code).
  std::string on_image(const std::string& image, const std::string& name) {
    fs::path out = box.root() / "mcopy.out";
    fs::remove(out);
    std::string cmd = "mcopy -n -i " + e2e::shell_quote((box.box() / (image + ".IMG")).string()) +
                      " ::" + name + " " + e2e::shell_quote(out.string()) + " 2>/dev/null";
    if (e2e::sh(cmd) != 0) return {};
    return read_file(out);
  }
  // The options file of a new catalogue with the settings the runs need.
  void options(char ctype, char delafter, char autorest) {
    catalog::AOPTREC o = e2e::quiet_options();
    o.ctype = ctype;
    o.delafter = delafter;
    o.autorest = autorest;
    e2e::write_options(box, o);
  }
  void set_autorest(char autorest, char delafter) {
    std::string b = read_file(box.c() / "BRIM" / "BRMVALEX.DAT");
    ASSERT_EQ(b.size(), 430u);
    b[96] = delafter;
    b[97] = autorest;
    write_file(box.c() / "BRIM" / "BRMVALEX.DAT", b);
  }
  // Host path of a path on C: given without the drive ("DATA\\A.TXT").
  fs::path host(std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    return box.c() / p;
  }
  std::string catalog_file(const char* name) { return read_file(box.c() / "BRIM" / name); }
  static std::string dump(const e2e::Run& run) {
    std::string s;
    for (const auto& sc : run.screens) s += sc.text() + "\n----\n";
    return s;
  }
  // Where the member data of a record lies, gathered across volumes
  // (images VOL<disknbr> ...), with the header and trailer checked.
  std::string member_data(const Rec& r, const std::string& original,
                          bool expect_index_copy = false) {
    std::string arc = on_image("VOL" + std::to_string(r.disknbr), "ARCHIVE.DAT");
    const size_t at = size_t(r.offset);
    EXPECT_LE(at + 68, arc.size());
    if (at + 68 > arc.size()) return {};
    const size_t reclen = u16(arc, at);
    const std::string h = arc.substr(at, reclen + 2);
    EXPECT_EQ(h.substr(2, 8), "ASTARTqw");
    EXPECT_EQ(cstr(h, 10), r.filename);
    EXPECT_EQ(int32_t(u32(h, 24)), expect_index_copy ? 99 : r.groupid);
    EXPECT_EQ(u16(h, 28), r.fdate);
    EXPECT_EQ(u16(h, 30), r.ftime);
    EXPECT_EQ(int32_t(u32(h, 32)), int32_t(original.size()));
    EXPECT_EQ(u16(h, 36), r.fattr);
    EXPECT_EQ(u16(h, 42), 0);  // no expiration
    EXPECT_EQ(h[44], r.ctype);
    EXPECT_EQ(h[45], ' ');
    EXPECT_EQ(h.substr(46, 20), std::string(20, 'X'));
    const std::string dir = cstr(h, 66);
    const std::string desc = cstr(h, 66 + dir.size() + 1);
    EXPECT_EQ(dir, r.path);
    EXPECT_EQ(h.substr(66 + dir.size() + 1 + desc.size() + 1, 2), std::string(2, '\0'));
    // A file's member keeps its Linux side in a fifth string; a catalogue
    // copy's has none.
    const std::string fifth = h.substr(std::min(h.size(), 66 + dir.size() + desc.size() + 4));
    if (expect_index_copy) {
      EXPECT_EQ(fifth, "");
    } else {
      const std::regex kept("LX1 m[0-7]{1,4} d[0-7]{1,4} t[0-9]+\\.[0-9]{9} u" +
                            std::to_string(::getuid()) + " g" + std::to_string(::getgid()) +
                            std::string(1, '\0'));
      EXPECT_TRUE(std::regex_match(fifth, kept)) << fifth;
    }
    EXPECT_EQ(reclen, 68 + dir.size() + desc.size() + fifth.size());
    // Data, then the trailer, possibly on the next volumes.
    std::string data;
    size_t pos = at + reclen + 2;
    int vol = r.disknbr;
    size_t need = size_t(r.csize);
    while (true) {
      size_t take = std::min(need, arc.size() - std::min(pos, arc.size()));
      data += arc.substr(pos, take);
      need -= take;
      pos += take;
      if (need == 0 && pos + 16 <= arc.size()) break;
      if (vol >= r.ldisknbr) break;
      ++vol;
      arc = on_image("VOL" + std::to_string(vol), "ARCHIVE.DAT");
      pos = 0;
    }
    EXPECT_EQ(vol, r.ldisknbr) << r.filename;
    EXPECT_EQ(data.size(), size_t(r.csize));
    const std::string t = arc.substr(pos, 16);
    EXPECT_EQ(u16(t, 0), 14);
    EXPECT_EQ(t.substr(2, 4), "EnDf");
    EXPECT_EQ(int32_t(u32(t, 8)), r.csize);
    EXPECT_EQ(u32(t, 12), r.check);
    return data;
  }
  // The bytes the member header of a record takes on its volume.
  size_t header_size(const Rec& r) {
    const std::string arc = on_image("VOL" + std::to_string(r.disknbr), "ARCHIVE.DAT");
    return size_t(r.offset) + 2 <= arc.size() ? u16(arc, size_t(r.offset)) + 2u : 0u;
  }
  void expect_member(const Rec& r, const std::string& original) {
    std::string data = member_data(r, original);
    // An empty file has no data at all.
    EXPECT_EQ(r.ctype == 'N' || original.empty() ? data : dynamite(data), original) << r.filename;
    EXPECT_EQ(r.check, xor_words(original)) << r.filename;
    EXPECT_EQ(r.fsize, int32_t(original.size()));
  }
  struct Label {
    std::string b;
    int16_t at(size_t o) const { return i16(b, o); }
    int32_t l(size_t o) const { return int32_t(u32(b, o)); }
  };
  Label label(const std::string& image, int volser) {
    char name[16];
    std::snprintf(name, sizeof name, "VOL_%04d.VOL", volser);
    Label l{on_image(image, name)};
    EXPECT_EQ(l.b.size(), 66u) << image << " " << name;
    l.b.resize(66);
    return l;
  }
};

TEST_F(ArchiveE2E, TreeOnto144MFieldByField) {
  drive_type("diskette");
  disk("new --format 1.44M VOL1");
  disk("insert A: VOL1");
  options('1', 'N', 'N');
  std::map<std::string, std::string> tree{
      {"DATA\\REPORT.TXT", text_lines(40000, 1)},
      {"DATA\\EMPTY.TXT", ""},
      {"DATA\\SUB\\PIC.BIN", random_bytes(20000, 2)},
      {"DATA\\SUB\\DEEP\\NOTES.TXT", text_lines(3001, 3)},
      {"DATA\\SUB\\DEEP\\ODD.BIN", random_bytes(5, 4)},
  };
  for (auto& [p, d] : tree) write_file(host(p), d);
  auto run = box.run({"ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/P/ND"});
  ASSERT_EQ(run.status, 0) << dump(run);
  EXPECT_TRUE(run.screens.at(0).contains("Insert NEW archive diskette 1 into drive A."));
  EXPECT_TRUE(run.last().contains("Archiving complete.  Remove the diskette from the drive and"));

  // File index: the walk order, each record against its member.
  auto recs = file_index(catalog_file("BRMFILIX.DAT"));
  std::vector<std::string> order;
  for (auto& r : recs) order.push_back(r.path + r.filename);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "C:\\DATA\\EMPTY.TXT", "C:\\DATA\\REPORT.TXT", "C:\\DATA\\SUB\\PIC.BIN",
                       "C:\\DATA\\SUB\\DEEP\\NOTES.TXT", "C:\\DATA\\SUB\\DEEP\\ODD.BIN"}));
  int32_t expect_offset = 0;
  for (auto& r : recs) {
    std::string rel = r.path.substr(3) + r.filename;
    EXPECT_EQ(r.disknbr, 1);
    EXPECT_EQ(r.ldisknbr, 1);
    EXPECT_EQ(r.recflag, ' ');
    EXPECT_EQ(r.groupid, 0);
    EXPECT_EQ(r.offset, expect_offset) << rel;  // members follow without gaps
    if (r.fsize == 0) {
      EXPECT_EQ(r.csize, 0);
      EXPECT_EQ(r.check, 0u);
    }
    expect_member(r, tree.at(rel));
    expect_offset = r.offset + int32_t(header_size(r)) + r.csize + 16;
    // Random bytes would grow compressed: they are stored.
    const bool random = rel.ends_with(".BIN");
    EXPECT_EQ(r.ctype, random ? 'N' : '1') << rel;
    if (random) {
      EXPECT_EQ(r.csize, r.fsize) << rel;
    }
    EXPECT_EQ(r.fattr & 0x20, 0x20);
  }
  EXPECT_LT(recs[1].csize, 40000 / 2);  // text compresses

  // Label: the catalogue copy after the last member, in the order O V G F.
  Label l = label("VOL1", 1);
  EXPECT_EQ(l.at(0), 64);
  EXPECT_EQ(l.at(2), 1);  // volser
  EXPECT_EQ(l.at(4), 0);  // next
  EXPECT_EQ(l.at(6), 0);  // prev
  EXPECT_EQ(u16(l.b, 8), u16(l.b, 10));
  EXPECT_EQ(std::string(l.b.substr(12, 6)), std::string("YFVGO\0", 6));
  EXPECT_EQ(l.l(30), expect_offset);  // ooffset
  for (size_t o : {50, 52, 54, 56}) EXPECT_EQ(l.at(o), 1);
  EXPECT_EQ(l.at(58), 4);  // fseq
  EXPECT_EQ(l.at(60), 2);  // vseq
  EXPECT_EQ(l.at(62), 3);  // gseq
  EXPECT_EQ(l.at(64), 1);  // oseq
  // The four copy members, where the label says, with their catalogue files.
  struct Copy {
    size_t offset, size;
    const char* name;
  } copies[] = {{30, 46, "BRMVALEX.DAT"},
                {22, 38, "BRMVOLIX.DAT"},
                {26, 42, "BRMGRPIX.DAT"},
                {18, 34, "BRMFILIX.DAT"}};
  std::string arc = on_image("VOL1", "ARCHIVE.DAT");
  for (const auto& c : copies) {
    const size_t at = size_t(l.l(c.offset));
    EXPECT_EQ(arc.substr(at + 2, 8), "ASTARTqw");
    EXPECT_EQ(cstr(arc, at + 10), c.name);
    EXPECT_EQ(u32(arc, at + 24), 99u);
    const std::string dir = cstr(arc, at + 66);
    EXPECT_EQ(dir, "C:\\BRIM\\");
    EXPECT_EQ(cstr(arc, at + 66 + dir.size() + 1), "(Index Save File)");
    const size_t hl = u16(arc, at) + 2;
    const std::string data = arc.substr(at + hl, size_t(l.l(c.size)));
    if (std::string(c.name) == "BRMFILIX.DAT") {
      ASSERT_EQ(arc[at + 44], '1');
      EXPECT_EQ(dynamite(data), catalog_file("BRMFILIX.DAT"));
    }
  }
  // Volume index: one record.
  std::string v = catalog_file("BRMVOLIX.DAT");
  ASSERT_EQ(v.size(), 14u);
  EXPECT_EQ(i16(v, 0), 12);
  EXPECT_EQ(i16(v, 2), 1);
  EXPECT_EQ(i16(v, 4), 0);
  EXPECT_EQ(i16(v, 6), 0);
  EXPECT_EQ(i16(v, 8), 1);
  EXPECT_GT(u32(v, 10), 1400000u);
  for (auto& [p, d] : tree) EXPECT_TRUE(fs::exists(host(p)));  // /ND
}

// The screens of a run that formats a flawed blank diskette: the mount
// prompt in the disk-mount colours, the volume gauge moved by the
// formatting (full, the cylinder count as the total), the thermometer in its
// own colours, and a path longer than 40 characters shown whole.
TEST_F(ArchiveE2E, FormattingGaugeThermometerMountColoursAndLongPath) {
  drive_type("diskette");
  disk("new --unformatted VOL1");
  disk("flaw VOL1 60");
  disk("insert A: VOL1");
  options('N', 'N', 'N');
  const std::string dir = "DATA\\QUARTERS\\REPORTS\\NINETEEN\\NINETY\\TWO";
  write_file(host(dir + "\\NOTES.TXT"), "notes");
  auto run = box.run({"ENTER", "ENTER", "ENTER"}, {"C:\\" + dir + "\\*.*", "/ND"});
  ASSERT_EQ(run.status, 0) << dump(run);
  ASSERT_GE(run.screens.size(), 3u) << dump(run);

  const e2e::Screen& mount = run.screens[0];
  ASSERT_TRUE(mount.contains("Insert NEW archive diskette 1 into drive A.")) << mount.text();
  const int mount_normal = 48, thermometer_normal = 78;  // sets 13 and 12 by default
  EXPECT_EQ(mount.attrs(15).at(14), mount_normal);

  const e2e::Screen& formatted = run.screens[1];
  ASSERT_TRUE(formatted.contains("sectors total,")) << formatted.text();
  std::string full;
  for (int i = 0; i < 31; ++i) full += "█";
  EXPECT_EQ(formatted.at(19, 47, 31), full);
  EXPECT_EQ(formatted.at(21, 63, 3), "80 ");
  EXPECT_EQ(formatted.at(22, 43, 20), std::string(20, ' '));

  const e2e::Screen& end = run.last();
  ASSERT_TRUE(end.contains("Archiving complete.")) << dump(run);
  const std::string path = "C:\\" + dir + "\\NOTES.TXT";
  ASSERT_GT(path.size(), 40u);
  // Beside the closing box: the path goes on past its 40th character.
  EXPECT_EQ(end.at(12, 77, 3), path.substr(40, 3));
  EXPECT_EQ(end.at(2, 13, 4), "100%");
  EXPECT_EQ(end.attrs(10).at(10), thermometer_normal);
  EXPECT_EQ(end.attrs(10).at(11), thermometer_normal);
}

// An empty selection says so on the frame of every screen.
TEST_F(ArchiveE2E, NoFilesFoundToProcessHasItsTitleFrame) {
  drive_type("diskette");
  options('N', 'N', 'N');
  fs::create_directories(host("EMPTY"));
  auto run = box.run({"ENTER"}, {"C:\\EMPTY\\*.*", "/ND"});
  ASSERT_EQ(run.status, 0) << dump(run);
  const e2e::Screen& s = run.screens.at(0);
  ASSERT_TRUE(s.contains("   No files found to process    ")) << s.text();
  EXPECT_TRUE(s.row(0).find("Archive processing") != std::string::npos) << s.text();
  EXPECT_TRUE(s.row(1).find("B R I M V A L E") != std::string::npos) << s.text();
  EXPECT_EQ(s.at(2, 1, 3), "───");
}

// The record dump (Alt-F2) over the mount prompt of the second volume and
// over the closing box: the label, the volume index record and ARCSPACE the
// run left in memory.
TEST_F(ArchiveE2E, RecordDumpShowsTheVolumeRecordsOfTheRun) {
  drive_type("diskette-360K");
  for (const char* v : {"VOL1", "VOL2"}) disk(std::string("new --format 360K ") + v);
  disk("insert A: VOL1");
  options('N', 'N', 'N');
  write_file(host("BIG\\A.BIN"), random_bytes(300000, 21));
  write_file(host("BIG\\B.BIN"), random_bytes(100000, 22));
  auto run = box.run({"ENTER", "ALT-F2", "ESC", "RUN " + disk_cmd("insert A: VOL2"), "ENTER",
                      "ALT-F2", "ESC", "ENTER"},
                     {"C:\\BIG\\*.*"});
  ASSERT_EQ(run.status, 0) << dump(run);
  std::vector<const e2e::Screen*> dumps;
  for (const auto& sc : run.screens)
    if (sc.contains("AOPTREC              LABELFIL       FILEINDX                VOLINDX"))
      dumps.push_back(&sc);
  ASSERT_EQ(dumps.size(), 2u) << dump(run);
  // The value after "name" at a row and column of the dump.
  auto field = [](const e2e::Screen* sc, int row, int col, const std::string& name) {
    EXPECT_EQ(sc->at(row, col, int(name.size())), name) << sc->text();
    std::string v = sc->at(row, col + int(name.size()), 12);
    return v.substr(0, v.find(' '));
  };
  // Volume 1 full, the prompt for volume 2 up: volume 1's label and record
  // already chained to volume 2.
  const e2e::Screen* d = dumps[0];
  EXPECT_EQ(field(d, 2, 24, "volser: "), "1");
  EXPECT_EQ(field(d, 3, 24, "next: "), "2");
  EXPECT_EQ(field(d, 5, 24, "indxsave: "), "N");
  EXPECT_EQ(field(d, 2, 63, "volser: "), "1");
  EXPECT_EQ(field(d, 4, 63, "next: "), "2");
  EXPECT_EQ(field(d, 5, 63, "status: "), "1");
  EXPECT_GT(std::stol(field(d, 6, 63, "tspace: ")), 300000);
  EXPECT_LT(std::stol(field(d, 22, 1, "ARCSPACE: ")), 1024);  // filled to its last bytes
  // After the run: volume 2's label with the catalogue copy on it, its
  // record, and the room left after ARCHIVE.DAT on it.
  d = dumps[1];
  EXPECT_EQ(field(d, 4, 39, "filename: "), "B.BIN");  // the file index record last built
  EXPECT_EQ(field(d, 2, 24, "volser: "), "2");
  EXPECT_EQ(field(d, 4, 24, "prev: "), "1");
  EXPECT_EQ(field(d, 5, 24, "indxsave: "), "Y");
  EXPECT_EQ(field(d, 15, 24, "fdisk: "), "2");
  EXPECT_EQ(field(d, 2, 63, "volser: "), "2");
  EXPECT_EQ(field(d, 3, 63, "prev: "), "1");
  EXPECT_EQ(field(d, 4, 63, "next: "), "0");
  EXPECT_EQ(field(d, 5, 63, "status: "), "1");
  const long tspace = std::stol(field(d, 6, 63, "tspace: "));
  const long arcspace = std::stol(field(d, 22, 1, "ARCSPACE: "));
  EXPECT_GT(arcspace, 0);
  EXPECT_EQ(arcspace, tspace - long(on_image("VOL2", "ARCHIVE.DAT").size()));
  std::string v = catalog_file("BRMVOLIX.DAT");
  ASSERT_EQ(v.size(), 28u);
  EXPECT_EQ(long(u32(v, 24)), tspace);
}

std::vector<int16_t> volume_records(const std::string& v) {
  std::vector<int16_t> out;  // volser, prev, next, status of each record
  for (size_t at = 0; at + 14 <= v.size(); at += 14) {
    EXPECT_EQ(i16(v, at), 12);
    for (size_t f : {2, 4, 6, 8}) out.push_back(i16(v, at + f));
  }
  return out;
}

TEST_F(ArchiveE2E, SpansThree360KDiskettesThenWritesOverTheCopyThenDeletesAndStubs) {
  drive_type("diskette-360K");
  for (const char* v : {"VOL1", "VOL2", "VOL3"}) disk(std::string("new --format 360K ") + v);
  disk("insert A: VOL1");
  options('N', 'N', 'N');
  std::map<std::string, std::string> files{{"BIG\\A.BIN", random_bytes(300000, 11)},
                                           {"BIG\\B.BIN", random_bytes(300000, 12)},
                                           {"BIG\\C.BIN", random_bytes(200000, 13)}};
  for (auto& [p, d] : files) write_file(host(p), d);
  auto run = box.run({"ENTER", "RUN " + disk_cmd("insert A: VOL2"), "ENTER",
                      "RUN " + disk_cmd("insert A: VOL3"), "ENTER", "ENTER"},
                     {"C:\\BIG\\*.*"});
  ASSERT_EQ(run.status, 0) << dump(run);
  EXPECT_TRUE(run.screens.at(1).contains("Insert NEW archive diskette 2 into drive A."));
  EXPECT_TRUE(run.screens.at(2).contains("Insert NEW archive diskette 3 into drive A."));

  auto recs = file_index(catalog_file("BRMFILIX.DAT"));
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].disknbr, 1);
  EXPECT_EQ(recs[0].ldisknbr, 1);
  EXPECT_EQ(recs[1].disknbr, 1);
  EXPECT_EQ(recs[1].ldisknbr, 2);
  EXPECT_EQ(recs[2].disknbr, 2);
  EXPECT_EQ(recs[2].ldisknbr, 3);
  for (auto& r : recs) expect_member(r, files.at("BIG\\" + r.filename));
  // A member that crosses begins the next volume's ARCHIVE.DAT.
  EXPECT_EQ(
      on_image("VOL1", "ARCHIVE.DAT").size() + on_image("VOL2", "ARCHIVE.DAT").size() > 700000u,
      true);

  // The label chain and the volume records.
  Label l1 = label("VOL1", 1), l2 = label("VOL2", 2), l3 = label("VOL3", 3);
  EXPECT_EQ(std::vector<int16_t>({l1.at(2), l1.at(4), l1.at(6)}), std::vector<int16_t>({1, 2, 0}));
  EXPECT_EQ(std::vector<int16_t>({l2.at(2), l2.at(4), l2.at(6)}), std::vector<int16_t>({2, 3, 1}));
  EXPECT_EQ(std::vector<int16_t>({l3.at(2), l3.at(4), l3.at(6)}), std::vector<int16_t>({3, 0, 2}));
  EXPECT_EQ(l1.b[12], 'N');
  EXPECT_EQ(l2.b[12], 'N');
  EXPECT_EQ(l3.b[12], 'Y');
  for (size_t o : {50, 52, 54, 56}) EXPECT_EQ(l3.at(o), 3);
  EXPECT_EQ(volume_records(catalog_file("BRMVOLIX.DAT")),
            (std::vector<int16_t>{1, 0, 2, 1, 2, 1, 3, 1, 3, 2, 0, 1}));
  const std::string catalogue_bytes = catalog_file("BRMFILIX.DAT");
  const int32_t old_copy = l3.l(30);

  // A second run continues on volume 3 over the catalogue copy, and deletes.
  const std::string more = text_lines(5000, 21);
  write_file(host("MORE\\D.TXT"), more);
  run = box.run({"ENTER", "ENTER"}, {"C:\\MORE\\*.*", "/DEL"});
  ASSERT_EQ(run.status, 0) << dump(run);
  EXPECT_TRUE(run.screens.at(0).contains("Insert archive disk 3 into drive A."));
  // The folder named on the command line stays, empty: nothing is asked.
  EXPECT_FALSE(e2e::any_screen(run, "Ok to remove empty directory?")) << dump(run);
  recs = file_index(catalog_file("BRMFILIX.DAT"));
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(catalog_file("BRMFILIX.DAT").substr(0, catalogue_bytes.size()), catalogue_bytes);
  EXPECT_EQ(recs[3].disknbr, 3);
  EXPECT_EQ(recs[3].offset, old_copy);  // over the old copy
  expect_member(recs[3], more);
  l3 = label("VOL3", 3);
  EXPECT_EQ(l3.b[12], 'Y');
  EXPECT_EQ(l3.at(64), 1);
  EXPECT_EQ(
      l3.l(30),
      old_copy + int32_t(header_size(recs[3])) + recs[3].csize + 16);  // after C:\\MORE\\D.TXT
  EXPECT_FALSE(fs::exists(host("MORE\\D.TXT")));
  EXPECT_TRUE(fs::is_directory(host("MORE")));
  for (auto& [p, d] : files) EXPECT_TRUE(fs::exists(host(p)));  // earlier runs' files stay

  // A third run with automatic restore on: the file becomes a stub.
  set_autorest('Y', 'N');
  write_file(host("STUB\\E.TXT"), more);
  run = box.run({"ENTER", "ENTER"}, {"C:\\STUB\\E.TXT"});
  ASSERT_EQ(run.status, 0) << dump(run);
  EXPECT_EQ(fs::file_size(host("STUB\\E.TXT")), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(host("STUB\\E.TXT").c_str(), &st), 0);
  const std::time_t tt = st.st_mtime;
  std::tm local{};
  localtime_r(&tt, &local);
  EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 0);
  recs = file_index(catalog_file("BRMFILIX.DAT"));
  ASSERT_EQ(recs.size(), 5u);
  expect_member(recs[4], more);
}

// A file rewritten after its member was written, with the same size and
// within the same two seconds, looks unchanged to DOS: the host stamp of
// the file as it was read shows the change, and neither /DEL nor the
// stubs take the only copy of the new contents. The rewrite comes while
// the run asks for its second diskette, after the member of A.TXT.
class RewrittenE2E : public ArchiveE2E {
 protected:
  static constexpr int64_t kEvenSecond = 1600000000 + 3 * 3600 + 62;
  void run_with_rewrite(char autorest, const std::vector<std::string>& args) {
    drive_type("diskette-360K");
    for (const char* v : {"VOL1", "VOL2"}) disk(std::string("new --format 360K ") + v);
    disk("insert A: VOL1");
    options('N', 'N', autorest);
    write_file(host("SAME\\A.TXT"), "alpha-1");
    e2e::set_mtime(host("SAME\\A.TXT"), kEvenSecond);
    write_file(host("SAME\\B.BIN"), random_bytes(400000, 31));
    const std::string a = e2e::shell_quote(host("SAME\\A.TXT").string());
    // After a pause past the file system clock's tick (its ctime is taken
    // from a coarse clock), so that the change time tells the rewrite.
    const std::string rewrite = "sleep 0.02 && printf %s alpha-2 > " + a + " && touch -d @" +
                                std::to_string(kEvenSecond) + " " + a + " && ";
    auto run = box.run({"ENTER", "RUN " + rewrite + disk_cmd("insert A: VOL2"), "ENTER", "ENTER",
                        "ENTER", "ENTER"},
                       args);
    EXPECT_TRUE(e2e::any_screen(run, "Insert NEW archive diskette 2 into drive A.")) << dump(run);
    EXPECT_TRUE(e2e::any_screen(
        run, "File on disk has different date than when archived (modified).  Skipping"))
        << dump(run);
    EXPECT_EQ(read_file(host("SAME\\A.TXT")), "alpha-2");
    EXPECT_EQ(e2e::mtime(host("SAME\\A.TXT")), kEvenSecond);  // to DOS the same file
    auto recs = file_index(catalog_file("BRMFILIX.DAT"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].filename, "A.TXT");
    expect_member(recs[0], "alpha-1");
  }
};

TEST_F(RewrittenE2E, SurvivesDel) {
  run_with_rewrite('N', {"C:\\SAME\\*.*", "/DEL"});
  EXPECT_FALSE(fs::exists(host("SAME\\B.BIN")));  // the unchanged file goes
}

TEST_F(RewrittenE2E, IsNotStubbed) {
  run_with_rewrite('Y', {"C:\\SAME\\*.*"});
  EXPECT_EQ(fs::file_size(host("SAME\\B.BIN")), 0u);  // the unchanged file is a stub
}

// Compressing ahead in worker threads changes nothing a run writes or
// shows: the same tree archived with one worker and with several gives the
// same members, spanning, labels, indexes and screens.
TEST_F(ArchiveE2E, WorkersCompressingAheadChangeNoByteAndNoScreen) {
  drive_type("diskette-360K");
  std::map<std::string, std::string> files{{"TREE\\A.BIN", random_bytes(300000, 41)},
                                           {"TREE\\B.BIN", random_bytes(250000, 42)},
                                           {"TREE\\EMPTY.TXT", ""}};
  for (int i = 0; i < 40; ++i)
    files["TREE\\SUB\\T" + std::to_string(i) + ".TXT"] =
        text_lines(500 + 3000 * size_t(i), 50 + unsigned(i));
  files["TREE\\SUB\\MID.BIN"] = random_bytes(120000, 43);
  for (auto& [p, d] : files) write_file(host(p), d);
  struct Outcome {
    std::vector<std::string> archives, labels;
    std::string file_index, volume_index, screens;
  };
  auto archive_with = [&](const std::string& workers) {
    fs::remove_all(box.c() / "BRIM");
    fs::remove_all(box.box());
    fs::create_directories(box.box());
    options('1', 'N', 'N');
    for (const char* v : {"VOL1", "VOL2", "VOL3"}) disk(std::string("new --format 360K ") + v);
    disk("insert A: VOL1");
    box.env["BRIMVALE_WORKERS"] = workers;
    box.env["BRIMVALE_NOW"] = "2026-03-04 05:06:07";
    auto run = box.run({"ENTER", "RUN " + disk_cmd("insert A: VOL2"), "ENTER",
                        "RUN " + disk_cmd("insert A: VOL3"), "ENTER", "ENTER"},
                       {"C:\\TREE\\*.*", "/P"});
    EXPECT_EQ(run.status, 0) << dump(run);
    Outcome o;
    for (int v = 1; v <= 3; ++v) {
      Label l = label("VOL" + std::to_string(v), v);
      std::string arc = on_image("VOL" + std::to_string(v), "ARCHIVE.DAT");
      // The catalogue copy carries the stamps the catalogue files got in
      // this run: what lies before it is compared.
      if (l.b[12] == 'Y') arc.resize(std::min(arc.size(), size_t(l.l(30))));
      o.archives.push_back(arc);
      o.labels.push_back(l.b);
    }
    o.file_index = catalog_file("BRMFILIX.DAT");
    o.volume_index = catalog_file("BRMVOLIX.DAT");
    o.screens = dump(run);
    return o;
  };
  const Outcome one = archive_with("1");
  const Outcome several = archive_with("6");
  auto recs = file_index(one.file_index);
  ASSERT_EQ(recs.size(), files.size());
  EXPECT_GT(recs.back().ldisknbr, 1);  // the run spans volumes
  // Compared as a whole (the bytes are long): which part differs is enough.
  for (size_t v = 0; v < one.archives.size(); ++v) {
    EXPECT_TRUE(several.archives[v] == one.archives[v]) << "ARCHIVE.DAT of volume " << v + 1;
    EXPECT_TRUE(several.labels[v] == one.labels[v]) << "label of volume " << v + 1;
  }
  EXPECT_TRUE(several.file_index == one.file_index);
  EXPECT_TRUE(several.volume_index == one.volume_index);
  EXPECT_EQ(several.screens, one.screens);
  for (auto& r : recs) {
    std::string key;
    for (auto& [p, d] : files)
      if (p.substr(p.rfind('\\') + 1) == r.filename) key = p;
    expect_member(r, files.at(key));
  }
}

// Diskette 2 is write-protected when it goes in: the label write meets the
// DOS error box (Retry after the protection is lifted), and the member that
// crossed onto it is followed by the I/O error recovery box.
class RecoveryE2E : public ArchiveE2E {
 protected:
  std::map<std::string, std::string> files;
  std::vector<std::string> until_recovery() {
    drive_type("diskette-360K");
    for (const char* v : {"VOL1", "VOL2", "VOL3"}) disk(std::string("new --format 360K ") + v);
    disk("insert A: VOL1");
    options('N', 'N', 'N');
    for (int i = 1; i <= 4; ++i)
      files["DATA\\F" + std::to_string(i) + ".BIN"] = random_bytes(150000, 30 + unsigned(i));
    for (auto& [p, d] : files) write_file(host(p), d);
    return {"ENTER", "RUN " + disk_cmd("insert A: VOL2"), "RUN " + disk_cmd("protect VOL2"),
            "ENTER", "RUN " + disk_cmd("unprotect VOL2"), "r"};
  }
  void expect_every_file_restorable() {
    auto all = file_index(catalog_file("BRMFILIX.DAT"));
    std::map<std::string, int> live;
    for (auto& r : all) {
      if (r.recflag == 'D') continue;
      ++live[r.filename];
      expect_member(r, files.at("DATA\\" + r.filename));
    }
    EXPECT_EQ(live.size(), 4u);
    for (auto& [n, c] : live) EXPECT_EQ(c, 1) << n;
  }
  static bool seen(const e2e::Run& run, const std::string& text) {
    for (const auto& s : run.screens)
      if (s.contains(text)) return true;
    return false;
  }
};

TEST_F(RecoveryE2E, TryAgainFinishesTheRun) {
  auto keys = until_recovery();
  for (const std::string& k : {std::string("T"), "RUN " + disk_cmd("insert A: VOL3"),
                               std::string("ENTER"), std::string("ENTER")})
    keys.push_back(k);
  auto run = box.run(keys, {"C:\\DATA\\*.*"});
  ASSERT_EQ(run.status, 0) << dump(run);
  EXPECT_TRUE(seen(run, "Write protect error writing drive A"));
  EXPECT_TRUE(seen(run, "We recommend that you Fail the request"));
  EXPECT_TRUE(seen(run, "A disk I/O error has occured during archive processing.  The file"));
  EXPECT_TRUE(seen(run, "Force new disk and try again"));
  EXPECT_TRUE(run.last().contains("Archiving complete."));
  expect_every_file_restorable();
  // The member that met the error was archived again, whole on volume 2
  // after what its first try left there; that try was never catalogued.
  auto recs = file_index(catalog_file("BRMFILIX.DAT"));
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[2].disknbr, 2);
  EXPECT_GT(recs[2].offset, 0);
}

TEST_F(RecoveryE2E, ForceNewDiskFinishesTheRunOnANewVolume) {
  auto keys = until_recovery();
  for (const std::string& k : {std::string("F"), "RUN " + disk_cmd("insert A: VOL3"),
                               std::string("ENTER"), std::string("ENTER")})
    keys.push_back(k);
  auto run = box.run(keys, {"C:\\DATA\\*.*"});
  ASSERT_EQ(run.status, 0) << dump(run);
  EXPECT_TRUE(seen(run, "Insert NEW archive diskette 3 into drive A."));
  expect_every_file_restorable();
  Label l2 = label("VOL2", 2), l3 = label("VOL3", 3);
  EXPECT_EQ(l2.at(4), 3);
  EXPECT_EQ(l3.at(6), 2);
  EXPECT_EQ(l3.b[12], 'Y');
}

// A diskette swapped in while the overwrite question is up is not the one
// the answer is about: the run goes back to the prompt and writes nothing.
TEST_F(ArchiveE2E, ADisketteSwappedAtTheOverwriteQuestionIsLeftAlone) {
  drive_type("diskette-360K");
  for (const char* v : {"VOL1", "STRANGER", "OTHER"}) disk(std::string("new --format 360K ") + v);
  write_file(box.root() / "label", std::string(66, 'L'));
  write_file(box.root() / "keep", "someone's file");
  for (const auto& [image, name] :
       {std::pair<const char*, const char*>{"STRANGER", "VOL_0009.VOL"}, {"OTHER", "KEEP.TXT"}})
    ASSERT_EQ(
        e2e::sh("MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 mcopy -i " +
                e2e::shell_quote((box.box() / (std::string(image) + ".IMG")).string()) + " " +
                e2e::shell_quote((box.root() / (name[0] == 'V' ? "label" : "keep")).string()) +
                " ::" + name),
        0);
  disk("insert A: VOL1");
  options('N', 'N', 'N');
  write_file(host("BIG\\A.BIN"), random_bytes(300000, 31));
  ASSERT_EQ(box.run({"ENTER", "ENTER"}, {"C:\\BIG\\A.BIN"}).status, 0);
  write_file(host("BIG\\B.BIN"), random_bytes(300000, 32));
  const std::string stranger = read_file(box.box() / "STRANGER.IMG");
  const std::string other = read_file(box.box() / "OTHER.IMG");
  auto run = box.run({"ENTER", "RUN " + disk_cmd("insert A: STRANGER"), "ENTER",
                      "RUN " + disk_cmd("insert A: OTHER"), "LEFT", "ENTER"},
                     {"C:\\BIG\\B.BIN"});
  EXPECT_TRUE(e2e::any_screen(run, "is labeled archive volume 9")) << dump(run);
  EXPECT_EQ(run.status, 99) << dump(run);
  EXPECT_TRUE(run.last().contains("Insert NEW archive diskette 2 into drive A.")) << dump(run);
  EXPECT_TRUE(read_file(box.box() / "OTHER.IMG") == other);
  EXPECT_TRUE(read_file(box.box() / "STRANGER.IMG") == stranger);
}

// Runs killed at one write after another (BRIMVALE_WRITE_FAULT), then a
// normal run: every catalogued member still reads back as its file, and
// every file is on disk or catalogued. The first kind of run spans volumes
// from an empty catalogue (volume labels, members across volumes, the index
// save); the second writes over the catalogue copy the first left, then
// spans onto a new volume.
struct KillPoint {
  bool over_the_copy;
  int write;
};

class KilledArchiveE2E : public ArchiveE2E, public ::testing::WithParamInterface<KillPoint> {
 protected:
  std::map<std::string, std::string> files;
  int fresh = 0;  // blank diskettes made so far

  void SetUp() override {
    ArchiveE2E::SetUp();
    drive_type("diskette-360K");
    options('N', 'Y', 'N');
  }
  void add(const std::string& name, size_t size, unsigned salt) {
    files[name] = random_bytes(size, salt);
    write_file(host("BIG\\" + name), files[name]);
  }
  int16_t option(size_t at) { return i16(catalog_file("BRMVALEX.DAT"), at); }
  // A run that inserts the volumes it will ask for: the last volume the
  // catalogue names, then blank diskettes for new ones (each image then
  // named after the volume it becomes).
  e2e::Run run_asking_in_order(const std::vector<std::string>& args) {
    std::vector<std::string> keys;
    const int lastdisk = option(catalog::aopt::kLastdisk);
    const int highvol = option(catalog::aopt::kHighvol);
    if (lastdisk > 0) {
      disk("insert A: VOL" + std::to_string(lastdisk));
      keys.push_back("ENTER");
    }
    for (int v = highvol + 1; v <= highvol + 3; ++v) {
      const std::string blank = "NEW" + std::to_string(++fresh);
      disk("new --format 360K " + blank);
      // The volume this blank becomes replaces whatever an earlier run left
      // under that volume's name (nothing catalogued can be on it).
      keys.push_back("RUN mv " + e2e::shell_quote((box.box() / (blank + ".IMG")).string()) + " " +
                     e2e::shell_quote((box.box() / ("VOL" + std::to_string(v) + ".IMG")).string()) +
                     " && " + disk_cmd("insert A: VOL" + std::to_string(v)));
      keys.push_back("ENTER");
    }
    keys.push_back("ENTER");
    keys.push_back("ENTER");
    return box.run(keys, args);
  }
  void expect_nothing_lost() {
    const std::string index = catalog_file("BRMFILIX.DAT");
    std::map<std::string, int> catalogued;
    for (const Rec& r : file_index(index)) {
      if (r.recflag == 'D') continue;
      ASSERT_TRUE(files.count(r.filename)) << r.filename;
      expect_member(r, files.at(r.filename));
      ++catalogued[r.filename];
    }
    for (auto& [name, data] : files) {
      if (catalogued.count(name)) continue;
      EXPECT_TRUE(read_file(host("BIG\\" + name)) == data) << name;
    }
  }
};

TEST_P(KilledArchiveE2E, TheNextRunLosesNothing) {
  const KillPoint k = GetParam();
  if (k.over_the_copy) {
    add("A.BIN", 200000, 41);
    add("B.BIN", 100000, 42);
    ASSERT_EQ(run_asking_in_order({"C:\\BIG\\*.*"}).status, 0);
    add("C.BIN", 150000, 43);
  } else {
    add("A.BIN", 250000, 41);
    add("B.BIN", 250000, 42);
    add("C.BIN", 150000, 43);
  }
  box.env["BRIMVALE_WRITE_FAULT"] = std::to_string(k.write);
  e2e::Run killed = run_asking_in_order({"C:\\BIG\\*.*"});
  box.env.erase("BRIMVALE_WRITE_FAULT");
  EXPECT_EQ(killed.status, 128 + 9) << dump(killed);
  expect_nothing_lost();

  add("D.BIN", 120000, 44);
  e2e::Run next = run_asking_in_order({"C:\\BIG\\*.*"});
  EXPECT_EQ(next.status, 0) << dump(next);
  expect_nothing_lost();
  for (auto& [name, data] : files) EXPECT_FALSE(fs::exists(host("BIG\\" + name))) << name;
}

std::vector<KillPoint> kill_points() {
  std::vector<KillPoint> out;
  // Every write of the shorter run over the copy, every other one of the
  // spanning run: labels, members, index records, options, the index save.
  for (int w = 1; w <= 23; ++w) out.push_back({true, w});
  for (int w = 1; w <= 29; w += 2) out.push_back({false, w});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Writes, KilledArchiveE2E, ::testing::ValuesIn(kill_points()),
                         [](const ::testing::TestParamInfo<KillPoint>& i) {
                           return std::string(i.param.over_the_copy ? "OverTheCopy" : "Spanning") +
                                  "_write_" + std::to_string(i.param.write);
                         });

}  // namespace

// Enter at the new-diskette prompt with volume 1 still in the drive: the
// volume is refused (never written over) and the prompt comes back, with
// and without /S; an unattended /BA run stops with a failure status.
class StillInUseE2E : public ArchiveE2E {
 protected:
  std::map<std::string, std::string> files;
  void SetUp() override {
    ArchiveE2E::SetUp();
    drive_type("diskette-360K");
    for (const char* v : {"VOL1", "VOL2"}) disk(std::string("new --format 360K ") + v);
    disk("insert A: VOL1");
    options('N', 'N', 'N');
    files = {{"BIG\\A.BIN", random_bytes(300000, 41)}, {"BIG\\B.BIN", random_bytes(200000, 42)}};
    for (auto& [p, d] : files) write_file(host(p), d);
  }
  void expect_every_member_intact() {
    auto recs = file_index(catalog_file("BRMFILIX.DAT"));
    ASSERT_EQ(recs.size(), 2u);
    for (auto& r : recs) expect_member(r, files.at("BIG\\" + r.filename));
    EXPECT_EQ(label("VOL1", 1).at(2), 1);
    EXPECT_EQ(label("VOL2", 2).at(2), 2);
  }
};

TEST_F(StillInUseE2E, EnterWithVolumeOneStillInIsRefusedAndThePromptComesBack) {
  for (const bool no_prompts : {false, true}) {
    SCOPED_TRACE(no_prompts ? "/S" : "prompts");
    if (no_prompts) {
      fs::remove_all(box.c() / "BRIM");
      options('N', 'N', 'N');
      for (const char* v : {"VOL1", "VOL2"}) {
        fs::remove(box.box() / (std::string(v) + ".IMG"));
        disk(std::string("new --format 360K ") + v);
      }
      disk("insert A: VOL1");
    }
    // Volume 1 and Enter at volume 2 (no prompts with /S), the refusal, then
    // the prompt again.
    std::vector<std::string> keys;
    if (!no_prompts) keys = {"ENTER", "ENTER"};
    keys.push_back("ENTER");
    keys.push_back("RUN " + disk_cmd("insert A: VOL2"));
    for (const char* k : {"ENTER", "ENTER"}) keys.push_back(k);
    std::vector<std::string> args{"C:\\BIG\\*.*"};
    if (no_prompts) args.push_back("/S");
    auto run = box.run(keys, args);
    ASSERT_EQ(run.status, 0) << dump(run);
    EXPECT_TRUE(e2e::any_screen(run, "is archive volume 1 of this catalogue,")) << dump(run);
    EXPECT_TRUE(e2e::any_screen(run, "Please insert a NEW diskette."));
    EXPECT_FALSE(e2e::any_screen(run, "Ok to proceed?"));
    expect_every_member_intact();
    for (auto& [p, d] : files) EXPECT_EQ(read_file(host(p)), d);
  }
}

TEST_F(StillInUseE2E, UnattendedRunStopsAtALabelledDisketteWithAFailureStatus) {
  // Each report waits for a key.
  auto run = box.run(std::vector<std::string>(6, "ENTER"), {"C:\\BIG\\*.*", "/BA", "/S", "/DEL"});
  EXPECT_EQ(run.status, 8) << dump(run);
  EXPECT_TRUE(e2e::any_screen(run, "is labeled archive volume 1: not overwritten (/BA)"))
      << dump(run);
  // Volume 1 is as it was written, and nothing was deleted.
  auto recs = file_index(catalog_file("BRMFILIX.DAT"));
  ASSERT_GE(recs.size(), 1u);
  EXPECT_EQ(recs[0].disknbr, 1);
  expect_member(recs[0], files.at("BIG\\" + recs[0].filename));
  EXPECT_EQ(label("VOL1", 1).at(2), 1);
  for (auto& [p, d] : files) EXPECT_EQ(read_file(host(p)), d);
}

TEST_F(StillInUseE2E, AnUnknownLabelIsAskedAboutWithNoOffered) {
  // Volume 1 of another catalogue: the new catalogue has no volume 1.
  ASSERT_EQ(box.run({"ENTER", "ENTER"}, {"C:\\BIG\\A.BIN"}).status, 0);
  fs::remove_all(box.c() / "BRIM");
  options('N', 'N', 'N');
  auto run = box.run({"ENTER", "ENTER", "ESC", "ENTER"}, {"C:\\BIG\\A.BIN"});
  ASSERT_TRUE(e2e::any_screen(run, "Ok to proceed?")) << dump(run);
  // Enter took the offered answer, No: the mount prompt came back.
  EXPECT_TRUE(run.screens.at(2).contains("Insert NEW archive diskette 1")) << dump(run);
  EXPECT_EQ(label("VOL1", 1).at(2), 1);
}

// The box's lists show which volume each diskette holds.
TEST_F(StillInUseE2E, BoxListsShowTheVolumeEachDisketteHolds) {
  disk("new --unformatted RAW");
  ASSERT_EQ(box.run({"ENTER", "ENTER"}, {"C:\\BIG\\A.BIN"}).status, 0);
  const std::string listing = (box.root() / "list.txt").string();
  ASSERT_EQ(e2e::sh("BRIMVALE_DRIVES=" + e2e::shell_quote(box.drives) + " " + brim_disk +
                    " list >" + e2e::shell_quote(listing)),
            0);
  const std::string out = read_file(listing);
  for (const char* want : {"A:    volume 1", "-     blank", "-     unformatted"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;

  // F4 at the mount prompt of the next run: each diskette with its format.
  auto run = box.run({"F4"}, {"C:\\BIG\\B.BIN"});
  EXPECT_TRUE(run.last().contains("VOL1             360K  volume 1")) << dump(run);
  EXPECT_TRUE(run.last().contains("VOL2             360K  blank"));
  EXPECT_TRUE(run.last().contains("RAW              360K  unformatted"));
}

namespace {
// The embedded default keeps the diskette box inside the home folder, which
// is drive C:. A whole-drive run with /DEL must neither archive the
// diskette images nor delete them: they are the archive volumes.
TEST_F(ArchiveE2E, WholeDriveRunLeavesTheDisketteBoxAlone) {
  const fs::path inner_box = box.c() / ".local" / "diskettes";
  fs::create_directories(inner_box);
  box.drives = "C=" + box.c().string() + ";A=diskette:" + inner_box.string();
  disk("new --format 1.44M VOL1");
  disk("insert A: VOL1");
  options('N', 'Y', 'N');
  write_file(host("DOCS\\LETTER.TXT"), "dear reader");
  auto run = box.run({"ENTER", "ENTER"}, {"C:\\*.*", "/P", "/BA", "/S", "/DEL"});
  EXPECT_EQ(run.status, 0) << dump(run);
  EXPECT_TRUE(fs::exists(inner_box / "VOL1.IMG"));
  EXPECT_TRUE(fs::exists(inner_box / ".drive-A"));
  EXPECT_FALSE(fs::exists(host("DOCS\\LETTER.TXT")));  // archived and deleted
  std::vector<std::string> archived;
  for (auto& r : file_index(catalog_file("BRMFILIX.DAT"))) archived.push_back(r.path + r.filename);
  EXPECT_EQ(archived, std::vector<std::string>{"C:\\DOCS\\LETTER.TXT"});
}
}  // namespace
