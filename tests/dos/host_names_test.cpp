// The DOS names host names show under: the rule is fixed for all time, so
// these are the names written out.
#include "dos/host_names.h"

#include <gtest/gtest.h>

namespace {

// A name that already fits 8.3 is only uppercased. The others get an alias: up to five usable
// characters, a tilde, two more characters, then the last extension cut to DOS form. So
// "archive.tar.gz" drops "tar" and gives ARCHI~7E.GZ, and "nul.txt" needs an alias although it is
// short enough, because NUL is a DOS device.
TEST(HostNames, EachHostNameShowsUnderItsDosName) {
  const std::pair<const char*, const char*> cases[] = {
      {"OK.TXT", "OK.TXT"},
      {"acct.h", "ACCT.H"},
      {"Makefile", "MAKEFILE"},
      {"a long name.txt", "ALONG~Z0.TXT"},
      {"toolongname.txt", "TOOLO~UR.TXT"},
      {".hidden", "HIDDE~L8"},
      {"archive.tar.gz", "ARCHI~7E.GZ"},
      {"caf\xc3\xa9.txt", "CAF~3B.TXT"},
      {"\xe6\x97\xa5\xe6\x9c\xac.txt", "_~7S.TXT"},
      {"nul.txt", "NUL~YX.TXT"},
      {"Long Folder Name", "LONGF~0O"},
      {"My Documents", "MYDOC~DF"},
      {"report 49.txt", "REPOR~GH.TXT"},
  };
  for (auto [host, dos_name] : cases) EXPECT_EQ(dos::first_dos_name(host), dos_name) << host;
  EXPECT_EQ(dos::dos_alias("report 7.txt", 1), "REPOR~PJ.TXT");
  // Three characters now follow the tilde, so the prefix gives up one: 4 + 1 + 3, then ".TXT", is
  // still 12.
  EXPECT_EQ(dos::dos_alias("report 7.txt", 40).size(), 12u);  // later aliases: more digits
  EXPECT_EQ(dos::dos_alias("report 7.txt", 40).substr(0, 5), "REPO~");
  // Later attempts of every length, one name after another through one maker.
  const struct {
    const char* host;
    // Counts from 0. In these rows two characters follow the tilde at 0 and 1, three at 40, four
    // at 70 and five at 127, and the prefix shrinks to keep the base within eight.
    unsigned attempt;
    const char* alias;
  } later[] = {
      {"report 7.txt", 40, "REPO~4A5.TXT"},
      {"report 7.txt", 70, "REP~AU3N.TXT"},
      {"report 7.txt", 127, "RE~NLDCW.TXT"},
      {".profile", 1, "PROFI~34"},
      {".profile", 40, "PROF~QCM"},
      {".profile", 127, "PR~17BBU"},
      {"small file number 00001.txt", 0, "SMALL~U0.TXT"},
      {"small file number 00001.txt", 70, "SMA~C36U.TXT"},
  };
  for (const auto& c : later) {
    EXPECT_EQ(dos::dos_alias(c.host, c.attempt), c.alias) << c.host << " " << c.attempt;
    // The free function and the maker must agree on the same literal.
    EXPECT_EQ(dos::AliasMaker(c.host).alias(c.attempt), c.alias) << c.host << " " << c.attempt;
  }
}

TEST(HostNames, WhatCanBeShownAndKept) {
  // The host is a std::string so that the row with an embedded NUL keeps all three bytes; a plain
  // C string would end at "a". The refused byte sequences cover a C1 control, a stray byte, a cut
  // sequence, an overlong slash and a surrogate.
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"with space.txt", true},
      {"caf\xc3\xa9", true},
      {"back\\slash", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {std::string("a\0b", 3), false},
      {"tab\there", false},
      {"del\x7f", false},
      {"c1\xc2\x85", false},
      {"bad\xff", false},
      {"cut\xc3", false},
      {"long\xc0\xaf", false},
      {"sur\xed\xa0\x80", false},
      {std::string(255, 'x'), true},
      {std::string(256, 'x'), false},
  };
  for (const auto& [host, ok] : cases) EXPECT_EQ(dos::valid_host_component(host), ok) << host;
}

TEST(HostNames, AHostNameGivesOnlyItsOwnDosNames) {
  EXPECT_TRUE(dos::host_name_gives("acct.h", "ACCT.H"));
  EXPECT_TRUE(dos::host_name_gives("acct.h", dos::dos_alias("acct.h", 3)));  // lost to ACCT.H
  EXPECT_TRUE(dos::host_name_gives("report 7.txt", "REPOR~PJ.TXT"));
  // This is the first alias of "report 49.txt": sharing the prefix and extension is not enough.
  EXPECT_FALSE(dos::host_name_gives("report 1.txt", "REPOR~GH.TXT"));
  EXPECT_FALSE(dos::host_name_gives("acct.h", "OTHER.H"));
  // The DOS name is computed from the same host, so the refusal must come from the slash and not
  // from a mismatch.
  EXPECT_FALSE(dos::host_name_gives("../x", dos::first_dos_name("../x")));
  EXPECT_FALSE(dos::host_name_gives("a/b", dos::first_dos_name("a/b")));
  EXPECT_FALSE(dos::host_name_gives("nul", "NUL"));
  // Every alias of the sequence, of every length, tildes and dots in the name or not.
  for (const char* host : {"small file number 01234.txt", "a~b~c long.tar.gz", ".profile", "x~"})
    for (unsigned k = 0; k < dos::kAliasAttempts; ++k)
      EXPECT_TRUE(dos::host_name_gives(host, dos::dos_alias(host, k))) << host << " " << k;
}

}  // namespace

// A host path split below its drive's root: the names a header keeps.
TEST(HostComponents, BelowTheRootOnly) {
  using V = std::vector<std::string>;
  const struct {
    const char* root;
    const char* host;
    // Tells the root itself, which succeeds with no names, from a path outside the root.
    bool below;
    V names;
  } cases[] = {
      {"/home/ann", "/home/ann/Work/notes file.txt", true, V{"Work", "notes file.txt"}},
      {"/home/ann", "/home/ann", true, V{}},
      {"/", "/etc/hosts", true, V{"etc", "hosts"}},
      {"/home/ann", "/home/anna/x", false, V{}},
      {"/home/ann", "/srv/x", false, V{}},
      {"", "/home/ann/x", false, V{}},
      {"/home/ann", "/home", false, V{}},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that a refusal must clear the list and a success must replace it, not
    // append.
    V names{"left over"};
    EXPECT_EQ(dos::host_components(c.root, c.host, names), c.below) << c.host;
    EXPECT_EQ(names, c.names) << c.host;
  }
}
