// File services of a diskette drive: the same answers as a fixed drive, the
// FAT12 allocation arithmetic, and damaged structures.
#include <gtest/gtest.h>

#include <cstring>

#include "diskette/helpers.h"

using namespace diskette_test;
using dos::OpenMode;

namespace {

// Collects names in the order find() gives them. The search position lives inside f, so the same
// object must be passed each time. Any nonzero result ends the loop, so an error such as a missing
// directory looks like an empty list.
std::vector<std::string> names(dos::Drive& d, const std::string& dir, uint8_t attrib,
                               const std::string& pat = "*.*") {
  std::vector<std::string> out;
  dos::FindData f;
  f.search.dir = dir;
  f.search.pattern = pat;
  f.search.attrib = attrib;
  while (d.find(f) == 0) out.push_back(f.name);
  return out;
}

}  // namespace

TEST(DisketteFiles, ErrorCodesMatchTheFixedDrives) {
  MemDrive m(formatted("1.44M"));
  dos::Drive& d = m.d();
  ASSERT_EQ(0, d.make_dir("\\SUB"));
  ASSERT_EQ(0, m.put("\\SUB\\F.TXT", "abc"));
  ASSERT_EQ(0, m.put("\\RO.TXT", "r"));
  ASSERT_EQ(0, d.set_attrib("\\RO.TXT", dos::attr::kReadOnly));
  int f = -1;
  struct Case {
    const char* what;
    int got, want;
  } cases[] = {
      {"open missing file", d.open("\\NONE.TXT", OpenMode::Read, f), dos::kFileNotFound},
      {"open in missing dir", d.open("\\NODIR\\F.TXT", OpenMode::Read, f), dos::kPathNotFound},
      {"path through a file", d.open("\\RO.TXT\\F.TXT", OpenMode::Read, f), dos::kPathNotFound},
      {"create in missing dir", d.create("\\NODIR\\F.TXT", 0, false, f), dos::kPathNotFound},
      {"create new over existing", d.create("\\SUB\\F.TXT", 0, true, f), dos::kFileExists},
      {"create over directory", d.create("\\SUB", 0, false, f), dos::kAccessDenied},
      {"create over read-only", d.create("\\RO.TXT", 0, false, f), dos::kAccessDenied},
      {"create with directory bit", d.create("\\X.TXT", dos::attr::kDirectory, false, f),
       dos::kAccessDenied},
      {"open directory", d.open("\\SUB", OpenMode::Read, f), dos::kAccessDenied},
      {"open read-only for writing", d.open("\\RO.TXT", OpenMode::ReadWrite, f),
       dos::kAccessDenied},
      {"remove read-only", d.remove("\\RO.TXT"), dos::kAccessDenied},
      {"remove directory as file", d.remove("\\SUB"), dos::kAccessDenied},
      {"remove missing", d.remove("\\NONE.TXT"), dos::kFileNotFound},
      {"rename onto existing", d.rename("\\RO.TXT", "\\SUB\\F.TXT"), dos::kAccessDenied},
      {"rename missing", d.rename("\\NONE.TXT", "\\N.TXT"), dos::kFileNotFound},
      {"rename dir to other parent", d.rename("\\SUB", "\\SUB\\SUB2"), dos::kAccessDenied},
      {"mkdir existing", d.make_dir("\\SUB"), dos::kAccessDenied},
      {"mkdir in missing dir", d.make_dir("\\NODIR\\X"), dos::kPathNotFound},
      {"rmdir non-empty", d.remove_dir("\\SUB"), dos::kAccessDenied},
      {"rmdir missing", d.remove_dir("\\NODIR"), dos::kPathNotFound},
      {"rmdir file", d.remove_dir("\\RO.TXT"), dos::kPathNotFound},
      {"rmdir root", d.remove_dir("\\"), dos::kCurrentDirectory},
      {"set directory bit", d.set_attrib("\\RO.TXT", dos::attr::kDirectory), dos::kAccessDenied},
      {"get attrib missing",
       [&] {
         uint8_t a;
         return d.get_attrib("\\NONE", a);
       }(),
       dos::kFileNotFound},
      {"find in missing dir",
       [&] {
         dos::FindData fd;
         fd.search.dir = "\\NODIR";
         fd.search.pattern = "*.*";
         return d.find(fd);
       }(),
       dos::kPathNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, c.got) << c.what;
  uint32_t n;
  EXPECT_EQ(dos::kInvalidHandle, d.read(999, &f, 1, n));
  ASSERT_EQ(0, d.open("\\SUB\\F.TXT", OpenMode::Read, f));
  EXPECT_EQ(dos::kAccessDenied, d.write(f, "x", 1, n)) << "write on a read-only handle";
  EXPECT_EQ(dos::kAccessDenied, d.remove("\\SUB\\F.TXT"))
      << "open files are not freed under their handle";
  EXPECT_EQ(0, d.close(f));
  EXPECT_EQ(0, d.remove("\\SUB\\F.TXT"));
  EXPECT_EQ(0, d.remove_dir("\\SUB"));
}

// The search attribute widens the result: plain files match in any case, while hidden, system and
// directory entries appear only if their bit is asked for. The mask 0x16 is hidden (0x02), system
// (0x04) and directory (0x10) together.
TEST(DisketteFiles, FindFiltersAttributesAndListsDotEntriesOfSubdirectories) {
  MemDrive m(formatted("1.44M"));
  dos::Drive& d = m.d();
  ASSERT_EQ(0, d.make_dir("\\DIR"));
  ASSERT_EQ(0, m.put("\\PLAIN.TXT", "1"));
  ASSERT_EQ(0, m.put("\\HID.TXT", "2"));
  ASSERT_EQ(0, m.put("\\SYS.COM", "3"));
  ASSERT_EQ(0, d.set_attrib("\\HID.TXT", dos::attr::kHidden));
  ASSERT_EQ(0, d.set_attrib("\\SYS.COM", dos::attr::kSystem));
  ASSERT_EQ(0, m.put("\\DIR\\IN.DAT", "4"));
  using V = std::vector<std::string>;
  EXPECT_EQ(V({"PLAIN.TXT"}), names(d, "\\", 0));
  EXPECT_EQ(V({"PLAIN.TXT", "HID.TXT"}), names(d, "\\", dos::attr::kHidden));
  // The names come in the order of their directory entries, here the order of creation, and not
  // sorted.
  EXPECT_EQ(V({"DIR", "PLAIN.TXT", "HID.TXT", "SYS.COM"}), names(d, "\\", 0x16));
  EXPECT_EQ(V({"PLAIN.TXT", "HID.TXT"}), names(d, "\\", 0x16, "*.TXT"));
  EXPECT_EQ(V({"SYS.COM"}), names(d, "\\", 0x16, "?YS.*"));
  // The dot entries are directories themselves, so they show up with the directory bit and are
  // gone in the search with attribute 0 that follows.
  EXPECT_EQ(V({".", "..", "IN.DAT"}), names(d, "\\DIR", dos::attr::kDirectory));
  EXPECT_EQ(V({"IN.DAT"}), names(d, "\\DIR", 0));
  // A deletion between find calls skips nothing.
  dos::FindData f;
  f.search.dir = "\\";
  f.search.pattern = "*.*";
  f.search.attrib = 0x16;
  // This first call finds DIR. PLAIN.TXT, the next in line, is then deleted, so the second call
  // must pass over its freed entry and stop at HID.TXT.
  ASSERT_EQ(0, d.find(f));
  ASSERT_EQ(0, d.remove("\\PLAIN.TXT"));
  ASSERT_EQ(0, d.find(f));
  EXPECT_EQ("HID.TXT", f.name);
}

TEST(DisketteFiles, SeekTruncateSparseWriteAndStamps) {
  MemDrive m(formatted("720K"));  // 1024-byte clusters
  dos::Drive& d = m.d();
  int f = -1;
  ASSERT_EQ(0, d.create("\\A.DAT", 0, false, f));
  uint32_t n = 0, pos = 0;
  ASSERT_EQ(0, d.write(f, "hello", 5, n));
  ASSERT_EQ(0, d.seek(f, 3000, dos::Whence::Start, pos));
  ASSERT_EQ(0, d.write(f, "end", 3, n));  // the gap reads as zeros
  ASSERT_EQ(0, d.seek(f, -1, dos::Whence::End, pos));
  EXPECT_EQ(3002u, pos);
  EXPECT_EQ(dos::kInvalidFunction, d.seek(f, -4000, dos::Whence::Current, pos));
  ASSERT_EQ(0, d.set_file_time(f, 0x1234, 0x5678));
  ASSERT_EQ(0, d.write(f, "!", 1, n));
  EXPECT_EQ(0, d.close(f));
  std::string want = "hello" + std::string(2995, '\0') + "en!";
  EXPECT_EQ(want, m.get("\\A.DAT"));
  dos::FindData fd;
  fd.search.dir = "\\";
  fd.search.pattern = "A.DAT";
  ASSERT_EQ(0, d.find(fd));
  EXPECT_EQ(0x1234, fd.date) << "a set stamp holds over later writes";
  EXPECT_EQ(0x5678, fd.time);
  EXPECT_EQ(dos::attr::kArchive, fd.attrib);
  dos::DiskFree df;
  ASSERT_EQ(0, d.free_space(df));
  EXPECT_EQ(713 - 3, df.free_clusters);
  ASSERT_EQ(0, d.open("\\A.DAT", OpenMode::ReadWrite, f));
  ASSERT_EQ(0, d.seek(f, 1024, dos::Whence::Start, pos));
  ASSERT_EQ(0, d.truncate(f));
  EXPECT_EQ(0, d.close(f));
  ASSERT_EQ(0, d.free_space(df));
  EXPECT_EQ(713 - 1, df.free_clusters);
  EXPECT_EQ(1024u, m.get("\\A.DAT").size());
  // Re-creating an existing file empties it and frees its clusters.
  ASSERT_EQ(0, d.create("\\A.DAT", 0, false, f));
  EXPECT_EQ(0, d.close(f));
  ASSERT_EQ(0, d.free_space(df));
  EXPECT_EQ(713, df.free_clusters);
}

TEST(DisketteFiles, FillingA144MDisketteEndsAtZeroFreeWithAShortWrite) {
  MemDrive m(formatted("1.44M"));
  dos::Drive& d = m.d();
  // 2847 clusters of 512 bytes. Files of chosen sizes take ceil(size/512).
  const uint32_t sizes[] = {1, 511, 512, 513, 100000, 65536, 1000};
  uint32_t used = 0;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    ASSERT_EQ(0, m.put("\\F" + std::to_string(i) + ".DAT", pattern_data(sizes[i], unsigned(i))))
        << i;
    used += (sizes[i] + 511) / 512;
  }
  dos::DiskFree df;
  ASSERT_EQ(0, d.free_space(df));
  ASSERT_EQ(2847u - used, df.free_clusters);
  uint32_t room = df.free_bytes();
  int f = -1;
  ASSERT_EQ(0, d.create("\\LAST.DAT", 0, false, f));
  std::string big = pattern_data(room + 700, 99);
  uint32_t w = 0;
  ASSERT_EQ(0, d.write(f, big.data(), uint32_t(big.size()), w));
  EXPECT_EQ(room, w) << "the write fills exactly the free clusters";
  ASSERT_EQ(0, d.free_space(df));
  EXPECT_EQ(0, df.free_clusters);
  ASSERT_EQ(0, d.write(f, "x", 1, w));
  EXPECT_EQ(0u, w) << "a full diskette gives a short count, not an error";
  EXPECT_EQ(0, d.close(f));
  EXPECT_EQ(big.substr(0, room), m.get("\\LAST.DAT"));
  for (size_t i = 0; i < std::size(sizes); ++i)
    EXPECT_EQ(pattern_data(sizes[i], unsigned(i)), m.get("\\F" + std::to_string(i) + ".DAT")) << i;
  // A subdirectory needs a cluster: none left.
  EXPECT_EQ(dos::kAccessDenied, d.make_dir("\\NOROOM"));
}

