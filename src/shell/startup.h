// Start-up of brim after the installation ID is fixed and the screen
// toolkit runs: hot keys, catalogue, verify flag, colours, switches, run
// settings, then one unattended mode or the main menu. Every way out ends
// the program by throwing base::ProgramExit.
#pragma once

#include <string>
#include <vector>

#include "shell/session.h"
#include "shell/switches.h"

namespace shell {

constexpr const char* kPromptPrefix = "Type 'EXIT' to return to BRIMVALE$_";
// The value PROMPT gets when it is set (`old` non-null); empty otherwise.
std::string prompt_value(const char* old);

// Usage text of `brim --help`.
extern const char* const kUsage;
// The title of the system defaults form on a first start.
extern const char* const kNewCatalogueNote;

// `args` are the command-line arguments (argument 0 the program), `brim_env`
// the BRIM variable (null when unset).
[[noreturn]] void run_brim(Session& s, const std::vector<std::string>& args, const char* brim_env);
}  // namespace shell
