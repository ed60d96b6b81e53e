// BAKMDSK and new_disk on in-memory diskettes, prompts answered by keys.
#include "volumes_fixture.h"

namespace {

using namespace voltest;
using catalog::LABELFIL;
using ui::key::Enter;
using ui::key::Esc;

class Mount : public VolumesTest {
 protected:
  // Volume 5 (diskette 0) holds data and the start of the catalogue copy,
  // whose tail spilled onto volume 6 (diskette 1), which holds nothing
  // else; `with_sequences`: volume 6's label also gives the file and
  // copy sequence numbers.
  void put_copy_spilled_onto_volume_6(bool with_sequences) {
    add_volume_record(5, 4, 6, 1);
    add_volume_record(6, 5, 0, 1);
    opt().highvol = 6;
    opt().lastdisk = 6;
    LABELFIL five = catalog::fresh_label(5, 4, 0x21);
    five.next = 6;
    five.indxsave = 'Y';
    five.ofile = 'O';
    five.odisk = 5;
    five.oseq = 1;
    five.ooffset = 100;
    put_label(0, five);
    put_file(0, "A:ARCHIVE.DAT", std::string(300, 'd'));
    LABELFIL six = catalog::fresh_label(6, 5, 0x21);
    six.indxsave = 'Y';
    six.vindex = 'V';
    six.odisk = 5;
    six.vdisk = 6;
    if (with_sequences) {
      six.ofile = 'O';
      six.oseq = 1;
      six.vseq = 2;
    }
    put_label(1, six);
  }
};

TEST_F(Mount, FirstVolumeOfANewCatalogue) {
  enter_with(0);
  ASSERT_EQ(vol->BAKMDSK(volumes::kMountOutput, 'A', 0), 1);
  EXPECT_NE(screen(0).find("Insert NEW archive diskette 1 into drive A."), std::string::npos);
  EXPECT_NE(screen(0).find("Label the diskette as volume 1"), std::string::npos);
  EXPECT_NE(screen(0).find("Press Enter when ready, or ESC for other options"), std::string::npos);
  EXPECT_EQ(keys->tones.front(), 3);

  // The label, written out by hand: volser 1, prev 0, today twice, fresh.
  const uint8_t d0 = uint8_t(today()), d1 = uint8_t(today() >> 8);
  const std::vector<uint8_t> want = {
      0x40, 0,    1,    0,    0,    0,    0,    0,    d0,   d1,   d0,   d1,   'N',  '-',
      '-',  '-',  '-',  0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(file_on(0, "A:VOL_0001.VOL"), want);
  EXPECT_GE(vol->LBLHAND, 0);
  EXPECT_EQ(run.curvol, 1);
  EXPECT_EQ(opt().highvol, 1);

  // The volume record: 12, volser 1, prev 0, next 0, status 1, free bytes.
  std::string vix = t.get("C:\\BRIM\\BRMVOLIX.DAT");
  ASSERT_EQ(vix.size(), 14u);
  const uint32_t space = 354u * 1024 - 1024;  // the label took one cluster
  const std::string want_rec = {12,
                                0,
                                1,
                                0,
                                0,
                                0,
                                0,
                                0,
                                1,
                                0,
                                char(space & 0xFF),
                                char((space >> 8) & 0xFF),
                                char(space >> 16),
                                0};
  EXPECT_EQ(vix, want_rec);
  // highvol reached the options file (offset 86).
  std::string options = t.get("C:\\BRIM\\BRMVALEX.DAT");
  ASSERT_GE(options.size(), 88u);
  EXPECT_EQ(options[86], 1);
}

TEST_F(Mount, NoPromptsWithTheSSwitch) {
  run.no_prompts = true;
  ASSERT_EQ(vol->BAKMDSK(volumes::kMountOutput, 'A', 0), 1);
  EXPECT_TRUE(keys->screens.empty());
  EXPECT_EQ(file_on(0, "A:VOL_0001.VOL").size(), 66u);
}

TEST_F(Mount, SwitchChainsTheVolumesAndEmptiesTheNextArchiveFile) {
  run.no_prompts = true;
  ASSERT_EQ(vol->BAKMDSK(volumes::kMountOutput, 'A', 0), 1);
  run.prevvol = 1;
  run.curvol = 0;
  // Volume 2's diskette holds an old free volume with data.
  add_volume_record(2, 0, 0, 0);
  opt().freevol = 'Y';
  opt().highvol = 2;
  put_label(1, catalog::fresh_label(2, 0, 0x21));
  put_file(1, "A:ARCHIVE.DAT", "old data");
  enter_with(1);
  run.no_prompts = false;
  ASSERT_EQ(vol->BAKMDSK(volumes::kMountNextOutput, 'A', 0), 2);
  EXPECT_NE(screen(0).find("Insert archive disk 2 into drive A."), std::string::npos);
  LABELFIL one = label_on(0, 1);
  EXPECT_EQ(one.next, 2);
  EXPECT_EQ(one.udate, today());
  auto recs = volume_records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].next, 2);
  EXPECT_EQ(recs[1].status, 1);  // the free volume is in use again
  EXPECT_FALSE(exists_on(1, "A:ARCHIVE.DAT"));
  EXPECT_EQ(run.curvol, 2);
}