TEST(DisketteFiles, RootDirectoryFullRefusesTheNextName) {
  MemDrive m(formatted("360K"), "360K");  // 112 root entries
  // Empty files take an entry but no cluster, so the root directory fills up while the data area
  // stays free.
  for (int i = 0; i < 112; ++i) ASSERT_EQ(0, m.put("\\F" + std::to_string(i), "")) << i;
  int f = -1;
  EXPECT_EQ(dos::kAccessDenied, m.d().create("\\ONEMORE", 0, false, f));
  // Subdirectories grow by a cluster instead.
  ASSERT_EQ(0, m.d().remove("\\F0"));
  // The new directory takes the root entry that removing F0 has just freed.
  ASSERT_EQ(0, m.d().make_dir("\\SUB"));
  // A 1024-byte cluster holds 32 entries of 32 bytes. Two go to the dot entries, so G30 is the
  // first file that needs a second cluster.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(0, m.put("\\SUB\\G" + std::to_string(i), "z")) << i;
  EXPECT_EQ("z", m.get("\\SUB\\G39"));
}

TEST(DisketteFiles, RenameMovesFilesAndRenamesDirectoriesInPlace) {
  MemDrive m(formatted("1.44M"));
  dos::Drive& d = m.d();
  ASSERT_EQ(0, d.make_dir("\\A"));
  ASSERT_EQ(0, m.put("\\X.TXT", "data"));
  // A file may change its directory in a rename, while the error table above has a directory
  // refused under another parent.
  ASSERT_EQ(0, d.rename("\\X.TXT", "\\A\\Y.TXT"));
  EXPECT_EQ("<missing>", m.get("\\X.TXT"));
  EXPECT_EQ("data", m.get("\\A\\Y.TXT"));
  ASSERT_EQ(0, d.rename("\\A", "\\B"));
  // The file is still found under the new name, so the renamed entry must keep pointing at the
  // same directory cluster.
  EXPECT_EQ("data", m.get("\\B\\Y.TXT"));
  EXPECT_TRUE(d.is_dir("\\B"));
  EXPECT_FALSE(d.is_dir("\\A"));
}

