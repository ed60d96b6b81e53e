/*
 * Runs the interactive side of the program: a loop shows the main menu, starts the chosen action
 * or sub-menu, and returns to the menu when that is done. Code that paints over the main screen
 * sets Session::redraw and hides the panels, and the next pass of the loop repaints. Run flags and
 * the help topic are passed through Program, so they are set before the action that depends on
 * them is called. After work on the catalogue it is reopened, and a failed open leads to the
 * orderly exit. For automatic archiving, the form's answers are checked and turned into run
 * settings before files are selected.
 */
#include "shell/main_menu.h"

#include <cctype>

#include "base/text_format.h"
#include "catalog/catalog.h"
#include "colours/colours.h"
#include "dos/dos.h"
#include "shell/defaults_form.h"
#include "shell/statistics.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace shell {

// Old panels are dropped first, otherwise each repaint would add another pair to the list. The new
// windows are moved into Session::panels because hide_panels works through that list; as plain
// locals they would end with this function.
void draw_main_screen(Session& s) {
  ui::Toolkit& tk = s.tk();
  s.panels.clear();
  s.background();
  s.frame.short_title_line(" ");
  ui::Window banner = ui::Window::open(tk, 2, 40, 11, 75, {}, ui::cls::Banner);
  tk.print(banner, 1, -1, "B R I M V A L E", tk.colours(ui::cls::Banner).highlight);
  ui::Window build = ui::Window::open(tk, 17, 6, 22, 75, {}, ui::cls::Banner);
  tk.print(build, 3, -1, s.p.build, tk.colours(ui::cls::Banner).normal);
  s.panels.push_back(std::move(banner));
  s.panels.push_back(std::move(build));
}

void main_menu(Session& s) {
  Program& p = s.p;
  ui::Toolkit& tk = s.tk();
  for (;;) {
    // Session::redraw starts out true, so the first pass paints. Later passes repaint when a
    // choice has set the flag; after Help, or a sub-menu that was quit, the screen is left as it
    // is.
    if (s.redraw) draw_main_screen(s);
    s.redraw = false;
    p.run_expiration = 0;
    p.help_topic = base::topic::MainMenu;
    ui::Menu m(5, 5, "Main Menu",
               {{"Archive files to diskette..."},
                {"Restore files from diskette"},
                {"List archived files"},
                {"Set up"},
                {"Utilities..."},
                {"Help"},
                {"Exit"}});
    switch (ui::menu(tk, m)) {
      case 1:
        archive_menu(s);
        break;
      case 2:
        s.redraw = true;
        // The flag stays on through the run and the reopening of the catalogue, and is cleared
        // before the menu returns so that later choices do not count as a restore.
        p.restore_run = true;
        s.actions.clear_date_limits(s);
        p.verify_run = false;
        s.hide_panels();
        s.background();
        s.frame.title_line("Restore Files");
        s.actions.restore_run(s);
        s.actions.no_volume_mounted(s);
        s.reopen_catalog();
        p.restore_run = false;
        break;
      case 3:
        p.list_run = true;
        s.redraw = true;
        p.help_topic = base::topic::ListArchived;
        s.hide_panels();
        s.background();
        s.frame.title_line("List archived files");
        s.actions.list_run(s);
        s.actions.no_volume_mounted(s);
        s.reopen_catalog();
        p.list_run = false;
        break;
      case 4:
        system_defaults(s);
        break;
      case 5:
        utilities_menu(s);
        break;
      case 6:
        p.help_topic = base::topic::MainMenu;
        s.actions.help(s);
        break;
      case 7:
        s.hide_panels();
        // orderly_exit does not return, so control cannot fall into the default case.
        orderly_exit(s);
      default:
        break;  // Esc shows the menu again
    }
  }
}

// The edited options are saved at once. If that fails the error is reported before the orderly
// exit, since nothing after that call would run.
void system_defaults(Session& s) {
  s.redraw = true;
  s.hide_panels();
  s.background();
  s.p.help_topic = base::topic::SystemDefaults;
  system_defaults_form(s);
  if (catalog::save_options(s.cat(), s.svc) != 0) {
    s.frame.report("Error saving options to disk");
    orderly_exit(s);
  }
}

