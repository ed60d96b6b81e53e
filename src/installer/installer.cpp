/*
 * Takes the user through one installation by a fixed series of question boxes, DOS calls and a
 * single run of the unpacker. run() prepares the screen, remembers the current drive and
 * directory, leaves the work to steps(), and puts drive, directory and cursor back whatever the
 * outcome. Within steps() the order matters: enter_target() sets target_ and host_target_, which
 * the later steps build their paths from, and old files are cleared before unpack() runs. The
 * launchers are written once the programs are in place. The text functions at the top supply the
 * fixed wording and file names.
 */
#include "installer/installer.h"

#include <new>

#include "base/text.h"
#include "base/text_format.h"
#include "catalog/catalog.h"
#include "dos/dos.h"
#include "dos/handle.h"
#include "dos/host_file.h"
#include "doserr/critical.h"
#include "installer/launcher.h"
#include "ui/boxes.h"
#include "ui/picklist.h"
#include "viewer/viewer.h"

namespace installer {
namespace {
constexpr int kTargetWidth = 50;
constexpr int kLauncherWidth = 60;

// The path of `name` in the folder `dir`.
std::string file_in(std::string dir, const std::string& name) {
  base::add_backslash(dir);
  return dir + name;
}
}  // namespace

// The names are kept in lower case and raised to upper case by delete_old_documents() when it
// builds each path. The list is made on the first call, and the reference stays valid for the rest
// of the program.
const std::vector<std::string>& old_documents() {
  static const std::vector<std::string> names = {
      "file_id.diz",  "site.txt",     "brim.exe",     "pricing.txt", "vendor.doc",
      "packing.lst",  "brimvale.doc", "brim.hlp",     "readme.",     "readme.1st",
      "describe.doc", "ilink",        "ombudsmn.asp", "brim.1",      "discount.txt"};
  return names;
}

// The spelling here is what the replace question shows to the user. For the lookup on disk
// clear_distribution_files() raises it to upper case, so "brim-disk" is sought as BRIM-DISK.
const std::vector<std::string>& distribution_files() {
  static const std::vector<std::string> names = {kHostProgram, "brim-disk", "brim-dcl", "BRIM.HLP",
                                                 kReleaseNotes};
  return names;
}

// For "brim-disk" and C:\BRIM the first row reads " brim-disk in C:\BRIM was not put there by an
// installation. ".
std::vector<std::string> replace_text(const std::string& name, const std::string& dir) {
  return {" " + name + " in " + dir + " was not put there by an installation. ",
          " Replace it with the one of the distribution? (Y/N)"};
}

// N or Esc here ends the run as Quit before any directory has been touched.
const std::vector<std::string>& welcome_text() {
  static const std::vector<std::string> lines = {
      "  This program installs BRIMVALE from the floppy",
      "  drive or  a directory on your hard drive",
      "  to a permanent storage are on a hard disk.",
      " ",
      "Note:  If you are updating with a new version of",
      "Brimvale, this install program leaves all indexes",
      "intact and is safe to use.",
      " ",
      "  Do you want to continue installation?  (Y/N)"};
  return lines;
}

// Shown above an input field, not a Y/N question: Esc there makes enter_target() set `quit`.
const std::vector<std::string>& target_text() {
  static const std::vector<std::string> lines = {
      "Enter the drive and directory where you want brimvale installed.",
      "Press <ENTER> to accept or ESC to abort.", " "};
  return lines;
}

const std::vector<std::string>& launcher_text() {
  static const std::vector<std::string> lines = {
      "This installation procedure places BRIM.BAT in directory of",
      "your choice.  This will let you enter the BRIM command from",
      "any directory to start BRIMVALE.   The file needs to be placed",
      "in a directory included in your PATH statement.  Unless other-",
      "wise specified, BRIM.BAT is placed in the root directory.",
      "Optionally specify another directory below.  Press <ENTER> to",
      "accept the directory."};
  return lines;
}

// Either answer leaves the result at Installed, as it does for notes_text().
const std::vector<std::string>& configure_text() {
  static const std::vector<std::string> lines = {
      " You may configure BRIMVALE now, or you may configure it later.", " ",
      "            Would you like to configure it now? (Y/N)"};
  return lines;
}

const std::vector<std::string>& notes_text() {
  static const std::vector<std::string> lines = {
      " You may now review the file which contains important",
      " information not contained in the BRIMVALE User's Guide.",
      " This includes last-minute enhancments, fixes, and",
      " documentation corrections.",
      " ",
      "     Would you like to review this document? (Y/N)"};
  return lines;
}

const std::vector<std::string>& completion_text() {
  // A Linux shell cannot run BRIM.BAT: the shell launcher beside it is
  // named in the two lines after the DOS command.
  static const std::vector<std::string> lines = {
      " ",
      "              Installation complete               ",
      " ",
      "    To start BRIMVALE, enter the command BRIM.",
      "    In a Linux shell enter brim: the launcher",
      "    brim beside BRIM.BAT starts it.",
      " "};
  return lines;
}

// Quit shows no closing box. Failed adds a general message after the step's own report; after Esc
// at the launcher prompt it is the only message.
Outcome Installer::run() {
  ui::Toolkit& tk = p_.screen;
  tk.set_class(ui::cls::Main, 27, 112, 30, 31);
  for (int c : {ui::cls::Popup, ui::cls::Form, ui::cls::Menu}) tk.set_class(c, 78, 116, 79, 78);
  frame_.background(true);
  // Put in place ahead of the first drive access below, so that every DOS call of the installation
  // runs with it.
  doserr::install_installer(p_.dos, tk);
  frame_.title_line("Installation");
  const char start_drive = p_.dos.current_drive();
  std::string start_dir;
  (void)p_.dos.current_dir(start_drive, start_dir);  // the current drive has one
  // Taken before the first box opens and put back after the last one has closed.
  const ui::Cursor cursor = tk.cursor();

  Outcome outcome = steps();
  if (outcome == Outcome::Failed) frame_.report("Installation procedure failed");
  if (outcome == Outcome::Installed) ui::message_box(tk, -1, -1, completion_text());

  (void)p_.dos.set_current_drive(start_drive);  // the drive the program started on
  // The folder may be gone by now.
  (void)p_.dos.change_dir(std::string(1, start_drive) + ":\\" + start_dir);
  tk.set_cursor(cursor);
  return outcome;
}

// Each false or error ends the sequence at once, so a step can count on the ones before it. Once
// the launchers are written nothing can turn the result into a failure.
Outcome Installer::steps() {
  if (!ask(welcome_text())) return Outcome::Quit;
  // Tells Esc from an error, since enter_target() returns false for both.
  bool quit = false;
  if (!enter_target(quit)) return quit ? Outcome::Quit : Outcome::Failed;
  {
    // This window belongs to the inner block, so its lifetime ends before the launcher prompt
    // opens. The error paths close it by hand first, so that the report does not appear together
    // with "Now copying".
    ui::Window copying(
        p_.screen, ui::message_open(p_.screen, -1, -1,
                                    {base::strprintf("Now copying files to %s", target_.c_str())}));
    // The unpacker writes into the current directory, so the target has to be current when
    // unpack() runs.
    if (p_.dos.change_dir(target_) != 0) {
      copying.close();
      frame_.report(base::strprintf("Error changing to %s", target_.c_str()));
      return Outcome::Failed;
    }
    // Never unpack over the programs of a catalogue that is open.
    const std::string dir = target_.back() == '\\' ? target_ : target_ + "\\";
    // Filled in by held_elsewhere() and passed on to the message about the catalogue in use.
    long holder = 0;
    if (p_.dos.held_elsewhere(dir + catalog::kLockFileName, holder)) {
      copying.close();
      frame_.report(catalog::catalogue_in_use(dir, holder));
      return Outcome::Failed;
    }
    // Must be settled before anything is deleted: brim.exe is one of the old documents and also
    // one of the two programs looked for. Asked afterwards, a directory holding only BRIM.EXE
    // would count as having no earlier installation, and its files would be asked about one by
    // one.
    const bool earlier = earlier_installation();
    if (earlier) delete_old_documents();
    clear_distribution_files(earlier);
    if (!unpack()) {
      copying.close();
      frame_.report("System call 1 failed");
      return Outcome::Failed;
    }
  }
  if (!write_launchers()) return Outcome::Failed;
  if (ask(configure_text())) configure();
  if (ask(notes_text())) show_release_notes();
  return Outcome::Installed;
}

// The loop only settles the drive. After it the directory is entered, or made and then entered,
// and the target is read back from DOS, so that a relative answer also ends up as a full path.
bool Installer::enter_target(bool& quit) {
  dos::Dos& d = p_.dos;
  std::string answer = "C:\\BRIM";
  // Only the letter changes: started on drive D, the prompt offers D:\BRIM.
  answer[0] = d.current_drive();
  for (;;) {
    if (ui::text_prompt(p_.screen, -1, -1, target_text(), answer, kTargetWidth, true) ==
        ui::key::Esc) {
      quit = true;
      return false;
    }
    answer = base::upper(answer);
    // An answer without a drive letter is used as it stands, relative to the current drive and
    // directory.
    if (answer.size() < 2 || answer[1] != ':') break;
    if (frame_.drive_exists(answer[0])) {
      (void)d.set_current_drive(answer[0]);  // the letter was checked above
      break;
    }
    frame_.report("Invalid drive entered");
    // After a bad letter the prompt offers drive C again, not the current drive.
    answer = "C:\\BRIM";
  }
  // An existing directory is entered by the first call and never reaches make_dir(). For a new one
  // the first call fails, make_dir() creates it and the last call enters it; a failure of either
  // is reported.
  if (d.change_dir(answer) != 0 && (d.make_dir(answer) != 0 || d.change_dir(answer) != 0)) {
    frame_.report("Error creating specified directory");
    return false;
  }
  std::string dir;
  (void)d.current_dir(d.current_drive(), dir);  // the current drive has one
  // The directory comes without drive and leading backslash: ARC\BRIM on drive D gives
  // D:\ARC\BRIM, and an empty one gives the root D:\.
  target_ = std::string(1, d.current_drive()) + ":\\" + dir;
  // The length test keeps the backslash of a root such as D:\, which is part of its name.
  if (target_.size() > 3 && target_.back() == '\\') target_.pop_back();
  host_target_ = host_path(target_);
  return true;
}

// Either program is enough, and a directory of the same name does not count. The answer holds only
// until the clearing steps run, so steps() keeps it in a variable.
bool Installer::earlier_installation() {
  for (const char* program : {kHostProgram, kProgram}) {
    uint8_t attrib = 0;
    if (p_.dos.get_attrib(file_in(target_, base::upper(program)), attrib) == 0 &&
        !(attrib & dos::attr::kDirectory))
      return true;
  }
  return false;
}

// With an earlier installation the files go without a question; otherwise each one found is asked
// about, and N or Esc keeps it.
void Installer::clear_distribution_files(bool earlier) {
  for (const std::string& name : distribution_files()) {
    const std::string path = file_in(target_, base::upper(name));
    uint8_t attrib = 0;
    // get_attrib() serves as the test for existence: a name that is missing or belongs to a
    // directory needs no room made.
    if (p_.dos.get_attrib(path, attrib) != 0 || (attrib & dos::attr::kDirectory)) continue;
    if (!earlier && !ask(replace_text(name, target_))) continue;  // the unpacker leaves it
    (void)p_.dos.remove(path);  // one that stays is left alone by the unpacker
  }
}

void Installer::delete_old_documents() {
  for (const std::string& name : old_documents()) {
    const std::string path = file_in(target_, base::upper(name));
    uint8_t attrib = 0;
    if (p_.dos.get_attrib(path, attrib) == 0 && !(attrib & dos::attr::kDirectory))
      (void)p_.dos.remove(path);  // an old document left behind does no harm
  }
}

bool Installer::unpack() {
  // The unpacker writes into the current directory, so it can only run when
  // the program directory is a host folder.
  if (host_target_.empty()) return false;
  // Quoting keeps a source folder with spaces in one word: /opt/my disks gives '/opt/my
  // disks/BRIM185' > nul.
  const std::string command = shell_quote(source_dir_ + "/" + kUnpacker) + " > nul";
  // A command that cannot start, or an unpacker that stops with an error,
  // leaves the program directory without its programs.
  return p_.dos.run_command(command) == 0;
}

// Asks until a directory can be entered, then writes the batch file and, where there is a host
// folder for it, the shell launcher. Esc returns false like an error does, so steps() ends with
// Failed.
bool Installer::write_launchers() {
  dos::Dos& d = p_.dos;
  // The first three characters are the root of the target's drive: D:\ARC\BRIM offers D:\.
  std::string answer = target_.substr(0, 3);
  for (;;) {
    if (ui::text_prompt(p_.screen, -1, -1, launcher_text(), answer, kLauncherWidth, true) ==
        ui::key::Esc)
      return false;
    answer = base::upper(answer);
    // Taken as a full path first, so that a relative answer still names the
    // directory it named before the change.
    const std::string full = answer.empty() ? std::string() : d.full_path(answer);
    // Entering the directory is the test that it exists. It stays current afterwards, until run()
    // goes back to the starting one.
    if (!full.empty() && d.change_dir(full) == 0) {
      launcher_dir_ = full;
      break;
    }
    frame_.report(base::strprintf("Directory %s is not valid", answer.c_str()));
  }
  const std::string batch = file_in(launcher_dir_, kBatchFile);
  dos::Handle h(d);
  if (h.create(batch, 0) != 0) {
    frame_.report(base::strprintf("File open error on %s", batch.c_str()));
    return false;
  }
  const std::string text = batch_file(target_, kProgram);
  uint32_t written = 0;
  // The byte count is checked as well because a DOS write to a full disk can succeed with fewer
  // bytes than asked. close() comes last and counts too, since an error may only show there.
  if (d.write(h.get(), text.data(), uint32_t(text.size()), written) != 0 ||
      written != text.size() || h.close() != 0) {
    frame_.report(base::strprintf("Error writing %s", batch.c_str()));
    return false;
  }
  // The shell launcher; in the program directory itself it would take the
  // program's own name, and the program is started there directly anyway.
  const std::string host_dir = host_path(launcher_dir_);
  // Without a host folder for the launcher directory only the batch file is written, and that is
  // no failure.
  if (!host_dir.empty() && host_dir != host_target_) {
    const std::string script = host_dir + "/" + kShellLauncher;
    if (dos::write_host_script(script, shell_launcher(host_target_, kHostProgram)) != 0) {
      frame_.report(base::strprintf("File open error on %s", script.c_str()));
      return false;
    }
  }
  return true;
}

// Other keys are ignored, so the box stays until Y, N or Esc is pressed.
bool Installer::ask(const std::vector<std::string>& lines) {
  ui::Toolkit& tk = p_.screen;
  ui::Window box(tk, ui::message_open(tk, -1, -1, lines));
  for (;;) {
    const int k = tk.read_key();
    if (k == 'Y' || k == 'y') return true;
    if (k == 'N' || k == 'n' || k == ui::key::Esc) return false;
  }
}

void Installer::configure() {
  // The program draws its own full screen: it gets the terminal, and its
  // output is not sent to nul as the DOS program's could be.
  const std::string command = shell_quote(host_target_ + "/" + kHostProgram) + " /C";
  // The program's status is its own.
  p_.screen.run_outside([&] { (void)p_.dos.run_command(command); }, {});
}

void Installer::show_release_notes() {
  viewer::Lines lines;
  try {
    // Room for the whole table is claimed before the file is read, so a shortage of memory shows
    // up here and costs only the viewing, not the installation.
    lines.reserve(viewer::kTableSlots);
  } catch (const std::bad_alloc&) {
    frame_.report("Insuffcient memory for ZOLTVIEW");
    return;
  }
  const std::string path = file_in(target_, kReleaseNotes);
  if (viewer::TEXTREAD(p_, frame_, path, lines) != 0) {
    frame_.report("Some error occured while viewing README");
    return;
  }
  viewer::pad(lines);
  ui::text_window(p_.screen, "Information about the latest changes and updates to BRIMVALE", lines);
}

// An empty result means that the directory has no host folder; unpack() and write_launchers() both
// test for it.
std::string Installer::host_path(const std::string& dos_path) { return p_.dos.host_path(dos_path); }
}  // namespace installer
