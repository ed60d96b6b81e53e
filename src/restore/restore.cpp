#include "restore/restore.h"

#include <algorithm>

#include "archive/name_match.h"
#include "archive/run.h"
#include "archive/select.h"
#include "base/format.h"
#include "base/text.h"
#include "dates/dates.h"
#include "dos/dos.h"
#include "ui/boxes.h"
#include "ui/form.h"

namespace restore {

namespace {
constexpr const char* kListTitle = "Select files for restore";

ui::Field text_field(int row, const std::string& label, int width, const std::string& value) {
  ui::Field f;
  f.row = row;
  f.label_col = 2;
  f.col = 2 + int(label.size()) + 1;
  f.label = label;
  f.width = width;
  f.flags = ui::kUpper;
  f.text = value;
  return f;
}

}  // namespace

Restore::Restore(archive::Context& ctx, volumes::Volumes& vol, housekeeping::DirState& dirs,
                 sort::SortState& sorter)
    : zoltr(ctx, vol, vol.zip, dirs), sel(ctx, sorter), ctx_(ctx), vol_(vol) {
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
  dos::terminate_program(dos::exit_status::Normal);
}

bool Restore::group_name(int32_t groupid, std::string& name) const {
  const auto& list = ctx_.program.group_list;
  for (size_t i = 0; i < list.size(); ++i) {
    const catalog::GroupRecord& r = list[i];
    // Entry 1 is the made-up "all groups" entry: it names group id 0.
    const bool hit =
        i == 0 ? groupid == 0 : catalog::get_i32(r.data() + catalog::gidx::kGroupid) == groupid;
    if (!hit) continue;
    size_t n = 0;
    while (n < 15 && r[catalog::gidx::kGrpname + n] != 0) ++n;
    name.assign(reinterpret_cast<const char*>(r.data() + catalog::gidx::kGrpname), n);
    return true;
  }
  return false;
}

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

// ---------------------------------------------------------------------------
// The criteria forms.

int Restore::criteria_form(Function f) {
  shell::Program& p = ctx_.program;
  dos::Dos& dos = p.dos;
  ui::Toolkit& tk = p.screen;
  for (;;) {
    ui::Form form;
    form.col = 1;
    form.title = "Select files ARCHIVED from";
    form.width = 78;
    if (f == Function::Restore) {
      p.help_topic = base::topic::RestoreSelection;
      form.row = 4;
      form.fields = {text_field(2, "Drive   ", 1, crit.drive),
                     text_field(4, "Path    ", 49, crit.path),
                     text_field(6, "Pattern to restore  ", 12, crit.pattern),
                     text_field(8, "Restore TO directory", 49, crit.restore_to),
                     text_field(10, "Description containing text", 29, crit.description),
                     text_field(12, "Select files archived AFTER this date ", 10, crit.after),
                     text_field(14, "Select files archive  BEFORE this date", 10, crit.before)};
      form.hint = "Press F10 to begin or ESC to abort";
    } else {
      p.help_topic = f == Function::Verify ? base::topic::VerifyFiles : base::topic::ListArchived;
      form.row = 5;
      if (f == Function::Verify) crit.restore_to.clear();
      form.fields = {
          text_field(3, "Drive    ", 1, crit.drive), text_field(5, "Path     ", 49, crit.path),
          text_field(7, f == Function::Verify ? "Pattern to verify  " : "Pattern to list  ", 12,
                     crit.pattern),
          text_field(9, "Select files archived AFTER this date ", 10, crit.after),
          text_field(11, "Select files archive  BEFORE this date", 10, crit.before)};
      form.hint = f == Function::List ? "Press F10 to list ESC to return to main menu"
                                      : "Press F10 to begin or ESC to abort";
    }
    if (f == Function::Restore) {
      form.check = [&](int index, std::vector<ui::Field>& fields) {
        if (index != 3) return 0;
        std::string dir = base::upper(fields[3].text);
        while (!dir.empty() && dir.back() == ' ') dir.pop_back();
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
        dos.set_current_drive(start_drive);
        return rc;
      };
    }
    if (ui::form(tk, form) == 0) return -1;
    auto& fl = form.fields;
    crit.drive = fl[0].text;
    crit.path = fl[1].text;
    crit.pattern = fl[2].text;
    if (f == Function::Restore) {
      crit.restore_to = base::upper(fl[3].text);
      crit.description = fl[4].text;
      crit.after = fl[5].text;
      crit.before = fl[6].text;
    } else {
      crit.after = fl[3].text;
      crit.before = fl[4].text;
    }
    if (parse_date_limits(p, crit)) return 0;
  }
}

int Restore::get_files(Function f, const std::string& description) {
  shell::Program& p = ctx_.program;
  sel.start_volume = p.run.start_volume;
  sel.end_volume = p.run.end_volume;
  sel.group_entry = p.chosen_group.entry;
  sel.group_id = p.chosen_group.groupid;
  sel.after_date = crit.after_date;
  sel.before_date = crit.before_date;
  sel.verify_function = f == Function::Verify;
  return sel.GET_FILES(crit.drive, crit.path, crit.pattern, description);
}

int Restore::function(Function f) {
  shell::Program& p = ctx_.program;
  ui::Toolkit& tk = p.screen;
  verify = f == Function::Verify;
  if (hooks.group_prompt && hooks.group_prompt(1) == -1) return -1;
  if (criteria_form(f) != 0) return -1;
  if (get_files(f, f == Function::Restore ? crit.description : std::string()) != 0) return -1;
  if (f == Function::List) return list_loop(f);

  p.help_topic = base::topic::ListOrProcess;
  const int answer =
      ui::choice_box(tk, -1, -1,
                     {f == Function::Verify
                          ? "Do you want to List the files for manual selection, or Verify them"
                          : "Do you want to List the files for manual selection, or Restore them",
                      "immediately?"},
                     {"List", f == Function::Verify ? "Verify" : "Restore"}, 1);
  if (answer == 0) return -1;
  if (answer == 2) {
    if (immediate_selection() != 0) return -1;
    return run(crit.restore_to);
  }
  return list_loop(f);
}

// The list with its statistics panel and key legend, until the user
// leaves it or starts the run.
int Restore::list_loop(Function f) {
  shell::Program& p = ctx_.program;
  ui::Toolkit& tk = p.screen;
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
    ui::WinId legend = 0;
    if (!large_layout) {
      legend = tk.open_window(list_fn ? 19 : 17, 0, list_fn ? 21 : 19, 79, {}, ui::cls::Main,
                              ui::Frame::None);
      const uint8_t a = tk.window_colours(legend).normal;
      const std::string bar(1, char(ui::ch::VLine));
      const std::vector<std::string> lines =
          list_fn ? std::vector<std::string>{"   F1 HELP    " + bar +
                                                 "   F7 SORT    F9 Switch groups      ",
                                             "   F2 ZOOM    " + bar +
                                                 "   F5 Locate by description         ",
                                             "   F8 PRINT   " + bar +
                                                 "   F6 Show alternate information    "}
                  : std::vector<std::string>{"   -> Tags,   'T' all " + bar + "   F1 HELP    " +
                                                 bar + "   F7 SORT                          ",
                                             "   <- Untags, 'U' all " + bar + "   F2 ZOOM    " +
                                                 bar + "   F5 Locate by description         ",
                                             "   <SPACE> toggles    " + bar + "   F3 DOS     " +
                                                 bar + "   F6 Show alternate information    "};
      for (int r = 0; r < 3; ++r) tk.print(legend, r, list_fn ? 15 : 5, lines[size_t(r)], a);
    }
    ListBrowser b(p, view);
    b.sel = &sel;
    b.selection = true;
    b.list_only = list_fn;
    b.group_name = [this](int32_t id, std::string& name) { return group_name(id, name); };
    const int bottom = large_layout ? (list_fn ? 20 : 18) : 14;
    const int r = b.open_list(nullptr, kListTitle, 2, 0, bottom, 79, {ui::key::Esc, ui::key::F10});
    sel.on_tag = nullptr;
    if (legend) tk.close_window(legend);
    panel.close();

    if (b.zoom_request) {
      large_layout = !large_layout;
      continue;
    }
    if (b.locate_request) {
      ui::Form form;
      form.title = "Text to locate";
      form.hint = "Press F10 to begin";
      form.fields = {text_field(1, "", 29, "")};
      form.fields[0].label_col = -1;
      form.fields[0].col = 2;
      p.help_topic = base::topic::LocateText;
      if (ui::form(tk, form) != 0) {
        crit.description = form.fields[0].text;
        if (get_files(f, crit.description) != 0) {
          crit.description.clear();
          if (get_files(f, std::string()) != 0) return -1;
        }
        crit.description.clear();
        sel.sort(Order::Name);
      }
      continue;
    }
    if (r == kGroupSwitch) {
      if (hooks.group_prompt && hooks.group_prompt(1) == -1) {
        sel.free_index();
        return -1;
      }
      if (get_files(f, std::string()) != 0) return -1;
      sel.sort(Order::Name);
      continue;
    }
    if (r == 0 || list_fn) {
      sel.free_index();
      return -1;
    }
    // F10: on to the run.
    ui::WinId w = ui::wait_window(tk, -1, -1, "Please wait, now processing selected files");
    sel.tagged = 0;
    sel.tagged_bytes = 0;
    catalog::FileRecord buf{};
    bool quit = false;
    for (int32_t i = 0; i < sel.count; ++i) {
      if (sel.break_check()) {
        quit = true;
        break;
      }
      sel.RESTRETREC(i, buf);
      if (buf[catalog::fidx::kTag]) {
        ++sel.tagged;
        sel.tagged_bytes += catalog::get_i32(buf.data() + catalog::fidx::kFsize);
      }
    }
    tk.close_window(w);
    if (quit) continue;
    return run(crit.restore_to);
  }
}

