// Fixed drives: lookup, visibility, files, attributes, stamps, free space.
#include "dos/fixed_drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

#include "dos/host_names.h"
#include "support/temp_dos.h"

namespace fs = std::filesystem;
using dos::OpenMode;

namespace {

// Reads in steps of 100 bytes until a read fails or returns nothing. Any failed open gives
// "<missing>", which keeps it distinct from an empty file, whose result is an empty string.
std::string read_all(dos::Dos& d, const std::string& path) {
  int h;
  if (d.open(path, OpenMode::Read, h)) return "<missing>";
  std::string out;
  char buf[100];
  uint32_t n;
  while (d.read(h, buf, sizeof buf, n) == 0 && n) out.append(buf, n);
  EXPECT_EQ(0, d.close(h));
  return out;
}

// Returns the error of the create, or else that of the write, so tests can also use it to check
// that a path is refused. The handle is closed whether or not the write worked.
int write_file(dos::Dos& d, const std::string& path, const std::string& data) {
  int h;
  if (int rc = d.create(path, 0, h)) return rc;
  uint32_t n;
  int rc = d.write(h, data.data(), uint32_t(data.size()), n);
  EXPECT_EQ(0, d.close(h));
  return rc;
}

uint8_t attrib_of(dos::Dos& d, const std::string& path) {
  uint8_t a = 0xFF;
  EXPECT_EQ(d.get_attrib(path, a), 0) << path;
  return a;
}

// Asks for folders and hidden entries as well as plain files. System files are not asked for and
// would be missing from the list.
std::vector<std::string> names_in(dos::Dos& d, const std::string& pattern) {
  std::vector<std::string> names;
  dos::FindData fd;
  for (int rc = d.find_first(pattern, dos::attr::kDirectory | dos::attr::kHidden, fd); rc == 0;
       rc = d.find_next(fd))
    names.push_back(fd.name);
  return names;
}

// Finds out by trying, since support depends on the host file system under the folder. The probe
// file is removed on either outcome so that it does not show up in later listings.
bool xattrs_supported(const std::string& dir) {
  std::string f = dir + "/xattr.probe";
  brim_test::write_file(f, "");
  bool ok = ::setxattr(f.c_str(), "user.probe", "1", 1, 0) == 0;
  ::unlink(f.c_str());
  return ok;
}

TEST(FixedDrive, CaseInsensitiveLookupUsesTheExistingHostName) {
  brim_test::TempDos t;
  brim_test::write_file(t.c_root + "/Docs/ReadMe.txt", "hello");
  EXPECT_EQ(read_all(t.dos, "C:\\DOCS\\README.TXT"), "hello");
  EXPECT_EQ(read_all(t.dos, "c:\\docs\\readme.txt"), "hello");
  // Rewriting goes to the same host file, spelt as it was.
  ASSERT_EQ(write_file(t.dos, "C:\\DOCS\\README.TXT", "new"), 0);
  EXPECT_EQ(brim_test::read_file(t.c_root + "/Docs/ReadMe.txt"), "new");
  EXPECT_FALSE(fs::exists(t.c_root + "/Docs/README.TXT"));
  // New names are made in upper case.
  ASSERT_EQ(write_file(t.dos, "c:\\docs\\new.txt", "x"), 0);
  EXPECT_TRUE(fs::exists(t.c_root + "/Docs/NEW.TXT"));
  ASSERT_EQ(t.dos.make_dir("c:\\docs\\sub"), 0);
  EXPECT_TRUE(fs::is_directory(t.c_root + "/Docs/SUB"));
}

TEST(FixedDrive, TwoHostSpellingsOfOneNamePreferTheUpperCaseOne) {
  brim_test::TempDos t;
  brim_test::write_file(t.c_root + "/file.txt", "lower");
  brim_test::write_file(t.c_root + "/File.txt", "mixed");
  // With no upper-case spelling on the host, "file.txt" gets the plain name, although "File.txt"
  // comes first in byte order.
  EXPECT_EQ(read_all(t.dos, "C:\\FILE.TXT"), "lower");
  brim_test::write_file(t.c_root + "/FILE.TXT", "upper");
  EXPECT_EQ(read_all(t.dos, "C:\\FILE.TXT"), "upper");
  // The other spellings show under aliases: three entries, never one name twice.
  EXPECT_EQ(names_in(t.dos, "C:\\*.*"),
            (std::vector<std::string>{"FILE.TXT", "FILE~PN.TXT", "FILE~X5.TXT"}));
  EXPECT_EQ(dos::dos_alias("file.txt", 0), "FILE~PN.TXT");
  // Writing FILE.TXT took the plain name away from "file.txt", which is now reached by its alias.
  // A DOS name can therefore move to another host file when a better spelling appears.
  EXPECT_EQ(read_all(t.dos, "C:\\FILE~PN.TXT"), "lower");
  EXPECT_EQ(read_all(t.dos, "C:\\FILE~X5.TXT"), "mixed");
}

TEST(FixedDrive, EveryShowableHostNameHasItsOwnDosName) {
  brim_test::TempDos t;
  brim_test::write_file(t.c_root + "/a long name.txt", "long");
  brim_test::write_file(t.c_root + "/.hidden", "x");
  brim_test::write_file(t.c_root + "/caf\xc3\xa9.txt", "x");
  brim_test::write_file(t.c_root + "/nul.txt", "x");  // a device name as 8.3
  brim_test::write_file(t.c_root + "/Long Folder Name/INNER.TXT", "inner");
  brim_test::write_file(t.c_root + "/OK.TXT", "x");
  brim_test::write_file(t.c_root + "/readme", "x");
  brim_test::write_file(t.c_root + "/ctl\x01name", "x");     // control character
  brim_test::write_file(t.c_root + "/bad\xff.txt", "x");     // not UTF-8
  brim_test::write_file(t.c_root + "/c1\xc2\x85.txt", "x");  // C1 control
  ::mkfifo((t.c_root + "/PIPE").c_str(), 0600);
  // Names that fit 8.3 are just put in upper case, like README. The others get up to five usable
  // characters, a tilde, two more characters and the extension: spaces, the leading dot and the
  // accented letter drop out, so "a long name.txt" begins with ALONG. A device name gets an alias
  // even though it would fit.
  EXPECT_EQ(names_in(t.dos, "C:\\*.*"),
            (std::vector<std::string>{"ALONG~Z0.TXT", "CAF~3B.TXT", "HIDDE~L8", "LONGF~0O",
                                      "NUL~YX.TXT", "OK.TXT", "README"}));
  // The three are the names with a control character, with invalid UTF-8 and with a C1 control.
  EXPECT_EQ(t.dos.unshown_names("C:\\"), 3u);  // the fifo is no file: not counted
  EXPECT_EQ(read_all(t.dos, "C:\\ALONG~Z0.TXT"), "long");
  EXPECT_EQ(read_all(t.dos, "C:\\LONGF~0O\\INNER.TXT"), "inner");
  int h;
  EXPECT_EQ(t.dos.open("C:\\PIPE", OpenMode::Read, h), dos::kFileNotFound);
  // Making a name that only an invisible host entry has fails, it never replaces it.
  EXPECT_NE(t.dos.create("C:\\PIPE", 0, h), 0);
  EXPECT_TRUE(fs::is_fifo(t.c_root + "/PIPE"));
  // Rewriting through the alias keeps the host name.
  ASSERT_EQ(write_file(t.dos, "C:\\ALONG~Z0.TXT", "new"), 0);
  EXPECT_EQ(brim_test::read_file(t.c_root + "/a long name.txt"), "new");
  std::vector<std::string> names;
  // Gives one host name for each part of the path, in order, with an alias turned back into the
  // long name. The last part must exist too, as the check for NONE.TXT shows.
  ASSERT_EQ(t.dos.host_names("C:\\LONGF~0O\\INNER.TXT", names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Long Folder Name", "INNER.TXT"}));
  EXPECT_EQ(t.dos.host_names("C:\\LONGF~0O\\NONE.TXT", names), dos::kFileNotFound);
}

TEST(FixedDrive, AliasesStayWhenOtherFilesComeAndGo) {
  brim_test::TempDos t;
  // "report 49.txt" and "report 7.txt" share their first alias; the first in
  // byte order keeps it, the other takes its second.
  brim_test::write_file(t.c_root + "/report 7.txt", "seven");
  EXPECT_EQ(names_in(t.dos, "C:\\*.*"), std::vector<std::string>{"REPOR~GH.TXT"});
  brim_test::write_file(t.c_root + "/Quarterly Report.pdf", "q");
  brim_test::write_file(t.c_root + "/report 1.txt", "one");
  EXPECT_EQ(names_in(t.dos, "C:\\*.*"),
            (std::vector<std::string>{"QUART~M5.PDF", "REPOR~GH.TXT", "REPOR~M8.TXT"}));
  ASSERT_EQ(t.dos.remove("C:\\QUART~M5.PDF"), 0);
  EXPECT_FALSE(fs::exists(t.c_root + "/Quarterly Report.pdf"));
  EXPECT_EQ(names_in(t.dos, "C:\\*.*"), (std::vector<std::string>{"REPOR~GH.TXT", "REPOR~M8.TXT"}));
  brim_test::write_file(t.c_root + "/report 49.txt", "forty-nine");
  // "report 49.txt" sorts before "report 7.txt", so it takes the shared alias although it was made
  // later, and "report 7.txt" moves to its second. "report 1.txt" shares with neither and keeps
  // its name.
  EXPECT_EQ(read_all(t.dos, "C:\\REPOR~GH.TXT"), "forty-nine");
  EXPECT_EQ(read_all(t.dos, "C:\\REPOR~PJ.TXT"), "seven");
  EXPECT_EQ(read_all(t.dos, "C:\\REPOR~M8.TXT"), "one");
}

// The drive keeps a folder's listing over its own changes; what it shows
// must stay what a fresh look at the folder shows, and another program's
// change right after one of the drive's own is seen.
TEST(FixedDrive, OwnChangesKeepTheListingTrue) {
  brim_test::TempDos t;
  ASSERT_EQ(t.dos.make_dir_named("C:\\LONGF~0O", "Long Folder Name"), 0);
  const std::string dir = "C:\\LONGF~0O\\";
  // Written before the loop so that the first alias of "report 7.txt" is already taken when i
  // reaches 7. That round must fail with kFileExists and leaves no handle to close.
  brim_test::write_file(t.c_root + "/Long Folder Name/report 49.txt", "49");
  int h;
  for (int i = 0; i < 30; ++i) {
    // "report 49.txt" holds the first alias of "report 7.txt".
    const std::string host = "report " + std::to_string(i) + ".txt";
    // The DOS name passed in is the one the host name would show as when nothing else holds it, so
    // the file can be made under the long name.
    const int rc = t.dos.create_new_named(dir + dos::first_dos_name(host), host, 0, h);
    ASSERT_EQ(rc, i == 7 ? dos::kFileExists : 0) << host;
    if (rc == 0) {
      EXPECT_EQ(t.dos.close(h), 0);
    }
    ASSERT_EQ(write_file(t.dos, dir + "F" + std::to_string(i) + ".TXT", "x"), 0);
  }
  ASSERT_EQ(t.dos.rename(dir + "F3.TXT", dir + "G3.TXT"), 0);
  ASSERT_EQ(t.dos.remove(dir + "F4.TXT"), 0);
  ASSERT_EQ(t.dos.remove(dir + dos::first_dos_name("report 5.txt")), 0);
  // A second system on the same host folder, which has no listing kept from the changes above. Its
  // view is the measure for what t.dos shows.
  dos::Dos fresh({});
  fresh.mount('C', dos::make_fixed_drive(t.c_root));
  EXPECT_EQ(names_in(t.dos, dir + "*.*"), names_in(fresh, dir + "*.*"));
  // Another program's file, right after the drive's own change, by alias.
  ASSERT_EQ(t.dos.remove(dir + "F6.TXT"), 0);
  brim_test::write_file(t.c_root + "/Long Folder Name/quarterly report.pdf", "q");
  const std::string alias = dir + dos::first_dos_name("quarterly report.pdf");
  EXPECT_EQ(read_all(t.dos, alias), "q");
  // Compares once more, now that a removal by the drive and a new file from outside have followed
  // each other directly.
  EXPECT_EQ(names_in(t.dos, dir + "*.*"), names_in(fresh, dir + "*.*"));
}

// A disk reset (every diskette change) makes the next look at a folder a
// fresh one: a change another program made inside the resolution of the
// folder's mtime is seen after it. A listing is kept otherwise, so the
// folder's names need not be worked out again.
TEST(FixedDrive, ADiskResetMakesTheNextLookFresh) {
  brim_test::TempDos t;
  ASSERT_EQ(t.dos.make_dir("C:\\D"), 0);
  ASSERT_EQ(write_file(t.dos, "C:\\D\\A.TXT", "a"), 0);
  const std::string host_dir = t.c_root + "/D";
  EXPECT_EQ(names_in(t.dos, "C:\\D\\*.*"), (std::vector<std::string>{".", "..", "A.TXT"}));
  struct stat before;
  ASSERT_EQ(::stat(host_dir.c_str(), &before), 0);
  // Another program's file, the folder's mtime put back: by its mtime the
  // folder looks unchanged. A watched folder tells the change at once (the
  // next look may already show it); an unwatched one is looked at afresh
  // after the reset.
  brim_test::write_file(host_dir + "/B.TXT", "b");
  const timespec same[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, host_dir.c_str(), same, 0), 0);
  (void)names_in(t.dos, "C:\\D\\*.*");
  t.dos.disk_reset();
  EXPECT_EQ(names_in(t.dos, "C:\\D\\*.*"), (std::vector<std::string>{".", "..", "A.TXT", "B.TXT"}));
}

TEST(FixedDrive, FilesAndFoldersAreMadeUnderTheirHostNames) {
  brim_test::TempDos t;
  ASSERT_EQ(t.dos.make_dir_named("C:\\MYDOC~DF", "My Documents"), 0);
  EXPECT_TRUE(fs::is_directory(t.c_root + "/My Documents"));
  int h;
  // The DOS path says where the file goes and under which name programs see it; the second
  // argument gives the spelling on the host. The same pair asked for again must fail, as
  // create_new does not reuse a file.
  ASSERT_EQ(t.dos.create_new_named("C:\\MYDOC~DF\\QUART~M5.PDF", "Quarterly Report.pdf", 0, h), 0);
  EXPECT_EQ(t.dos.close(h), 0);
  EXPECT_TRUE(fs::exists(t.c_root + "/My Documents/Quarterly Report.pdf"));
  EXPECT_EQ(t.dos.create_new_named("C:\\MYDOC~DF\\QUART~M5.PDF", "Quarterly Report.pdf", 0, h),
            dos::kFileExists);
  // A short name goes through the same way: ACCT.H is what programs see, while the host file keeps
  // its lower case.
  ASSERT_EQ(t.dos.create_new_named("C:\\MYDOC~DF\\ACCT.H", "acct.h", 0, h), 0);
  EXPECT_EQ(t.dos.close(h), 0);
  EXPECT_TRUE(fs::exists(t.c_root + "/My Documents/acct.h"));
  // A host name that does not show as the DOS name asked for is not used.
  for (const char* bad : {"../x", "a/b", "other name.txt", "..", ""}) {
    // Each of these still succeeds, with the file made as PLAIN.TXT. It is removed at the end of
    // the round so that the next create_new finds the name free.
    ASSERT_EQ(t.dos.create_new_named("C:\\MYDOC~DF\\PLAIN.TXT", bad, 0, h), 0) << bad;
    EXPECT_EQ(t.dos.close(h), 0);
    EXPECT_TRUE(fs::exists(t.c_root + "/My Documents/PLAIN.TXT")) << bad;
    ASSERT_EQ(t.dos.remove("C:\\MYDOC~DF\\PLAIN.TXT"), 0);
  }
  // My Documents is the single entry in the root. A file made from "../x" would have landed here
  // and raised the count to 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.c_root), fs::directory_iterator()), 1);
  // An alias another entry holds already: the DOS name is used instead.
  brim_test::write_file(t.c_root + "/report 49.txt", "x");
  EXPECT_NE(t.dos.create_new_named("C:\\REPOR~PJ.TXT", "report 49.txt", 0, h), 0);
  EXPECT_EQ(brim_test::read_file(t.c_root + "/report 49.txt"), "x");
  // "report 49.txt" holds the alias both names share, so "report 7.txt" shows as REPOR~PJ.TXT,
  // just the name asked for. The pair agrees and the host name is used.
  ASSERT_EQ(t.dos.create_new_named("C:\\REPOR~PJ.TXT", "report 7.txt", 0, h), 0);
  EXPECT_EQ(t.dos.close(h), 0);
  EXPECT_TRUE(fs::exists(t.c_root + "/report 7.txt"));
}

// A link is structure, not data: wherever it leads, DOS never sees it,
// follows it, writes through it or removes it; a folder counts its links.
TEST(FixedDrive, SymlinksAreInvisible) {
  brim_test::TempDos t;
  brim_test::write_file(t.scratch() + "/outside/SECRET.TXT", "secret");
  brim_test::write_file(t.c_root + "/IN/INSIDE.TXT", "inside");
  fs::create_directory_symlink(t.scratch() + "/outside", t.c_root + "/OUT");
  fs::create_symlink(t.scratch() + "/outside/SECRET.TXT", t.c_root + "/LINK.TXT");
  fs::create_symlink(t.c_root + "/IN/INSIDE.TXT", t.c_root + "/GOOD.TXT");
  fs::create_directory_symlink(t.c_root, t.c_root + "/IN/LOOP");
  int h;
  EXPECT_EQ(t.dos.open("C:\\OUT\\SECRET.TXT", OpenMode::Read, h), dos::kPathNotFound);
  EXPECT_EQ(t.dos.open("C:\\LINK.TXT", OpenMode::Read, h), dos::kFileNotFound);
  EXPECT_EQ(t.dos.open("C:\\GOOD.TXT", OpenMode::Read, h), dos::kFileNotFound);
  EXPECT_EQ(read_all(t.dos, "C:\\IN\\INSIDE.TXT"), "inside");
  EXPECT_NE(write_file(t.dos, "C:\\GOOD.TXT", "overwritten"), 0);
  EXPECT_EQ(brim_test::read_file(t.c_root + "/IN/INSIDE.TXT"), "inside");
  EXPECT_EQ(t.dos.links_left_out("C:\\"), 3u);
  EXPECT_EQ(t.dos.links_left_out("C:\\IN"), 1u);
  EXPECT_EQ(t.dos.unshown_names("C:\\"), 0u);
  EXPECT_EQ(t.dos.change_dir("C:\\IN\\LOOP"), dos::kPathNotFound);
  EXPECT_NE(t.dos.create("C:\\OUT\\NEW.TXT", 0, h), 0);
  EXPECT_NE(write_file(t.dos, "C:\\LINK.TXT", "overwritten"), 0);
  EXPECT_EQ(brim_test::read_file(t.scratch() + "/outside/SECRET.TXT"), "secret");
  EXPECT_EQ(t.dos.remove("C:\\LINK.TXT"), dos::kFileNotFound);
  EXPECT_TRUE(fs::is_symlink(t.c_root + "/LINK.TXT"));
  EXPECT_TRUE(fs::is_symlink(t.c_root + "/GOOD.TXT"));
  uint8_t attrib = 0;
  EXPECT_EQ(t.dos.get_attrib("C:\\GOOD.TXT", attrib), dos::kFileNotFound);
}

TEST(FixedDrive, CreateNewOpenModesDeleteRename) {
  brim_test::TempDos t(true);
  int h;
  ASSERT_EQ(t.dos.create_new("C:\\A.TXT", 0, h), 0);
  EXPECT_EQ(0, t.dos.close(h));
  EXPECT_EQ(t.dos.create_new("C:\\A.TXT", 0, h), dos::kFileExists);
  ASSERT_EQ(write_file(t.dos, "C:\\A.TXT", "abcdef"), 0);
  ASSERT_EQ(t.dos.open("C:\\A.TXT", OpenMode::Read, h), 0);
  uint32_t n;
  // The handle was opened for reading, so the write is refused. The content is still "abcdef" when
  // it is read after the rename.
  EXPECT_EQ(t.dos.write(h, "x", 1, n), dos::kAccessDenied);
  EXPECT_EQ(0, t.dos.close(h));
  ASSERT_EQ(t.dos.make_dir("C:\\SUB"), 0);
  EXPECT_EQ(t.dos.rename("C:\\A.TXT", "C:\\SUB\\B.TXT"), 0);  // across folders
  EXPECT_EQ(read_all(t.dos, "C:\\SUB\\B.TXT"), "abcdef");
  // A rename may move a file between folders but not between drives.
  EXPECT_EQ(t.dos.rename("C:\\SUB\\B.TXT", "D:\\B.TXT"), dos::kNotSameDevice);
  EXPECT_EQ(t.dos.rename("C:\\NONE.TXT", "C:\\X.TXT"), dos::kFileNotFound);
  EXPECT_EQ(t.dos.rename("C:\\SUB\\B.TXT", "C:\\NODIR\\X.TXT"), dos::kPathNotFound);
  ASSERT_EQ(write_file(t.dos, "C:\\C.TXT", "c"), 0);
  // A rename does not replace an existing file, unlike rename() on the host, which would. Both
  // files must be left as they were.
  EXPECT_EQ(t.dos.rename("C:\\C.TXT", "C:\\SUB\\B.TXT"), dos::kAccessDenied);  // target exists
  EXPECT_EQ(read_all(t.dos, "C:\\SUB\\B.TXT"), "abcdef");
  EXPECT_EQ(t.dos.create("C:\\SUB", 0, h), dos::kAccessDenied);
  EXPECT_EQ(t.dos.open("C:\\SUB", OpenMode::Read, h), dos::kAccessDenied);
  EXPECT_EQ(t.dos.remove("C:\\SUB"), dos::kAccessDenied);
  EXPECT_EQ(t.dos.remove("C:\\SUB\\B.TXT"), 0);
  // The path decides the error: a missing name in a good folder gives kFileNotFound, a missing
  // folder gives kPathNotFound.
  EXPECT_EQ(t.dos.remove("C:\\SUB\\B.TXT"), dos::kFileNotFound);
  EXPECT_EQ(t.dos.remove("C:\\NODIR\\B.TXT"), dos::kPathNotFound);
}

TEST(FixedDrive, Directories) {
  brim_test::TempDos t;
  ASSERT_EQ(t.dos.make_dir("C:\\ONE"), 0);
  EXPECT_EQ(t.dos.make_dir("C:\\ONE"), dos::kAccessDenied);
  EXPECT_EQ(t.dos.make_dir("C:\\NO\\TWO"), dos::kPathNotFound);
  ASSERT_EQ(t.dos.make_dir("C:\\ONE\\TWO"), 0);
  ASSERT_EQ(t.dos.change_dir("C:\\ONE"), 0);
  std::string cwd;
  ASSERT_EQ(t.dos.current_dir('C', cwd), 0);
  // The current directory comes back without the drive letter or a leading backslash. Drive 0
  // below stands for the current drive.
  EXPECT_EQ(cwd, "ONE");
  ASSERT_EQ(t.dos.change_dir("TWO"), 0);
  ASSERT_EQ(t.dos.current_dir(0, cwd), 0);
  EXPECT_EQ(cwd, "ONE\\TWO");
  // The current directory cannot be removed, whether named in full or as ".". After ".." the same
  // holds for ONE. Only from the root does the attempt get as far as finding that ONE is not
  // empty, which is a different error.
  EXPECT_EQ(t.dos.remove_dir("C:\\ONE\\TWO"), dos::kCurrentDirectory);
  EXPECT_EQ(t.dos.remove_dir("."), dos::kCurrentDirectory);
  ASSERT_EQ(t.dos.change_dir(".."), 0);
  EXPECT_EQ(t.dos.remove_dir("C:\\ONE"), dos::kCurrentDirectory);
  ASSERT_EQ(t.dos.change_dir("\\"), 0);
  EXPECT_EQ(t.dos.remove_dir("C:\\ONE"), dos::kAccessDenied);  // not empty
  EXPECT_EQ(t.dos.remove_dir("C:\\ONE\\TWO"), 0);
  // A folder holding only host files the program cannot see is not empty,
  // and they survive.
  brim_test::write_file(t.c_root + "/ONE/bad\x01name", "keep");
  EXPECT_EQ(t.dos.remove_dir("C:\\ONE"), dos::kAccessDenied);
  EXPECT_TRUE(fs::exists(t.c_root + "/ONE/bad\x01name"));
  EXPECT_EQ(t.dos.remove_dir("C:\\NONE"), dos::kPathNotFound);
  EXPECT_EQ(t.dos.change_dir("C:\\NONE"), dos::kPathNotFound);
}

TEST(FixedDrive, HandlesSeekTruncateAndZeroWrite) {
  brim_test::TempDos t;
  int h1, h2;
  ASSERT_EQ(t.dos.create("C:\\F.BIN", 0, h1), 0);
  ASSERT_EQ(t.dos.create("C:\\G.BIN", 0, h2), 0);
  // The first free handle is 5, since DOS has 0 to 4 taken by the standard devices.
  EXPECT_EQ(h1, 5);
  EXPECT_EQ(h2, 6);
  uint32_t n, pos;
  ASSERT_EQ(t.dos.write(h1, "0123456789", 10, n), 0);
  // Four back from the end of ten bytes is 6, and the empty write cuts the file there, so seeking
  // to the end gives 6 again.
  ASSERT_EQ(t.dos.seek(h1, -4, dos::Whence::End, pos), 0);
  EXPECT_EQ(pos, 6u);
  ASSERT_EQ(t.dos.write(h1, "", 0, n), 0);  // DOS: cuts the file here
  ASSERT_EQ(t.dos.seek(h1, 0, dos::Whence::End, pos), 0);
  EXPECT_EQ(pos, 6u);
  ASSERT_EQ(t.dos.seek(h1, 2, dos::Whence::Start, pos), 0);
  ASSERT_EQ(t.dos.truncate(h1), 0);
  // The truncate at 2 left the position where it was, so one further is 3, beyond the new end,
  // which is allowed. Ten back from there would be -7 and is refused. The file ends as "01".
  ASSERT_EQ(t.dos.seek(h1, 1, dos::Whence::Current, pos), 0);
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(t.dos.seek(h1, -10, dos::Whence::Current, pos), dos::kInvalidFunction);
  EXPECT_EQ(0, t.dos.close(h1));
  EXPECT_EQ(t.get("C:\\F.BIN"), "01");
  ASSERT_EQ(t.dos.close(h2), 0);
  EXPECT_EQ(t.dos.close(h2), dos::kInvalidHandle);
  EXPECT_EQ(t.dos.read(99, nullptr, 0, n), dos::kInvalidHandle);
  // Freed numbers are reused, lowest first.
  ASSERT_EQ(t.dos.open("C:\\G.BIN", OpenMode::Read, h2), 0);
  // Both files are closed by now, so the search for a free number starts again at 5.
  EXPECT_EQ(h2, 5);
  EXPECT_EQ(0, t.dos.close(h2));
}

TEST(FixedDrive, TooManyOpenFiles) {
  brim_test::TempDos t;
  ASSERT_EQ(write_file(t.dos, "C:\\F", "x"), 0);
  // The loop below stops at 1000 handles even if no limit is met, so a broken limit fails the test
  // instead of running on.
  std::vector<int> hs;
  int h, rc;
  while ((rc = t.dos.open("C:\\F", OpenMode::Read, h)) == 0 && hs.size() < 1000) hs.push_back(h);
  EXPECT_EQ(rc, dos::kTooManyOpenFiles);
  // With 0 to 4 taken, 250 more handles use the numbers 5 to 254.
  EXPECT_EQ(hs.size(), 250u);
  for (int x : hs) EXPECT_EQ(0, t.dos.close(x));
}

TEST(FixedDrive, ReadOnlyIsTheOwnerWritePermission) {
  brim_test::TempDos t;
  ASSERT_EQ(write_file(t.dos, "C:\\R.TXT", "r"), 0);
  ASSERT_EQ(t.dos.set_attrib("C:\\R.TXT", dos::attr::kReadOnly), 0);
  // The bit is kept as a host permission, not in an xattr, so this test also holds where xattrs
  // are not supported.
  EXPECT_FALSE((fs::status(t.c_root + "/R.TXT").permissions() & fs::perms::owner_write) !=
               fs::perms::none);
  EXPECT_TRUE(attrib_of(t.dos, "C:\\R.TXT") & dos::attr::kReadOnly);
  int h;
  {
    EXPECT_EQ(t.dos.open("C:\\R.TXT", OpenMode::ReadWrite, h), dos::kAccessDenied);
    EXPECT_EQ(t.dos.create("C:\\R.TXT", 0, h), dos::kAccessDenied);
    // On a POSIX host, deleting a file depends on the folder's permissions and not on the file's
    // own. The refusal must therefore come from the drive, as the host would allow it.
    EXPECT_EQ(t.dos.remove("C:\\R.TXT"), dos::kAccessDenied);
  }
  ASSERT_EQ(t.dos.set_attrib("C:\\R.TXT", 0), 0);
  EXPECT_FALSE(attrib_of(t.dos, "C:\\R.TXT") & dos::attr::kReadOnly);
  // The directory and volume bits describe what an entry is and cannot be given to a file.
  EXPECT_EQ(t.dos.set_attrib("C:\\R.TXT", dos::attr::kDirectory), dos::kAccessDenied);
  EXPECT_EQ(t.dos.set_attrib("C:\\R.TXT", dos::attr::kVolume), dos::kAccessDenied);
  // A file made read-only at creation is still written through its handle.
  ASSERT_EQ(t.dos.create("C:\\RO.TXT", dos::attr::kReadOnly | dos::attr::kHidden, h), 0);
  uint32_t n;
  EXPECT_EQ(t.dos.write(h, "data", 4, n), 0);
  EXPECT_EQ(0, t.dos.close(h));
  EXPECT_EQ(t.get("C:\\RO.TXT"), "data");
  if (xattrs_supported(t.c_root)) {
    // Archive was not asked for at creation, yet it is set, since the file is new and has been
    // written.
    EXPECT_EQ(attrib_of(t.dos, "C:\\RO.TXT"),
              dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kArchive);
  }
}

TEST(FixedDrive, AttributesLiveInDosAttribXattr) {
  brim_test::TempDos t;
  if (!xattrs_supported(t.c_root)) GTEST_SKIP() << "no user xattrs here";
  ASSERT_EQ(write_file(t.dos, "C:\\H.TXT", "h"), 0);
  std::string host = t.c_root + "/H.TXT";
  EXPECT_EQ(attrib_of(t.dos, "C:\\H.TXT"), dos::attr::kArchive);
  ASSERT_EQ(
      t.dos.set_attrib("C:\\H.TXT", dos::attr::kHidden | dos::attr::kSystem | dos::attr::kArchive),
      0);
  char buf[32] = {};
  ssize_t len = ::getxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1);
  // Hidden 0x02, system 0x04 and archive 0x20 add up to 0x26, stored as text. A failed getxattr
  // returns -1, which the max turns into an empty string instead of a huge length.
  EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(len, 0))), "0x26");
  EXPECT_EQ(attrib_of(t.dos, "C:\\H.TXT"), 0x26);
  // Values written by other programs are read: "0x22" is hidden + archive.
  ::setxattr(host.c_str(), "user.DOSATTRIB", "0x22", 4, 0);
  EXPECT_EQ(attrib_of(t.dos, "C:\\H.TXT"), 0x22);
  ::setxattr(host.c_str(), "user.DOSATTRIB", "0x2", 3, 0);  // hidden, archive cleared elsewhere
  EXPECT_EQ(attrib_of(t.dos, "C:\\H.TXT"), 0x02);
  ::setxattr(host.c_str(), "user.DOSATTRIB", "garbage", 7, 0);
  // A value that cannot be read counts as none at all, and a file without one shows as archive.
  EXPECT_EQ(attrib_of(t.dos, "C:\\H.TXT"), dos::attr::kArchive);
  // Folders: directory bit from the host, hidden from the xattr.
  ASSERT_EQ(t.dos.make_dir("C:\\D"), 0);
  EXPECT_EQ(attrib_of(t.dos, "C:\\D"), dos::attr::kDirectory);
  ASSERT_EQ(t.dos.set_attrib("C:\\D", dos::attr::kHidden), 0);
  // The directory bit was not passed to set_attrib but is still reported, because it comes from
  // the host entry.
  EXPECT_EQ(attrib_of(t.dos, "C:\\D"), dos::attr::kDirectory | dos::attr::kHidden);
}

