// Path resolution, 8.3 names, wildcard matching and device names.
#include <gtest/gtest.h>

#include <filesystem>

#include "dos/dos.h"
#include "dos/host_names.h"
#include "support/temp_dos.h"

namespace {

// Rows that expect an error leave want null, since the text comparison runs only after a
// successful resolve.
struct ResolveCase {
  const char* cwd;  // current directory of C: (made first)
  const char* path;
  int rc;
  const char* want;  // "X:\..." when rc == 0
};

// Every row resolves one path against a current directory on C:. The result is upper case with
// backslashes, and "." and ".." are already worked out: from \SUB, "..\X" becomes C:\X. Names that
// break the 8.3 form give kPathNotFound, while an unknown drive gives kInvalidDrive before the
// rest of the path matters.
TEST(DosResolve, Table) {
  const ResolveCase cases[] = {
      {"\\", "C:\\A\\B.TXT", 0, "C:\\A\\B.TXT"},
      {"\\", "c:/a/b.txt", 0, "C:\\A\\B.TXT"},
      {"\\", "FILE.DAT", 0, "C:\\FILE.DAT"},
      {"\\SUB", "FILE.DAT", 0, "C:\\SUB\\FILE.DAT"},
      {"\\SUB", "C:FILE.DAT", 0, "C:\\SUB\\FILE.DAT"},
      {"\\SUB", "\\FILE.DAT", 0, "C:\\FILE.DAT"},
      {"\\SUB", "..\\X", 0, "C:\\X"},
      {"\\SUB", ".\\X", 0, "C:\\SUB\\X"},
      {"\\", "..\\..\\..\\ETC\\PASSWD", 0, "C:\\ETC\\PASSWD"},  // held at the root
      {"\\SUB", "C:\\SUB\\..\\..\\..", 0, "C:\\"},
      {"\\", "C:\\", 0, "C:\\"},
      {"\\", "C:", 0, "C:\\"},
      {"\\", "C:\\NAME.", 0, "C:\\NAME"},
      {"\\", "D:\\X", 0, "D:\\X"},
      {"\\", "Q:\\X", dos::kInvalidDrive, nullptr},
      {"\\", "1:\\X", dos::kInvalidDrive, nullptr},
      {"\\", "C:\\LONGFILENAME\\X", dos::kPathNotFound, nullptr},
      {"\\", "C:\\A.B.C", dos::kPathNotFound, nullptr},
      {"\\", "C:\\A+B", dos::kPathNotFound, nullptr},
      {"\\", "C:\\...", dos::kPathNotFound, nullptr},
      {"\\", "C:\\WILD*.TXT", dos::kPathNotFound, nullptr},
      {"\\", "C:\\NAME.TOOLONG", dos::kPathNotFound, nullptr},
  };
  for (const auto& c : cases) {
    // A new TempDos for each row keeps one row's current directory from reaching the next. The
    // argument true is passed where a test uses drive D, as the row D:\X does.
    brim_test::TempDos t(true);
    // SUB is made for every row, also those that stay at the root, because change_dir needs the
    // folder to exist.
    ASSERT_EQ(t.dos.make_dir("C:\\SUB"), 0);
    ASSERT_EQ(t.dos.change_dir(std::string("C:") + c.cwd), 0);
    char letter = 0;
    std::string abs;
    int rc = t.dos.resolve(c.path, letter, abs);
    EXPECT_EQ(rc, c.rc) << c.path;
    // The test is on the rc that came back, not the expected one. Should a row meant to fail
    // resolve after all, want is null and must not be compared with a string; the check above has
    // reported the mismatch by then.
    if (rc == 0 && c.want) {
      // The letter and the path come back apart, and abs begins with its own backslash: 'C' and
      // "\SUB\X" join to "C:\SUB\X".
      EXPECT_EQ(std::string(1, letter) + ":" + abs, c.want) << c.path;
    }
  }
}

// The error depends on the call as well as on the name, so open and create are checked with the
// same overlong name. The folder listing at the end shows that none of the refused calls left
// something on the host.
TEST(DosResolve, BadNamesGiveDosCodesAndTouchNothing) {
  brim_test::TempDos t;
  int h;
  EXPECT_EQ(t.dos.open("C:\\NOSUCH\\F.TXT", dos::OpenMode::Read, h), dos::kPathNotFound);
  EXPECT_EQ(t.dos.open("C:\\F.TXT", dos::OpenMode::Read, h), dos::kFileNotFound);
  // A name that is not 8.3 cannot belong to a file here, so open says the file is missing; create
  // with the same name says the path is wrong.
  EXPECT_EQ(t.dos.open("C:\\LONGFILENAME.TXT", dos::OpenMode::Read, h), dos::kFileNotFound);
  EXPECT_EQ(t.dos.create("C:\\LONGFILENAME.TXT", 0, h), dos::kPathNotFound);
  EXPECT_EQ(t.dos.create("C:\\LONGDIRNAME\\F.TXT", 0, h), dos::kPathNotFound);
  EXPECT_EQ(t.dos.create("Z:\\F.TXT", 0, h), dos::kInvalidDrive);
  EXPECT_EQ(t.dos.make_dir("C:\\BAD+NAME"), dos::kPathNotFound);
  // ".." above the root stays inside the drive.
  ASSERT_EQ(t.dos.create("C:\\..\\..\\ESCAPE.TXT", 0, h), 0);
  EXPECT_EQ(0, t.dos.close(h));
  // Both leading ".." are dropped at the root, so the file lies in the folder that serves as C:
  // and not in scratch, its parent.
  EXPECT_TRUE(std::filesystem::exists(t.c_root + "/ESCAPE.TXT"));
  EXPECT_FALSE(std::filesystem::exists(t.scratch() + "/ESCAPE.TXT"));
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(t.scratch()))
    names.push_back(e.path().filename());
  // Comparing the whole listing catches stray files under other names too, not just ESCAPE.TXT.
  EXPECT_EQ(names, std::vector<std::string>{"c"});
}

