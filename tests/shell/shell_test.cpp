// The shell's screens in process: the system defaults form, the statistics,
// the record dump, the stand-in actions and small helpers.
#include <gtest/gtest.h>

#include "catalog/file_index.h"
#include "shell/defaults_form.h"
#include "shell/main_menu.h"
#include "shell/session_rig.h"
#include "shell/startup.h"
#include "shell/statistics.h"

namespace {
using shelltest::SessionRig;

std::string keys_down(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "DOWN\n";
  return s;
}

TEST(DefaultsForm, LettersChoicesAndRunSettings) {
  // Field 3 takes a lower-case a, compression goes to Maximum, sounds off,
  // DOS verify on; F10 and Yes.
  SessionRig r("DOWN\nRIGHT\nRIGHT\nRIGHT\nDOWN\nDOWN\nTEXT a\n" + keys_down(4) +
               "y\nDOWN\nn\nF10\nENTER\n");
  r.options().descr[0] = 'N';
  r.p->run.delete_after = 'Y';  // as /DEL set it: the form starts from the run setting
  ASSERT_EQ(shell::system_defaults_form(*r.s), 0);
  EXPECT_EQ(r.options().descr[0], 'A');
  EXPECT_EQ(r.options().ctype, '1');
  EXPECT_EQ(r.options().dosverify, 'Y');
  EXPECT_TRUE(r.t.dos.verify());
  EXPECT_EQ(r.options().sounds[0], 'N');
  EXPECT_FALSE(r.p->tones);
  EXPECT_EQ(r.options().delafter, 'Y');
  EXPECT_EQ(r.p->run.delete_after, 'Y');
  EXPECT_TRUE(r.any_screen_has("Specify system defaults"));
}

TEST(DefaultsForm, NoLeavesTheOptionsAsTheyWere) {
  SessionRig r("TEXT c\nDOWN\nRIGHT\nF10\nn\n");
  auto before = catalog::encode(r.options());
  EXPECT_EQ(shell::system_defaults_form(*r.s), -1);
  EXPECT_EQ(catalog::encode(r.options()), before);
  SessionRig esc("TEXT c\nESC\n");
  EXPECT_EQ(shell::system_defaults_form(*esc.s), -1);
  EXPECT_EQ(esc.options().arcdrive, 'A');
}

TEST(DefaultsForm, AutoRestoreNeedsDeleteN) {
  // Field 9 Y, then leaving field 10 at A is refused; N is then accepted.
  SessionRig r(keys_down(9) + "y\nDOWN\nDOWN\nENTER\nTEXT n\nF10\nENTER\n");
  ASSERT_EQ(shell::system_defaults_form(*r.s), 0);
  EXPECT_TRUE(r.any_screen_has(
      "Auto-Restore is selected.  For auto-restore, this flag must be set to \"N\""));
  EXPECT_EQ(r.options().autorest, 'Y');
  EXPECT_EQ(r.options().delafter, 'N');
  std::vector<int> tones = r.backend->tone_sequences();
  EXPECT_EQ(std::count(tones.begin(), tones.end(), 1), 1);

  // Field 10 N first, then field 9 Y: field 9 has no rule.
  SessionRig ok(keys_down(10) + "TEXT n\nUP\ny\nF10\nENTER\n");
  ASSERT_EQ(shell::system_defaults_form(*ok.s), 0);
  EXPECT_FALSE(ok.any_screen_has("Auto-Restore is selected."));
  EXPECT_EQ(ok.options().autorest, 'Y');
}

TEST(DefaultsForm, LetterRulesAndTheDriveCheck) {
  SessionRig r("TEXT q\nDOWN\nENTER\nTEXT c\n" + keys_down(3) + "TEXT x\nDOWN\nENTER\nTEXT y\n" +
               keys_down(8) + "TEXT z\nDOWN\nENTER\nTEXT u\nF10\nENTER\n");
  ASSERT_EQ(shell::system_defaults_form(*r.s), 0);
  EXPECT_TRUE(r.any_screen_has("Invalid drive entered"));
  EXPECT_EQ(r.t.dos.current_drive(), 'C');
  EXPECT_TRUE(r.any_screen_has("Valid settings are (Y)es, (N)o, and (A)sk"));
  EXPECT_TRUE(r.any_screen_has("Valid settings are (Y)es, (N)o, (A)sk, and (U)pdate."));
  EXPECT_EQ(r.options().arcdrive, 'C');
  EXPECT_EQ(r.options().descr[0], 'Y');
  EXPECT_EQ(r.options().overlay, 'U');
  EXPECT_EQ(r.p->run.overlay, 'U');
  EXPECT_EQ(r.p->help_topic, base::topic::SystemDefaults);
}

struct IndexRig : SessionRig {
  using SessionRig::SessionRig;
  void add(int32_t fsize, int32_t csize, char flag, uint16_t expdt) {
    catalog::FILEINDX f;
    f.fsize = fsize, f.csize = csize, f.recflag = flag, f.expdt = expdt, f.path = "C:\\";
    int32_t pos = 0;
    ASSERT_EQ(catalog::IOMF(p->catalog, s->svc, catalog::RecordOp::Append, pos, f), 0);
  }
};

TEST(Statistics, ClassesAndCompression) {
  IndexRig r;
  uint16_t today = dates::pack_date(1992, 5, 7);
  r.add(100, 80, 'D', uint16_t(today - 1));  // deleted and expired: deleted
  r.add(100, 70, ' ', uint16_t(today - 1));  // expired
  r.add(100, 75, ' ', today);                // expires today: active
  r.add(100, 75, ' ', 0);                    // active
  shell::Statistics st = shell::count_file_index(*r.s, today);
  EXPECT_EQ(st.deleted, 1);
  EXPECT_EQ(st.expired, 1);
  EXPECT_EQ(st.active, 2);
  EXPECT_EQ(st.total, 4);
  EXPECT_EQ(st.active_bytes, 200);
  EXPECT_EQ(st.total_bytes, 400);
  EXPECT_EQ(st.compressed, 300);
  EXPECT_EQ(st.compression, 25);

  EXPECT_EQ(shell::average_compression(0, 0), 100);
  EXPECT_EQ(shell::average_compression(500, 400), 125);  // larger members: 100 plus the magnitude
  EXPECT_EQ(shell::average_compression(1, 3), 66);       // the fraction is dropped
}

TEST(Statistics, ScreenOfAnIndex) {
  IndexRig r("x\n");
  r.add(1000, 250, ' ', 0);
  r.options().highvol = 3;
  shell::summary_statistics(*r.s);
  const std::string& shown = r.screen(0);
  EXPECT_NE(shown.find("Active:          1      1,000"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Average compression:    75%"), std::string::npos);
  EXPECT_NE(shown.find("Total volumes used:     3"), std::string::npos);
}

TEST(RecordDump, OverAnyScreenAndBack) {
  SessionRig r("x\n");
  r.tk->print(10, 10, "something beneath", 0x1F);
  ui::Cells before = r.tk->cells();
  int32_t arcspace = 12345;
  r.p->arcspace = &arcspace;
  r.options().arcdrive = 'B';
  shell::record_dump(*r.s);
  const std::string& shown = r.screen(0);
  EXPECT_NE(shown.find("AOPTREC              LABELFIL       FILEINDX                VOLINDX"),
            std::string::npos);
  EXPECT_NE(shown.find("arcdrive B"), std::string::npos);
  EXPECT_NE(shown.find("ARCSPACE: 12345"), std::string::npos);
  EXPECT_NE(shown.find("tspace: 0"), std::string::npos);
  EXPECT_EQ(r.tk->cells(), before);
}

// A label value longer than its column allows pushes the next column's
// text on its row one blank further; the other rows keep their columns.
TEST(RecordDump, ColumnsNeverRunTogether) {
  SessionRig r("x\n");
  catalog::LABELFIL label;
  label.foffset = 864451;
  r.p->mounted_label = &label;
  catalog::FILEINDX f;
  f.fattr = 32;
  catalog::encode_into(f, r.s->cat().fileix.stored);
  shell::record_dump(*r.s);
  const std::string& shown = r.screen(0);
  EXPECT_NE(shown.find("foffset: 864451 fattr 32"), std::string::npos) << shown;
  EXPECT_NE(shown.find("voffset: 0     csize: 0"), std::string::npos) << shown;
}

TEST(Actions, StandInsBeforeWiring) {
  // The shown ones put up the box; the silent ones do nothing.
  SessionRig r("x\nx\n");
  shell::Actions a = shell::default_actions();
  EXPECT_EQ(a.restore_run(*r.s), -1);
  EXPECT_LT(a.manual_selection(*r.s), -1);     // as if the user left the browser
  EXPECT_EQ(a.save_index_to_volume(*r.s), 0);  // silent
  EXPECT_EQ(a.group_prompt(*r.s, 0), 0);
  ASSERT_EQ(r.screen_count(), 2u);
  EXPECT_NE(r.screen(0).find(shell::kNotAvailable), std::string::npos);
  EXPECT_NE(r.screen(1).find(shell::kNotAvailable), std::string::npos);
}

TEST(ShellHelpers, FreespaceAndPrompt) {
  EXPECT_EQ(shell::freespace_target("50K"), 50000);
  EXPECT_EQ(shell::freespace_target("2M"), 2000000);
  EXPECT_EQ(shell::freespace_target("12X"), 12);
  EXPECT_EQ(shell::freespace_target(""), 0);
  EXPECT_EQ(shell::prompt_value(nullptr), "");
  EXPECT_EQ(shell::prompt_value("$P$G"), "Type 'EXIT' to return to BRIMVALE$_$P$G");
  EXPECT_EQ(shell::build_string(), "Version 1.85 compiled on May 07 1992 at 16:27:12");
}
// Memory that runs out anywhere takes the orderly exit: the memory message,
// the catalogue closed (DISK.FIL goes with it) and the failure's status.
TEST(OutOfMemory, TakesTheOrderlyExitWithTheMessage) {
  SessionRig r("ENTER\n");
  r.s->actions.automatic_restore = [](shell::Session&) -> int { throw std::bad_alloc(); };
  int status = -1;
  try {
    shell::run_brim(*r.s, {"C:\\*.*", "/R"}, nullptr);
  } catch (const base::ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 8);
  EXPECT_TRUE(r.any_screen_has("Insufficient memory to continue.  Processing ended"));
  EXPECT_EQ(r.p->help_topic, base::topic::NoMemory);
  EXPECT_LT(r.p->catalog.filhand, 0);
  uint8_t attrib = 0;
  EXPECT_NE(r.t.dos.get_attrib("C:\\BRIM\\DISK.FIL", attrib), 0);
}

}  // namespace