int Restore::immediate_selection() {
  ui::Toolkit& tk = ctx_.program.screen;
  sel.sort(Order::DirectoryName);
  ui::WinId w = ui::wait_window(tk, -1, -1, "Please wait, selecting files for restore");
  const int r = sel.tag_newest_copies();
  tk.close_window(w);
  return r;
}

// ---------------------------------------------------------------------------
// The run.

int Restore::run(const std::string& target_dir) {
  shell::Program& p = ctx_.program;
  ui::Toolkit& tk = p.screen;
  dos::Dos& dos = p.dos;
  catalog::AOPTREC& opt = ctx_.options();

  std::string group;
  const bool real_group = p.chosen_group.entry >= 2 && group_name(p.chosen_group.groupid, group);
  const char stats_drive = target_dir.size() >= 2 && target_dir[1] == ':'
                               ? base::upper(target_dir[0])
                               : dos.current_drive();

  const char kept_overlay = opt.overlay;
  zoltr.action = 'R';
  zoltr.verify_run = verify;
  sel.sort(Order::Volume);
  sel.count_tagged();

  p.help_topic = base::topic::RestoreProgress;
  ui::WinId screen = tk.open_window(0, 0, 24, 79, {}, ui::cls::Main, ui::Frame::None);
  const uint8_t a = tk.window_colours(screen).normal;
  const uint8_t hi = tk.window_colours(screen).highlight;
  tk.print(screen, 1, -1, "B R I M V A L E", hi);
  if (p.id_given) tk.print(screen, 1, 72, base::strprintf("ID=%s", p.installation_id.c_str()), a);
  tk.print(screen, 3, -1, verify ? "Verification processing" : "Restore processing", a);
  if (real_group) tk.print(screen, 4, -1, base::strprintf("Group name: %s", group.c_str()), a);
  tk.print(screen, 10, 25, "Path:", a);
  tk.print(screen, 11, 25, "Filename:", a);
  tk.print(screen, 12, 25, "Size:", a);
  tk.print(screen, 13, 25, "Date/Time:", a);
  tk.print(screen, 6, 39, "Total       Completed     Remaining", a);
  tk.print(screen, 7, 25, "Files:", a);
  tk.print(screen, 8, 25, "Characters:", a);
  tk.print(screen, 17, 48, base::strprintf("Disk statistics for drive %c:", stats_drive), a);
  tk.print(screen, 21, 43, "Total characters:", a);
  tk.print(screen, 22, 43, "Characters used:", a);
  tk.print(screen, 23, 43, "Characters free:", a);
  tk.print(screen, 23, 2, "Percentage Complete:", a);

  auto finish = [&] {
    archive::keep_motor_on(dos, false);
    vol_.zip.display = archive::ZipDisplay{};
    zoltr.skipped = nullptr;
    if (tk.exists(screen)) tk.close_window(screen);
    sel.free_index();
    if (hooks.background) hooks.background();
    opt.overlay = kept_overlay;
  };

  if (sel.tagged == 0) {
    tk.close_window(screen);
    if (hooks.background) hooks.background();
    if (hooks.title) hooks.title(verify ? "Verify Files" : "Restore Processing");
    end_message = verify ? "No files selected for verification" : "No files selected for restore";
    ui::message_box(tk, -1, -1, {end_message});
    finish();
    return -1;
  }
  tk.print(screen, 7, 39, base::strprintf("%d", int(sel.tagged)), a);
  tk.print(screen, 8, 39, base::with_commas(long(sel.tagged_bytes)), a);
  if (!target_dir.empty())
    tk.print(screen, 15, 25, base::strprintf("Target directory:  %-35s", target_dir.c_str()), a);

  // The percentage bar follows the bytes written and skipped.
  bar_done_ = 0;
  bar_total_ = uint32_t(std::max<int64_t>(1, sel.tagged_bytes));
  auto bar = [&](uint32_t count) {
    bar_done_ += count;
    ui::gauge(tk, screen, 23, 23, 12, long(std::min(bar_done_, bar_total_)), long(bar_total_), a);
    tk.print(
        screen, 23, 36,
        base::strprintf("%3d%%", int(uint64_t(std::min(bar_done_, bar_total_)) * 100 / bar_total_)),
        a);
  };
  bar(0);
  archive::VolumeGauge gauge;
  gauge.restore_screen = true;
  archive::ZipDisplay& d = vol_.zip.display;
  d = archive::ZipDisplay{};
  d.restore_screen = true;
  d.print = [&](int row, int col, const std::string& text) { tk.print(screen, row, col, text, a); };
  d.percentage = bar;
  d.target_gauge = [&] { gauge.draw(tk, dos, stats_drive, 0, 0, 0, 0, 0); };
  zoltr.skipped = bar;

  int32_t files_done = 0;
  int64_t bytes_done = 0;
  int result = 0, last = 0;
  bool error_seen = false, quit = false;
  for (int32_t i = 0; i < sel.count; ++i) {
    catalog::FILEINDX rec = sel.record(i);
    if (!rec.tag) continue;
    archive::keep_motor_on(dos, true);
    if (sel.break_check()) {
      quit = true;
      break;
    }
    const std::string name = catalog::text_of(rec.filename);
    std::string dt, tt;
    dates::DATETEXT(rec.fdate, rec.ftime, dt, tt);
    tk.print(screen, 10, 37, base::strprintf("%-40s", rec.path.c_str()), a);
    tk.print(screen, 11, 37, base::strprintf("%-13s", name.c_str()), a);
    tk.print(screen, 12, 37,
             base::strprintf("%-12s                 ", base::with_commas(long(rec.fsize)).c_str()),
             a);
    tk.print(screen, 13, 37, base::strprintf("%-8s/%-8s", dt.c_str(), tt.c_str()), a);
    ctx_.stream.io_abort = 0;
    p.critical_error = 0;
    ctx_.run.fileindx = rec;
    const int r = zoltr.ZOLTR(target_dir.empty() ? rec.path : target_dir);
    if (hooks.click) hooks.click();
    last = r;
    bool counted = r == 0;
    if (r == kCheckFailed || p.critical_error) {
      archive::keep_motor_on(dos, false);
      error_seen = true;
      p.help_topic = base::topic::RestoreIoError;
      const int c = ui::choice_box(tk, -1, -1,
                                   {"A DOS I/O or CRC error has occured during the processing.",
                                    "                 Select an action:", " "},
                                   {"Quit", "Continue"}, 1);
      if (c == 1 || (c == 0 && r != 0)) {
        result = r != 0 ? r : 8;
        break;
      }
      counted = true;
    } else if (r != 0) {
      result = r;
      break;
    }
    if (counted) {
      ++files_done;
      bytes_done += rec.fsize;
      tk.print(screen, 7, 51,
               base::strprintf("%-13d  %-13d", int(files_done), int(sel.tagged - files_done)), a);
      tk.print(screen, 8, 51, base::strprintf("%-13s", base::with_commas(long(bytes_done)).c_str()),
               a);
      tk.print(
          screen, 8, 66,
          base::strprintf("%-13s", base::with_commas(long(sel.tagged_bytes - bytes_done)).c_str()),
          a);
    }
  }
  if (quit) {
    tk.close_window(screen);
    finish();
    return -1;
  }

  if (last != 0 || (verify && error_seen)) {
    p.help_topic =
        verify ? base::topic::VerifyEndedWithErrors : base::topic::RestoreEndedAbnormally;
    end_message =
        verify ? "Verification process ended with errors." : "Restore process ended abnormally";
    ui::message_box(tk, -1, -1, {end_message});
  } else {
    p.help_topic = base::topic::RestoreComplete;
    if (verify) {
      end_message = "Verification complete.  All files confirmed OK";
      ui::message_box(tk, -1, -1, {end_message});
    } else {
      end_message = "    Restore request has been completed successfully.";
      ui::message_box(
          tk, -1, -1,
          {end_message, " ", " Please remove the disk from the drive and press <ENTER>"});
    }
  }
  finish();
  if (hooks.title) hooks.title(verify ? "Verify restored files" : "Restore Files");
  return result;
}