// A host name beginning with "." reads as hidden, as Samba's "hide dot
// files" makes it: the listings that leave hidden entries out leave it out.
// A DOSATTRIB on the file says otherwise and wins.
TEST(FixedDrive, DotNamesReadAsHiddenUnlessDosAttribSaysOtherwise) {
  brim_test::TempDos t;
  brim_test::write_file(t.c_root + "/.bashrc", "b");
  brim_test::write_file(t.c_root + "/.config/app.ini", "c");
  brim_test::write_file(t.c_root + "/PLAIN.TXT", "p");
  const std::string bashrc = dos::first_dos_name(".bashrc");
  const std::string config = dos::first_dos_name(".config");
  EXPECT_EQ(attrib_of(t.dos, "C:\\" + bashrc), dos::attr::kHidden | dos::attr::kArchive);
  EXPECT_EQ(attrib_of(t.dos, "C:\\" + config), dos::attr::kHidden | dos::attr::kDirectory);
  EXPECT_EQ(attrib_of(t.dos, "C:\\" + config + "\\APP.INI"), dos::attr::kArchive);
  // A search without the hidden bit lists neither; with it, both.
  std::vector<std::string> plain, all;
  dos::FindData fd;
  for (int rc = t.dos.find_first("C:\\*.*", dos::attr::kDirectory, fd); rc == 0;
       rc = t.dos.find_next(fd))
    plain.push_back(fd.name);
  for (int rc = t.dos.find_first("C:\\*.*", dos::attr::kDirectory | dos::attr::kHidden, fd);
       rc == 0; rc = t.dos.find_next(fd))
    all.push_back(fd.name);
  EXPECT_EQ(plain, (std::vector<std::string>{"PLAIN.TXT"}));
  EXPECT_EQ(all.size(), 3u);
  if (!xattrs_supported(t.c_root)) GTEST_SKIP() << "no user xattrs here";
  ASSERT_EQ(::setxattr((t.c_root + "/.bashrc").c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0);
  EXPECT_EQ(attrib_of(t.dos, "C:\\" + bashrc), dos::attr::kArchive);
  // Attributes set through DOS are kept as set: hidden off stays off.
  ASSERT_EQ(t.dos.set_attrib("C:\\" + config, 0), 0);
  EXPECT_EQ(attrib_of(t.dos, "C:\\" + config), dos::attr::kDirectory);
}

TEST(FixedDrive, ArchiveBitFollowsEveryWriteOursOrAnotherProgramS) {
  brim_test::TempDos t;
  if (!xattrs_supported(t.c_root)) GTEST_SKIP() << "no user xattrs here";
  ASSERT_EQ(write_file(t.dos, "C:\\A.TXT", "one"), 0);
  EXPECT_TRUE(attrib_of(t.dos, "C:\\A.TXT") & dos::attr::kArchive);
  ASSERT_EQ(t.dos.set_attrib("C:\\A.TXT", 0), 0);
  // Reading straight after clearing must give 0: changing the attribute is not itself taken for a
  // write to the file.
  EXPECT_EQ(attrib_of(t.dos, "C:\\A.TXT"), 0);
  // Our own write sets it again.
  int h;
  ASSERT_EQ(t.dos.open("C:\\A.TXT", OpenMode::Write, h), 0);
  uint32_t n;
  EXPECT_EQ(0, t.dos.write(h, "x", 1, n));
  EXPECT_EQ(0, t.dos.close(h));
  EXPECT_TRUE(attrib_of(t.dos, "C:\\A.TXT") & dos::attr::kArchive);
  // Cleared, then changed by another program (mtime moves): reads as set.
  ASSERT_EQ(t.dos.set_attrib("C:\\A.TXT", 0), 0);
  EXPECT_EQ(attrib_of(t.dos, "C:\\A.TXT"), 0);
  std::string host = t.c_root + "/A.TXT";
  // Moves only the modification time, leaving the access time alone. Ten seconds ahead makes it
  // differ for certain from the time at which the bit was cleared, even if the test runs within
  // one second.
  struct timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 10, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), later, 0), 0);
  EXPECT_TRUE(attrib_of(t.dos, "C:\\A.TXT") & dos::attr::kArchive);
  // A host file never seen by DOS programs needs backup.
  brim_test::write_file(t.c_root + "/FRESH.TXT", "f");
  EXPECT_EQ(attrib_of(t.dos, "C:\\FRESH.TXT"), dos::attr::kArchive);
}