TEST(DisketteDamage, LoopingOrOutOfRangeChainsAreInvalidDataNotHangs) {
  MemDrive m(formatted("1.44M"));
  ASSERT_EQ(0, m.put("\\LOOP.DAT", std::string(2000, 'a')));  // clusters 2..5
  ASSERT_EQ(0, m.put("\\WILD.DAT", std::string(700, 'b')));   // clusters 6..7
  auto& img = m.medium->bytes;
  // Cluster 5 -> 2 (a loop): entry 5 is odd, at offset 7 high nibble + byte 8.
  for (uint32_t fat : {1u, 10u}) {
    img[fat * 512 + 7] = uint8_t((img[fat * 512 + 7] & 0x0F) | 0x20);
    img[fat * 512 + 8] = 0x00;
  }
  // WILD.DAT starts at cluster 4000, past the last one.
  img[19 * 512 + 32 + 26] = 0xA0;
  img[19 * 512 + 32 + 27] = 0x0F;
  m.d().reset();
  int f = -1;
  std::vector<char> buf(4096);
  uint32_t got = 0;
  ASSERT_EQ(0, m.d().open("\\LOOP.DAT", OpenMode::Read, f));
  EXPECT_EQ(0, m.d().read(f, buf.data(), 2000, got)) << "the loop lies past the file's size";
  (void)m.d().close(f);  // what a damaged chain does to closing is not this test's
  // Grow the looped file: its chain must be walked to the end.
  ASSERT_EQ(0, m.d().open("\\LOOP.DAT", OpenMode::ReadWrite, f));
  uint32_t pos = 0, w = 0;
  (void)m.d().seek(f, 0, dos::Whence::End, pos);
  EXPECT_EQ(dos::kInvalidData, m.d().write(f, "x", 1, w));
  (void)m.d().close(f);  // what a damaged chain does to closing is not this test's
  ASSERT_EQ(0, m.d().open("\\WILD.DAT", OpenMode::Read, f));
  EXPECT_EQ(dos::kInvalidData, m.d().read(f, buf.data(), 700, got));
  (void)m.d().close(f);  // what a damaged chain does to closing is not this test's
  EXPECT_EQ(0, m.d().remove("\\WILD.DAT"));
}