TEST_F(Mount, LabelledDisketteIsOverwrittenOnlyAfterYes) {
  put_label(0, catalog::fresh_label(3, 2, 0x21));
  add_volume_record(3, 2, 0, 0);  // a free volume of this catalogue
  int saved = insert(0);
  ASSERT_EQ(t.dos.make_dir("A:\\SUB"), 0);
  insert(saved);
  put_file(0, "A:\\SUB\\F.TXT", "x");
  run.no_prompts = true;
  key('N');    // the overwrite question: No
  key(Enter);  // prompt again
  key(Enter);  // question again: Yes (the default)
  ASSERT_EQ(vol->BAKMDSK(volumes::kMountOutput, 'A', 0), 1);
  EXPECT_NE(screen(0).find("Volume in drive A: is labeled archive volume 3"), std::string::npos);
  EXPECT_NE(screen(0).find(" All data on this disk will be over-written.  Ok to proceed?"),
            std::string::npos);
  EXPECT_NE(screen(1).find("Insert NEW archive diskette 1"), std::string::npos);
  EXPECT_FALSE(run.no_prompts);
  EXPECT_FALSE(exists_on(0, "A:\\VOL_0003.VOL"));
  EXPECT_FALSE(exists_on(0, "A:\\SUB"));
  EXPECT_TRUE(exists_on(0, "A:\\VOL_0001.VOL"));
}

TEST_F(Mount, ReadModeAsksUntilTheRightVolumeIsIn) {
  put_label(2, catalog::fresh_label(3, 2, 0x21));
  insert(1);      // a diskette without that label
  key(Enter);     // prompt
  key('x');       // "Incorrect volume mounted": any key
  enter_with(2);  // prompt again, the right diskette
  ASSERT_EQ(vol->BAKMDSK(volumes::kMountInput, 'A', 3), 3);
  EXPECT_NE(screen(0).find("Insert archive disk 3 into drive A."), std::string::npos);
  EXPECT_NE(screen(1).find("Incorrect volume mounted.  Place volume #3 in drive A: "),
            std::string::npos);
  EXPECT_EQ(run.curvol, 3);
  EXPECT_EQ(vol->label.volser, 3);
  EXPECT_EQ(program->help_topic, 39);

  // The same volume again: nothing asked.
  size_t waits = keys->screens.size();
  EXPECT_EQ(vol->BAKMDSK(volumes::kMountInput, 'A', 3), 3);
  EXPECT_EQ(keys->screens.size(), waits);
}