TEST(FixedDrive, FileTimesArePackedLocalTimeWithTwoSecondSteps) {
  brim_test::TempDos t;
  int h;
  ASSERT_EQ(t.dos.create("C:\\T.TXT", 0, h), 0);
  // DOS packs years since 1980 above the month and day, and hours and minutes above seconds
  // halved. Here the date is 6144 + 192 + 15 = 0x18CF and the time 26624 + 1440 + 10 = 0x6DAA,
  // with 10 standing for 20 seconds.
  uint16_t date = (12 << 9) | (6 << 5) | 15;    // 15 Jun 1992
  uint16_t time = (13 << 11) | (45 << 5) | 10;  // 13:45:20
  ASSERT_EQ(t.dos.set_file_time(h, date, time), 0);
  uint32_t n;
  EXPECT_EQ(0, t.dos.write(h, "later write", 11, n));  // the set stamp survives the close
  EXPECT_EQ(0, t.dos.close(h));
  struct stat st;
  ASSERT_EQ(::stat((t.c_root + "/T.TXT").c_str(), &st), 0);
  struct tm tm;
  // The stamp is local time, so the host time has to be split with localtime_r. A conversion to
  // UTC would shift the hour wherever the zone is not UTC.
  localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 1992);
  EXPECT_EQ(tm.tm_mon + 1, 6);
  EXPECT_EQ(tm.tm_mday, 15);
  EXPECT_EQ(tm.tm_hour, 13);
  EXPECT_EQ(tm.tm_min, 45);
  EXPECT_EQ(tm.tm_sec, 20);
  ASSERT_EQ(t.dos.open("C:\\T.TXT", OpenMode::Read, h), 0);
  uint16_t d2, t2;
  ASSERT_EQ(t.dos.get_file_time(h, d2, t2), 0);
  EXPECT_EQ(0, t.dos.close(h));
  EXPECT_EQ(d2, date);
  EXPECT_EQ(t2, time);
  dos::FindData fd;
  ASSERT_EQ(t.dos.find_first("C:\\T.TXT", 0, fd), 0);
  EXPECT_EQ(fd.date, date);
  EXPECT_EQ(fd.time, time);
  // Odd seconds round down; before 1980 reads as 1 Jan 1980 0:00.
  uint16_t dd, tt;
  struct tm odd {};
  odd.tm_year = 100, odd.tm_mon = 0, odd.tm_mday = 2, odd.tm_hour = 3, odd.tm_min = 4,
  odd.tm_sec = 5;
  // Lets mktime work out whether daylight saving applies, so the hour does not shift in any time
  // zone.
  odd.tm_isdst = -1;
  dos::host_time_to_dos(mktime(&odd), dd, tt);
  // tm_year 100 is the year 2000, twenty years after 1980. Five seconds halve to 2, which reads
  // back as 4.
  EXPECT_EQ(dd, (20 << 9) | (1 << 5) | 2);
  EXPECT_EQ(tt, (3 << 11) | (4 << 5) | 2);
  struct timespec old[2] = {{0, UTIME_OMIT}, {86400 * 365, 0}};  // 1971
  ::utimensat(AT_FDCWD, (t.c_root + "/T.TXT").c_str(), old, 0);
  ASSERT_EQ(t.dos.find_first("C:\\T.TXT", 0, fd), 0);
  // The date field has no room for years before 1980, so the 1971 stamp becomes the earliest date:
  // year 0, month 1, day 1, which packs to 33.
  EXPECT_EQ(fd.date, (1 << 5) | 1);
  EXPECT_EQ(fd.time, 0);
}

