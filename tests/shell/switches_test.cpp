/*
 * Checks how command-line text becomes run settings. Table-driven tests pass switch texts through
 * parse(), which runs shell::parse_switches against a DOS object with a fixed clock, and compare
 * the settings, expiration date or error that come back. The settings from accepted texts then go
 * to shell::interactive_check, which looks for switches that need an automatic run. The remaining
 * tests cover the steps around the parser: finding the installation ID, joining the arguments into
 * one text, separating the path argument and anchoring a relative path in the shell folder.
 */
#include "shell/switches.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "dos/dos.h"

namespace {
// The day must agree with the one written out in days_ago(), or the /D:30 case compares against
// the wrong date.
dos::DateTime fixed_day() {
  dos::DateTime t;
  t.year = 1992, t.month = 5, t.day = 7;
  return t;
}

// What one parse leaves behind. An empty error means the text was accepted; the zero expiration
// stands until /EX: sets a date.
struct Parsed {
  shell::RunSettings run;
  uint16_t expiration = 0;
  std::optional<shell::SwitchError> error;
};

// Builds a new DOS object, date state and settings for each text, so no case can see what an
// earlier one set. The path argument of parse_switches is left out here, so a path has to come
// from the text itself.
Parsed parse(const std::string& text) {
  dos::Dos d{{}};
  d.set_clock(fixed_day);
  dates::DateState ds;
  Parsed p;
  p.error = shell::parse_switches(text, p.run, p.expiration, d, ds);
  return p;
}

// Goes through a day count so that the subtraction can cross a month: 30 days before 7 May 1992
// gives 7 April 1992, packed in the form the settings hold.
uint16_t days_ago(int n) {
  int32_t today = dates::day_count(1992, 5, 7);
  int y, m, dd;
  dates::from_day_count(today - n, y, m, dd);
  return dates::pack_date(y, m, dd);
}

struct Accepted {
  const char* text;
  std::function<void(const Parsed&)> check;
};

// A path in front of the switches turns on automatic archiving, unless /R makes the run a restore.
// Several cases guard switches that share a beginning: /RA must not act as /R, /BA and /B3 must
// not act as /B, and /S must not act as /SV.
TEST(Switches, AcceptedTexts) {
  const Accepted cases[] = {
      {"D:\\DATA\\*.DOC/P/DEL",
       [](const Parsed& p) {
         EXPECT_TRUE(p.run.auto_archive);
         EXPECT_EQ(p.run.path_pattern, "D:\\DATA\\*.DOC");
         EXPECT_EQ(p.run.process_tree, 'Y');
         EXPECT_EQ(p.run.delete_after, 'Y');
       }},
      {"D:\\DATA\\*.DOC /P /DEL",
       [](const Parsed& p) {
         EXPECT_EQ(p.run.path_pattern, "D:\\DATA\\*.DOC");
         EXPECT_EQ(p.run.process_tree, 'Y');
         EXPECT_TRUE(p.run.delete_given);
       }},
      {"/F:2M", [](const Parsed& p) { EXPECT_EQ(p.run.freespace, 2000000); }},
      {"/F:500K", [](const Parsed& p) { EXPECT_EQ(p.run.freespace, 500000); }},
      {"/F:123", [](const Parsed& p) { EXPECT_EQ(p.run.freespace, 123); }},
      {"D:\\X\\*.* /R",
       [](const Parsed& p) {
         EXPECT_TRUE(p.run.auto_restore);
         EXPECT_FALSE(p.run.auto_archive);
         EXPECT_EQ(p.run.path_pattern, "D:\\X\\*.*");
       }},
      {"/R",
       [](const Parsed& p) {
         EXPECT_TRUE(p.run.auto_restore);
         // Restore without a path is accepted and leaves the pattern empty.
         EXPECT_EQ(p.run.path_pattern, "");
       }},
      {"/RA",
       [](const Parsed& p) {
         EXPECT_EQ(p.run.reset_archive, 'Y');
         EXPECT_FALSE(p.run.auto_restore);
       }},
      {"/SV:2", [](const Parsed& p) { EXPECT_EQ(p.run.start_volume, 2); }},
      {" /SV:2",
       [](const Parsed& p) {  // blanks in front of a BRIM value make no path
         EXPECT_FALSE(p.run.auto_archive);
         EXPECT_EQ(p.run.start_volume, 2);
       }},
      {"/EV:12345/SV:3",
       [](const Parsed& p) {
         // Five digits is the longest volume value accepted; the rejected table holds the
         // six-digit counterpart.
         EXPECT_EQ(p.run.end_volume, 12345);
         EXPECT_EQ(p.run.start_volume, 3);
       }},
      {"/B1", [](const Parsed& p) { EXPECT_EQ(p.run.block_choice, 1); }},
      {"/B3/BA",
       [](const Parsed& p) {
         EXPECT_EQ(p.run.block_choice, 3);
         EXPECT_TRUE(p.run.no_prompt);
         EXPECT_EQ(p.run.backup_only, 0);
       }},
      {"/B", [](const Parsed& p) { EXPECT_EQ(p.run.backup_only, 'Y'); }},
      {"/C", [](const Parsed& p) { EXPECT_TRUE(p.run.configure); }},
      {"/ND", [](const Parsed& p) { EXPECT_EQ(p.run.delete_after, 'N'); }},
      {"/S",
       [](const Parsed& p) {
         EXPECT_TRUE(p.run.no_mount_prompts);
         EXPECT_EQ(p.run.start_volume, 0);
       }},
      {"/ID:ABC/P", [](const Parsed& p) { EXPECT_EQ(p.run.process_tree, 'Y'); }},
      {"/ZANYTHING AT ALL/P", [](const Parsed& p) { EXPECT_EQ(p.run.process_tree, 'Y'); }},
      {"/D:30", [](const Parsed& p) { EXPECT_EQ(p.run.age_limit, days_ago(30)); }},
      {"/EX:31DEC92",
       [](const Parsed& p) { EXPECT_EQ(p.expiration, dates::pack_date(1992, 12, 31)); }},
      {"", [](const Parsed& p) { EXPECT_FALSE(p.run.auto_archive || p.run.auto_restore); }},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = parse(c.text);
    // The message is streamed only on failure, when error holds a value. ASSERT also leaves the
    // test there, so check() never sees settings from a rejected text.
    ASSERT_FALSE(p.error) << p.error->message;
    c.check(p);
  }
}

// The whole error is compared, so the wording, the help topic (-1 in the cases that name none) and
// the message box flag are all part of the contract.
struct Rejected {
  const char* text;
  const char* message;
  int help_topic;
  bool box;
};

// The volume limit counts digits, not size: /SV:000001 is refused although its value is 1. The
// /NX/P case shows a message that quotes the rest of the text, not just the one switch.
TEST(Switches, RejectedTexts) {
  const Rejected cases[] = {
      {"/F:0050K", "(0K) is not a valid switch parameter.", -1, false},
      // A value that is no number is shown whole, switch and all.
      {"/F:ABC", "(/F:ABC) is not a valid switch parameter.", -1, false},
      {"/P /F:12XY /S", "(/F:12XY) is not a valid switch parameter.", -1, false},
      {"/F:5KK", "(/F:5KK) is not a valid switch parameter.", -1, false},
      {"/F:M", "(/F:M) is not a valid switch parameter.", -1, false},
      {"/EX:12/31/92", "Invalid parameter", -1, false},
      {"/A", "Invalid parameter", -1, false},
      {"/", "Invalid parameter", -1, false},
      {"/EZ", "(EZ) is not a valid switch parameter.", -1, false},
      {"/P X", "(X) is not a valid switch parameter.", -1, false},
      {"/NX/P", "NX/P is an invalid parameter", -1, false},
      {"/IX", "IX is an invalid parameter", -1, false},
      {"/D", "Error in date specification.", 15, false},
      {"/D:NOTADATE", "Invalid date entered", 4, false},
      {"/EX", "Error in expiration date specification.", 15, false},
      {"/EX:99XYZ99", "Invalid date entered", 4, false},
      {"/F5", "Invalid /F specification.  Proper use /F:xxx", 16, false},
      {"/EV", "Proper specification for /EV is /EV:X.  Example /EV:3", -1, true},
      {"/SV3", "Proper specification for /SV is /SV:X.  Example /SV:3", -1, true},
      {"/EV:123456", "The value of /EV: is limited to 5 digits", -1, false},
      {"/SV:000001", "The value of /SV: is limited to 5 digits", -1, false},
  };
  for (const Rejected& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = parse(c.text);
    // Must stay an ASSERT, because the lines below dereference error.
    ASSERT_TRUE(p.error);
    EXPECT_EQ(p.error->message, c.message);
    EXPECT_EQ(p.error->help_topic, c.help_topic);
    EXPECT_EQ(p.error->message_box, c.box);
  }
}

TEST(Switches, TextLongerThan223IsRejectedWhole) {
  // Two characters plus 221 blanks make 223, the longest text accepted; the blank added below
  // makes 224, the number the message must contain. Trailing blanks therefore count.
  std::string ok = "/P" + std::string(221, ' ');
  EXPECT_FALSE(parse(ok).error);
  Parsed p = parse(ok + " ");
  ASSERT_TRUE(p.error);
  EXPECT_NE(p.error->message.find("224"), std::string::npos);
  EXPECT_EQ(p.run.process_tree, 0);  // nothing of it was taken
}

// Each text drops or replaces the switch the previous message complained about and keeps the later
// offenders, so a change in the order of the checks shows up as a wrong message.
TEST(Switches, InteractiveChecksInTheirOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/S/F:5/DEL/D:3/B/EX:3", "/S cannot be specified in manual mode"},
      {"/F:5/DEL/D:3/B/EX:3", "FREESPACE invalid without /A"},
      {"/ND/D:3/B/EX:3", "/DEL or /ND can only be used in auto mode"},
      {"/D:3/B/EX:3", "Date parameter on vaild when used in auto mode"},
      {"/B/EX:3", "Backup parameter can only be used in auto mode"},
      {"/EX:3", "Expiration date can only be used in auto mode"},
  };
  for (auto [text, message] : cases) {
    SCOPED_TRACE(text);
    Parsed p = parse(text);
    // The parser itself accepts these texts; only the later check on the finished settings refuses
    // them.
    ASSERT_FALSE(p.error);
    auto m = shell::interactive_check(p.run, p.expiration);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, message);
  }
  // None of these switches needs an automatic run, so the check must return no message for all of
  // them together.
  Parsed fine = parse("/P/RA/BA/B2/C/SV:1/EV:2/ZX/ID:ABC");
  ASSERT_FALSE(fine.error);
  EXPECT_FALSE(shell::interactive_check(fine.run, fine.expiration));
}

