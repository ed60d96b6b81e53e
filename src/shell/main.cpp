// brim: the archiver's entry point. Starts the screen toolkit (a terminal,
// or the headless back end when BRIMVALE_KEYS names a key script), registers
// the hot keys, installs the critical-error handler and runs the menus.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "doserr/critical.h"
#include "dos/dos.h"
#include "shell/frame.h"
#include "shell/printf.h"
#include "shell/program.h"
#include "shell/tones.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/headless.h"
#include "ui/menu.h"
#include "ui/picklist.h"
#include "ui/terminal.h"
#include "ui/toolkit.h"

#ifndef BRIM_VERSION
// Fallback for builds that do not define BRIM_VERSION; it shows up in the --version line.
#define BRIM_VERSION "dev"
#endif

namespace {
const char* kUsage =
    "Usage: brim [path\\pattern] [/switches]\n"
    "  BRIMVALE archives files onto numbered diskette volumes with a catalogue.\n"
    "  --help       this text\n"
    "  --version    the build string\n"
    "Environment: BRIMVALE_DRIVES (drive table), BRIMVALE_KEYS and BRIMVALE_SCREEN\n"
    "(headless mode: a key script in, the screens out).\n";

// The version, date and time are fixed literals, so the text does not change with the day the
// program is built.
std::string build_string() {
  return shell::strprintf("%s compiled on %s at %s", "Version 1.85", "May 07 1992", "16:27:12");
}

void not_yet(shell::Frame& frame) { frame.report("This function is not available yet"); }

// The main screen: background, short title line, banner and build panels.
void draw_main_screen(shell::Program& p, shell::Frame& frame, std::vector<ui::WinId>& panels) {
  ui::Toolkit& tk = p.screen;
  // The vector holds plain window ids, so clearing it would not close anything; the old panels are
  // closed one by one first. On the first call it is empty and the loop does nothing.
  for (ui::WinId w : panels) tk.close_window(w);
  panels.clear();
  frame.background(true);
  frame.short_title_line(" ");
  ui::WinId banner = tk.open_window(2, 40, 11, 75, {}, ui::cls::Banner);
  tk.print(banner, 1, -1, "B R I M V A L E", tk.colours(ui::cls::Banner).highlight);
  ui::WinId build = tk.open_window(17, 6, 22, 75, {}, ui::cls::Banner);
  tk.print(build, 3, -1, build_string(), tk.colours(ui::cls::Banner).normal);
  // The ids are kept for the next redraw, which closes these windows, and for Exit, which hides
  // them.
  panels = {banner, build};
}

// Shows the entries of the current directory, subdirectories included, in a pick list. The pick
// itself is not used, so the list is for viewing.
void file_list(shell::Program& p, const std::string& title) {
  std::vector<std::string> names;
  dos::FindData fd;
  // The same fd carries the search from find_first through each find_next; a nonzero code ends the
  // loop. A row is 24 characters wide: the name padded to 13, a blank, and the size right-aligned
  // in 10.
  for (int rc = p.dos.find_first("*.*", dos::attr::kDirectory, fd); rc == 0; rc = p.dos.find_next(fd))
    names.push_back(shell::strprintf("%-13s %10u", fd.name.c_str(), fd.size));
  // Gives the pick list one row to show when the search found nothing.
  if (names.empty()) names.push_back("(no files)");
  ui::pick_strings(p.screen, 3, 10, 20, 69, title, names, {ui::key::Esc, ui::key::F10});
}

void setup_form(shell::Program& p, shell::Frame& frame) {
  ui::Form f;
  f.row = 4;
  f.col = 1;
  f.title = "Specify system defaults";
  f.hint = "Press F10 when finished or ESC to abort";
  ui::Field drive;
  drive.row = 1, drive.col = 65, drive.width = 1, drive.flags = ui::kUpper;
  drive.label = "Drive to archive to/from................................";
  drive.text = "A";
  ui::Field level;
  level.row = 2, level.col = 65, level.type = ui::Field::Type::Choice;
  level.label = "Level of compression desired............................";
  level.choices = {"None", "Minimum", "Standard", "Maximum"};
  level.index = 2;
  ui::Field sounds;
  sounds.row = 4, sounds.col = 65, sounds.type = ui::Field::Type::YesNo;
  sounds.label = "Sound speaker tones when user action needed? (Y/N)......";
  sounds.yes_no = p.tones ? 'Y' : 'N';
  // The order matters: the check below looks at field 0 as the drive, and the speaker answer is
  // read back from index 2.
  f.fields = {drive, level, sounds};
  f.width = 76;
  // Called with a field index and the current fields; 0 accepts the field. The empty test comes
  // first, so drive_exists is asked only about a typed letter. Capturing by reference is fine
  // because the form runs inside this function.
  f.check = [&](int i, std::vector<ui::Field>& fl) {
    if (i == 0 && (fl[0].text.empty() || !frame.drive_exists(fl[0].text[0]))) {
      shell::play_tone(p, 1);
      ui::message_box(p.screen, -1, -1, {"Invalid drive entered"});
      return 2;
    }
    return 0;
  };
  p.help_topic = 6;
  // ui::form gives 0 on Esc, which leaves the tones setting as it was.
  if (ui::form(p.screen, f) != 0) p.tones = f.fields[2].yes_no == 'Y';
}

void utilities(shell::Program& p, shell::Frame& frame) {
  ui::Menu m(3, 1, "Utilties",
             {{"Remove files after archival"}, {"Prepare files for auto-restore"}, {"Delete files from archives"},
              {"Verify archived files"}, {"Pack the archive index"}, {"Build indexes from archive volume"},
              {"Clean archive indexes"}, {"Set alternate display colors"}, {"Archive summary statistics"},
              {"Quit to Main"}});
  p.help_topic = 7;
  int c = ui::menu(p.screen, m);
  // ui::menu returns the item's position counted from 1, and 0 for Esc; 10 is "Quit to Main".
  if (c == 0 || c == 10) return;
  not_yet(frame);
}

// Loops over the main menu until Exit. Choices that paint over the screen set redraw, so the
// panels are rebuilt on the next pass; choices that open just a menu or a box leave them standing.
int run(shell::Program& p, shell::Frame& frame) {
  ui::Toolkit& tk = p.screen;
  std::vector<ui::WinId> panels;
  bool redraw = true;
  for (;;) {
    if (redraw) draw_main_screen(p, frame, panels);
    redraw = false;
    p.run_expiration = 0;
    // Set again on each pass because the sub-menus and the setup form leave their own topic number
    // behind.
    p.help_topic = 1;
    ui::Menu m(5, 5, "Main Menu",
               {{"Archive files to diskette..."}, {"Restore files from diskette"}, {"List archived files"},
                {"Set up"}, {"Utilities..."}, {"Help"}, {"Exit"}});
    switch (ui::menu(tk, m)) {
      case 1: {
        p.help_topic = 2;
        ui::Menu a(8, 5, "Select Archive type",
                   {{"Select files manually"}, {"sCan files automatically"}, {"Quit to main"}});
        int c = ui::menu(tk, a);
        // "Quit to main" (3) and Esc (0) fall through to the main menu without a message.
        if (c == 1 || c == 2) not_yet(frame);
        break;
      }
      case 2:
        redraw = true;
        file_list(p, "Select files for restore");
        break;
      case 3:
        redraw = true;
        file_list(p, "List archived files");
        break;
      case 4:
        redraw = true;
        setup_form(p, frame);
        break;
      case 5: utilities(p, frame); break;
      case 6: ui::message_box(tk, -1, -1, {"help not available"}); break;
      case 7:
        for (ui::WinId w : panels) tk.hide_window(w);
        return 0;
      default: break;  // Esc shows the menu again
    }
  }
}
}  // namespace