TEST(FixedDrive, FilesOf2GiBAreMarkedTooLarge) {
  brim_test::TempDos t;
  std::string host = t.c_root + "/BIG.DAT";
  int fd = ::open(host.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Extending an empty file to 2^31 bytes normally takes no disk space. A host that refuses such a
  // size makes the test skip.
  bool sparse = ::ftruncate(fd, off_t(1) << 31) == 0;
  ::close(fd);
  if (!sparse) GTEST_SKIP();
  brim_test::write_file(t.c_root + "/SMALL.DAT", "12345");
  dos::FindData f;
  ASSERT_EQ(t.dos.find_first("C:\\BIG.DAT", 0, f), 0);
  EXPECT_TRUE(f.too_large);
  // The reported size stops at the largest signed 32-bit value, one less than the real 2147483648.
  // The flag is what tells such a file from one of exactly that size.
  EXPECT_EQ(f.size, 0x7FFFFFFFu);
  ASSERT_EQ(t.dos.find_first("C:\\SMALL.DAT", 0, f), 0);
  EXPECT_FALSE(f.too_large);
  EXPECT_EQ(f.size, 5u);
  int h;
  EXPECT_EQ(t.dos.open("C:\\BIG.DAT", OpenMode::Read, h), dos::kAccessDenied);
}

TEST(FixedDrive, FreeSpaceFieldsStayWithinSixteenBits) {
  // Byte counts going in, and the fields expected to come out.
  struct Case {
    uint64_t total, avail;
    uint16_t spc, total_cl, free_cl;
  };
  const uint64_t MB = 1 << 20;
  const Case cases[] = {
      {1440 * 1024, 720 * 1024, 1, 2880, 1440},      {32 * MB - 512, 16 * MB, 1, 65535, 32768},
      {32 * MB, 16 * MB, 2, 32768, 16384},           {64 * MB, 1 * MB, 4, 32768, 512},
      {1024 * MB, 512 * MB, 64, 32768, 16384},       {2048 * MB, 2048 * MB, 64, 65535, 65535},
      {1000000 * MB, 500000 * MB, 64, 65535, 65535}, {0, 0, 1, 0, 0},
  };
  // Sectors per cluster double until the total fits in 16 bits. 32 MB is 65536 sectors, one too
  // many, so two per cluster give 32768, while one sector less still fits with one. Doubling stops
  // at 64, and beyond that the counts are held at 65535.
  for (const auto& c : cases) {
    dos::DiskFree f = dos::disk_free_fields(c.total, c.avail);
    EXPECT_EQ(f.bytes_per_sector, 512);
    EXPECT_EQ(f.sectors_per_cluster, c.spc) << c.total;
    EXPECT_EQ(f.total_clusters, c.total_cl) << c.total;
    EXPECT_EQ(f.free_clusters, c.free_cl) << c.total;
    // The largest case is 65535 clusters of 32768 bytes, or 2147450880, which a signed 32-bit
    // number still holds.
    EXPECT_LE(uint64_t(f.free_bytes()), uint64_t(0x7FFFFFFF));
  }
  brim_test::TempDos t;
  dos::DiskFree f;
  ASSERT_EQ(t.dos.free_space('C', f), 0);
  EXPECT_GT(f.total_clusters, 0);
  // The size of the real host disk is unknown, so only the relation between the fields is checked.
  EXPECT_LE(f.free_clusters, f.total_clusters);
  EXPECT_EQ(t.dos.free_space(0, f), 0);
  EXPECT_EQ(t.dos.free_space('Q', f), dos::kInvalidDrive);
}

TEST(FixedDrive, MissingRootFailsCleanly) {
  brim_test::TempDir tmp;
  std::map<char, dos::DriveSpec> table;
  table['C'] = dos::DriveSpec{dos::DriveSpec::Kind::Fixed, tmp.path() + "/absent", "1.44M"};
  dos::Dos d(table);
  int h;
  // A missing root is not created on demand. File calls report a missing path, while free_space,
  // which takes a drive and no path, reports the drive as invalid.
  EXPECT_EQ(d.create("C:\\X", 0, h), dos::kPathNotFound);
  dos::FindData fd;
  EXPECT_EQ(d.find_first("C:\\*.*", 0, fd), dos::kPathNotFound);
  dos::DiskFree f;
  EXPECT_EQ(d.free_space('C', f), dos::kInvalidDrive);
  EXPECT_FALSE(fs::exists(tmp.path() + "/absent"));
}

// A diskette box on a fixed drive, reached straight or through a link: its
// images and whatever lies below it are the box's, and nothing beside it.
TEST(FixedDrive, TheDisketteBoxIsKnownWhereverItLies) {
  brim_test::TempDir tmp;
  const std::string c = tmp.path() + "/c";
  fs::create_directories(c + "/keep/box/inner");
  fs::create_directories(c + "/keep/other");
  fs::create_directories(c + "/via");
  fs::create_symlink(c + "/keep", c + "/via/keep");
  for (const char* f : {"/keep/box/VOL1.IMG", "/keep/box/inner/x.img", "/keep/boxes.txt",
                        "/keep/other/VOL1.IMG", "/top.txt"})
    std::ofstream(c + f) << "x";
  std::map<char, dos::DriveSpec> table;
  table['C'] = dos::DriveSpec{dos::DriveSpec::Kind::Fixed, c, "1.44M"};
  table['A'] = dos::DriveSpec{dos::DriveSpec::Kind::DisketteBox, c + "/via/keep/box", "1.44M"};
  dos::Dos d(table);
  const struct {
    const char* path;
    bool held;
  } cases[] = {
      {"C:\\KEEP\\BOX\\VOL1.IMG", true},
      {"C:\\KEEP\\BOX\\INNER\\X.IMG", true},
      {"C:\\KEEP\\BOX", true},
      {"C:\\KEEP\\BOX\\NEW.IMG", false},
      {"C:\\KEEP\\BOXES.TXT", false},
      {"C:\\KEEP\\OTHER\\VOL1.IMG", false},
      {"C:\\KEEP", false},
      {"C:\\TOP.TXT", false},
      {"C:\\NOWHERE\\VOL1.IMG", false},
      {"A:\\VOL1.IMG", false},
  };
  for (int round = 0; round < 2; ++round)  // the second time from what the first learned
    for (const auto& t : cases) {
      EXPECT_EQ(d.holds_diskettes(t.path), t.held) << t.path;
      EXPECT_EQ(d.own_or_diskette_file(t.path), t.held) << t.path;  // nothing here is own
    }
}

// The program's own files by what they are: the drive table and its folder
// by name or through a second link, the program's names in its folder; a
// copy is another file.
TEST(FixedDrive, OwnFilesAreKnownByWhatTheyAre) {
  brim_test::TempDir tmp;
  const std::string c = tmp.path() + "/c";
  fs::create_directories(c + "/cfg/brimvale");
  fs::create_directories(c + "/other");
  fs::create_directories(c + "/brim");
  for (const char* f :
       {"/cfg/brimvale/drives", "/cfg/brimvale/notes.txt", "/brim/BRIM.HLP", "/brim/README.TXT"})
    std::ofstream(c + f) << "x";
  fs::create_hard_link(c + "/cfg/brimvale/drives", c + "/other/LINKED");
  fs::copy_file(c + "/cfg/brimvale/drives", c + "/other/COPY");
  const char* kept = std::getenv("XDG_CONFIG_HOME");
  const std::string was = kept ? kept : "";
  ::setenv("XDG_CONFIG_HOME", (c + "/cfg").c_str(), 1);
  std::map<char, dos::DriveSpec> table;
  table['C'] = dos::DriveSpec{dos::DriveSpec::Kind::Fixed, c, "1.44M"};
  dos::Dos d(table);
  const struct {
    const char* path;
    bool own;
  } cases[] = {
      {"C:\\CFG\\BRIMVALE\\DRIVES", true},    {"C:\\OTHER\\LINKED", true},
      {"C:\\CFG\\BRIMVALE\\NOTES.TXT", true}, {"C:\\OTHER\\COPY", false},
      {"C:\\BRIM\\BRIM.HLP", true},           {"C:\\BRIM\\README.TXT", false},
      {"C:\\BRIM\\BRIM.BAT", true},           {"C:\\OTHER\\BRIM.HLP", false},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& t : cases) {
      EXPECT_EQ(d.own_host_file(t.path), t.own) << t.path;
      EXPECT_EQ(d.own_or_diskette_file(t.path), t.own) << t.path;  // no diskette box here
    }
  if (kept)
    ::setenv("XDG_CONFIG_HOME", was.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