// The ID may come from the arguments or from the environment text, which may be null. Lower case
// is raised to upper case, and A1$ passes, so the three characters need not be letters despite the
// message's wording.
TEST(InstallationId, ScanOfTheSwitchText) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    bool given;
    const char* id;
    const char* console;
  };
  const Case cases[] = {
      {{"brim", "/ID:AB"},
       nullptr,
       false,
       "",
       "Invalid ID specification.  ID must be exactly three letters\n"},
      {{"brim", "/ID:ABCD"},
       nullptr,
       false,
       "",
       "Invalid /ID: specification.  Limit the ID to 3 letters\n"},
      {{"brim", "/IDABC"}, nullptr, false, "", "Invalid /ID: specification\n"},
      {{"brim", "/id:xyz"}, nullptr, true, "XYZ", ""},
      {{"brim"}, "/ID:QRS", true, "QRS", ""},
      {{"brim", "D:\\X\\*.*", "/ID:A1$/P"}, nullptr, true, "A1$", ""},
      {{"brim", "/P"}, "/SV:2", false, "", ""},
      // A path argument is not part of the ID text.
      {{"brim", "C:\\ID\\/ID:ABC"}, nullptr, false, "", ""},
  };
  for (const Case& c : cases) {
    // Each case has at least the program name, so back() is valid; the two cases that differ by
    // environment text are labelled by their last argument alone.
    SCOPED_TRACE(c.args.back());
    shell::IdScan s = shell::scan_id(shell::id_switch_text(c.args, c.env));
    EXPECT_EQ(s.given, c.given);
    EXPECT_EQ(s.id, c.id);
    EXPECT_EQ(s.console, c.console);
  }
  // The program name is dropped, the arguments are joined with nothing between them and the whole
  // is put in upper case. The blank before /SV:2 comes from the environment text.
  EXPECT_EQ(shell::switch_text({"brim", "d:\\data\\*.doc", "/p"}, " /sv:2"),
            "D:\\DATA\\*.DOC/P /SV:2");
}

