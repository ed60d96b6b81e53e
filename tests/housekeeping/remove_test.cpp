// Removal after a run (WRITE_PR, DELETE_PR) and auto-restore stubs (MAKESTUB)
// on a temporary C: drive.
#include "housekeeping/remove.h"

#include <gtest/gtest.h>

#include <deque>

#include "dates/dates.h"
#include "housekeeping/stub.h"
#include "shell/program.h"
#include "support/reporter.h"
#include "support/services.h"
#include "support/temp_dos.h"
#include "support/test_program.h"
#include "ui/headless.h"
#include "ui/toolkit.h"

namespace {

// Members are initialised in the order declared, and later ones use earlier ones: the program runs
// on the temporary drive, and the services take the drive, the reporter and the exit count. The
// context comes last, in the constructor. Each test normally queues its keys, writes the list with
// WRITE_PR and then lets DELETE_PR work through it.
class RemoveTest : public ::testing::Test {
 protected:
  brim_test::TempDos t;
  brim_test::TestProgram<> tp{t.dos};
  brim_test::ScriptBackend* keys = tp.keys;
  shell::Program* p = &tp.program;
  brim_test::RecordingReporter rep;
  int exits = 0;
  catalog::Services svc = brim_test::test_services(t.dos, rep, exits);
  std::unique_ptr<housekeeping::RemoveContext> rc;
  // The first letter is for deletion, the second for auto-restore stubs; each setting turns on
  // just one of them.
  housekeeping::RemovalSettings del{'Y', 'N'}, stub{'N', 'Y'};

