#include "shell/startup.h"

#include <cstdlib>
#include <new>

#include "base/text_format.h"
#include "colours/colours.h"
#include "dos/dos.h"
#include "shell/defaults_form.h"
#include "shell/main_menu.h"
#include "shell/statistics.h"
#include "shell/tones.h"
#include "ui/boxes.h"

namespace shell {

const char* const kUsage =
    "Usage: brim [path\\pattern] [/switches]\n"
    "  BRIMVALE archives files onto numbered diskette volumes, compressing each,\n"
    "  and keeps a catalogue of them in its program directory.\n"
    "  /ID:xxx  installation ID (three characters) of the catalogue to use\n"
    "  /C       system defaults form      /R       automatic restore of the path\n"
    "  /P       include subdirectories    /DEL /ND delete after archival or not\n"
    "  /D:date  files older than date     /EX:date expiration date of the run\n"
    "  /F:n[K|M] archive until n bytes are free   /B  only files needing backup\n"
    "  /RA      reset the archive attribute       /BA ask no questions\n"
    "  /S       no diskette prompts       /SV:n /EV:n  first and last volume\n"
    "  /B1 /B2 /B3  output block size 16K, 32K, 62K\n"
    "  Switches are also read from the BRIM environment variable.\n"
    "  --help       this text\n"
    "  --version    the build string\n"
    "Environment: BRIMVALE_DRIVES (drive table), BRIMVALE_KEYS and BRIMVALE_SCREEN\n"
    "(headless mode: a key script in, the screens out).\n";

const char* const kNewCatalogueNote = " A new catalogue: these are its settings ";

std::string build_string() {
  return base::strprintf("%s compiled on %s at %s", kVersion, kBuildDate, kBuildTime);
}

// A null pointer means PROMPT is not set and gives an empty string; otherwise the prefix is put in
// front of the old value.
std::string prompt_value(const char* old) {
  if (!old) return {};
  return std::string(kPromptPrefix) + old;
}

Session::Session(Program& program, Frame& f)
    : p(program),
      frame(f),
      svc{program.dos,
          f,
          [this] { orderly_exit(*this); },
          [this](int t) { p.help_topic = uint16_t(t); },
          nullptr,
          program.screen.colour_display()} {
  // Program now points into this Session, and the callbacks above hold its address, which is why a
  // Session must not be copied and must stay alive while the services are in use.
  p.services = &svc;
}

void Session::hide_panels() {
  // Hiding keeps the Window objects in the vector; draw_main_screen drops them when it next builds
  // the screen.
  for (const ui::Window& w : panels) tk().hide_window(w);
}

void Session::reopen_catalog() {
  (void)catalog::close_catalog(cat(), svc);  // what counts is the open below
  if (catalog::open_catalog(cat(), svc, p.program_path) != 0) orderly_exit(*this);
}

void orderly_exit(Session& s) {
  dos::Dos& d = s.p.dos;
  if (s.exiting)
    base::terminate_program(base::exit_status::Failure);  // a failure inside the exit itself
  s.exiting = true;
  (void)d.change_dir(std::string(1, s.p.start_drive) + ":" +
                     s.p.start_dir);           // the folder may be gone by now
  (void)d.set_current_drive(s.p.start_drive);  // the drive the program started on
  int rc = catalog::close_catalog(s.cat(), s.svc);
  d.set_verify(false);
  if (rc != 0) {
    s.frame.report(base::strprintf("Processing terminated with errors.  HIGHRC = %d",
                                   base::exit_status::Failure));
    play_tone(s.p, 2);
    base::terminate_program(base::exit_status::Failure);
  }
  base::terminate_program(s.p.status_tells_failures && s.p.failure_reported
                              ? base::exit_status::Failure
                              : base::exit_status::Normal);
}

namespace {
// A rejected switch ends the program: with the Failure status, since
// nothing that was asked is done.
void report_switch_error(Session& s, const SwitchError& e) {
  s.p.status_tells_failures = true;
  s.p.failure_reported = true;
  // A negative topic means the error has none of its own, and the current one stays.
  if (e.help_topic >= 0) s.p.help_topic = uint16_t(e.help_topic);
  if (e.message_box)
    ui::message_box(s.tk(), -1, -1, {e.message});
  else
    s.frame.report(e.message);
  orderly_exit(s);
}
}  // namespace

namespace {
[[noreturn]] void run_steps(Session& s, const std::vector<std::string>& args, const char* brim_env);

// Memory that runs out where no message of its own is given: the orderly
// exit all the same, so the catalogue is closed, with a failure's status.
[[noreturn]] void out_of_memory(Session& s) {
  s.p.help_topic = base::topic::NoMemory;
  s.p.status_tells_failures = true;
  s.p.failure_reported = true;
  try {
    s.frame.report("Insufficient memory to continue.  Processing ended");
  } catch (const std::bad_alloc&) {
    // not even the message could be shown: the exit below still closes
  }
  orderly_exit(s);
}
}  // namespace

void run_brim(Session& s, const std::vector<std::string>& args, const char* brim_env) {
  try {
    run_steps(s, args, brim_env);
  } catch (const std::bad_alloc&) {
    out_of_memory(s);
  }
}

namespace {
[[noreturn]] void run_steps(Session& s, const std::vector<std::string>& args,
                            const char* brim_env) {
  Program& p = s.p;
  dos::Dos& d = p.dos;
  ui::Toolkit& tk = s.tk();

  // 1-2. Run-time flags start cleared; hot keys.
  p.run = RunSettings{};
  p.run.reset_backup = 'N';
  tk.set_hot_key(ui::key::F3, [&s] { s.frame.dos_command_prompt(); });
  tk.set_hot_key(ui::key::F1, [&s] { s.actions.help(s); });
  tk.set_hot_key(ui::key::AltF2, [&s] { record_dump(s); });

  // 5. Where we started.
  p.start_drive = p.work_drive = d.current_drive();
  std::string dir;
  (void)d.current_dir(p.start_drive, dir);  // the current drive has one
  p.start_dir = ("\\" + dir).substr(0, 100);

  // 6-8. Catalogue, verify flag, colours, background.
  p.program_path = d.program_dir();
  s.svc.colour_display = tk.colour_display();  // known once the display is started
  p.catalog.id = p.installation_id;
  if (catalog::open_catalog(p.catalog, s.svc, p.program_path) != 0) orderly_exit(s);
  if (s.options().dosverify == 'Y') d.set_verify(true);
  colours::apply_colours(tk, s.options().colors);
  s.background();

  // 9. Switches.
  // The path keeps the case and blanks of its host names; the switches
  // are read upper-cased.
  std::vector<std::string> rest;
  const std::string path = path_argument(args, rest);
  std::string text = switch_text(rest, brim_env);
  if (auto e = parse_switches(text, p.run, p.run_expiration, d, p.dates, path))
    report_switch_error(s, *e);
  if (!p.run.auto_archive && !p.run.auto_restore &&
      text.find_first_not_of(' ') != std::string::npos) {
    s.frame.title_line("Process input parameters");
    if (auto e = interactive_check(p.run, p.run_expiration))
      report_switch_error(s, SwitchError{*e});
  }

  p.status_tells_failures = p.run.auto_archive || p.run.auto_restore || p.run.configure;

  // 10. Run settings.
  p.run.out_blksize = p.run.block_choice == 1 ? 16384u : p.run.block_choice == 3 ? 63488u : 32768u;
  if (!p.run.delete_given) p.run.delete_after = s.options().delafter;
  if (s.options().sounds[0] == 'N') p.tones = false;
  if (p.run.backup_only != 'Y') p.run.backup_only = 'N';
  p.run.overlay = s.options().overlay;

  // 11. The automatic-selection form starts on "*.*" in the current directory.
  p.auto_selection.pattern = "*.*";
  char drive = d.current_drive();
  (void)d.current_dir(drive, dir);  // the current drive has one
  p.auto_selection.path = (std::string(1, drive) + ":\\" + dir).substr(0, 50);

  // 12-13. Build string; the prompt of command shells started from here.
  p.build = build_string();
  p.prompt_variable = prompt_value(std::getenv("PROMPT"));
  if (std::getenv("PROMPT")) d.set_child_environment("PROMPT", p.prompt_variable);

  // 14-16. The unattended modes.
  if (p.run.configure) {
    p.help_topic = base::topic::SystemDefaults;
    system_defaults_form(s, s.cat().created ? kNewCatalogueNote : "");
    s.reopen_catalog();
    orderly_exit(s);
  }
  if (p.run.auto_archive) {
    p.auto_selection_run = true;
    s.actions.automatic_archive(s);
    orderly_exit(s);
  }
  if (p.run.auto_restore) {
    s.actions.automatic_restore(s);
    orderly_exit(s);
  }
  // A first start shows what the new catalogue is set to, once.
  if (s.cat().created && !p.run.no_prompt) {
    p.help_topic = base::topic::SystemDefaults;
    system_defaults_form(s, kNewCatalogueNote);
    s.reopen_catalog();
  }
  // 17.
  s.redraw = true;
  main_menu(s);
}
}  // namespace
}  // namespace shell