// The wrong-volume message says, on a line of its own, what the diskette
// in the drive is.
TEST_F(Mount, WrongVolumeSaysWhatIsInTheDrive) {
  struct Case {
    const char* what;
    int label;         // volume label on the diskette, 0 none
    bool other_file;   // a file that is no label
    const char* line;  // the second line
  } cases[] = {
      {"blank", 0, false, "Drive A: holds a blank diskette."},
      {"ours", 2, false, "Drive A: holds volume #2."},
      {"another catalogue", 7, false,
       "Drive A: holds a diskette of another catalogue (volume #7)."},
      {"no volume", 0, true, "Drive A: holds a diskette that is no archive volume."},
  };
  opt().highvol = 3;
  add_volume_record(2, 1, 3, 1);
  put_label(5, catalog::fresh_label(3, 2, 0x21));
  int diskette = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.label) put_label(diskette, catalog::fresh_label(int16_t(c.label), 0, 0x21));
    if (c.other_file) put_file(diskette, "A:\\LETTER.TXT", "x");
    if (vol->LBLHAND >= 0) {  // volume 3 leaves the drive, and is asked for again
      ASSERT_EQ(t.dos.close(vol->LBLHAND), 0);
      vol->LBLHAND = -1;
    }
    run.curvol = 0;
    insert(diskette++);
    const size_t first = keys->screens.size();
    key(Enter);  // prompt
    key('x');    // "Incorrect volume mounted": any key
    enter_with(5);
    ASSERT_EQ(vol->BAKMDSK(volumes::kMountInput, 'A', 3), 3);
    const std::string& wrong = screen(first + 1);
    EXPECT_NE(wrong.find("Incorrect volume mounted.  Place volume #3 in drive A: "),
              std::string::npos)
        << wrong;
    EXPECT_NE(wrong.find(c.line), std::string::npos) << wrong;
  }
}

TEST_F(Mount, ReadModeEscAtWrongVolumeGivesUp) {
  run.no_prompts = true;
  key(Esc);
  EXPECT_EQ(vol->BAKMDSK(volumes::kMountInput, 'A', 4), -1);
  EXPECT_EQ(keys->tones, std::vector<int>{1});
}

TEST_F(Mount, ShortLabelIsRefused) {
  put_file(0, "A:VOL_0002.VOL", std::string(10, 'x'));
  run.no_prompts = true;
  EXPECT_EQ(vol->BAKMDSK(volumes::kMountInput, 'A', 2), -1);
  EXPECT_TRUE(reported("invalid volume length, expected 66 chars, read 10"));
  EXPECT_LT(vol->LBLHAND, 0);

  // For output the same label stops the program.
  add_volume_record(2, 0, 0, 1);
  opt().lastdisk = 2;
  EXPECT_EQ(exit_status_of([&] { (void)vol->BAKMDSK(volumes::kMountOutput, 'A', 0); }), 8);
}

TEST_F(Mount, ContinuationOnlyVolumeIsFreedAndThePreviousOneAskedFor) {
  put_copy_spilled_onto_volume_6(/*with_sequences=*/true);
  enter_with(1);  // disk 6
  enter_with(0);  // then disk 5
  // Output is opened through ZOLTOARC, which mounts through BAKMDSK.
  ASSERT_EQ(vol->ZOLTOARC(0), 0);
  EXPECT_EQ(run.curvol, 5);
  EXPECT_NE(screen(0).find("Insert archive disk 6"), std::string::npos);
  EXPECT_NE(screen(1).find("Insert archive disk 5"), std::string::npos);
  LABELFIL freed = label_on(1, 6);
  EXPECT_EQ(freed.indxsave, 'N');
  EXPECT_EQ(freed.prev, 5);
  EXPECT_EQ(freed.odisk, -1);
  EXPECT_EQ(freed.cdate, today());
  auto recs = volume_records();
  EXPECT_EQ(recs[1].status, 0);
  EXPECT_EQ(opt().freevol, 'Y');

  // Output continues on volume 5 over its old catalogue copy.
  EXPECT_EQ(archive::ptell(vol->output()), 100);
  EXPECT_EQ(vol->label.indxsave, 'N');
  EXPECT_TRUE(exists_on(0, "A:ARCHIVE.DAT"));
}

// With /S the run takes the diskette in the drive for the volume it wants:
// the continuation-only volume 6 is, but the previous volume then wanted is
// not, so it is asked for rather than met with "Incorrect volume mounted".
TEST_F(Mount, ContinuationOnlyVolumeAsksForThePreviousOneDespiteNoPrompts) {
  put_copy_spilled_onto_volume_6(/*with_sequences=*/false);
  insert(1);  // volume 6 in place, as /S says
  run.no_prompts = true;
  enter_with(0);  // the prompt for volume 5
  ASSERT_EQ(vol->ZOLTOARC(0), 0);
  EXPECT_EQ(run.curvol, 5);
  ASSERT_GE(keys->screens.size(), 1u);
  EXPECT_NE(screen(0).find("Insert archive disk 5"), std::string::npos) << screen(0);
  for (size_t i = 0; i < keys->screens.size(); ++i)
    EXPECT_EQ(screen(i).find("Incorrect volume mounted"), std::string::npos) << screen(i);
  EXPECT_EQ(archive::ptell(vol->output()), 100);
}

