// The drive table: parsing, the embedded default and where it is read from.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dos.h"

namespace {

using Kind = dos::DriveSpec::Kind;

// The rows also show what the parser tidies: the letter and the type are raised to upper case,
// blanks around the parts go, and "/srv/data/" loses its last slash. Without a type the entry gets
// 1.44M, even for a fixed drive, where it is merely the default of the field.
TEST(DriveTable, ParsesEveryKind) {
  struct Case {
    const char* entry;
    char letter;
    Kind kind;
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"C=/home/ann", 'C', Kind::Fixed, "/home/ann", "1.44M"},
      {"d=/srv/data/", 'D', Kind::Fixed, "/srv/data", "1.44M"},
      {" E : = /x ", 'E', Kind::Fixed, "/x", "1.44M"},
      {"A=diskette:/box", 'A', Kind::DisketteBox, "/box", "1.44M"},
      {"A=diskette-360K:/box", 'A', Kind::DisketteBox, "/box", "360K"},
      {"A=diskette-720k:/box", 'A', Kind::DisketteBox, "/box", "720K"},
      {"B=diskette-1.2M:/b", 'B', Kind::DisketteBox, "/b", "1.2M"},
      {"B=diskette-2.88M:/b", 'B', Kind::DisketteBox, "/b", "2.88M"},
      {"A=image:/imgs/one.img", 'A', Kind::Image, "/imgs/one.img", "1.44M"},
      {"A=device:/dev/sdb", 'A', Kind::Device, "/dev/sdb", "1.44M"},
      {"A=device-360K:/dev/loop3", 'A', Kind::Device, "/dev/loop3", "360K"},
      {"B=device-1.2m:/dev/fd1", 'B', Kind::Device, "/dev/fd1", "1.2M"},
      {"A=device-720K:/dev/sdb", 'A', Kind::Device, "/dev/sdb", "720K"},
      {"A=device-1.44M:/dev/fd0", 'A', Kind::Device, "/dev/fd0", "1.44M"},
      {"A=device-2.88M:/dev/fd0", 'A', Kind::Device, "/dev/fd0", "2.88M"},
  };
  for (const auto& c : cases) {
    std::string err;
    auto t = dos::parse_drive_table(c.entry, err);
    // Success is told by an empty err, so it is checked before the table is looked into.
    ASSERT_EQ(err, "") << c.entry;
    ASSERT_EQ(t.size(), 1u) << c.entry;
    const auto& s = t.at(c.letter);
    EXPECT_EQ(s.kind, c.kind) << c.entry;
    EXPECT_EQ(s.host_path, c.path) << c.entry;
    EXPECT_EQ(s.diskette_type, c.type) << c.entry;
  }
}

// Semicolons and line ends both separate entries, while comments and blank lines are skipped.
// Printer entries go to the second table, so just C, D and A count towards the size. Blanks inside
// a target stay, as in "lp -d office", and its prefix is kept for later use.
TEST(DriveTable, SeveralEntriesAndPrinters) {
  std::string err;
  dos::PrinterTable printers;
  auto t = dos::parse_drive_table(
      "# my drives\nC=/home/ann;D=/srv/data\n\nA=diskette:/box\nLPT1=lp -d "
      "office;LPT2=file:/tmp/p.txt\nPRN=cmd:lpr",
      err, &printers);
  ASSERT_EQ(err, "");
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(printers.at("LPT1"), "lp -d office");
  EXPECT_EQ(printers.at("LPT2"), "file:/tmp/p.txt");
  EXPECT_EQ(printers.at("PRN"), "cmd:lpr");
}

// One bad entry empties the whole table: in "C=/a;C=/b" each half is fine alone, yet no drive is
// returned.
TEST(DriveTable, BadEntriesAreNamedInTheError) {
  const char* bad[] = {
      "C",                     // no '='
      "CC=/x",                 // not a letter
      "1=/x",                  //
      "C=",                    // no path
      "C=relative/path",       // not absolute
      "A=diskette-999K:/box",  // unknown type
      "A=device-2.4M:/dev/x",  //
      "A=floppy:/box",         // unknown kind
      "A=image:",              // no file
      "C=/a;C=/b",             // twice
      "LPT1=",                 // no printer target
      "LPT2=file:relative",    //
      "",                      // names no drive
      "# only a comment",      //
  };
  for (const char* b : bad) {
    std::string err;
    auto t = dos::parse_drive_table(b, err);
    EXPECT_TRUE(t.empty()) << b;
    EXPECT_NE(err, "") << b;
    // The message quotes the faulty entry. The last two inputs contain no entry at all, so there
    // is nothing to quote.
    if (*b && *b != '#') {
      EXPECT_NE(err.find('"'), std::string::npos) << err;
    }
  }
}

// The second argument is the data folder. When it is empty, .local/share under the home folder
// takes its place; when given, it replaces that whole part of the path.
TEST(DriveTable, EmbeddedDefault) {
  auto t = dos::default_drive_table("/home/ann", "");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t.at('C').kind, Kind::Fixed);
  EXPECT_EQ(t.at('C').host_path, "/home/ann");
  EXPECT_EQ(t.at('A').kind, Kind::DisketteBox);
  EXPECT_EQ(t.at('A').diskette_type, "1.44M");
  EXPECT_EQ(t.at('A').host_path, "/home/ann/.local/share/brimvale/diskettes");
  EXPECT_EQ(dos::default_drive_table("/home/ann", "/data").at('A').host_path,
            "/data/brimvale/diskettes");
}