// The rows mark the limits: eight characters pass and nine fail, and an extension of four fails.
// "A." is refused here although resolve accepts "C:\NAME." and drops the dot, so the two do not
// follow the same rule for a trailing dot.
TEST(DosNames, Valid83) {
  const std::pair<const char*, bool> cases[] = {
      {"A", true},          {"ABCDEFGH.TXT", true}, {"abc.txt", true}, {"A_B-C$~!.{}", true},
      {"", false},          {"ABCDEFGHI", false},   {"A.TEXT", false}, {".A", false},
      {"A.", false},        {"A.B.C", false},       {"A B", false},    {"A*.TXT", false},
      {"A?", false},        {"A\\B", false},        {"A/B", false},    {"A:B", false},
      {"A\"B", false},      {"A<B", false},         {"A|B", false},    {"A+B", false},
      {"A,B", false},       {"A;B", false},         {"A=B", false},    {"A[B]", false},
      {"\xE9T\xE9", false},
  };
  for (auto [name, ok] : cases) EXPECT_EQ(dos::valid_83_name(name), ok) << name;
}

// The name and the extension are matched apart. "*" alone asks for an empty extension, so it takes
// NOEXT but not ANY.TXT, while "*.*" takes both, as well as the entries "." and "..".
TEST(DosNames, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // In "A*B.TXT" the B is never compared, because '*' has filled the name part already. In "A?C"
  // against "AC" the '?' takes the C, then the pattern's C meets the end of the name and the match
  // fails.
  const Case cases[] = {
      {"*.*", "ANY.TXT", true},
      {"*.*", "NOEXT", true},
      {"*", "NOEXT", true},
      {"*", "ANY.TXT", false},
      {"*.", "NOEXT", true},
      {"*.TXT", "A.TXT", true},
      {"*.TXT", "A.TX", false},
      {"A*.*", "ABC.D", true},
      {"A*.*", "BAC.D", false},
      {"A*B.TXT", "AXXX.TXT", true},  // '*' fills the rest of the name part
      {"?.TXT", "A.TXT", true},
      {"??.TXT", "A.TXT", true},  // '?' matches the end
      {"?.TXT", "AB.TXT", false},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"*.T?", "X.T", true},
      {"*.T?", "X.TXT", false},
      {"a*.txt", "ABC.TXT", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"A*.*", ".", false},
      {"FILE.TXT", "FILE.TXT", true},
      {"FILE.TXT", "FILE.TX", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::match_83(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// A device name counts as the device whatever extension follows it, and in whichever existing
// folder it is named. NUL takes all bytes written and gives none back.
TEST(DosDevices, NamesInAnyFolderWithOrWithoutExtension) {
  brim_test::TempDos t;
  ASSERT_EQ(t.dos.make_dir("C:\\SUB"), 0);
  for (const char* p : {"NUL", "nul.txt", "C:\\SUB\\NUL", "C:\\SUB\\NUL.DAT"}) {
    int h;
    ASSERT_EQ(t.dos.open(p, dos::OpenMode::Write, h), 0) << p;
    uint32_t n = 0;
    EXPECT_EQ(t.dos.write(h, "xyz", 3, n), 0);
    EXPECT_EQ(n, 3u);
    char buf[4];
    // n still holds 3 from the write, so the 0 below shows that read sets the count itself at end
    // of file.
    EXPECT_EQ(t.dos.read(h, buf, 4, n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(t.dos.close(h), 0);
  }
  int h;
  // The folder must exist: "IF EXIST DIR\NUL" tests for folders this way.
  EXPECT_EQ(t.dos.open("C:\\NODIR\\NUL", dos::OpenMode::Read, h), dos::kPathNotFound);
  uint8_t a;
  // get_attrib keeps the same rule as open: the device is found in a folder that exists, and a
  // missing folder gives kPathNotFound.
  EXPECT_EQ(t.dos.get_attrib("C:\\SUB\\NUL", a), 0);
  EXPECT_EQ(t.dos.get_attrib("C:\\NODIR\\NUL", a), dos::kPathNotFound);
  // Nothing was made on the host.
  EXPECT_FALSE(std::filesystem::exists(t.c_root + "/NUL"));
  EXPECT_FALSE(std::filesystem::exists(t.c_root + "/SUB/NUL.DAT"));
  EXPECT_EQ(t.dos.remove("C:\\NUL"), dos::kAccessDenied);
}

// A handle opened on CON and the ready-made handle 1 feed the same sink, in the order of the
// writes. Closing the first must leave the second usable.
TEST(DosDevices, ConsoleGoesToThePrintSink) {
  brim_test::TempDos t;
  int h;
  ASSERT_EQ(t.dos.open("CON", dos::OpenMode::Write, h), 0);
  uint32_t n;
  EXPECT_EQ(0, t.dos.write(h, "hello", 5, n));
  EXPECT_EQ(0, t.dos.close(h));
  EXPECT_EQ(0, t.dos.write(1, " world", 6, n));
  EXPECT_EQ(t.console, "hello world");
}

// A "file:" target is a host path and a "dos:" target a path on the emulated drives, hence
// read_file for one result and get for the other.
TEST(DosDevices, PrinterToFileAndDefaultFile) {
  brim_test::TempDos t;
  std::string out = t.scratch() + "/printer.out";
  t.dos.set_printers({{"LPT2", "file:" + out}, {"LPT1", "dos:C:\\LPT1.TXT"}});
  // The second round opens the printer anew, so it would lose the first line if opening truncated
  // the file.
  for (int i = 0; i < 2; ++i) {
    int h;
    ASSERT_EQ(t.dos.open("LPT2", dos::OpenMode::Write, h), 0);
    uint32_t n;
    ASSERT_EQ(t.dos.write(h, "line\r\n", 6, n), 0);
    EXPECT_EQ(0, t.dos.close(h));
  }
  EXPECT_EQ(brim_test::read_file(out), "line\r\nline\r\n");  // appended
  int h;
  // create on a device name opens the device instead of making a file called PRN.
  ASSERT_EQ(t.dos.create("PRN", 0, h), 0);  // PRN is LPT1
  uint32_t n;
  EXPECT_EQ(0, t.dos.write(h, "page", 4, n));
  EXPECT_EQ(0, t.dos.close(h));
  EXPECT_EQ(t.get("C:\\LPT1.TXT"), "page");
}

// The outside file sits in scratch, next to the folder that serves as C:, so a link to it leaves
// the drive. Opening the printer must fail then, without truncating the target.
TEST(DosDevices, PrinterFileFollowsNoLinkOutOfTheDrive) {
  brim_test::TempDos t;
  const std::string outside = t.scratch() + "/outside.txt";
  brim_test::write_file(outside, "precious");
  std::filesystem::create_directories(t.host("C:\\BRIM"));
  std::filesystem::create_symlink(outside, t.host("C:\\BRIM") + "/LPT1.TXT");
  t.dos.set_printers({{"LPT1", "dos:C:\\BRIM\\LPT1.TXT"}});
  int h = -1;
  EXPECT_NE(t.dos.open("LPT1", dos::OpenMode::Write, h), 0);
  EXPECT_EQ(brim_test::read_file(outside), "precious");
  // A link to a file inside the drive is followed, as for any file of it.
  std::filesystem::remove(t.host("C:\\BRIM") + "/LPT1.TXT");
  // The target is made first and left empty, so that the link leads to an existing file and the
  // final contents come from the printer alone.
  t.put("C:\\LIST.TXT", "");
  std::filesystem::create_symlink(t.host("C:\\LIST.TXT"), t.host("C:\\BRIM") + "/LPT1.TXT");
  ASSERT_EQ(t.dos.open("LPT1", dos::OpenMode::Write, h), 0);
  uint32_t n = 0;
  EXPECT_EQ(t.dos.write(h, "page", 4, n), 0);
  EXPECT_EQ(t.dos.close(h), 0);
  EXPECT_EQ(t.get("C:\\LIST.TXT"), "page");
}

// With no printer table set, the target depends on whether PATH holds an lp command. One Dos
// object gives both answers, so the search cannot be done just once at the start.
TEST(DosDevices, DefaultPrinterWithoutLpIsAFileInTheProgramDirectory) {
  brim_test::TempDos t;
  const char* old = std::getenv("PATH");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("PATH", t.scratch().c_str(), 1);  // no lp here
  EXPECT_EQ(t.dos.printer_target("LPT2"), "dos:C:\\BRIM\\LPT2.TXT");
  EXPECT_EQ(t.dos.printer_target("PRN"), "dos:C:\\BRIM\\LPT1.TXT");
  brim_test::write_file(t.scratch() + "/lp", "#!/bin/sh\n");
  // The mode includes the execute bit, which a command found through PATH needs.
  std::filesystem::permissions(t.scratch() + "/lp", std::filesystem::perms::owner_all);
  EXPECT_EQ(t.dos.printer_target("LPT1"), "lp");
  ::setenv("PATH", saved.c_str(), 1);
}

// The redirection in the target needs a shell to run it. The output file is read straight after
// close, so close has to wait until the command has ended.
TEST(DosDevices, PrinterCommandReceivesTheOutput) {
  brim_test::TempDos t;
  std::string out = t.scratch() + "/cmd.out";
  t.dos.set_printers({{"LPT1", "cat >" + out}});
  int h;
  ASSERT_EQ(t.dos.open("LPT1", dos::OpenMode::Write, h), 0);
  uint32_t n;
  ASSERT_EQ(t.dos.write(h, "listing", 7, n), 0);
  EXPECT_EQ(0, t.dos.close(h));
  EXPECT_EQ(brim_test::read_file(out), "listing");
}

// The command ends without reading its input. A write to the broken pipe would raise SIGPIPE,
// which by default kills the process; it must become a critical error and a DOS code instead.
TEST(DosDevices, DeadPrinterCommandIsAWriteFaultNotACrash) {
  brim_test::TempDos t;
  t.dos.set_printers({{"LPT1", "exit 0"}});
  std::vector<dos::CriticalError> seen;
  // Answering Fail ends the write with an error, where a retry would meet the same dead command
  // again.
  t.dos.set_critical_hook([&](const dos::CriticalError& e) {
    seen.push_back(e);
    return dos::CriticalAnswer::Fail;
  });
  int h;
  ASSERT_EQ(t.dos.open("LPT1", dos::OpenMode::Write, h), 0);
  // One MiB is more than a pipe holds by default, so the write cannot simply vanish into the
  // buffer before the command exits. The loop allows further tries and stops at the first error.
  std::string big(1 << 20, 'x');
  uint32_t n = 0;
  int rc = 0;
  for (int i = 0; i < 4 && rc == 0; ++i) rc = t.dos.write(h, big.data(), uint32_t(big.size()), n);
  EXPECT_EQ(rc, dos::kWriteFault);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen[0].device);
  EXPECT_EQ(seen[0].device_name, "LPT1");
  EXPECT_EQ(seen[0].code, 10);
  EXPECT_EQ(0, t.dos.close(h));
}

}  // namespace

namespace {
// The DOS path of the shell folder the program starts from: when it lies on
// a fixed drive and every name shows; else none. Nothing changes current.
TEST(DosPathOfHost, Table) {
  // The host folder is put together from drive and host, and an empty want stands for no DOS path.
  struct Case {
    const char* drive;  // 'C' or 'D' root the folder is under, or "" for neither
    const char* host;   // below that root
    const char* want;   // "" none; "alias" the alias of My Documents
  } cases[] = {
      {"C", "", "C:\\"},
      {"C", "/DATA", "C:\\DATA"},
      {"C", "/My Documents/sub", "alias"},
      {"D", "/deep/er", "D:\\DEEP\\ER"},
      {"C", "/DATA/../DATA/./", "C:\\DATA"},
      {"C", "/not there", ""},
      {"C", "/bad\x01name", ""},
      {"", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.host);
    brim_test::TempDos t(true);
    // The folder with the control character does exist, so its empty result comes from the name;
    // "/not there" is left out here and fails for being missing.
    for (const char* made : {"/DATA", "/My Documents/sub", "/bad\x01name"})
      std::filesystem::create_directories(t.c_root + made);
    std::filesystem::create_directories(t.d_root + "/deep/er");
    // Without a drive the base is scratch itself, an existing folder that lies above the drive
    // roots and so on no drive.
    const std::string base = std::string(k.drive) == "C"   ? t.c_root
                             : std::string(k.drive) == "D" ? t.d_root
                                                           : t.scratch();
    // The alias is computed by the same library rather than written out, so the table does not
    // depend on its form.
    const std::string want = std::string(k.want) == "alias"
                                 ? "C:\\" + dos::first_dos_name("My Documents") + "\\SUB"
                                 : std::string(k.want);
    EXPECT_EQ(t.dos.dos_path_of_host(base + k.host), want);
    std::string dir;
    ASSERT_EQ(t.dos.current_dir(0, dir), 0);
    // dir comes back without a leading backslash and is empty at the root, which is why ":\" is
    // added here.
    EXPECT_EQ(std::string(1, t.dos.current_drive()) + ":\\" + dir, "C:\\");
  }
}
}  // namespace
