#include "ui/program_run.h"

#include <cstdio>
#include <exception>

#include "base/program_exit.h"
#include "ui/headless.h"
#include "ui/terminal.h"

namespace ui {
std::unique_ptr<Backend> program_backend(std::string& error, std::function<int()> console_key) {
  std::unique_ptr<Backend> backend = HeadlessBackend::from_environment(error);
  if (!error.empty()) return nullptr;
  if (!backend) backend = make_terminal_backend(std::move(console_key));
  return backend;
}

int run_program(Toolkit& tk, const char* name, const std::function<int()>& body) {
  int status = base::exit_status::Normal;
  try {
    tk.start();
    status = body();
    tk.stop();
  } catch (const base::ProgramExit& e) {
    tk.stop();
    std::fputs(e.console_text.c_str(), stdout);
    std::fputs(e.error_text.c_str(), stderr);
    status = e.status;
  } catch (const std::exception& e) {
    tk.stop();
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    status = base::exit_status::Failure;
  }
  std::fflush(stdout);
  return status;
}
}  // namespace ui