void archive_menu(Session& s) {
  Program& p = s.p;
  ui::Toolkit& tk = s.tk();
  s.actions.reset_run_state(s);
  tk.select_window(ui::kScreen);
  p.help_topic = base::topic::ArchiveType;
  ui::Menu m(8, 5, "Select Archive type",
             {{"Select files manually"}, {"sCan files automatically"}, {"Quit to main"}});
  int choice = ui::menu(tk, m);
  // Quit and Esc leave before redraw is set, so the main screen stays up without a repaint.
  if (choice != 1 && choice != 2) return;
  s.redraw = true;
  s.hide_panels();
  s.background();
  // Esc at the questions drops the whole choice; redraw is already set, so the main menu repaints.
  if (s.frame.archive_questions(s.options().expprompt, s.options().descr[0]) != 0) return;
  if (choice == 2) {
    automatic_archive_menu(s);
    return;
  }
  for (;;) {
    p.auto_selection_run = false;
    s.background();  // the browser draws over a clean screen after each run
    // A result below -1 ends manual archiving and saves the index to the volume. With any other
    // result the group prompt follows; -1 from that goes back to the browser, and -1 from the
    // archive run saves the index and leaves. After other run results the browser opens again for
    // a further selection.
    if (s.actions.manual_selection(s) < -1) {
      s.actions.save_index_to_volume(s);
      return;
    }
    if (s.actions.group_prompt(s, 0) == -1) continue;
    if (s.actions.archive_run(s) == -1) {
      s.actions.save_index_to_volume(s);
      return;
    }
  }
}

// The unit must directly follow the digits: "20M" gives 20 and then 20,000,000, while "20 M" stays
// 20. Text that does not start with a digit gives 0, which the run settings take as no target.
long freespace_target(const std::string& text) {
  long n = 0;
  size_t i = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (n < 2147483647L / 10) n = n * 10 + (text[i] - '0');
    ++i;
  }
  char unit = i < text.size() ? text[i] : '\0';
  // The product is formed in long long because long may have 32 bits. "3000M" would be
  // 3,000,000,000 and is held at 2,147,483,647.
  if (unit == 'M') n = long(std::min<long long>(2147483647LL, (long long)n * 1000000));
  if (unit == 'K') n = long(std::min<long long>(2147483647LL, (long long)n * 1000));
  return n;
}