TEST_F(Mount, HardDiskNeedsNoLabels) {
  opt().arcdtype = 10;
  opt().arcdrive = 'C';
  EXPECT_EQ(vol->BAKMDSK(volumes::kMountOutput, 'A', 0), 1);
  EXPECT_GT(stream.ARCSPACE, 0);
  EXPECT_TRUE(keys->screens.empty());
}

TEST_F(Mount, OptionsBoxChoices) {
  program->archive_run = 1;
  run.run_state = 1;
  // Type 1 during a run: Quit, Continue, Format Immediately.
  key(Esc);
  key('C');  // Continue: the prompt again
  key(Esc);
  key('F');
  EXPECT_EQ(vol->new_disk(1, 'A', 4), 1);
  EXPECT_TRUE(vol->format_now);
  EXPECT_NE(screen(1).find("[  Waiting for disk #4  ]"), std::string::npos);
  EXPECT_NE(screen(1).find("Select desired action:"), std::string::npos);
  EXPECT_NE(screen(1).find("(It is not reccommended that you quit)"), std::string::npos);
  EXPECT_NE(screen(1).find("Format Immediately"), std::string::npos);

  // Type 2: Start new disk.
  keys->screens.clear();
  key(Esc);
  key('S');
  EXPECT_EQ(vol->new_disk(2, 'A', 4), -5);

  // Quit from a type-1 prompt with files archived: the notice, run state 0.
  keys->screens.clear();
  key(Esc);
  key('Q');
  key(Enter);
  EXPECT_EQ(vol->new_disk(1, 'A', 4), -1);
  EXPECT_NE(screen(2).find("Archive processing has been canceled at users request."),
            std::string::npos);
  EXPECT_EQ(run.run_state, 0);
  EXPECT_EQ(program->help_topic, 42);

  // Outside a run: Quit and Continue only, second line blank.
  program->archive_run = 0;
  keys->screens.clear();
  key(Esc);
  key('Q');
  EXPECT_EQ(vol->new_disk(1, 'A', 4), -1);
  EXPECT_EQ(screen(1).find("Format Immediately"), std::string::npos);
  EXPECT_EQ(screen(1).find("quit)"), std::string::npos);
}

TEST_F(Mount, StartNewDiskLeavesLastdisk) {
  program->archive_run = 1;
  add_volume_record(1, 0, 0, 1);
  opt().highvol = 1;
  opt().lastdisk = 1;
  key(Esc);
  key('S');       // "Start new disk" at the prompt for volume 1
  enter_with(2);  // the prompt for NEW volume 2
  ASSERT_EQ(vol->BAKMDSK(volumes::kMountOutput, 'A', 0), 2);
  EXPECT_EQ(opt().lastdisk, 0);
  EXPECT_NE(screen(2).find("Insert NEW archive diskette 2"), std::string::npos);
}

// A diskette box that always succeeds and only notes what it was asked to do. The log belongs to
// the test, because a new box is made each time one is needed and would lose its own notes.
class FakeBox : public volumes::DisketteBox {
 public:
  std::vector<std::string>* log;
  explicit FakeBox(std::vector<std::string>* l) : log(l) {}
  std::vector<std::string> diskettes() override { return {"VOL1", "VOL2"}; }
  bool insert(const std::string& name, std::string&) override {
    log->push_back("insert " + name);
    return true;
  }
  bool insert_blank(std::string&) override {
    log->push_back("blank");
    return true;
  }
};

TEST_F(Mount, F4OffersTheDisketteBox) {
  std::vector<std::string> log;
  vol->box_for = [&](char) { return std::make_unique<FakeBox>(&log); };
  key(ui::key::F4);
  key(ui::key::End);
  key(Enter);  // "(new blank diskette)"
  key(ui::key::F4);
  key(ui::key::Down);
  key(Enter);  // VOL2
  key(Enter);
  EXPECT_EQ(vol->new_disk(1, 'A', 1), 0);
  EXPECT_NE(screen(0).find("F4"), std::string::npos);
  EXPECT_NE(screen(1).find("(new blank diskette)"), std::string::npos);
  EXPECT_EQ(log, (std::vector<std::string>{"blank", "insert VOL2"}));
}