// Sets environment variables for one test and puts them back.
class EnvGuard {
 public:
  // Notes the present value before changing it, on each call, even for a name set before. A null
  // value unsets the variable.
  void set(const char* name, const std::string* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::make_unique<std::string>(old) : nullptr});
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // Goes backwards because a variable set several times has several records: the oldest, holding
  // the value from before the test, must be put back last.
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  // A null pointer means the variable was not set, which differs from set but empty.
  std::vector<std::pair<std::string, std::unique_ptr<std::string>>> saved_;
};

// The stages build on each other: each adds a source of higher rank while the lower ones remain,
// so the result shows which one won.
TEST(DriveTable, LoadPrefersTheVariableThenTheConfigFileThenTheDefault) {
  brim_test::TempDir tmp;
  std::string home = tmp.path() + "/home", config = tmp.path() + "/cfg",
              data = tmp.path() + "/data";
  // A fixed drive's folder must exist for the load to succeed, as the "nowhere" stage shows, so
  // both folders are made first.
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(tmp.path() + "/d");
  // Declared after tmp and so destroyed before it: the variables are back in place by the time the
  // temporary folder goes.
  EnvGuard env;
  env.set("HOME", &home);
  env.set("XDG_CONFIG_HOME", &config);
  env.set("XDG_DATA_HOME", &data);
  // A value from the tester's own environment would outrank the other sources.
  env.set("BRIMVALE_DRIVES", nullptr);
  std::string err;
  auto t = dos::load_drive_table(err);
  ASSERT_EQ(err, "");
  EXPECT_EQ(t.at('C').host_path, home);
  EXPECT_EQ(t.at('A').host_path, data + "/brimvale/diskettes");

  // The config file replaces the default instead of adding to it: it names just C, so the diskette
  // drive A is gone and the size is 1.
  brim_test::write_file(config + "/brimvale/drives", "C=" + tmp.path() + "/d\nLPT1=file:/tmp/x\n");
  dos::PrinterTable printers;
  t = dos::load_drive_table(err, &printers);
  ASSERT_EQ(err, "");
  EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(t.at('C').host_path, tmp.path() + "/d");
  EXPECT_EQ(printers.at("LPT1"), "file:/tmp/x");

  std::string var = "C=" + home + ";D=" + tmp.path() + "/d";
  env.set("BRIMVALE_DRIVES", &var);
  t = dos::load_drive_table(err);
  ASSERT_EQ(err, "");
  EXPECT_EQ(t.size(), 2u);

  // A faulty variable is an error in itself. The config file is still there and valid, but the
  // load does not fall back to it, and the message names the variable to correct.
  std::string missing = "C=" + tmp.path() + "/nowhere";
  env.set("BRIMVALE_DRIVES", &missing);
  t = dos::load_drive_table(err);
  EXPECT_TRUE(t.empty());
  EXPECT_NE(err.find("BRIMVALE_DRIVES"), std::string::npos) << err;
  EXPECT_NE(err.find("does not exist"), std::string::npos) << err;

  std::string bad = "C=nonsense";
  env.set("BRIMVALE_DRIVES", &bad);
  t = dos::load_drive_table(err);
  EXPECT_TRUE(t.empty());
  EXPECT_NE(err, "");
}

// Only the size decides, as the files hold nothing but the letter x. 1474560 bytes is 2880 sectors
// of 512 and is accepted; one byte less is not.
TEST(DriveTable, AnImageFileMustBeEmptyNewOrOfADisketteSize) {
  brim_test::TempDir tmp;
  std::filesystem::create_directories(tmp.path() + "/c");
  EnvGuard env;
  const struct {
    const char* what;
    size_t size;  // SIZE_MAX: no file
    bool accepted;
  } cases[] = {{"new", SIZE_MAX, true},
               {"empty", 0, true},
               {"360K", 368640, true},
               {"1.44M", 1474560, true},
               {"2.88M", 2949120, true},
               {"a 15-byte text file", 15, false},
               {"one byte short", 1474559, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = tmp.path() + "/disk.img";
    // All rows share one path, so the file of the row before must go first.
    std::filesystem::remove(image);
    // A size of 0 still makes a file, which keeps the "empty" row apart from "new".
    if (c.size != SIZE_MAX) brim_test::write_file(image, std::string(c.size, 'x'));
    // C points to a real folder, so a refusal can come from the image alone.
    std::string var = "C=" + tmp.path() + "/c;A=image:" + image;
    env.set("BRIMVALE_DRIVES", &var);
    std::string err;
    auto t = dos::load_drive_table(err);
    EXPECT_EQ(t.empty(), !c.accepted);
    if (!c.accepted) {
      EXPECT_NE(err.find("drive A: image file " + image + " is " + std::to_string(c.size) +
                         " bytes, not the size of a diskette"),
                std::string::npos)
          << err;
      // A refused file may be something other than a diskette, so it must not be resized or
      // formatted.
      EXPECT_EQ(std::filesystem::file_size(image), c.size);  // left as it was
    }
  }
}

}  // namespace
