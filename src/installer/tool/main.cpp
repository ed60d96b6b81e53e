// brim-install: the installer's entry point. Loads the drive table, starts
// the screen toolkit (a terminal, or the headless back end when
// BRIMVALE_KEYS names a key script) and runs the installation. BRIM185 is
// run from the folder that holds this program.
#include <cstdio>
#include <memory>
#include <string>

#include "dos/console.h"
#include "dos/diskette/factory.h"
#include "dos/dos.h"
#include "dos/host_file.h"
#include "installer/installer.h"
#include "shell/frame.h"
#include "shell/program.h"
#include "ui/program_run.h"
#include "ui/toolkit.h"

int main() {
  std::string error;
  dos::PrinterTable printers;
  auto table = dos::load_drive_table(error, &printers);
  if (!error.empty()) {
    std::fprintf(stderr, "brim-install: %s\n", error.c_str());
    return base::exit_status::BadSetup;
  }
  dos::Dos dos_layer(std::move(table), dos::make_standard_drive);
  dos_layer.set_printers(printers);

  std::unique_ptr<ui::Backend> backend = ui::program_backend(error, dos::console_key);
  if (!backend) {
    std::fprintf(stderr, "brim-install: %s\n", error.c_str());
    return base::exit_status::BadSetup;
  }
  ui::Toolkit tk(std::move(backend));
  shell::Program program(dos_layer, tk);
  shell::Frame frame(program);
  installer::Installer install(program, frame, dos::executable_dir());
  return ui::run_program(tk, "brim-install", [&] {
    return install.run() == installer::Outcome::Failed ? base::exit_status::Failure
                                                       : base::exit_status::Normal;
  });
}