TEST(DisketteDamage, EntriesWithNamesThatAreNoDosNamesAreInvisible) {
  MemDrive m(formatted("1.44M"));
  ASSERT_EQ(0, m.put("\\GOOD.TXT", "g"));
  ASSERT_EQ(0, m.put("\\BAD.TXT", "b"));
  auto& img = m.medium->bytes;
  // The second root entry is BAD.TXT. The 11 bytes are the raw name field, eight for the name and
  // three for the extension, so the backslash and the slash land inside what would be one file
  // name.
  std::memcpy(&img[19 * 512 + 32], "..\\ETC  /X ", 11);  // a name that would climb out
  m.d().reset();
  EXPECT_EQ(std::vector<std::string>({"GOOD.TXT"}), names(m.d(), "\\", 0x16));
}

TEST(DisketteDamage, VolumeLabelIsNoFileButIsFoundBySearchingForLabels) {
  MemDrive m(formatted("1.44M"));
  auto& img = m.medium->bytes;
  std::memcpy(&img[19 * 512], "MYDISK     ", 11);
  // Byte 11 of an entry holds the attributes. The entry is the first in the root directory, still
  // unused on the fresh diskette.
  img[19 * 512 + 11] = dos::attr::kVolume;
  m.d().reset();
  EXPECT_EQ("<missing>", m.get("\\MYDISK"));
  // 0x16 lacks the volume bit, so the label stays out of an ordinary search even when hidden,
  // system and directory entries are asked for.
  EXPECT_TRUE(names(m.d(), "\\", 0x16).empty());
  EXPECT_EQ(std::vector<std::string>({"MYDISK"}), names(m.d(), "\\", dos::attr::kVolume));
  // The label does not take the name: a file called the same can be created beside it and is the
  // one found and read afterwards.
  ASSERT_EQ(0, m.put("\\MYDISK", "file"));
  EXPECT_EQ(std::vector<std::string>({"MYDISK"}), names(m.d(), "\\", 0x16));
  EXPECT_EQ("file", m.get("\\MYDISK"));
}