// The path argument keeps the case and blanks of host names; what follows a
// "/" in it and the other arguments make the switch text.
TEST(Switches, ThePathArgumentIsTakenAsTyped) {
  const struct {
    std::vector<std::string> args;
    std::string path;
    std::vector<std::string> rest;
  } cases[] = {
      {{"brim", "C:\\My Documents\\*.txt", "/R"}, "C:\\My Documents\\*.txt", {"brim", "", "/R"}},
      {{"brim", " d:\\data\\ /p", "/s"}, "d:\\data\\", {"brim", "/p", "/s"}},
      {{"brim", "Annual Report.txt"}, "Annual Report.txt", {"brim", ""}},
      {{"brim", "/R", "C:\\X"}, "", {"brim", "/R", "C:\\X"}},
      {{"brim", "  "}, "", {"brim", "  "}},
      {{"brim"}, "", {"brim"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> rest;
    EXPECT_EQ(shell::path_argument(c.args, rest), c.path) << c.args.back();
    EXPECT_EQ(rest, c.rest) << c.args.back();
  }
  dos::Dos d{{}};
  d.set_clock(fixed_day);
  dates::DateState ds;
  shell::RunSettings run;
  uint16_t expiration = 0;
  // With the path handed over separately, its case and blanks survive, and /R still decides that
  // the run is a restore.
  EXPECT_FALSE(shell::parse_switches("/R", run, expiration, d, ds, "C:\\My Documents\\*.txt"));
  EXPECT_TRUE(run.auto_restore);
  EXPECT_FALSE(run.auto_archive);
  EXPECT_EQ(run.path_pattern, "C:\\My Documents\\*.txt");
  // Fresh settings are needed because parse_switches fills in the object it is given; auto_restore
  // from the call above would otherwise carry over.
  shell::RunSettings archive;
  EXPECT_FALSE(shell::parse_switches("/P", archive, expiration, d, ds, "C:\\Long Name"));
  EXPECT_TRUE(archive.auto_archive);
  EXPECT_EQ(archive.path_pattern, "C:\\Long Name");
  // The path counts towards the length limit.
  shell::RunSettings too_long;
  // 222 characters of path and 2 of switch text make 224, one over the limit.
  EXPECT_TRUE(shell::parse_switches("/P", too_long, expiration, d, ds, std::string(222, 'x')));
}

}  // namespace

namespace {
// A relative path argument is taken in the shell folder; one with a drive,
// from a root, or no path at all stays as it is.
TEST(Switches, ARelativePathIsAnchoredInTheShellFolder) {
  // An empty folder leaves the path unanchored, a root folder gets no second backslash, and
  // switches attached to the path, as in sub\*.txt/P, stay attached.
  struct Case {
    std::vector<std::string> args, want;
    const char* folder;
  } cases[] = {
      {{"brim", "README", "/R"}, {"brim", "C:\\DOCS\\README", "/R"}, "C:\\DOCS"},
      {{"brim", "sub\\*.txt/P"}, {"brim", "C:\\DOCS\\sub\\*.txt/P"}, "C:\\DOCS"},
      {{"brim", "README", "/R"}, {"brim", "C:\\README", "/R"}, "C:\\"},
      {{"brim", "My Notes.txt"}, {"brim", "D:\\X\\My Notes.txt"}, "D:\\X"},
      {{"brim", "\\DATA\\*.*"}, {"brim", "\\DATA\\*.*"}, "C:\\DOCS"},
      {{"brim", "A:*.*"}, {"brim", "A:*.*"}, "C:\\DOCS"},
      {{"brim", "/R"}, {"brim", "/R"}, "C:\\DOCS"},
      {{"brim"}, {"brim"}, "C:\\DOCS"},
      {{"brim", "README", "/R"}, {"brim", "README", "/R"}, ""},
  };
  // The reference is not const because anchor_relative_path rewrites the arguments in place.
  for (Case& c : cases) {
    shell::anchor_relative_path(c.args, c.folder);
    EXPECT_EQ(c.args, c.want) << c.folder;
  }
}
}  // namespace
