// The critical-error handler: a small boxed question raised from inside a
// failing DOS call (diskette missing, write protected, bad sector, printer
// out of paper) that lets the user retry, fail the call or abort.
#pragma once

#include <string>

#include "dos/dos.h"

namespace shell {
struct Program;
}
namespace ui {
class Toolkit;
}

namespace doserr {
// "Write protect", "Not ready", ... for the low four bits of the code.
const char* error_name(int code);
// "Not ready error reading drive A" or "Write fault error writing device LPT1".
std::string critical_message(const dos::CriticalError& err);
// The least width of the box's answer line: 7, plus 7 for Retry, 8 for
// Ignore and 6 for Fail when DOS allows them.
int min_answer_width(const dos::CriticalError& err);

// The archiver's handler. Sets the critical-error flag, switches F1 and F3
// off while the box is up, plays tone sequence 2, and reads keys until 'r'
// (retry, when allowed), 'f' (fail, when allowed) or 'p' (abort) comes; only
// lower-case letters count. Abort stops the toolkit and ends the program with
// status 2 after printing "Abort selection has terminated processing".
dos::CriticalAnswer critical_handler(shell::Program& p, const dos::CriticalError& err);
// Installs critical_handler into the DOS layer for the life of the program.
void install(shell::Program& p);

// The installer's variant: no archive-run box, no tone, no hot keys; the
// answer line offers Abort, Retry, Ignore and Fail as DOS allows them, keys
// 'a', 'r', 'i', 'f'. Ignore and Fail both make the failing call return an
// error; abort ends the installer through the DOS layer.
// The box is as wide as the larger of the least answer width and the
// message, plus 3.
dos::CriticalAnswer installer_critical_handler(ui::Toolkit& tk, const dos::CriticalError& err);
// Installs installer_critical_handler into the DOS layer.
void install_installer(dos::Dos& d, ui::Toolkit& tk);
}  // namespace doserr
