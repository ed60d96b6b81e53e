#include "housekeeping/groups.h"

#include <algorithm>
#include <new>

#include "base/program_exit.h"
#include "base/text_format.h"
#include "catalog/group_index.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/picklist.h"

namespace housekeeping {
namespace {
// Fills the whole room: bytes after the text become zero, so nothing of a longer old value shows
// through. Text as long as the room leaves no zero byte, and longer text is cut. "** Deleted **"
// in a room of 15, for example, is 13 characters and two zeros.
void set_field(catalog::GroupRecord& rec, size_t offset, size_t room, const std::string& text) {
  for (size_t i = 0; i < room && offset + i < rec.size(); ++i)
    rec[offset + i] = i < text.size() ? uint8_t(text[i]) : 0;
}

void clear_choice(shell::Program& p) { p.chosen_group = shell::ChosenGroup{}; }

// Reports a lack of memory and ends the program at once (status 0).
[[noreturn]] void out_of_memory(GroupScreens& g, const char* message) {
  g.p.help_topic = base::topic::NoMemory;
  g.frame.report(message);
  base::terminate_program(base::exit_status::Normal);
}

void hint_lines(GroupScreens& g, const std::string& row23, const std::string& row24) {
  ui::Toolkit& tk = g.p.screen;
  uint8_t a = tk.colours(ui::cls::Main).highlight;
  // An empty row 23 text leaves that row as it is on the screen; row 24 is printed in either case.
  if (!row23.empty()) tk.print_row(ui::kScreen, 23, row23, a);
  tk.print_row(ui::kScreen, 24, row24, a);
}
}  // namespace

std::string group_name(const catalog::GroupRecord& rec) {
  std::string s;
  // The name ends at the first zero byte or where the description starts, so a name that fills its
  // field needs no terminator.
  for (size_t i = catalog::gidx::kGrpname; i < catalog::gidx::kGrpdesc && rec[i]; ++i)
    s += char(rec[i]);
  return s;
}

std::string group_desc(const catalog::GroupRecord& rec) {
  std::string s;
  for (size_t i = catalog::gidx::kGrpdesc; i < rec.size() && rec[i]; ++i) s += char(rec[i]);
  return s;
}

int32_t group_id(const catalog::GroupRecord& rec) {
  return catalog::get_i32(rec.data() + catalog::gidx::kGroupid);
}

std::string group_line(const catalog::GroupRecord& rec) {
  // The widths pad but do not cut: a name of 5 characters gets 10 blanks, which lines up the
  // descriptions, while a longer text would push the rest to the right.
  return base::strprintf("%-15s %-45s", group_name(rec).c_str(), group_desc(rec).c_str());
}

void release_group_list(shell::Program& p) {
  // Clearing keeps the capacity that FILL_GROUP reserved for 500 records; the shrink asks for that
  // memory back.
  p.group_list.clear();
  p.group_list.shrink_to_fit();
}

int FILL_GROUP(GroupScreens& g, int mode) {
  shell::Program& p = g.p;
  p.chosen_group.groupid = 0;
  p.group_list.clear();
  try {
    p.group_list.reserve(kMaxGroupEntries);
  } catch (const std::bad_alloc&) {
    out_of_memory(g, "Insuffcient memory for group processing");
  }
  catalog::GroupRecord first{};
  if (mode == kGroupSelection) {
    set_field(first, catalog::gidx::kGrpname, 15, "  (All groups)");
    set_field(first, catalog::gidx::kGrpdesc, 45, " Restore all files in all groups");
  } else {
    set_field(first, catalog::gidx::kGrpname, 15, "   ");
    set_field(first, catalog::gidx::kGrpdesc, 45, "Press <ENTER> over this entry to add a group");
  }
  p.group_list.push_back(first);

  catalog::GroupRecord rec{};
  int32_t key = 0;
  while (catalog::IOMG(g.cat(), g.svc, catalog::RecordOp::ReadNext, key, rec) == 0) {
    if (p.group_list.size() >= kMaxGroupEntries) {
      g.frame.report("Maximum number of groups encountered.");
      break;
    }
    try {
      p.group_list.push_back(rec);
    } catch (const std::bad_alloc&) {
      out_of_memory(g, "FILL_GROUP: Insuffcient memory for generating GROUP list (#2)");
    }
  }
  std::stable_sort(p.group_list.begin() + 1, p.group_list.end(),
                   [](const catalog::GroupRecord& a, const catalog::GroupRecord& b) {
                     return group_name(a) < group_name(b);
                   });
  return 0;
}

int ADD_GROUP(GroupScreens& g, std::string* name, std::string* desc) {
  shell::Program& p = g.p;
  p.help_topic = base::topic::AddGroup;
  hint_lines(g, "Add a group.  Enter a group name and description here.  Press F10 when complete.",
             " ");
  ui::Form f;
  f.row = 6;
  f.col = -1;
  f.hint = "Press F10 to save";
  ui::Field n;
  n.row = 2, n.col = 23, n.width = 14, n.label = "Group name";
  ui::Field d;
  d.row = 4, d.col = 23, d.width = 44, d.label = "Description for group";
  f.fields = {n, d};
  f.exit_keys = {ui::key::F10};
  if (ui::form(p.screen, f) == 0 || f.fields[0].text.empty()) return base::kStopped;
  catalog::GRPINDX rec;
  catalog::set_text(rec.grpname, f.fields[0].text);
  rec.grpdesc = f.fields[1].text.substr(0, catalog::gidx::kMaxDesc);
  if (name) *name = catalog::text_of(rec.grpname);
  if (desc) *desc = rec.grpdesc;
  int32_t key = 0;
  return catalog::IOMG(g.cat(), g.svc, catalog::RecordOp::Append, key, rec);
}

namespace {
bool deleted(const catalog::GroupRecord& rec) {
  // Looks for the start of the text that the delete key writes over the name; this mark in the
  // list entry is the one sign of a deletion.
  return group_name(rec).find("** Deleted") != std::string::npos;
}

// The archive run's question whether to use a group at all (group mode
// 'A'; mode 'N' never uses one). False with the prompt's result when no
// group is to be chosen.
bool wants_group(GroupScreens& g, int& result) {
  shell::Program& p = g.p;
  const char grpmode = p.options().grpmode;
  if (grpmode == 'N') {
    result = 0;
    return false;
  }
  // A mode other than 'N' and 'A' asks nothing and goes straight to the list.
  if (grpmode != 'A') return true;
  p.help_topic = base::topic::GroupArchiveQuestion;
  const int answer =
      ui::choice_box(p.screen, -1, -1,
                     {"           Do you want this to be group archive?", " ",
                      "Select whether you want files to be archived as a single group  ",
                      "or individually.  Files archived as a group can restored        ",
                      "individually, or as an entire group.   If yes, you will be asked",
                      "select an existing group to add these files to or to enter a new",
                      "group name and description."},
                     {"Yes", "No"}, 1);
  if (answer == 1) return true;
  clear_choice(p);
  // Answer 0 becomes -1, which GROUP_PROMPT hands on as cancelled; No becomes 0, and the run goes
  // on without a group.
  result = answer == 0 ? -1 : 0;
  return false;
}

void prompt_hints(GroupScreens& g, int mode) {
  shell::Program& p = g.p;
  if (mode == kGroupArchive) {
    p.help_topic = base::topic::GroupForArchive;
    hint_lines(g,
               "  Select a group for archive processing.  All files will be archived in the     ",
               "  selected group.                                                               ");
    return;
  }
  p.help_topic = base::topic::GroupForSelection;
  if (p.verify_run)
    hint_lines(g, {},
               "     Files will be selected to be listed if they match the specified group.     ");
  else
    hint_lines(g,
               "  Select a group for restore processing.  Files will be selected for restore    ",
               "  if they match the specified group.  Enter accepts.                            ");
}

// The keys of the group list beyond the pick list's own: WordStar moves,
// a click, Enter (refused on a deleted entry) and D to delete a group.
ui::PickAction group_list_key(GroupScreens& g, std::vector<catalog::GroupRecord>& list, int k,
                              ui::PickList& l) {
  ui::Toolkit& tk = g.p.screen;
  const int rows = l.rows();
  switch (k) {
    case ui::key::ctrl('E'):
      l.current = std::max(0, l.current - 1);
      return ui::PickAction::Redraw;
    case ui::key::ctrl('X'):
      l.current = std::min(l.count - 1, l.current + 1);
      return ui::PickAction::Redraw;
    case ui::key::ctrl('R'):
      l.current = std::max(0, l.current - rows);
      l.first = std::max(0, l.first - rows);
      return ui::PickAction::Redraw;
    case ui::key::ctrl('C'):
      l.current = std::min(l.count - 1, l.current + rows);
      l.first = std::min(std::max(0, l.count - rows), l.first + rows);
      return ui::PickAction::Redraw;
    case ui::key::ctrl('A'):
      l.current = 0, l.first = 0;
      return ui::PickAction::Redraw;
    case ui::key::ctrl('B'):
      l.current = l.count - 1;
      l.first = std::max(0, l.count - rows);
      return ui::PickAction::Redraw;
    case ui::key::Click: {
      ui::KeyEvent ev = tk.last_click();
      ui::Rect r{l.top, l.left, l.bottom, l.right};
      int i = ev.row - r.top - 1;
      if (ev.col > r.left && ev.col < r.right && i >= 0 && i < rows && l.first + i < l.count) {
        l.current = l.first + i;
        if (!deleted(list[size_t(l.current)])) return ui::PickAction::End;
      }
      return ui::PickAction::Redraw;
    }
    case ui::key::Enter:
      if (deleted(list[size_t(l.current)])) return ui::PickAction::Redraw;
      return ui::PickAction::NotMine;
    case 'D':
    case 'd': {
      if (l.current == 0) return ui::PickAction::Redraw;
      catalog::GroupRecord& entry = list[size_t(l.current)];
      if (ui::yes_no(tk, -1, -1, {"Are you sure you want to delete this group?"}) == 1 &&
          !deleted(entry)) {
        catalog::GroupRecord copy = entry;
        int32_t key = 0;
        // A group already gone from the index shows as deleted all the same.
        (void)catalog::IOMG(g.cat(), g.svc, catalog::RecordOp::MarkDeleted, key, copy);
        set_field(entry, catalog::gidx::kGrpname, 15, kDeletedName);
      }
      return ui::PickAction::Redraw;
    }
    default:
      return ui::PickAction::NotMine;
  }
}

// The entry a group just added landed on after the sort; 0 when not found.
int entry_of(const std::vector<catalog::GroupRecord>& list, const std::string& name,
             const std::string& desc) {
  // Starts at 1 to pass over the special entry. If two groups share name and description, the
  // first one is taken.
  for (size_t i = 1; i < list.size(); ++i)
    if (group_name(list[i]) == name && group_desc(list[i]) == desc) return int(i);
  return 0;
}
}  // namespace

int GROUP_PROMPT(GroupScreens& g, int mode) {
  shell::Program& p = g.p;
  g.frame.title_line("Group processing");
  int result = 0;
  if (mode == kGroupArchive && !wants_group(g, result)) return result;
  FILL_GROUP(g, mode);
  int initial = 0;
  for (;;) {
    std::vector<catalog::GroupRecord>& list = p.group_list;
    if (list.size() == 1 && mode == kGroupSelection) {
      release_group_list(p);
      clear_choice(p);
      return 0;
    }
    prompt_hints(g, mode);

    ui::PickList pl;
    pl.top = 5;
    pl.left = 6;
    pl.right = 74;
    pl.bottom = std::min(19, 5 + int(list.size()) + 1);
    pl.title = "Select a group";
    pl.count = int(list.size());
    pl.current = std::clamp(initial, 0, pl.count - 1);
    pl.line = [&list](int i) { return group_line(list[size_t(i)]); };
    pl.on_key = [&](int k, ui::PickList& l) { return group_list_key(g, list, k, l); };
    const ui::PickResult r = ui::pick(p.screen, pl);
    if (r.key == ui::key::Esc || r.index < 0) {
      release_group_list(p);
      clear_choice(p);
      return base::kStopped;
    }
    if (mode == kGroupArchive && r.index == 0) {
      std::string name, desc;
      ADD_GROUP(g, &name, &desc);
      release_group_list(p);
      FILL_GROUP(g, mode);
      initial = entry_of(p.group_list, name, desc);
      continue;
    }
    p.chosen_group.entry = int16_t(r.index + 1);
    p.chosen_group.groupid = group_id(list[size_t(r.index)]);
    return r.index + 1;
  }
}
}  // namespace housekeeping