namespace {

// A diskette in memory that counts the writes reaching it.
struct CountingMedium : dos::diskette::MemoryMedium {
  using MemoryMedium::MemoryMedium;
  // The counters hold calls, not bytes or sectors, so one read of six sectors counts once. The
  // tests below depend on that to tell joined transfers from split ones.
  int writes = 0;
  int syncs = 0;
  int reads = 0;
  int read(uint64_t offset, uint32_t len, uint8_t* buf) override {
    ++reads;
    return MemoryMedium::read(offset, len, buf);
  }
  int write(uint64_t offset, uint32_t len, const uint8_t* buf) override {
    ++writes;
    return MemoryMedium::write(offset, len, buf);
  }
  void sync() override { ++syncs; }
};

// Members are destroyed in reverse order, so the drive goes before the raiser it was given. The
// drive owns the medium; the plain pointer is only a view of it and is valid as long as the drive
// is.
struct CountingDrive {
  Raiser raiser;
  CountingMedium* medium = nullptr;
  std::unique_ptr<dos::diskette::DisketteDrive> drive;
  explicit CountingDrive(std::vector<uint8_t> image, const std::string& type = "1.44M") {
    auto m = std::make_unique<CountingMedium>(std::move(image));
    // The pointer must be taken before the move into the drive leaves m empty.
    medium = m.get();
    drive = std::make_unique<dos::diskette::DisketteDrive>('A', std::move(m), type, raiser,
                                                           fixed_clock);
  }
};

// The term i / 13 shifts the letters, so the text repeats only every 169 bytes: at i = 169, 7 *
// 169 + 13 = 1196 = 46 * 26 gives 'a' again. 512 is no multiple of 169, so neighbouring sectors
// differ and a swapped one is noticed.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 13) % 26);
  return s;
}

// Asks a directory search for the size, the way a program sees it while the file may still be
// open. 0xFFFFFFFF stands for a name that was not found.
uint32_t listed_size(dos::Drive& d, const std::string& name) {
  dos::FindData fd;
  fd.search.dir = "\\";
  fd.search.pattern = name;
  return d.find(fd) == 0 ? fd.size : 0xFFFFFFFF;
}

}  // namespace

