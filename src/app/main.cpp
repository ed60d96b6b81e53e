// brim: the archiver's entry point. Answers --help and --version, loads the
// drive table, fixes the installation ID (its errors go to the console
// before the screen is taken over), starts the screen toolkit (a terminal,
// or the headless back end when BRIMVALE_KEYS names a key script), installs
// the critical-error handler and hands over to start-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "dos/console.h"
#include "dos/diskette/factory.h"
#include "dos/dos.h"
#include "dos/memory_limit.h"
#include "doserr/critical.h"
#include "shell/frame.h"
#include "shell/program.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "shell/switches.h"
#include "ui/program_run.h"
#include "ui/toolkit.h"

#ifndef BRIM_VERSION
#define BRIM_VERSION "dev"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Linux conventions first: DOS-style parsing would take these for a path.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help") {
      std::fputs(shell::kUsage, stdout);
      std::printf("%s\n", shell::build_string().c_str());
      return base::exit_status::Normal;
    }
    if (args[i] == "--version") {
      std::printf("BRIMVALE %s (Linux %s)\n", shell::build_string().c_str(), BRIM_VERSION);
      return base::exit_status::Normal;
    }
  }

  dos::share_heap_under_memory_limit();
  std::string error;
  dos::PrinterTable printers;
  auto table = dos::load_drive_table(error, &printers);
  if (!error.empty()) {
    std::fprintf(stderr, "brim: %s\n", error.c_str());
    return base::exit_status::BadSetup;
  }
  dos::Dos dos_layer(std::move(table), dos::make_standard_drive);
  dos_layer.set_printers(printers);
  dos_layer.locate_program_dir(dos::executable_path());
  // A relative path names a file of the shell folder the program was
  // started from, when that folder is on a drive; else of the current
  // directory (the root) as before.
  shell::anchor_relative_path(args, dos_layer.dos_path_of_host(dos::shell_folder()));

  // The installation ID, from the switches of the command line and BRIM.
  const char* brim_env = std::getenv("BRIM");
  shell::IdScan id = shell::scan_id(shell::id_switch_text(args, brim_env));
  if (!id.console.empty()) {
    std::fputs(id.console.c_str(), stdout);
    return base::exit_status::Normal;
  }

  std::unique_ptr<ui::Backend> backend = ui::program_backend(error, dos::console_key);
  if (!backend) {
    std::fprintf(stderr, "brim: %s\n", error.c_str());
    return base::exit_status::BadSetup;
  }
  ui::Toolkit tk(std::move(backend));
  shell::Program program(dos_layer, tk);
  if (id.given) {
    program.installation_id = id.id;
    program.id_given = true;
  }
  shell::Frame frame(program);
  shell::Session session(program, frame);
  app::wire_actions(session);

  return ui::run_program(tk, "brim", [&] {
    doserr::install(program);
    shell::run_brim(session, args, brim_env);
    return base::exit_status::Normal;
  });
}