// The rebuild's prompt offers the box too, on its last line.
TEST_F(Mount, TheRebuildPromptOffersTheDisketteBox) {
  std::vector<std::string> log;
  vol->box_for = [&](char) { return std::make_unique<FakeBox>(&log); };
  key(ui::key::F4);
  key(ui::key::Down);
  key(Enter);  // VOL2
  key(Esc);
  EXPECT_EQ(vol->rebuild(), -2);
  EXPECT_NE(screen(0).find("F4 = choose a diskette from the diskette box"), std::string::npos)
      << screen(0);
  EXPECT_NE(screen(3).find(" Restoring Archive Indexes "), std::string::npos) << screen(3);
  EXPECT_EQ(log, (std::vector<std::string>{"insert VOL2"}));
}

}  // namespace

namespace {

using namespace voltest;
using ui::key::Enter;
using ui::key::Esc;

// On 360K FAT12 images in a diskette box.
class MountImages : public VolumesTest {
 protected:
  MountImages() : VolumesTest(3, true) {}
};

TEST_F(MountImages, UnformattedDisketteIsFormattedBeforeItIsLabelled) {
  std::string error;
  std::filesystem::remove(box.path() + "/D0.IMG");
  ASSERT_TRUE(dos::diskette::create_image(box.path() + "/D0.IMG",
                                          *dos::fat12::geometry_by_name("360K"), false, 1, error))
      << error;
  std::vector<long> gauge;
  vol->fraction_gauge = [&](char, long done, long total) { gauge.push_back(done * 1000 + total); };
  run.no_prompts = true;
  ASSERT_EQ(vol->BAKMDSK(volumes::kMountOutput, 'A', 0), 1) << ::testing::PrintToString(rep.lines);
  EXPECT_EQ(file_on(0, "A:VOL_0001.VOL").size(), 66u);
  ASSERT_EQ(gauge.size(), 40u);  // one step per cylinder
  EXPECT_EQ(gauge.back(), 40 * 1000 + 40);
}

TEST_F(MountImages, FormatImmediatelyFormatsALabelledDiskette) {
  int cylinders = 0;
  vol->fraction_gauge = [&](char, long, long) { ++cylinders; };
  program->archive_run = 1;
  key(Esc);
  key('F');
  ASSERT_EQ(vol->BAKMDSK(volumes::kMountOutput, 'A', 0), 1) << ::testing::PrintToString(rep.lines);
  EXPECT_EQ(cylinders, 40);  // the readable diskette was formatted all the same
  EXPECT_TRUE(exists_on(0, "A:VOL_0001.VOL"));
  EXPECT_FALSE(vol->format_now);  // consumed by the format
}

TEST_F(MountImages, F4InsertsFromTheDrivesDisketteBox) {
  vol->box_for = [this](char drive) { return volumes::make_diskette_box(t.dos, drive); };
  insert(-1);
  key(ui::key::F4);
  key(ui::key::Down);
  key(ui::key::Down);
  key(Enter);  // D2
  key(Enter);
  EXPECT_EQ(vol->new_disk(2, 'A', 1), 0);
  EXPECT_NE(screen(1).find("D0"), std::string::npos);
  EXPECT_NE(screen(1).find("(new blank diskette)"), std::string::npos);
  EXPECT_EQ(dos::diskette::read_slot(box.path(), 'A'), "D2.IMG");

  key(ui::key::F4);
  key(ui::key::End);
  key(Enter);  // a new blank diskette
  key(Enter);
  EXPECT_EQ(vol->new_disk(1, 'A', 1), 0);
  const std::string slot = dos::diskette::read_slot(box.path(), 'A');
  EXPECT_NE(slot, "D2.IMG");
  EXPECT_FALSE(dos::diskette::find_image(box.path(), slot).empty());
  // Blank: labelling it formats it first.
  run.no_prompts = true;
  EXPECT_EQ(vol->BAKMDSK(volumes::kMountOutput, 'A', 0), 1) << ::testing::PrintToString(rep.lines);
}

}  // namespace
