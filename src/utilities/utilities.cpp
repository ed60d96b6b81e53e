/*
 * Runs three jobs on the archive index: deleting archived files from disk or preparing them for
 * auto-restore, marking index records as deleted, and packing the index. The first two share a
 * path: a form fills the criteria, collect() loads matching records into the shared selection
 * sel_, records are tagged, and a loop acts on the tagged ones. Because sel_ is shared, its tag
 * count and limits are set again before each use. Marking a record leaves it in the index file;
 * removing such records is the work of the packing step.
 */
#include "utilities/utilities.h"

#include <cctype>

#include "base/text.h"
#include "base/text_format.h"
#include "catalog/file_index.h"
#include "catalog/pack.h"
#include "dates/dates.h"
#include "housekeeping/groups.h"
#include "housekeeping/remove.h"
#include "restore/restore.h"
#include "shell/tones.h"
#include "ui/boxes.h"
#include "ui/form.h"

namespace utilities {

namespace {
using housekeeping::kMakeStubs;
using housekeeping::kRemoveFiles;

std::string full_path(const catalog::FILEINDX& rec) {
  std::string path = rec.path;
  // Adds the backslash just when it is missing, so "\DOS" and "\DOS\" both give "\DOS\EDIT.COM"
  // for EDIT.COM.
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + catalog::text_of(rec.filename);
}
}  // namespace

char chosen_drive(const std::string& criterion, char work_drive) {
  // One letter counts as a drive, so "d" gives D; an empty or longer text, or a digit, gives the
  // work drive. The cast is needed because isalpha() is undefined for negative char values.
  if (criterion.size() == 1 && std::isalpha(static_cast<unsigned char>(criterion[0])))
    return char(std::toupper(static_cast<unsigned char>(criterion[0])));
  return work_drive;
}

std::vector<std::string> removal_outcome(int deleted, int failed) {
  // With no failures a single line is enough. Three deleted and one failed give two lines, "Files
  // deleted: 3" and "Not deleted (read-only or in use): 1".
  if (failed == 0 && deleted > 0) return {"Files successfully deleted"};
  if (failed == 0) return {"No files were deleted"};
  return {base::strprintf("Files deleted: %d", deleted),
          base::strprintf("Not deleted (read-only or in use): %d", failed)};
}

bool Utilities::selection_form(restore::Criteria& c, uint16_t topic) {
  for (;;) {
    p_.help_topic = topic;  // a date message before sets its own
    ui::Form form;
    form.title = "Select files ARCHIVED from";
    form.hint = "Press F10 to begin or ESC to abort";
    // The fields are read back by position below, so a field added or moved here needs the same
    // change there.
    form.fields = {
        ui::text_field(3, 23, "Drive to select ", 1, c.drive),
        ui::text_field(5, 23, "Path to select ", 49, c.path),
        ui::text_field(7, 23, "Pattern to select ", 12, c.pattern),
        ui::text_field(9, 40, "Delete files archived BEFORE this date ", 10, c.before, 0),
        ui::text_field(11, 40, "Delete files archived AFTER this date  ", 10, c.after, 0)};
    if (ui::form(p_.screen, form) == 0) return false;
    // Copied back before the dates are checked: when a date is refused, the loop shows the form
    // again with what was typed. Leaving the form with 0 skips this and keeps the criteria as they
    // were.
    c.drive = form.fields[0].text;
    c.path = form.fields[1].text;
    c.pattern = form.fields[2].text;
    c.before = form.fields[3].text;
    c.after = form.fields[4].text;
    if (restore::parse_date_limits(p_, c)) return true;
  }
}

int Utilities::collect(const restore::Criteria& c) {
  std::string path = c.path;
  // The form may give the path with or without its last backslash; the search gets it with one,
  // and an empty path becomes "\".
  if (path.empty() || path.back() != '\\') path += '\\';
  // The fields are all assigned before GET_FILES(), so no limit from an earlier use of the
  // selection stays in force.
  sel_.start_volume = sel_.end_volume = 0;
  sel_.group_entry = p_.chosen_group.entry;
  sel_.group_id = p_.chosen_group.groupid;
  sel_.after_date = c.after_date;
  sel_.before_date = c.before_date;
  sel_.verify_function = false;
  return sel_.GET_FILES(c.drive, path, c.pattern, std::string());
}

bool Utilities::tag_in_list(uint16_t topic) {
  restore::ListBrowser b(p_, view_);
  b.help_topic = topic;
  b.sel = &sel_;
  b.group_name = hooks_.group_name;
  // Drops a callback that another user of the selection may have set, so tagging here does not run
  // it.
  sel_.on_tag = nullptr;
  return b.open_list(nullptr, "Delete records", 2, 1, 21, 77, {ui::key::Esc, ui::key::F10}) == -1;
}

// Both modes run the same steps and differ in the texts, in the question asked first and in the
// mode handed to take_off_disk(). Backing out of the early questions or the list returns 0; a
// refused final question, an empty selection or a break returns -1.
int Utilities::ZOLTDEL(int mode) {
  ui::Toolkit& tk = p_.screen;
  const bool stubs = mode == kMakeStubs;
  if (stubs && ui::yes_no(tk, -1, -1,
                          {"This option reads the archive index and prepares files that have",
                           "already been archived files for auto-restore.  It does this by",
                           "setting the file on the hard disk to 0 bytes and setting the file",
                           "time to 12:00a.  If the file does not exist on the hard drive, ",
                           "Brimvale will create it.", "",
                           "                    Do you want to continue?"}) != 1)
    return 0;
  title(stubs ? "Prepare files for auto-restore" : "Delete Files");
  p_.help_topic = base::topic::RemovalSelection;
  // A reference, so the entries outlive this call and the form comes up with them next time. The
  // parsed dates are reset below.
  restore::Criteria& c = removal_form;
  c.before_date = c.after_date = 0;
  // Removes the backslash for display, as collect() puts it back. A path of just "\" is kept,
  // since it would otherwise become empty.
  if (c.path.size() > 1 && c.path.back() == '\\') c.path.pop_back();
  if (!selection_form(c, base::topic::RemovalSelection)) return 0;
  sel_.tagged = 0;
  if (hooks_.group_prompt && hooks_.group_prompt(housekeeping::kGroupSelection) == -1) return -1;
  title(stubs ? "Processing files" : "Deleting files");
  if (collect(c) != 0) return 0;

  // The answers count from 1: 1 lists the records for tagging by hand, 0 leaves, and anything else
  // has tag_newest_copies() do the tagging.
  const int how =
      ui::choice_box(tk, -1, -1, {"Do you want to list the files, or process them immediately?"},
                     {"List", "Process"}, 1);
  if (how == 0) return 0;
  if (how == 1) {
    sel_.sort(restore::Order::Name);
    title(stubs ? "Select files for auto-restore prepartion" : "Select files for deletion");
    if (!tag_in_list(base::topic::RemovalList)) {
      sel_.tagged = 0;
      return 0;
    }
  } else {
    sel_.sort(restore::Order::MenuDirectory);
    const ui::WinId wait =
        ui::wait_window(tk, -1, -1, "Please wait, selecting files for processing");
    const int quit = sel_.tag_newest_copies();
    // Closed before the result is looked at, so the wait window goes away on both ways out.
    tk.close_window(wait);
    if (quit != 0) return -1;
  }
  housekeeping::release_group_list(p_);
  sel_.build_index();
  if (sel_.count == 0) {
    ui::message_box(tk, -1, -1, {"No files found to process"});
    return -1;
  }

  shell::play_tone(p_, 1);
  // The last question before files on the disk are touched; an answer other than 1 leaves them as
  // they are.
  if (ui::yes_no(tk, -1, -1,
                 {stubs ? "Are you sure you wish to reset time/size on files?"
                        : "Are you sure you wish to delete the files now?"},
                 stubs) != 1)
    return -1;

  // Held by a Window, so the return on a break inside the loop closes it too.
  ui::Window w = ui::Window::open(tk, 8, 15, 13, 65);
  const uint8_t attr = tk.window_colours(w.id()).normal;
  tk.print(w.id(), 1, -1,
           stubs ? std::string("Now processing selected files")
                 : base::strprintf("Now deleting matching files off drive %c:",
                                   chosen_drive(c.drive, p_.work_drive)),
           attr);
  housekeeping::RemoveContext rc{p_, svc_, p_.catalog.program_dir};
  int deleted = 0, failed = 0;
  for (int32_t i = 0; i < sel_.count; ++i) {
    // Asked before each record, so a break falls between two files. Those already handled stay
    // handled.
    if (housekeeping::break_check(p_)) return -1;
    const catalog::FILEINDX rec = sel_.record(i);
    if (!rec.tag) continue;
    const std::string path = full_path(rec);
    // The window holds 43 columns from column 5: a longer path loses its middle.
    tk.print(w.id(), 3, 5, base::strprintf("%-29s", base::middle_cut(path, 43).c_str()), attr);
    const housekeeping::TakeOff done = housekeeping::take_off_disk(
        rc, mode, path, {rec.fsize, rec.fdate, rec.ftime, uint8_t(rec.fattr)});
    // Each comparison adds 0 or 1. A result that is neither Done nor Failed is counted in neither
    // number, so a run with just such results ends in "No files were deleted".
    deleted += done == housekeeping::TakeOff::Done;
    failed += done == housekeeping::TakeOff::Failed;
  }
  sel_.tagged = 0;
  w.close();
  shell::completion_beep(p_, p_.options().sounds[0]);
  if (stubs) return ui::message_box(tk, -1, -1, {"File successfully processed"});
  return ui::message_box(tk, -1, -1, removal_outcome(deleted, failed));
}

int Utilities::DELETE_RECS() {
  ui::Toolkit& tk = p_.screen;
  restore::Criteria c;  // the form starts from its defaults every time
  p_.help_topic = base::topic::DeleteRecords;
  title("Delete files from archives");
  sel_.tagged = 0;
  if (!selection_form(c, base::topic::DeleteRecords)) return 0;
  if (hooks_.group_prompt && hooks_.group_prompt(housekeeping::kGroupSelection) == -1) return -1;
  title("Delete records from archive index");
  // A result other than 0 ends the job and goes to the caller, after the group list has been
  // released.
  if (const int r = collect(c); r != 0) {
    housekeeping::release_group_list(p_);
    return r;
  }
  sel_.sort(restore::Order::Name);
  title("Delete records from archive index");
  if (!tag_in_list(base::topic::DeleteRecords)) {
    sel_.tagged = 0;
    return 0;
  }
  housekeeping::release_group_list(p_);
  const ui::WinId wait = ui::wait_window(tk, -1, -1, "Now deleting selected records");
  catalog::FileRecord rec{};
  for (int32_t i = 0; i < sel_.count; ++i) {
    sel_.RESTRETREC(i, rec);
    if (!rec[catalog::fidx::kTag]) continue;
    // The list is a filtered and sorted copy, so the position i is not the record's place in the
    // index; that number is read from the copy itself.
    int32_t recno = catalog::work_recno(rec.data());
    // The record was copied from the index for this list: it is there to mark.
    (void)catalog::IOMF(p_.catalog, svc_, catalog::RecordOp::MarkDeleted, recno, rec);
  }
  tk.close_window(wait);
  return ui::message_box(tk, -1, -1, {"  Deletion process completed   "});
}

int Utilities::PACK_INDEX() {
  ui::Toolkit& tk = p_.screen;
  p_.help_topic = base::topic::PackIndex;
  title("Pack Index");
  const int answer =
      ui::choice_box(tk, -1, -1, {"Are you sure you want to pack the archive index file?"},
                     {"Yes", "No", "Expired files"}, 1);
  // Answer 2 is "No". It returns 0 like any other answer besides 1 and 3, before the index is
  // touched.
  if (answer != 1 && answer != 3) return 0;
  const ui::WinId wait =
      ui::wait_window(tk, -1, -1, "Now removing deleted records from archive index... ");
  // Both answers pack the index; the flag is true for "Expired files" alone, and today's date goes
  // along either way.
  const catalog::PackResult r =
      catalog::pack_file_index(p_.catalog, svc_, answer == 3, dates::TODAYDOS(p_.dos));
  if (tk.exists(wait)) tk.close_window(wait);
  // Any other result returns -1 without the success message.
  if (r != catalog::PackResult::Packed) return -1;
  return ui::message_box(tk, -1, -1, {"Index successfully packed"});
}

}  // namespace utilities
