/*
 * Lets the user edit the stored defaults in one form and puts the accepted values into effect. The
 * fields are filled from the options record, check_field is called back as the cursor leaves a
 * field, and store_fields runs only once the form is accepted and the save question answered with
 * yes. Until then neither the record nor the run settings are touched, so leaving early needs no
 * undo.
 */
#include "shell/defaults_form.h"

#include <string>

#include "shell/tones.h"
#include "ui/boxes.h"
#include "ui/form.h"

namespace shell {
namespace {
// A code and its label are tied by position alone: '2' is found at index 2, shows as "Standard" in
// defaults_fields, and is stored as '2' again. Reordering one list without the other would change
// what saved options mean.
constexpr char kCtype[] = {'N', '3', '2', '1'};    // "None", "Minimum", "Standard", "Maximum"
constexpr char kDiskcap[] = {'0', '1', '2', '3'};  // "360K", "1.2M", "720K", "1.44M"

// An unknown code falls back to index 0, so such a level shows as "None" and is saved as 'N'.
int index_of(const char* table, char value) {
  for (int i = 0; i < 4; ++i)
    if (table[i] == value) return i;
  return 0;
}

// These are positions in the vector defaults_fields returns; check_field and store_fields index by
// them, so a new field goes in at the same place in both.
enum FieldNo {
  Drive,
  Level,
  Capacity,
  Descr,
  Group,
  Expire,
  Verify,
  DosVerify,
  Sounds,
  AutoRest,
  Delete,
  Overlay,
  IncDel
};

// A zero byte in the record leaves the field empty instead of holding a NUL character.
ui::Field text(int row, const char* label, char value) {
  ui::Field f;
  f.row = row, f.col = 65, f.width = 1, f.flags = ui::kUpper, f.label = label;
  if (value) f.text = std::string(1, value);
  return f;
}
ui::Field choice(int row, const char* label, std::vector<std::string> choices, int index) {
  ui::Field f;
  f.row = row, f.col = 65, f.type = ui::Field::Type::Choice, f.label = label,
  f.choices = std::move(choices);
  f.index = index;
  return f;
}
ui::Field yes_no(int row, const char* label, char value) {
  return ui::yes_no_field(row, 65, label, value);
}
// An empty field reads as a blank, which none of the letter checks accept, so clearing such a
// field is refused.
char letter(const ui::Field& f) { return f.text.empty() ? ' ' : f.text[0]; }

// The fields in their order (FieldNo), starting from the options record and
// the run's delete setting.
std::vector<ui::Field> defaults_fields(const catalog::AOPTREC& o, char delete_after) {
  return {
      text(1, "Drive to archive to/from................................", o.arcdrive),
      choice(2, "Level of compression desired............................",
             {"None", "Minimum", "Standard", "Maximum"}, index_of(kCtype, o.ctype)),
      choice(3, "Disk capacity...........................................",
             {"360K", "1.2M", "720K", "1.44M"}, index_of(kDiskcap, o.diskcap)),
      text(5, "Enter descriptions when archiving? (Y/N/Ask)............", o.descr[0]),
      text(6, "Perform a group archive? (Y/N/Ask)......................", o.grpmode),
      text(7, "Enter an expiration date? (Y/N/Ask).....................", o.expprompt),
      yes_no(9, "Verify archived data after it is written? (Y/N).........", o.verify[0]),
      yes_no(10, "Use DOS verify flag? (Y/N)..............................", o.dosverify),
      yes_no(11, "Sound speaker tones when user action needed? (Y/N)......", o.sounds[0]),
      yes_no(13, "Make files available for automatic restore? (Y/N) ......", o.autorest),
      text(14, "Delete files after archival? (Y/N/Ask)..................", delete_after),
      text(15, "Overlay files when restoring? (Y/N/Update/Ask)..........", o.overlay),
      yes_no(16, "Include records marked deleted in restore?..............", o.incdel),
  };
}

// A refused field value: the tone and the message; the cursor stays (2).
int refuse(Session& s, const char* message, bool valid_settings) {
  // The help topic changes only while the box is up, and goes back to the form's own topic
  // afterwards.
  play_tone(s.p, 1);
  if (valid_settings) s.p.help_topic = base::topic::ValidSettings;
  ui::message_box(s.tk(), -1, -1, {message});
  if (valid_settings) s.p.help_topic = base::topic::SystemDefaults;
  return 2;
}

// The check of field i as the cursor leaves it (ui::FieldCheck).
int check_field(Session& s, int i, const std::vector<ui::Field>& f) {
  switch (i) {
    case Drive:
      // Emptiness is tested first because the drive check needs a first character.
      if (f[Drive].text.empty() || !s.frame.drive_exists(f[Drive].text[0]))
        return refuse(s, "Invalid drive entered", false);
      return 0;
    case Delete:
      // With automatic restore on, 'A' is refused here as well as 'Y'; only 'N' passes.
      if (f[AutoRest].yes_no == 'Y' && letter(f[Delete]) != 'N') {
        play_tone(s.p, 1);
        s.frame.report(
            "Auto-Restore is selected.  For auto-restore, this flag must be set to \"N\"");
        return 2;
      }
      // Past the auto-restore rule, the delete field obeys the same Y/N/A rule as the three below:
      // a 'U' is refused there.
      [[fallthrough]];
    case Descr:
    case Group:
    case Expire: {
      char c = letter(f[size_t(i)]);
      if (c != 'Y' && c != 'N' && c != 'A')
        return refuse(s, "Valid settings are (Y)es, (N)o, and (A)sk", true);
      return 0;
    }
    case Overlay: {
      char c = letter(f[Overlay]);
      if (c != 'Y' && c != 'N' && c != 'U' && c != 'A')
        return refuse(s, "Valid settings are (Y)es, (N)o, (A)sk, and (U)pdate.", true);
      return 0;
    }
    default:
      return 0;
  }
}

// The accepted values into the options record and the run settings.
void store_fields(Program& p, catalog::AOPTREC& o, const std::vector<ui::Field>& f) {
  // Four settings also live outside the record: the DOS verify flag, delete_after, tones and
  // overlay. Each is set from the value just stored, so the current run follows the new defaults
  // at once.
  o.arcdrive = letter(f[Drive]);
  o.incdel = f[IncDel].yes_no;
  o.dosverify = f[DosVerify].yes_no;
  p.dos.set_verify(o.dosverify == 'Y');
  o.grpmode = letter(f[Group]);
  o.delafter = letter(f[Delete]);
  p.run.delete_after = o.delafter;
  o.expprompt = letter(f[Expire]);
  o.sounds[0] = f[Sounds].yes_no;
  p.tones = o.sounds[0] == 'Y';
  o.verify[0] = f[Verify].yes_no;
  o.descr[0] = letter(f[Descr]);
  o.overlay = letter(f[Overlay]);
  p.run.overlay = o.overlay;
  o.autorest = f[AutoRest].yes_no;
  o.ctype = kCtype[f[Level].index];
  o.diskcap = kDiskcap[f[Capacity].index];
}
}  // namespace

int system_defaults_form(Session& s, const std::string& note) {
  s.background();
  s.frame.title_line("Specify system defaults");
  ui::Form form;
  form.row = 4;
  form.col = 1;
  form.title = note;
  form.hint = "Press F10 when finished or ESC to abort";
  form.fields = defaults_fields(s.options(), s.p.run.delete_after);
  form.check = [&s](int i, std::vector<ui::Field>& f) { return check_field(s, i, f); };
  if (ui::form(s.tk(), form) == 0) return -1;
  // Anything but a clear yes counts as refusal, and comes before store_fields so that the values
  // typed are dropped.
  if (ui::yes_no(s.tk(), -1, -1, {"Do you want to save the options to disk?"}) != 1) return -1;
  store_fields(s.p, s.options(), form.fields);
  return 0;
}
}  // namespace shell