TEST(DisketteWrites, FatAndEntryWaitForTheCloseAndEndAsWrittenAtOnce) {
  // 51277 bytes: a hundred full sectors and 77 bytes in the last, so the end of the file lies
  // inside a cluster.
  const std::string data = pattern(100 * 512 + 77);
  // One write of the whole file, and the same bytes in pieces of 100 bytes.
  CountingDrive once(formatted("1.44M")), pieces(formatted("1.44M"));
  int f = -1;
  uint32_t n = 0;
  ASSERT_EQ(0, once.drive->create("\\DATA.BIN", 0, false, f));
  ASSERT_EQ(0, once.drive->write(f, data.data(), uint32_t(data.size()), n));
  ASSERT_EQ(0, once.drive->close(f));

  ASSERT_EQ(0, pieces.drive->create("\\DATA.BIN", 0, false, f));
  // Copied after the create, which writes the new entry itself, so that the comparison below
  // covers only what the writes do.
  const std::vector<uint8_t> after_create = pieces.medium->bytes;
  const int writes_before = pieces.medium->writes;
  for (size_t at = 0; at < data.size(); at += 100)
    ASSERT_EQ(0, pieces.drive->write(f, data.data() + at,
                                     uint32_t(std::min<size_t>(100, data.size() - at)), n));
  // Only data sectors went out: the FAT and the root directory are as the
  // create left them, but the open file shows its size and allocation.
  const size_t system_area = 33 * 512;
  // The system area of a 1.44M diskette is the boot sector, two FATs of 9 sectors and 14 sectors
  // of root directory: 1 + 18 + 14 = 33.
  EXPECT_TRUE(std::equal(after_create.begin(), after_create.begin() + system_area,
                         pieces.medium->bytes.begin()));
  EXPECT_EQ(data.size(), listed_size(*pieces.drive, "DATA.BIN"));
  dos::DiskFree df;
  ASSERT_EQ(0, pieces.drive->free_space(df));
  EXPECT_EQ(2847u - 101u, df.free_clusters);
  ASSERT_EQ(0, pieces.drive->close(f));
  // 517 pieces, each a read-modify-write of its sector (two for the 92 that
  // cross one), then two FAT copies and the entry; writing the FAT and the
  // entry after every piece made more than 2000.
  EXPECT_LE(pieces.medium->writes - writes_before, 517 + 92 + 3);
  // Compares whole images, so clusters, both FAT copies and the entry must agree. The time stamps
  // can agree only because both drives use the fixed clock.
  EXPECT_EQ(once.medium->bytes, pieces.medium->bytes);
}

// Reads at every offset and length give the file's bytes, on diskettes of
// one and of two sectors a cluster and in a file broken into pieces; a read
// of clusters that follow each other is one read of the medium.
TEST(DisketteReads, AnyPieceOfAFragmentedFileInOneReadPerRunOfClusters) {
  for (const char* type : {"1.44M", "720K"}) {
    CountingDrive c(formatted(type), type);
    // 9516 bytes, written below as three pieces of 3000 and one of 516.
    const std::string data = pattern(9 * 1024 + 300);
    int f = -1, g = -1;
    uint32_t n = 0;
    // Written in turns with another file: the clusters alternate in runs.
    ASSERT_EQ(0, c.drive->create("\\DATA.BIN", 0, false, f));
    ASSERT_EQ(0, c.drive->create("\\OTHER.BIN", 0, false, g));
    for (size_t at = 0; at < data.size(); at += 3000) {
      const uint32_t piece = uint32_t(std::min<size_t>(3000, data.size() - at));
      ASSERT_EQ(0, c.drive->write(f, data.data() + at, piece, n));
      // The content of the other file does not matter; its 1024 bytes take the clusters that would
      // have continued the first file's run.
      ASSERT_EQ(0, c.drive->write(g, data.data(), 1024, n));
    }
    ASSERT_EQ(0, c.drive->close(g));
    ASSERT_EQ(0, c.drive->close(f));
    ASSERT_EQ(0, c.drive->open("\\DATA.BIN", dos::OpenMode::Read, f));
    // The offsets lie on and beside sector, cluster and piece borders: 511 and 512 for a sector,
    // 2999 and 3000 for a piece. The last one, 9000, is where the short final piece begins.
    for (uint32_t at : {0u, 1u, 511u, 512u, 1000u, 2999u, 3000u, 4095u, 9000u}) {
      for (uint32_t len : {1u, 2u, 511u, 513u, 1024u, 2500u, 6000u, 20000u}) {
        uint32_t pos = 0;
        ASSERT_EQ(0, c.drive->seek(f, int32_t(at), dos::Whence::Start, pos));
        std::string got(len, '\0');
        ASSERT_EQ(0, c.drive->read(f, got.data(), len, n));
        // A read past the end succeeds with a short count: from 9000, a request for 20000 bytes
        // gives 516. substr() clips the expected text in the same way.
        got.resize(n);
        EXPECT_EQ(got, data.substr(at, len)) << type << " at " << at << " len " << len;
      }
    }
    // Within the first run of 3000 bytes: one read however it is cut.
    uint32_t pos = 0;
    ASSERT_EQ(0, c.drive->seek(f, 100, dos::Whence::Start, pos));
    // Taken after the seek, so only the read itself is counted.
    const int before = c.medium->reads;
    std::string got(2700, '\0');
    ASSERT_EQ(0, c.drive->read(f, got.data(), 2700, n));
    // Bytes 100 to 2799 touch six sectors and begin and end inside one. The first piece filled
    // 3072 bytes of adjoining clusters, so neither the partial ends nor the cluster borders may
    // cost a further call.
    EXPECT_EQ(c.medium->reads - before, 1) << type;
    EXPECT_EQ(got, data.substr(100, 2700));
    ASSERT_EQ(0, c.drive->close(f));
  }
}