namespace {
// The automatic-selection form over the last values; false on Esc.
bool edit_auto_selection(Session& s, AutoSelection& a) {
  ui::Form f;
  f.row = 4;
  f.col = -1;
  f.hint = "Press F10 to begin";
  f.fields = {ui::text_field(1, 24, "Path to archive   ", 49, a.path),
              ui::text_field(3, 24, "Pattern to archive", 12, a.pattern),
              ui::yes_no_field(5, 24, "Process entire tree?", a.tree),
              ui::text_field(7, 24, "Files older than  ", 10, a.older_than),
              ui::text_field(9, 29, "Optional expiration date", 10, a.expiration),
              ui::text_field(11, 47, "Archive until this amount of freespace met", 10, a.freespace),
              ui::yes_no_field(13, 42, "Select ONLY files needing backup?    ", a.backup_only),
              ui::yes_no_field(15, 42, "Reset BACKUP indicator after archive?", a.reset_backup)};
  // Esc returns before anything is copied, so the previous answers survive. The copies below go by
  // position and must be kept in step with the order of the field list.
  if (ui::form(s.tk(), f) == 0) return false;
  a.path = f.fields[0].text;
  a.pattern = f.fields[1].text;
  a.tree = f.fields[2].yes_no;
  a.older_than = f.fields[3].text;
  a.expiration = f.fields[4].text;
  a.freespace = f.fields[5].text;
  a.backup_only = f.fields[6].yes_no;
  a.reset_backup = f.fields[7].yes_no;
  return true;
}

// A date of the form into `into`; false (reported, `into` cleared) when
// it is not a date.
bool form_date(Session& s, const std::string& text, uint16_t& into) {
  // Empty text counts as valid and leaves `into` untouched. The age limit is therefore zeroed by
  // the caller beforehand, while an expiration date already given at the archive questions stays
  // in force.
  if (text.empty() || dates::DATEPARSE(s.p.dos, s.p.dates, "D:(" + text, into) == 0) return true;
  into = 0;
  s.p.help_topic = base::topic::InvalidDate;
  s.frame.report(base::strprintf("Date %s invalid", text.c_str()));
  return false;
}

// The form's values into the run settings, and the path made current;
// false (reported) when a value is refused.
bool apply_auto_selection(Session& s, AutoSelection& a) {
  Program& p = s.p;
  dos::Dos& d = p.dos;
  p.run.process_tree = a.tree;
  p.run.age_limit = 0;
  if (!form_date(s, a.older_than, p.run.age_limit)) return false;
  if (!form_date(s, a.expiration, p.run_expiration)) return false;
  p.run.freespace = freespace_target(a.freespace);
  p.run.backup_only = a.backup_only;
  p.run.reset_backup = a.reset_backup;

  // A drive prefix is handled first, so that the directory change below applies to that drive:
  // "d:\work" checks and selects D, then changes to the path.
  if (a.path.size() > 1 && a.path[1] == ':') {
    char letter = char(std::toupper(static_cast<unsigned char>(a.path[0])));
    if (!s.frame.drive_exists(letter)) {
      s.frame.report(base::strprintf("Drive %c is invalid", letter));
      return false;
    }
    (void)d.set_current_drive(letter);  // the letter was checked above
  }
  if (d.change_dir(a.path) != 0) {
    s.frame.report(base::strprintf("Path %s provided is invalid", a.path.c_str()));
    return false;
  }
  std::string dir;
  char drive = d.current_drive();
  (void)d.current_dir(drive, dir);  // the current drive has one
  // The path is rebuilt from where DOS now stands, so a relative entry becomes a full one: drive C
  // with directory DATA gives "C:\DATA". It is cut to the 50 characters AutoSelection allows, and
  // the form shows it when it comes up again.
  a.path = (std::string(1, drive) + ":\\" + dir).substr(0, 50);
  return true;
}
}  // namespace

void automatic_archive_menu(Session& s) {
  Program& p = s.p;
  // A reference, so the answers stay in Program and fill the form on the next pass or the next
  // visit.
  AutoSelection& a = p.auto_selection;
  for (;;) {
    s.background();
    s.frame.title_line("Automatic file selection");
    p.auto_selection_run = true;
    p.help_topic = base::topic::AutomaticSelection;
    if (!edit_auto_selection(s, a)) return;
    if (!apply_auto_selection(s, a)) continue;
    // -5 gives up and returns to the menu; -1 shows the form again, as does -1 from the group
    // prompt. Unlike manual selection, one archive run ends the loop, whatever its result.
    int r = s.actions.automatic_selection(s, a.path, a.pattern);
    if (r == -5) return;
    if (r == -1) continue;
    if (s.actions.group_prompt(s, 0) == -1) continue;
    s.actions.archive_run(s);
    s.actions.save_index_to_volume(s);
    return;
  }
}

