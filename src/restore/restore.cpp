#include "restore/restore.h"

#include <algorithm>
#include <cctype>

#include "archive/name_match.h"
#include "archive/progress.h"
#include "archive/select.h"
#include "base/scoped_value.h"
#include "base/text.h"
#include "base/text_format.h"
#include "dates/dates.h"
#include "dos/dos.h"
#include "restore/run_screen.h"
#include "ui/boxes.h"
#include "ui/form.h"

namespace restore {

namespace {
constexpr const char* kListTitle = "Select files for restore";
// Paths keep the case of what is typed: host names are spelt as DOS names
// afterwards, and DOS names upper-cased.
constexpr unsigned kHostCase = 0;
// The group column of a file of no group.
constexpr const char* kNoGroup = "(no group)";

// A path of a criteria form with its host names spelt as DOS names, as the
// command line takes them (archive::dos_spelling): "\My Documents" gives
// "\MYDOC~DF". A path without "X:" is spelt on the form's drive, or on the
// current drive when the form names none ("*").
std::string spelt_path(dos::Dos& dos, const std::string& drive, const std::string& path) {
  const bool has_drive = path.size() >= 2 && path[1] == ':';
  if (has_drive) return archive::dos_spelling(dos, path);
  const char letter = drive.size() == 1 && std::isalpha(static_cast<unsigned char>(drive[0]))
                          ? drive[0]
                          : dos.current_drive();
  const std::string lead = std::string(1, letter) + ":";
  return archive::dos_spelling(dos, lead + path).substr(lead.size());
}

// The screen title of a function, as the main menu shows it.
const char* function_title(Function f) {
  switch (f) {
    case Function::Restore:
      return "Restore Files";
    case Function::Verify:
      return "Verify restored files";
    case Function::List:
      break;
  }
  return "List archived files";
}

ui::Field text_field(int row, const std::string& label, int width, const std::string& value,
                     unsigned flags = ui::kUpper) {
  ui::Field f = ui::text_field(row, 2 + int(label.size()) + 1, label, width, value, flags);
  f.label_col = 2;
  return f;
}

}  // namespace

Restore::Restore(archive::Context& ctx, volumes::Volumes& vol, housekeeping::DirState& dirs,
                 sort::SortState& sorter)
    : zoltr(ctx, vol, vol.zip, dirs), sel(ctx, sorter), ctx_(ctx), vol_(vol) {
  // The hook is tested when the tone is wanted, not here, so hooks may be filled in after
  // construction. The lambdas hold this, so the object must stay where it was built.
  zoltr.tone = [this](int n) {
    if (hooks.tone) hooks.tone(n);
  };
  sel.title = [this](const std::string& t) {
    if (hooks.background) hooks.background();
    if (hooks.title) hooks.title(t);
  };
}

void Restore::orderly_exit() {
  if (ctx_.svc.orderly_exit) ctx_.svc.orderly_exit();
  base::terminate_program(base::exit_status::Normal);
}

bool Restore::group_name(int32_t groupid, std::string& name) const {
  // A file archived outside any group; the list's first entry, "(All
  // groups)", names the choice of every group, not such a file.
  if (groupid == 0) {
    name = kNoGroup;
    return true;
  }
  const auto& list = ctx_.program.group_list;
  // Entry 1 is the made-up "all groups" entry.
  for (size_t i = 1; i < list.size(); ++i) {
    const catalog::GroupRecord& r = list[i];
    if (catalog::get_i32(r.data() + catalog::gidx::kGroupid) != groupid) continue;
    size_t n = 0;
    while (n < 15 && r[catalog::gidx::kGrpname + n] != 0) ++n;
    name.assign(reinterpret_cast<const char*>(r.data() + catalog::gidx::kGrpname), n);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The criteria forms.

// The criteria form of a function, showing the values entered last.
ui::Form Restore::criteria_fields(Function f) {
  shell::Program& p = ctx_.program;
  ui::Form form;
  form.col = 1;
  form.title = "Select files ARCHIVED from";
  form.width = 78;
  if (f == Function::Restore) {
    p.help_topic = base::topic::RestoreSelection;
    form.row = 4;
    form.fields = {text_field(2, "Drive   ", 1, crit.drive),
                   text_field(4, "Path    ", 49, crit.path, kHostCase),
                   text_field(6, "Pattern to restore  ", 12, crit.pattern),
                   text_field(8, "Restore TO directory", 49, crit.restore_to, kHostCase),
                   text_field(10, "Description containing text", 29, crit.description),
                   text_field(12, "Select files archived AFTER this date ", 10, crit.after),
                   text_field(14, "Select files archive  BEFORE this date", 10, crit.before)};
    form.hint = "Press F10 to begin or ESC to abort";
    form.check = [this](int index, std::vector<ui::Field>& fields) {
      return index == 3 ? check_restore_to(fields[3].text) : 0;
    };
    return form;
  }
  p.help_topic = f == Function::Verify ? base::topic::VerifyFiles : base::topic::ListArchived;
  form.row = 5;
  if (f == Function::Verify) crit.restore_to.clear();
  form.fields = {text_field(3, "Drive    ", 1, crit.drive),
                 text_field(5, "Path     ", 49, crit.path, kHostCase),
                 text_field(7, f == Function::Verify ? "Pattern to verify  " : "Pattern to list  ",
                            12, crit.pattern),
                 text_field(9, "Select files archived AFTER this date ", 10, crit.after),
                 text_field(11, "Select files archive  BEFORE this date", 10, crit.before)};
  form.hint = f == Function::List ? "Press F10 to list ESC to return to main menu"
                                  : "Press F10 to begin or ESC to abort";
  return form;
}

// Leaving the restore-to field: a drive that exists and a directory that
// exists or is made now. 0 accepts the value, 2 keeps the cursor in the field.
int Restore::check_restore_to(const std::string& text) {
  shell::Program& p = ctx_.program;
  dos::Dos& dos = p.dos;
  ui::Toolkit& tk = p.screen;
  std::string dir = text;
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  dir = base::upper(archive::dos_spelling(dos, dir));
  if (dir.empty()) return 0;
  const char start_drive = dos.current_drive();
  if (dir.size() >= 2 && dir[1] == ':') {
    if (!dos.drive_exists(dir[0])) {
      ui::message_box(tk, -1, -1, {"Invalid drive"});
      return 2;
    }
    if (dir.size() == 2) return 0;
  }
  // Only a proper DOS path may become a directory to write into.
  if (!valid_dos_dir(dir)) {
    ui::message_box(tk, -1, -1, {base::strprintf("Invalid directory %s", dir.c_str())});
    return 2;
  }
  std::string probe = dir;
  if (probe.size() > 3 && probe.back() == '\\') probe.pop_back();
  uint8_t a = 0;
  const bool root = probe.size() <= 3 && probe.find('\\') != std::string::npos;
  if (root || (dos.get_attrib(probe, a) == 0 && (a & dos::attr::kDirectory))) return 0;
  if (hooks.tone) hooks.tone(1);
  const int answer = ui::yes_no(tk, -1, -1, {"Directory does not exist. Create it now?"});
  int rc = 2;
  if (answer == 1) {
    housekeeping::MAKEPATH(dos, probe);
    rc = 0;
  }
  (void)dos.set_current_drive(start_drive);  // the drive the run started on
  return rc;
}

// Each date is zeroed before its text is looked at, so an empty text leaves 0. The before date is
// handled first, and a bad text ends the loop with a message, without a look at the other date.
bool parse_date_limits(shell::Program& p, Criteria& crit) {
  for (auto [text, date] :
       {std::pair{&crit.before, &crit.before_date}, std::pair{&crit.after, &crit.after_date}}) {
    *date = 0;
    if (text->empty()) continue;
    uint16_t v = 0;
    if (dates::DATEPARSE(p.dos, p.dates, "D:(" + *text, v) != 0) {
      p.help_topic = base::topic::InvalidDate;
      ui::message_box(p.screen, -1, -1, {base::strprintf("Date %s invalid", text->c_str())});
      return false;
    }
    *date = v;
  }
  return true;
}

base::Result Restore::criteria_form(Function f) {
  for (;;) {
    ui::Form form = criteria_fields(f);
    if (ui::form(ctx_.program.screen, form) == 0) return base::kStopped;
    auto& fl = form.fields;
    crit.drive = fl[0].text;
    crit.path = fl[1].text;
    crit.pattern = fl[2].text;
    if (f == Function::Restore) {
      crit.restore_to = base::upper(archive::dos_spelling(ctx_.program.dos, fl[3].text));
      crit.description = fl[4].text;
      crit.after = fl[5].text;
      crit.before = fl[6].text;
    } else {
      crit.after = fl[3].text;
      crit.before = fl[4].text;
    }
    // A date that does not parse was shown; the form comes back with it.
    if (parse_date_limits(ctx_.program, crit)) return base::kDone;
  }
}

base::Result Restore::get_files(Function f, const std::string& description) {
  shell::Program& p = ctx_.program;
  sel.start_volume = p.run.start_volume;
  sel.end_volume = p.run.end_volume;
  sel.group_entry = p.chosen_group.entry;
  sel.group_id = p.chosen_group.groupid;
  sel.after_date = crit.after_date;
  sel.before_date = crit.before_date;
  sel.verify_function = f == Function::Verify;
  return sel.GET_FILES(crit.drive, spelt_path(p.dos, crit.drive, crit.path), crit.pattern,
                       description);
}

int Restore::function(Function f) {
  shell::Program& p = ctx_.program;
  ui::Toolkit& tk = p.screen;
  verify = f == Function::Verify;
  if (hooks.group_prompt && hooks.group_prompt(1) == base::kStopped) return base::kStopped;
  // The group prompt titled the screen for itself; the form is the function's.
  if (hooks.title) hooks.title(function_title(f));
  if (criteria_form(f) != base::kDone) return base::kStopped;
  if (get_files(f, f == Function::Restore ? crit.description : std::string()) != base::kDone)
    return base::kStopped;
  if (f == Function::List) return list_loop(f);

  p.help_topic = base::topic::ListOrProcess;
  const int answer =
      ui::choice_box(tk, -1, -1,
                     {f == Function::Verify
                          ? "Do you want to List the files for manual selection, or Verify them"
                          : "Do you want to List the files for manual selection, or Restore them",
                      "immediately?"},
                     {"List", f == Function::Verify ? "Verify" : "Restore"}, 1);
  if (answer == 0) return base::kStopped;
  if (answer == 2) {
    if (immediate_selection() != base::kDone) return base::kStopped;
    return run(crit.restore_to);
  }
  return list_loop(f);
}

// The key legend under the list in its smaller layout.
ui::Window Restore::open_legend(bool list_fn) {
  ui::Toolkit& tk = ctx_.program.screen;
  // Placed to end above the statistics panel, which starts at row 23 in the list function and at
  // row 21 otherwise.
  ui::Window legend = ui::Window::open(tk, list_fn ? 19 : 17, 0, list_fn ? 21 : 19, 79, {},
                                       ui::cls::Main, ui::Frame::None);
  const uint8_t a = tk.window_colours(legend).normal;
  const std::string bar(1, char(ui::ch::VLine));
  const std::vector<std::string> lines =
      list_fn ? std::vector<std::string>{"   F1 HELP    " + bar +
                                             "   F7 SORT    F9 Switch groups      ",
                                         "   F2 ZOOM    " + bar +
                                             "   F5 Locate by description         ",
                                         "   F8 PRINT   " + bar +
                                             "   F6 Show alternate information    "}
              : std::vector<std::string>{"   -> Tags,   'T' all " + bar + "   F1 HELP    " + bar +
                                             "   F7 SORT                          ",
                                         "   <- Untags, 'U' all " + bar + "   F2 ZOOM    " + bar +
                                             "   F5 Locate by description         ",
                                         "   <SPACE> toggles    " + bar + "   F3 DOS     " + bar +
                                             "   F6 Show alternate information    "};
  for (int r = 0; r < 3; ++r) tk.print(legend, r, list_fn ? 15 : 5, lines[size_t(r)], a);
  return legend;
}

// The list with its statistics panel and key legend, until the user
// leaves it or starts the run.
int Restore::list_loop(Function f) {
  shell::Program& p = ctx_.program;
  const bool list_fn = f == Function::List;
  crit.description.clear();
  sel.sort(Order::Name);
  large_layout = false;
  for (;;) {
    if (hooks.title)
      hooks.title(f == Function::Verify ? "Select files for verification"
                  : list_fn             ? "List archived files"
                                        : "Select files for restore");
    StatsPanel panel(p, ctx_.options().colors[14]);
    panel.open(list_fn, p.dos.current_drive(), sel);
    sel.on_tag = [&panel](int32_t, int delta, int32_t fsize) { panel.on_tag(delta, fsize); };
    ui::Window legend;
    if (!large_layout) legend = open_legend(list_fn);
    ListBrowser b(p, view);
    b.sel = &sel;
    b.selection = true;
    b.list_only = list_fn;
    b.group_name = [this](int32_t id, std::string& name) { return group_name(id, name); };
    const int bottom = large_layout ? (list_fn ? 20 : 18) : 14;
    if (large_layout) b.host_row = bottom + 1;
    const int r = b.open_list(nullptr, kListTitle, 2, 0, bottom, 79, {ui::key::Esc, ui::key::F10});
    sel.on_tag = nullptr;
    legend.close();
    panel.close();

    if (b.zoom_request) {
      large_layout = !large_layout;
      continue;
    }
    if (b.locate_request) {
      if (locate(f) != base::kDone) return base::kStopped;
      continue;
    }
    if (r == kGroupSwitch) {
      if (hooks.group_prompt && hooks.group_prompt(1) == base::kStopped) {
        sel.free_index();
        return base::kStopped;
      }
      if (get_files(f, std::string()) != base::kDone) return base::kStopped;
      sel.sort(Order::Name);
      continue;
    }
    if (r == 0 || list_fn) {
      sel.free_index();
      return base::kStopped;
    }
    // F10: on to the run.
    if (!count_for_run()) continue;
    return run(crit.restore_to);
  }
}

// F5 in the list: DISK.FIL again with a description text, or without it
// when nothing matches. kDone, or kStopped when not even that finds a file.
base::Result Restore::locate(Function f) {
  shell::Program& p = ctx_.program;
  ui::Form form;
  form.title = "Text to locate";
  form.hint = "Press F10 to begin";
  form.fields = {text_field(1, "", 29, "")};
  form.fields[0].label_col = -1;
  form.fields[0].col = 2;
  p.help_topic = base::topic::LocateText;
  if (ui::form(p.screen, form) == 0) return base::kDone;
  crit.description = form.fields[0].text;
  if (get_files(f, crit.description) != base::kDone) {
    crit.description.clear();
    if (get_files(f, std::string()) != base::kDone) return base::kStopped;
  }
  crit.description.clear();
  sel.sort(Order::Name);
  return base::kDone;
}

// F10 in the list: the tagged records and their bytes, counted anew. False
// when the user quit at the break check.
bool Restore::count_for_run() {
  ui::Toolkit& tk = ctx_.program.screen;
  ui::Window w(tk, ui::wait_window(tk, -1, -1, "Please wait, now processing selected files"));
  // Reset because each record is read and added below; without it the totals kept while tagging
  // would be counted twice.
  sel.tagged = 0;
  sel.tagged_bytes = 0;
  catalog::FileRecord buf{};
  for (int32_t i = 0; i < sel.count; ++i) {
    // Leaves the totals incomplete. list_loop then shows the list again, where the panel counts
    // for itself, and run calls count_tagged before it uses them.
    if (sel.break_check()) return false;
    sel.RESTRETREC(i, buf);
    if (buf[catalog::fidx::kTag]) {
      ++sel.tagged;
      sel.tagged_bytes += catalog::get_i32(buf.data() + catalog::fidx::kFsize);
    }
  }
  return true;
}

base::Result Restore::immediate_selection() {
  ui::Toolkit& tk = ctx_.program.screen;
  sel.sort(Order::DirectoryName);
  ui::Window w(tk, ui::wait_window(tk, -1, -1, "Please wait, selecting files for restore"));
  return sel.tag_newest_copies();
}

// ---------------------------------------------------------------------------
// The run.

int Restore::run(const std::string& target_dir) {
  shell::Program& p = ctx_.program;
  ui::Toolkit& tk = p.screen;
  catalog::AOPTREC& opt = ctx_.options();

  // The chosen group's name and the drive of the disk statistics.
  std::string group;
  const bool real_group = p.chosen_group.entry >= 2 && group_name(p.chosen_group.groupid, group);
  const char stats_drive = target_dir.size() >= 2 && target_dir[1] == ':'
                               ? base::upper(target_dir[0])
                               : p.dos.current_drive();

  // Keep the overwrite option; restore in volume order.
  const base::ScopedValue keep_overlay(opt.overlay);  // the user's "cont." answers last one run
  const base::ScopedValue restoring(p.restore_run, true);
  zoltr.action = 'R';
  zoltr.verify_run = verify;
  sel.sort(Order::Volume);
  sel.count_tagged();

  // The progress screen, or the message that nothing is tagged.
  p.help_topic = base::topic::RestoreProgress;
  RunScreen screen(tk);
  screen.draw_labels(p, verify, real_group ? &group : nullptr, stats_drive);
  if (sel.tagged == 0) {
    screen.close();
    if (hooks.background) hooks.background();
    if (hooks.title) hooks.title(verify ? "Verify Files" : "Restore Processing");
    end_message = verify ? "No files selected for verification" : "No files selected for restore";
    end_box({end_message});
    end_run(screen);
    return base::kStopped;
  }
  screen.show_selected(sel.tagged, sel.tagged_bytes, target_dir);
  screen.start_bar(sel.tagged_bytes, opt.colors[12]);
  archive::VolumeGauge gauge;
  gauge.restore_screen = true;
  archive::ZipDisplay& d = vol_.zip.display;
  d = archive::ZipDisplay{};
  d.restore_screen = true;
  d.print = [&screen](int row, int col, const std::string& text) { screen.print(row, col, text); };
  d.percentage = [&screen](uint32_t count) { screen.advance_bar(count); };
  d.target_gauge = [&] { gauge.draw(tk, p.dos, stats_drive, 0, 0, 0, 0, 0); };
  zoltr.skipped = d.percentage;
  zoltr.names_read = [&screen](const HostNames& names) { screen.show_host_name(names.file); };

  // The tagged files, each restored or verified in turn.
  const RunOutcome out = restore_tagged(target_dir, screen);
  if (out.quit) {
    screen.close();
    end_run(screen);
    return base::kStopped;
  }

  // The end message, and the screen the run started from.
  show_end(out);
  end_run(screen);
  if (hooks.title) hooks.title(verify ? "Verify restored files" : "Restore Files");
  return out.result;
}

Restore::RunOutcome Restore::restore_tagged(const std::string& target_dir, RunScreen& screen) {
  shell::Program& p = ctx_.program;
  RunOutcome out;
  int32_t files_done = 0;
  int64_t bytes_done = 0;
  for (int32_t i = 0; i < sel.count; ++i) {
    catalog::FILEINDX rec = sel.record(i);
    // The loop goes over the whole index in volume order and leaves untagged records alone.
    if (!rec.tag) continue;
    archive::keep_motor_on(p.dos, true);
    if (sel.break_check()) {
      out.quit = true;
      break;
    }
    screen.show_file(rec);
    // Both error marks are cleared for each file, so that an error already answered by the user is
    // not taken for one of the next file.
    ctx_.stream.io_abort = 0;
    p.critical_error = 0;
    ctx_.run.fileindx = rec;
    // An empty target sends each file to the directory in its record; otherwise all of them go to
    // the one target.
    const int r = zoltr.ZOLTR(target_dir.empty() ? rec.path : target_dir);
    if (hooks.click) hooks.click();
    out.last = r;
    bool counted = r == 0;
    // There are three ways on from here. A result of 0 without a critical error counts the file; a
    // failed check or a critical error asks the user, and the file counts if they continue;
    // another nonzero result ends the run.
    if (r == kCheckFailed || p.critical_error) {
      out.error_seen = true;
      if (!go_on_after_error(r)) {
        // A critical error can come with a result of 0, and kFailed then keeps the outcome from
        // looking like success.
        out.result = r != 0 ? r : kFailed;
        break;
      }
      counted = true;
    } else if (r != 0) {
      out.result = r;
      break;
    }
    if (counted) {
      // A file that failed but was passed over is counted too, so the remaining figures still
      // reach 0 at the end.
      ++files_done;
      bytes_done += rec.fsize;
      screen.show_done(files_done, sel.tagged - files_done, bytes_done,
                       sel.tagged_bytes - bytes_done);
    }
    // Asks without waiting, so a late failure is dealt with between files while the writing behind
    // goes on.
    if (!results_behind(false, out)) break;
  }
  // The run ends once every file written behind is in place; after a stop
  // their failures are only reported.
  if (out.quit || out.result != 0)
    (void)zoltr.files_behind_result(true);
  else
    (void)results_behind(true, out);
  return out;
}

// Files written behind whose host work failed or whose check value differs
// are dealt with as their own results would have been, as soon as they are
// known (with `wait`, once all are in): false when the run ends there.
bool Restore::results_behind(bool wait, RunOutcome& out) {
  bool of_last = false;
  const int late = zoltr.files_behind_result(wait, &of_last);
  if (late == kRestored) return true;
  if (late == kCheckFailed) {
    out.error_seen = true;
    // A late failure of an earlier file leaves last alone, so a later file's own result still
    // decides the closing message.
    if (of_last) out.last = late;  // the result of the run's last file
    if (go_on_after_error(late)) return true;
  }
  out.last = late;
  // An earlier result is kept, so the run reports the first failure that stopped it.
  if (out.result == 0) out.result = late;
  return false;
}

bool Restore::go_on_after_error(int result) {
  shell::Program& p = ctx_.program;
  // The motor is let go while the question waits for an answer; restore_tagged asks for it again
  // before the next file.
  archive::keep_motor_on(p.dos, false);
  p.help_topic = base::topic::RestoreIoError;
  const int c = ui::choice_box(p.screen, -1, -1,
                               {"A DOS I/O or CRC error has occured during the processing.",
                                "                 Select an action:", " "},
                               {"Quit", "Continue"}, 1);
  // Esc quits only a file that failed.
  return !(c == 1 || (c == 0 && result != 0));
}

void Restore::show_end(const RunOutcome& out) {
  shell::Program& p = ctx_.program;
  if (out.last != 0 || (verify && out.error_seen)) {
    p.help_topic =
        verify ? base::topic::VerifyEndedWithErrors : base::topic::RestoreEndedAbnormally;
    end_message =
        verify ? "Verification process ended with errors." : "Restore process ended abnormally";
    end_box({end_message});
  } else {
    p.help_topic = base::topic::RestoreComplete;
    if (verify) {
      end_message = "Verification complete.  All files confirmed OK";
      end_box({end_message});
    } else {
      end_message = "    Restore request has been completed successfully.";
      end_box({end_message, " ", " Please remove the disk from the drive and press <ENTER>"});
    }
  }
}

// The closing box waits for a key, except in an unattended run (/BA),
// which shows it and goes on.
void Restore::end_box(const std::vector<std::string>& lines) {
  ui::Toolkit& tk = ctx_.program.screen;
  if (!ctx_.program.run.no_prompt) {
    ui::message_box(tk, -1, -1, lines);
    return;
  }
  const ui::WinId w = ui::message_open(tk, -1, -1, lines);
  tk.refresh();
  tk.close_window(w);
}

void Restore::end_run(RunScreen& screen) {
  archive::keep_motor_on(ctx_.dos(), false);
  vol_.zip.display = archive::ZipDisplay{};
  zoltr.skipped = nullptr;
  zoltr.names_read = nullptr;
  screen.close();
  sel.free_index();
  if (hooks.background) hooks.background();
}

// ---------------------------------------------------------------------------
// The automatic restore and the rebuild.

// An archive run with /DEL removes the folders it empties, so a scheduled
// restore may name a folder that is gone: the nearest folder above it that
// is there resolves the path, the missing folders are added as named, and
// the path stands when the catalogue holds files in or below it.
bool Restore::resolve_gone_folder(const std::string& path_spec, std::string& dir,
                                  std::string& pattern) {
  const std::string path = base::upper(path_spec);
  const size_t cut = path.rfind('\\');
  if (cut == std::string::npos) return false;
  size_t at = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  if (at < path.size() && path[at] == '\\') ++at;
  const std::string lead = path.substr(0, at);  // "X:", "X:\\", "\\" or ""
  std::vector<std::string> folders;
  for (size_t from = at; from < cut;) {
    const size_t end = std::min(path.find('\\', from), cut);
    folders.push_back(path.substr(from, end - from));
    from = end + 1;
  }
  for (const std::string& f : folders)
    if (f.empty() || f == "." || f == ".." || f.size() > 12 ||
        f.find_first_of("*?") != std::string::npos)
      return false;
  const std::string name_pattern = path.substr(cut + 1);
  if (name_pattern.empty() || name_pattern.size() > 12) return false;
  for (size_t there = folders.size(); there-- > 0;) {
    std::string above = lead;
    for (size_t i = 0; i < there; ++i) above += folders[i] + "\\";
    std::string found, unused;
    if (archive::resolve_path_spec(ctx_.program.dos, above + "*.*", found, unused) != 0) continue;
    base::add_backslash(found);
    for (size_t i = there; i < folders.size(); ++i) found += folders[i] + "\\";
    if (!sel.catalogued_under(found)) return false;
    found.pop_back();
    dir = found;
    pattern = name_pattern;
    return true;
  }
  return false;
}

int Restore::auto_restore(const std::string& path_spec) {
  shell::Program& p = ctx_.program;
  std::string dir, pattern;
  if ((archive::resolve_path_spec(p.dos, path_spec, dir, pattern) != 0 &&
       !resolve_gone_folder(path_spec, dir, pattern)) ||
      dir.size() < 2 || dir[1] != ':') {
    ctx_.reporter.report(base::strprintf("Invalid pathname provided:  %s", path_spec.c_str()));
    orderly_exit();
  }
  base::add_backslash(dir);
  crit.drive = std::string(1, dir[0]);
  crit.path = dir.substr(2);
  crit.pattern = pattern;
  crit.description.clear();
  crit.after_date = crit.before_date = 0;
  // /BA asks nothing: every group.
  if (p.run.no_prompt)
    p.chosen_group = {};
  else if (hooks.group_prompt && hooks.group_prompt(1) == base::kStopped)
    orderly_exit();
  if (hooks.background) hooks.background();
  if (hooks.title) hooks.title("Auto restore");
  verify = false;
  if (get_files(Function::Restore, std::string()) != base::kDone) orderly_exit();
  if (immediate_selection() != base::kDone) {
    sel.free_index();
    return base::kStopped;
  }
  (void)run(std::string());  // the program ends here whatever the run gave
  orderly_exit();
}

int Restore::build_indexes() {
  const base::ScopedValue catalogue_copies(zoltr.action, 'X');
  zoltr.verify_run = false;
  vol_.zoltr = [this](const std::string& dir) { return zoltr.ZOLTR(dir); };
  return vol_.rebuild();
}

}  // namespace restore