// Returns 0 after a normal Exit, 1 when the drive table or the headless set-up is refused, 8 after
// an unexpected exception, and otherwise the status carried by ProgramExit.
int main(int argc, char** argv) {
  // Handled before the drive table is loaded, so both options work even when BRIMVALE_DRIVES is
  // faulty. The first of the two on the command line wins.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("BRIMVALE %s (Linux %s)\n", build_string().c_str(), BRIM_VERSION);
      return 0;
    }
  }
  std::string error;
  auto table = dos::load_drive_table(error);
  // The error text is the failure signal. Because a non-empty one returns here, the string is
  // still empty when the back end is asked for below.
  if (!error.empty()) {
    std::fprintf(stderr, "brim: %s\n", error.c_str());
    return 1;
  }
  dos::Dos dos_layer(std::move(table));
  std::unique_ptr<ui::Backend> backend = ui::HeadlessBackend::from_environment(error);
  if (!error.empty()) {
    std::fprintf(stderr, "brim: %s\n", error.c_str());
    return 1;
  }
  // A null back end with no error means headless mode was not requested.
  if (!backend) backend = ui::make_terminal_backend();
  ui::Toolkit tk(std::move(backend));
  // Program keeps references to dos_layer and tk, so both must be declared before it and outlive
  // it. They also stand outside the try block so that the handlers can still stop the toolkit.
  shell::Program program(dos_layer, tk);
  shell::Frame frame(program);
  int status = 0;
  try {
    tk.start();
    tk.set_hot_key(ui::key::F3, [&] { frame.dos_command_prompt(); });
    tk.set_hot_key(ui::key::F1, [&] { ui::message_box(tk, -1, -1, {"help not available"}); });
    tk.set_hot_key(ui::key::AltF2, [&] { ui::text_window(tk, " Record dump ", {}); });
    doserr::install(program);
    status = run(program, frame);
    tk.stop();
  } catch (const dos::ProgramExit& e) {
    // The toolkit is stopped before anything is written to the console, here and in the handler
    // below, so the text does not land on a running screen.
    tk.stop();
    std::fputs(e.console_text.c_str(), stdout);
    status = e.status;
  } catch (const std::exception& e) {
    tk.stop();
    std::fprintf(stderr, "brim: %s\n", e.what());
    status = 8;
  }
  std::fflush(stdout);
  return status;
}