  RemoveTest() {
    // Putting a file there makes C:\BRIM exist, so that WRITE_PR can create its list in it.
    t.put("C:\\BRIM\\KEEP", "");
    rc = std::make_unique<housekeeping::RemoveContext>(
        housekeeping::RemoveContext{*p, svc, "C:\\BRIM\\"});
  }
  bool exists(const std::string& path) {
    uint8_t a = 0;
    return t.dos.get_attrib(path, a) == 0;
  }
  bool shown(const std::string& text) const { return keys->shown(text); }
  // The date is set through a handle opened for writing, so a test that also wants a file
  // read-only stamps it first and sets the attribute afterwards.
  void stamp(const std::string& path, uint16_t date, uint16_t time) {
    int h = -1;
    ASSERT_EQ(t.dos.open(path, dos::OpenMode::ReadWrite, h), 0);
    EXPECT_EQ(0, t.dos.set_file_time(h, date, time));
    EXPECT_EQ(0, t.dos.close(h));
  }
};

TEST_F(RemoveTest, WritePrListsThePathsOneALineAndNothingWhenBothSettingsAreN) {
  EXPECT_EQ(housekeeping::WRITE_PR(*rc, {'N', 'N'}, {"C:\\A.TXT"}), 0);
  EXPECT_FALSE(exists("C:\\BRIM\\BRIMVALE.DEL"));
  EXPECT_EQ(housekeeping::WRITE_PR(*rc, del, {"C:\\A.TXT", "C:\\D\\B.TXT"}), 0);
  EXPECT_EQ(t.get("C:\\BRIM\\BRIMVALE.DEL"), "C:\\A.TXT\r\nC:\\D\\B.TXT\r\n");
}

TEST_F(RemoveTest, ProtectedNamesAreNeverTouchedTheWholeNameMustMatch) {
  for (const char* f :
       {"C:\\COMMAND.COM", "C:\\TOOLS\\BRIM.EXE", "C:\\DOCS\\COMMAND.TXT", "C:\\X\\DISK.FIL"})
    t.put(f, "data");
  // Three of the four names are protected in whatever directory they stand. COMMAND.TXT shares
  // only its first part with COMMAND.COM, so it is deleted.
  housekeeping::WRITE_PR(
      *rc, del,
      {"C:\\COMMAND.COM", "C:\\TOOLS\\BRIM.EXE", "C:\\DOCS\\COMMAND.TXT", "C:\\X\\DISK.FIL"});
  keys->push('N');  // C:\DOCS is empty afterwards: keep it
  EXPECT_EQ(housekeeping::DELETE_PR(*rc, del), 0);
  EXPECT_TRUE(exists("C:\\COMMAND.COM"));
  EXPECT_TRUE(exists("C:\\TOOLS\\BRIM.EXE"));
  EXPECT_TRUE(exists("C:\\X\\DISK.FIL"));
  EXPECT_FALSE(exists("C:\\DOCS\\COMMAND.TXT"));
  EXPECT_FALSE(exists("C:\\BRIM\\BRIMVALE.DEL"));
  EXPECT_TRUE(rep.lines.empty());
}

TEST_F(RemoveTest, AskAndNoTouchesNothingAndTheListIsGone) {
  t.put("C:\\W\\A.TXT", "a");
  // With 'A' the list is still written, and the question comes only in DELETE_PR. No is a normal
  // end: it returns 0 and removes the list.
  housekeeping::WRITE_PR(*rc, {'A', 'N'}, {"C:\\W\\A.TXT"});
  keys->push('N');
  EXPECT_EQ(housekeeping::DELETE_PR(*rc, {'A', 'N'}), 0);
  EXPECT_TRUE(shown("Delete the archived files?"));
  EXPECT_TRUE(exists("C:\\W\\A.TXT"));
  EXPECT_FALSE(exists("C:\\BRIM\\BRIMVALE.DEL"));
  EXPECT_EQ(p->help_topic, 12);
}

TEST_F(RemoveTest, ReadOnlyFilesGoMissingOnesAreReportedAndEmptiedDirectoriesAreOfferedChildFirst) {
  t.put("C:\\A\\B\\X.TXT", "x");
  t.put("C:\\A\\Y.TXT", "y");
  t.put("C:\\KEEP\\Z.TXT", "z");
  t.put("C:\\KEEP\\HIDDEN.SYS", "h");
  EXPECT_EQ(0, t.dos.set_attrib("C:\\KEEP\\HIDDEN.SYS", dos::attr::kHidden | dos::attr::kSystem));
  EXPECT_EQ(0, t.dos.set_attrib("C:\\A\\B\\X.TXT", dos::attr::kReadOnly));
  // The parent's file is listed before the child's, so the child-first order of the questions
  // below cannot come from the order of the list.
  housekeeping::WRITE_PR(*rc, del,
                         {"C:\\A\\Y.TXT", "C:\\A\\B\\X.TXT", "C:\\KEEP\\Z.TXT", "C:\\GONE.TXT"});
  keys->push('Y');
  keys->push('Y');
  EXPECT_EQ(housekeeping::DELETE_PR(*rc, del), 0);
  EXPECT_FALSE(exists("C:\\A\\B\\X.TXT"));
  // A missing file is reported by name but does not stop the removal, which still returns 0.
  EXPECT_EQ(rep.lines, std::vector<std::string>{"C:\\GONE.TXT not found"});
  // C:\A\B first, then C:\A (emptied by removing C:\A\B); C:\KEEP still
  // holds a hidden system file and is not offered.
  ASSERT_EQ(keys->screens.size(), 2u);
  EXPECT_NE(keys->screens[0].find("C:\\A\\B"), std::string::npos);
  EXPECT_NE(keys->screens[0].find("Ok to remove empty directory?"), std::string::npos);
  EXPECT_EQ(keys->screens[1].find("C:\\A\\B"), std::string::npos);
  // The blank after the name matters: "C:\A" alone would also be found in "C:\A\B".
  EXPECT_NE(keys->screens[1].find("C:\\A "), std::string::npos);
  // A directory that can no longer be entered shows that the Yes answers removed it.
  EXPECT_FALSE(t.dos.change_dir("C:\\A") == 0);
  EXPECT_TRUE(exists("C:\\KEEP\\HIDDEN.SYS"));
}

TEST_F(RemoveTest, FilesChangedSinceTheyWereArchivedAreLeftAlone) {
  t.put("C:\\W\\SAME.TXT", "12345");
  t.put("C:\\W\\GREW.TXT", "1234567890");
  t.put("C:\\W\\TOUCHED.TXT", "12345");
  t.put("C:\\W\\OTHER.TXT", "12345");
  const uint16_t d = dates::pack_date(1992, 3, 3), tm = dates::pack_time(14, 22, 10);
  for (const char* f : {"C:\\W\\SAME.TXT", "C:\\W\\GREW.TXT", "C:\\W\\OTHER.TXT"}) stamp(f, d, tm);
  // Same size and day as archived, but 15:00:00 instead of 14:22:10, so only the time gives the
  // change away.
  stamp("C:\\W\\TOUCHED.TXT", d, dates::pack_time(15, 0, 0));
  // Size, date and time as archived. GREW.TXT has 10 bytes on disk against the 5 noted here, and
  // OTHER.TXT has no entry at all.
  std::map<std::string, housekeeping::ArchivedFile> archived{{"C:\\W\\SAME.TXT", {5, d, tm}},
                                                             {"C:\\W\\GREW.TXT", {5, d, tm}},
                                                             {"C:\\W\\TOUCHED.TXT", {5, d, tm}}};
  housekeeping::WRITE_PR(
      *rc, del, {"C:\\W\\SAME.TXT", "C:\\W\\GREW.TXT", "C:\\W\\TOUCHED.TXT", "C:\\W\\OTHER.TXT"});
  // One Enter for each of the two skip messages, GREW.TXT and TOUCHED.TXT.
  keys->push(ui::key::Enter);
  keys->push(ui::key::Enter);
  EXPECT_EQ(housekeeping::DELETE_PR(*rc, del, &archived), 0);
  EXPECT_FALSE(exists("C:\\W\\SAME.TXT"));
  EXPECT_TRUE(exists("C:\\W\\GREW.TXT"));
  EXPECT_TRUE(exists("C:\\W\\TOUCHED.TXT"));
  EXPECT_TRUE(exists("C:\\W\\OTHER.TXT"));  // not archived in this run
  EXPECT_TRUE(shown("File on disk is different size than when archived... Skipping"));
  EXPECT_TRUE(shown("File on disk has different date than when archived (modified).  Skipping"));
}

// With the host stamp of the file as the run read it, a change the DOS
// size, date and time cannot show is seen: another file put in its place,
// or a stamp that is not the one now. Deleting and stubbing alike.
TEST_F(RemoveTest, AFileWhoseHostStampIsAnotherIsLeftAlone) {
  const uint16_t d = dates::pack_date(1992, 3, 3), tm = dates::pack_time(14, 22, 10);
  for (const housekeeping::RemovalSettings& how : {del, stub}) {
    SCOPED_TRACE(how.autorest == 'Y' ? "stubs" : "delete");
    const std::string same = "C:\\W\\SAME.TXT", replaced = "C:\\W\\REPLACED.TXT",
                      changed = "C:\\W\\CHANGED.TXT", unstamped = "C:\\W\\PLAIN.TXT";
    std::map<std::string, housekeeping::ArchivedFile> archived;
    for (const std::string& f : {same, replaced, changed, unstamped}) {
      t.put(f, "12345");
      stamp(f, d, tm);
      // The host stamp is read through an open handle, after the DOS date is set, since setting
      // the date could itself change the stamp.
      int h = -1;
      ASSERT_EQ(t.dos.open(f, dos::OpenMode::Read, h), 0);
      dos::HostStamp s;
      ASSERT_EQ(t.dos.file_stamp(h, s), 0);
      EXPECT_EQ(t.dos.close(h), 0);
      archived[f] = {5, d, tm};
      // PLAIN.TXT gets no host stamp, so size, date and time alone decide and it is still removed
      // or stubbed.
      if (f != unstamped) archived[f].host = s;
    }
    // One nanosecond is enough to make the stamps differ, while size, date and time still agree.
    archived[changed].host->ctime_ns += 1;
    t.put("C:\\W\\NEW.TMP", "54321");
    stamp("C:\\W\\NEW.TMP", d, tm);
    // The new file takes over the name with the same 5 bytes, date and time. Its different text
    // shows afterwards that it was left whole.
    ASSERT_EQ(t.dos.replace("C:\\W\\NEW.TMP", replaced), 0);
    housekeeping::WRITE_PR(*rc, how, {same, replaced, changed, unstamped});
    // Screens from the first pass would otherwise be counted among the skip messages of the
    // second.
    keys->screens.clear();
    keys->push(ui::key::Enter);
    keys->push(ui::key::Enter);
    EXPECT_EQ(housekeeping::DELETE_PR(*rc, how, &archived), 0);
    // 99 stands for no file; it cannot be mistaken for the 5 bytes of an untouched file or the 0
    // of a stub.
    auto size = [&](const std::string& f) { return exists(f) ? t.get(f).size() : size_t(99); };
    const size_t gone = how.autorest == 'Y' ? 0 : 99;  // a stub, or no file
    EXPECT_EQ(size(same), gone);
    EXPECT_EQ(size(unstamped), gone);
    EXPECT_EQ(t.get(replaced), "54321");
    EXPECT_EQ(t.get(changed), "12345");
    int skipped = 0;
    for (const std::string& s : keys->screens)
      skipped +=
          s.find("File on disk has different date than when archived (modified).  Skipping") !=
          std::string::npos;
    EXPECT_EQ(skipped, 2);
    // Both passes use the same names, so what is left of the first is removed before the second
    // writes its files.
    for (const std::string& f : {same, replaced, changed, unstamped}) (void)t.dos.remove(f);
  }
}

TEST_F(RemoveTest, StubsKeepNameDateAndAttributesWithLengthAndTimeZero) {
  t.put("C:\\WORK\\REPORT.TXT", std::string(800, 'r'));
  t.put("C:\\WORK\\RO.TXT", "read only");
  const uint16_t d = dates::pack_date(1992, 3, 3);
  // The times are other than zero, so the zero found later must come from the stubbing.
  stamp("C:\\WORK\\REPORT.TXT", d, dates::pack_time(14, 22, 10));
  stamp("C:\\WORK\\RO.TXT", d, dates::pack_time(9, 0, 0));
  EXPECT_EQ(0, t.dos.set_attrib("C:\\WORK\\REPORT.TXT", dos::attr::kArchive));
  // Stubbing has to get past the read-only attribute to empty the file and must leave it set
  // afterwards, as checked below.
  EXPECT_EQ(0, t.dos.set_attrib("C:\\WORK\\RO.TXT", dos::attr::kReadOnly));
  housekeeping::WRITE_PR(*rc, stub,
                         {"C:\\WORK\\REPORT.TXT", "C:\\WORK\\RO.TXT", "C:\\WORK\\NONE.TXT"});
  EXPECT_EQ(housekeeping::DELETE_PR(*rc, stub), 0);
  for (const char* f : {"C:\\WORK\\REPORT.TXT", "C:\\WORK\\RO.TXT"}) {
    dos::FindData fd;
    ASSERT_EQ(t.dos.find_first(f, 0x07, fd), 0) << f;
    EXPECT_EQ(fd.size, 0u) << f;
    EXPECT_EQ(fd.date, d) << f;
    EXPECT_EQ(fd.time, 0) << f;
  }
  uint8_t a = 0;
  EXPECT_EQ(0, t.dos.get_attrib("C:\\WORK\\RO.TXT", a));
  EXPECT_EQ(a & dos::attr::kReadOnly, dos::attr::kReadOnly);
  EXPECT_EQ(0, t.dos.get_attrib("C:\\WORK\\REPORT.TXT", a));
  EXPECT_EQ(a & 0x07, 0);
  EXPECT_FALSE(exists("C:\\WORK\\NONE.TXT"));  // a missing file is not created
  // NONE.TXT is passed over silently here, whereas a plain deletion reports a missing file as not
  // found.
  EXPECT_TRUE(rep.lines.empty());
  EXPECT_EQ(exits, 0);
}

TEST_F(RemoveTest, UnopenableListIsReported) {
  // No WRITE_PR came before, so there is no list to open. That gives -1 and one report, unlike a
  // listed file that is missing.
  EXPECT_EQ(housekeeping::DELETE_PR(*rc, del), -1);
  EXPECT_EQ(rep.lines,
            std::vector<std::string>{"DELETE_PR:  File open error on C:\\BRIM\\BRIMVALE.DEL"});
}

}  // namespace