// Writing out puts the FAT and the entry of an open file on the medium as
// its close would, without a sync; a flush does the same and syncs.
TEST(DisketteWrites, WriteOutBringsFatAndEntryUpToDateWithoutASync) {
  const std::string data = pattern(3 * 512 + 5);
  // The closed drive is the reference: its image shows what a finished file looks like, and the
  // open one is measured against it.
  CountingDrive open(formatted("1.44M")), closed(formatted("1.44M"));
  int f = -1, g = -1;
  uint32_t n = 0;
  ASSERT_EQ(0, closed.drive->create("\\DATA.BIN", 0, false, g));
  ASSERT_EQ(0, closed.drive->write(g, data.data(), uint32_t(data.size()), n));
  ASSERT_EQ(0, closed.drive->close(g));

  ASSERT_EQ(0, open.drive->create("\\DATA.BIN", 0, false, f));
  ASSERT_EQ(0, open.drive->write(f, data.data(), uint32_t(data.size()), n));
  // The data is already out on both, but the FAT and the entry of the open file still wait.
  // Without this check, the equality after write_out() would prove nothing.
  EXPECT_NE(open.medium->bytes, closed.medium->bytes);
  open.drive->write_out();
  EXPECT_EQ(open.medium->bytes, closed.medium->bytes);
  EXPECT_EQ(open.medium->syncs, 0);
  // Nothing waits any more; the flush only syncs.
  const int writes = open.medium->writes;
  open.drive->flush();
  EXPECT_EQ(open.medium->writes, writes);
  EXPECT_EQ(open.medium->syncs, 1);
  // With everything written out before, the close has nothing to change in the image.
  ASSERT_EQ(0, open.drive->close(f));
  EXPECT_EQ(open.medium->bytes, closed.medium->bytes);
  EXPECT_EQ(closed.medium->syncs, 1);  // a written file is synced at its close
}