// ---------------------------------------------------------------------------
// The automatic restore and the rebuild.

int Restore::auto_restore(const std::string& path_spec) {
  shell::Program& p = ctx_.program;
  std::string dir, pattern;
  if (archive::resolve_path_spec(p.dos, path_spec, dir, pattern) != 0 || dir.size() < 2 ||
      dir[1] != ':') {
    ctx_.reporter.report(base::strprintf("Invalid pathname provided:  %s", path_spec.c_str()));
    orderly_exit();
  }
  archive::add_backslash(dir);
  crit.drive = std::string(1, dir[0]);
  crit.path = dir.substr(2);
  crit.pattern = pattern;
  crit.description.clear();
  crit.after_date = crit.before_date = 0;
  if (hooks.group_prompt && hooks.group_prompt(1) == -1) orderly_exit();
  if (hooks.background) hooks.background();
  if (hooks.title) hooks.title("Auto restore");
  verify = false;
  if (get_files(Function::Restore, std::string()) != 0) orderly_exit();
  if (immediate_selection() != 0) {
    sel.free_index();
    return -1;
  }
  run(std::string());
  orderly_exit();
}

int Restore::build_indexes() {
  zoltr.action = 'X';
  zoltr.verify_run = false;
  vol_.zoltr = [this](const std::string& dir) { return zoltr.ZOLTR(dir); };
  const int r = vol_.rebuild();
  zoltr.action = 'R';
  return r;
}

}  // namespace restore