namespace {
void verify_archived(Session& s) {
  Program& p = s.p;
  p.help_topic = base::topic::VerifyFiles;
  s.actions.clear_date_limits(s);
  s.background();
  s.frame.title_line("Verify restored files");
  p.verify_run = true;
  s.actions.verify_run(s);
  s.reopen_catalog();
  p.verify_run = false;
  // A verify run also switches restore_run on while it processes files, so both flags are cleared
  // here.
  p.restore_run = false;
  s.actions.no_volume_mounted(s);
}

void restore_indexes(Session& s) {
  (void)catalog::close_catalog(s.cat(), s.svc);  // a failed save is reported; the rebuild goes on
  s.actions.no_volume_mounted(s);
  s.background();
  s.frame.title_line("Restore Indexes");
  s.p.help_topic = base::topic::RestoreIndexes;
  ui::Window wait(s.tk(), ui::wait_window(s.tk(), -1, -1, "Now restoring archive indexes..."));
  s.actions.index_restore_action(s);
  int r = s.actions.rebuild_indexes(s);
  // The wait window is closed before the result is shown. Results 2 and -2 end without a message,
  // and the catalogue is reopened in every case because it was closed before the rebuild.
  wait.close();
  s.actions.motor_off(s);
  if (r == 0)
    s.frame.inform("Index successfully restored");
  else if (r != 2 && r != -2)
    s.frame.report("Error restoring archive indexes");
  s.reopen_catalog();
  s.actions.no_volume_mounted(s);
}

void clean_indexes(Session& s) {
  catalog::CleanDialog dialog;
  dialog.confirm = [&s] {
    s.background();
    s.frame.title_line(catalog::kCleanTitle);
    std::vector<std::string> lines(std::begin(catalog::kCleanLines),
                                   std::end(catalog::kCleanLines));
    return ui::choice_box(s.tk(), -1, -1, lines, {"Yes", "No"}, 1) == 1;
  };
  dialog.message = [&s](const std::string& m) { s.frame.report(m); };
  // The catalogue is opened again only after result 1; with any other result the && skips the
  // open. If that open fails, the program ends through the orderly exit.
  if (catalog::clean_archive_indexes(s.cat(), s.svc, dialog) == 1 &&
      catalog::open_catalog(s.cat(), s.svc, s.p.program_path) != 0)
    orderly_exit(s);
}

void set_colours(Session& s) {
  s.p.help_topic = base::topic::Colours;
  colours::ColourContext c{s.tk(), s.options().colors, s.options().textured, nullptr, nullptr};
  c.redraw_frame = [&s](const std::string& title) {
    // Texture needs both the option and a colour display. The value is worked out afresh at each
    // redraw, which also undoes texture_off, since that clears the working flag and not the
    // option.
    s.p.catalog.textured_background = s.options().textured != 'N' && s.tk().colour_display();
    s.background();
    s.frame.title_line(title);
  };
  c.texture_off = [&s] { s.p.catalog.textured_background = false; };
  colours::customise_colours(c, s.colour_item);
  s.reopen_catalog();
}
}  // namespace

void utilities_menu(Session& s) {
  s.p.help_topic = base::topic::Utilities;
  ui::Menu m(3, 1, "Utilties",
             {{"Remove files after archival"},
              {"Prepare files for auto-restore"},
              {"Delete files from archives"},
              {"Verify archived files"},
              {"Pack the archive index"},
              {"Build indexes from archive volume"},
              {"Clean archive indexes"},
              {"Set alternate display colors"},
              {"Archive summary statistics"},
              {"Quit to Main"}});
  int choice = ui::menu(s.tk(), m);
  // Esc (0) and "Quit to Main" (10) return before redraw is set and the panels are hidden, so the
  // main screen remains. The case numbers below follow the order of the menu items.
  if (choice == 0 || choice == 10) return;
  s.redraw = true;
  s.hide_panels();
  switch (choice) {
    case 1:
      s.actions.remove_archived(s);
      break;
    case 2:
      s.actions.make_stubs(s);
      break;
    case 3:
      s.actions.delete_records(s);
      break;
    case 4:
      verify_archived(s);
      break;
    case 5:
      s.actions.pack_index(s);
      s.reopen_catalog();
      break;
    case 6:
      restore_indexes(s);
      break;
    case 7:
      clean_indexes(s);
      break;
    case 8:
      set_colours(s);
      break;
    case 9:
      s.p.help_topic = base::topic::SummaryStatistics;
      summary_statistics(s);
      break;
    default:
      break;
  }
}
}  // namespace shell