TEST(DisketteWrites, ErrorsOfTheDeferredSectorsComeAtTheWrite) {
  CountingDrive c(formatted("1.44M"));
  dos::Drive& d = *c.drive;
  // Clusters 2..4 (sectors 33..35, track 1) taken, so the next file's data
  // lies on track 2; its entry lies in sector 19, on track 1.
  int f = -1;
  uint32_t n = 0;
  // Three sectors fill the data area up to sector 35, the last of track 1 at 18 sectors a track.
  // The next free cluster, 5, is therefore sector 36, the first of track 2.
  const std::string pad = pattern(3 * 512);
  ASSERT_EQ(0, d.create("\\PAD.DAT", 0, false, f));
  ASSERT_EQ(0, d.write(f, pad.data(), uint32_t(pad.size()), n));
  ASSERT_EQ(0, d.close(f));
  ASSERT_EQ(0, d.create("\\F.DAT", 0, false, f));
  const std::vector<uint8_t> before = c.medium->bytes;
  // From here on track 1 fails, and with it sector 19 with the directory entry, while the data
  // sector on track 2 can still be written. That separates the two halves of one write.
  c.medium->bad = {1};
  EXPECT_EQ(dos::kReadFault, d.write(f, "abc", 3, n)) << "reading the entry's sector";
  // The data sector did go out, but the caller is told 0 bytes, because the file could not be
  // brought to include them.
  EXPECT_EQ(0u, n);
  ASSERT_FALSE(c.raiser.seen.empty());
  EXPECT_EQ(11, c.raiser.seen.back().code);
  // The failed access was a read: the entry's sector has to be fetched before it can be changed,
  // and the error is reported while the caller is still in the write.
  EXPECT_FALSE(c.raiser.seen.back().writing);
  // The failed write must leave nothing pending, or this close would run into the bad track again.
  EXPECT_EQ(0, d.close(f)) << "nothing left to write";
  c.medium->bad.clear();
  // Checked only after the track is readable again, since the search needs sector 19 as well.
  EXPECT_EQ(0u, listed_size(d, "F.DAT"));
  dos::DiskFree df;
  ASSERT_EQ(0, d.free_space(df));
  EXPECT_EQ(2847u - 3u, df.free_clusters) << "the failed write took no cluster";
  // Only the data sector of the failed write changed.
  for (size_t i = 0; i < before.size(); i += 512) {
    // Sector 36 took the new bytes before the failure. It belongs to no file, as the cluster was
    // given back, so its content is harmless and left out.
    if (i / 512 == 36) continue;
    EXPECT_TRUE(std::equal(before.begin() + long(i), before.begin() + long(i) + 512,
                           c.medium->bytes.begin() + long(i)))
        << "sector " << i / 512;
  }

  // Write protection shows at the write, before any byte goes out.
  c.medium->protect = true;
  // Opening for writing succeeds on a protected diskette; the protection shows only once something
  // is to be written.
  ASSERT_EQ(0, d.open("\\PAD.DAT", OpenMode::ReadWrite, f));
  EXPECT_EQ(dos::kWriteProtect, d.write(f, "x", 1, n));
  // The raiser sees the drive's own error number, 0 here and 11 for the read fault above, while
  // the caller gets the dos:: code.
  EXPECT_EQ(0, c.raiser.seen.back().code);
  EXPECT_EQ(0, d.close(f));
}

// While a file is open the drive keeps the single sectors it last moved:
// a cluster extended piece by piece, or an entry rewritten, is read from
// the medium once (each read costs a real drive a turn of the disk), and a
// larger write over a kept sector replaces it.
TEST(DisketteSectorCache, PiecesOfOneClusterAreReadOnceAndLargerWritesReplaceThem) {
  MemDrive m(formatted("1.44M"));
  std::map<uint32_t, int> reads;
  m.drive->set_trace([&](bool writing, uint32_t first, uint32_t count) {
    if (!writing)
      for (uint32_t s = first; s < first + count; ++s) ++reads[s];
  });
  int f = -1;
  ASSERT_EQ(0, m.d().create("\\PIECES.DAT", 0, false, f));
  uint32_t n = 0;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0, m.d().write(f, "0123456789", 10, n));
  const uint32_t data = 33;  // first data sector of a 1.44M diskette
  EXPECT_EQ(1, reads[data]) << "the cluster read once, then kept";
  // Overwrite the start with a run of whole sectors, then read the start
  // back: the kept sector must be the new one.
  const std::string run = pattern_data(4096, 3);
  uint32_t pos = 0;
  ASSERT_EQ(0, m.d().seek(f, 0, dos::Whence::Start, pos));
  ASSERT_EQ(0, m.d().write(f, run.data(), uint32_t(run.size()), n));
  ASSERT_EQ(0, m.d().seek(f, 0, dos::Whence::Start, pos));
  char back[100];
  uint32_t got = 0;
  ASSERT_EQ(0, m.d().read(f, back, sizeof back, got));
  EXPECT_EQ(run.substr(0, 100), std::string(back, got));
  ASSERT_EQ(0, m.d().close(f));
  // Between files everything is read from the medium again: a change made
  // behind the drive's back shows.
  m.medium->bytes[size_t(data) * 512] = 'Z';
  EXPECT_EQ('Z', m.get("\\PIECES.DAT")[0]);
}
