/*
 * Runs the group prompt against a scripted session and checks its return value, the chosen group,
 * the list in the program and the screens shown. Keys are fixed when the rig is built and read
 * only once a prompt or message needs them, so records can be added in between. A choice comes
 * back as its place in the list, counted from 1 with the made-up first entry included; 0 means no
 * group was chosen and -1 that the user left with Esc.
 */
#include "housekeeping/groups.h"

#include <gtest/gtest.h>

#include "base/text_format.h"
#include "catalog/group_index.h"
#include "shell/session_rig.h"

namespace {
using shelltest::SessionRig;

struct GroupRig : SessionRig {
  // Uses the base's program, frame and services, which exist by now because the base is
  // constructed first.
  housekeeping::GroupScreens g{*p, *frame, s->svc};
  explicit GroupRig(const std::string& keys, char grpmode = 'Y') : SessionRig(keys) {
    options().grpmode = grpmode;
  }

  void add(const std::string& name, const std::string& desc) {
    catalog::GRPINDX rec;
    catalog::set_text(rec.grpname, name);
    rec.grpdesc = desc;
    int32_t key = 0;
    ASSERT_EQ(catalog::IOMG(p->catalog, s->svc, catalog::RecordOp::Append, key, rec), 0);
  }
  // Live groups in file order: id and name.
  std::vector<std::pair<int32_t, std::string>> live() {
    std::vector<std::pair<int32_t, std::string>> out;
    catalog::GRPINDX rec;
    int32_t key = 0;
    // The key is passed back in on each turn, so the read moves on from record to record; any
    // nonzero result ends the loop.
    while (catalog::IOMG(p->catalog, s->svc, catalog::RecordOp::ReadNext, key, rec) == 0)
      out.emplace_back(rec.groupid, catalog::text_of(rec.grpname));
    return out;
  }
  int prompt(int mode) { return housekeeping::GROUP_PROMPT(g, mode); }
};

TEST(Groups, AddThenChooseTheNewGroup) {
  GroupRig r("ENTER\nTEXT ALPHA\nTAB\nTEXT First group\nF10\nENTER\n");
  EXPECT_EQ(r.prompt(housekeeping::kGroupArchive), 2);
  // The place in the list and the record's id differ: the made-up entry is 1, so ALPHA is entry 2,
  // yet it is the first record and has id 1.
  EXPECT_EQ(r.p->chosen_group.entry, 2);
  EXPECT_EQ(r.p->chosen_group.groupid, 1);
  auto groups = r.live();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], std::make_pair(int32_t(1), std::string("ALPHA")));
  EXPECT_TRUE(r.any_screen_has("Select a group"));
  EXPECT_TRUE(r.any_screen_has("Press <ENTER> over this entry to add a group"));
  // The list came back with the new group under the bar: its line is shown.
  EXPECT_TRUE(r.any_screen_has("ALPHA           First group"));
}

TEST(Groups, ListIsSortedByNameAndTheAddedGroupIsHighlighted) {
  GroupRig r("ENTER\nTEXT BETA\nF10\nENTER\n");
  r.add("ZED", "last");
  r.add("MID", "middle");
  EXPECT_EQ(r.prompt(housekeeping::kGroupArchive), 2);  // BETA sorts first of the real groups
  // ZED and MID were appended first as 1 and 2, so BETA gets id 3 although it sorts to the front.
  EXPECT_EQ(r.p->chosen_group.groupid, 3);
  ASSERT_EQ(r.p->group_list.size(), 4u);
  EXPECT_EQ(housekeeping::group_name(r.p->group_list[1]), "BETA");
  EXPECT_EQ(housekeeping::group_name(r.p->group_list[2]), "MID");
  EXPECT_EQ(housekeeping::group_name(r.p->group_list[3]), "ZED");
}

TEST(Groups, DeleteMarksTheLineAndTheRecord) {
  // Down to the first real group, D, Yes; Enter on it is ignored; Esc.
  GroupRig r("DOWN\nd\nENTER\nENTER\nESC\n");
  r.add("ONE", "");
  r.add("TWO", "");
  EXPECT_EQ(r.prompt(housekeeping::kGroupSelection), -1);
  EXPECT_EQ(r.p->chosen_group.entry, 0);
  EXPECT_TRUE(r.any_screen_has("Are you sure you want to delete this group?"));
  EXPECT_TRUE(r.any_screen_has("** Deleted **"));
  EXPECT_TRUE(r.any_screen_has("(All groups)"));
  EXPECT_TRUE(r.p->group_list.empty());  // released
  auto groups = r.live();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].second, "TWO");
}

TEST(Groups, WhenNoListIsShown) {
  {
    GroupRig r("", 'N');
    r.add("ONE", "");
    EXPECT_EQ(r.prompt(housekeeping::kGroupArchive), 0);
    EXPECT_EQ(r.screen_count(), 0u);
  }
  {
    GroupRig r("");  // selection with no groups: all files, no list
    EXPECT_EQ(r.prompt(housekeeping::kGroupSelection), 0);
    EXPECT_EQ(r.screen_count(), 0u);
  }
  {
    GroupRig r("ESC\n", 'A');
    EXPECT_EQ(r.prompt(housekeeping::kGroupArchive), -1);
    EXPECT_TRUE(r.any_screen_has("Do you want this to be group archive?"));
  }
  {
    GroupRig r("n\n", 'A');
    // A choice left from before, so that the zeros below show that answering No clears it.
    r.p->chosen_group = {3, 7};
    EXPECT_EQ(r.prompt(housekeeping::kGroupArchive), 0);
    EXPECT_EQ(r.p->chosen_group.entry, 0);
    EXPECT_EQ(r.p->chosen_group.groupid, 0);
  }
}

TEST(Groups, AllGroupsEntryOfASelection) {
  GroupRig r("ENTER\n");
  r.add("ONE", "");
  EXPECT_EQ(r.prompt(housekeeping::kGroupSelection), 1);
  EXPECT_EQ(r.p->chosen_group.entry, 1);
  // Entry 1 with id 0 means all groups, unlike entry 0, which is no choice.
  EXPECT_EQ(r.p->chosen_group.groupid, 0);
}

TEST(Groups, TableHolds500EntriesWithTheMadeUpOne) {
  GroupRig r("ENTER\n");
  // Three digits with leading zeros make name order the same as append order, so the last entry
  // can be foretold.
  for (int i = 0; i < 499; ++i) r.add(base::strprintf("G%03d", i), "");
  housekeeping::FILL_GROUP(r.g, housekeeping::kGroupSelection);
  EXPECT_EQ(r.p->group_list.size(), 500u);
  EXPECT_EQ(r.screen_count(), 0u);  // no message
  r.add("G499", "");
  // Now 500 records and the made-up entry would make 501. The list is built anew and stops at 500;
  // the script's ENTER, unused so far, answers the message.
  housekeeping::FILL_GROUP(r.g, housekeeping::kGroupSelection);
  EXPECT_EQ(r.p->group_list.size(), 500u);
  EXPECT_TRUE(r.any_screen_has("Maximum number of groups encountered."));
  EXPECT_EQ(housekeeping::group_name(r.p->group_list.back()),
            "G498");  // the last one read is left out
}
}  // namespace
