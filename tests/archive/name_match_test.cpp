#include "archive/name_match.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace {

using archive::name_match;

struct MatchCase {
  const char* name;
  const char* pattern;
  bool match;
};

TEST(NameMatch, TableOfCases) {
  const MatchCase cases[] = {
      // DOS wildcards, part by part
      {"DATA.TXT", "*.TXT", true},
      {"DATA.TXT", "*", false},
      {"DATA", "*", true},
      {"DATA", "DATA.*", true},
      {"DATA.TXT", "???.TXT", false},
      {"DATA.TXT", "?????.TXT", true},
      {"DATA.TXT", "*A.TXT", false},  // the first A after the star is followed by T
      {"DATA.TXT", "*TA.TXT", true},
      {"DATA.TXT", "*.T*", true},
      {"DATA.TXT", "data.txt", false},
      {"DATA.TXT", "*.*", true},
      {"DATA.TXT", "DATA.TXT", true},
      {"DATA.TXT", "DATA.TX", false},
      {"DATA.TXT", "DA*.TXT", true},
      {"DATA.TXT", "D?TA.*", true},
      {"DATA", "*.TXT", false},
      {"DATA", "", false},
      {"", "", true},
      {".", ".", true},
      {"..", ".", false},
      // sounds like
      {"SMYTHE.DOC", "~SMITH", true},  // both S530
      {"SMYTHE.DOC", "~SMITH.TXT", false},
      {"SMYTHE.DOC", "~SMITH.DOC", true},
      {"SMYTHE.DOC", "~SMI~TH", true},
      {"SMYTHE.DOC", "~smith", true},   // the first letter is upper-cased too
      {"SMYTHE.DOC", "~SNITH", true},   // M and N share a code
      {"SMYTHE.DOC", "~SMOKE", false},  // S520
      {"SMYTHE.DOC", "~", false},       // an empty sought word
      {"PFISTER", "~PISTER", true},     // P and F share a code: no digit stored for F
      {"TYMCZAK", "~TMKSK", false},
      // consonants
      {"REPORT.DOC", ";RPRT.*", true},  // RPRT.DC against RPRT.*
      {"REPORT.DOC", ";RPRT", false},   // the pattern skeleton has no extension
      {"REPORT.DOC", ";rprt.dc", true},
      {"REPORT.DOC", ";", true},  // an empty pattern skeleton is *.*
      {"AEIOU.", ";XYZ", false},  // skeleton "*.*" matches nothing but all
      {"AEIOU", ";XYZ", true},    // an empty name skeleton matches
      {"IDEA.EXE", ";D.X", true},
      // letters in order
      {"MEMO.TXT", "!MMTXT", true},
      {"MEMO.TXT", "!MXM", false},  // no M after the X
      {"MEMO.TXT", "!M?M", true},   // the ? skips the E
      {"MEMO.TXT", "!", true},
      {"MEMO.TXT", "!MEMO.TXTX", false},
      // any of the three
      {"SMYTHE.DOC", "^SMITH", true},
      {"REPORT.DOC", "^RPRT.*", true},
      {"MEMO.TXT", "^MMTXT", true},
      {"MEMO.TXT", "^ZZZ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(name_match(c.name, c.pattern) == 0, c.match)
        << "name " << c.name << " pattern " << c.pattern;
}

TEST(NameMatch, PatternIsReadFromABoundedCopy) {
  std::string pattern(200, '?');
  EXPECT_EQ(name_match("DATA", pattern), 0);
  std::string long_name(100, 'A');
  EXPECT_NE(name_match(long_name, "B*"), 0);
  // An embedded NUL ends the text as it ends a DOS string.
  EXPECT_EQ(name_match(std::string("DATA\0XYZ", 8), "DATA"), 0);
}

TEST(AddBackslash, AppendsOnlyWhenMissing) {
  std::string a = "C:\\WORK", b = "C:\\", c;
  base::add_backslash(a);
  base::add_backslash(b);
  base::add_backslash(c);
  EXPECT_EQ(a, "C:\\WORK\\");
  EXPECT_EQ(b, "C:\\");
  EXPECT_EQ(c, "\\");
}

}  // namespace
