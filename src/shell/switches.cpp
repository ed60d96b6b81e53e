/*
 * Turns the command line and the BRIM variable into one upper-cased text and reads run settings
 * from it. path_argument can first split off a path in its typed case, and scan_id looks for the
 * installation ID in a text of its own. parse_switches checks the length and hands the text to
 * SwitchParser, whose readers share one position and write straight into the caller's settings.
 * The first refused switch ends the pass, and values stored before it remain. interactive_check
 * then judges the finished settings, so it belongs after parsing.
 */
#include "shell/switches.h"

#include <cctype>

#include "base/text.h"
#include "base/text_format.h"

namespace shell {
namespace {
bool ends_field(char c) { return c == '\0' || c == ' ' || c == '/'; }

// The characters from `pos` up to the next blank, "/" or the end.
std::string field_at(const std::string& text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && !ends_field(text[end])) ++end;
  // `pos` may equal the text's length, which gives an empty field, but substr throws beyond that.
  // Callers keep to this by first finding a character just before `pos`, or at it.
  return text.substr(pos, end - pos);
}

// Reading past the end gives NUL, which lets the parser look one or two characters ahead without a
// length test.
char at(const std::string& text, size_t pos) { return pos < text.size() ? text[pos] : '\0'; }
}  // namespace

std::string id_switch_text(const std::vector<std::string>& args, const char* brim_env) {
  std::string text;
  for (size_t i = 1; i < args.size(); ++i)
    if (!args[i].empty() && args[i][0] == '/') text += args[i];
  if (brim_env) text += brim_env;
  return base::upper(text);
}

// Joining without a separator mends a switch split in two: "/sv:" and "2" become "/SV:2".
std::string switch_text(const std::vector<std::string>& args, const char* brim_env) {
  std::string text;
  for (size_t i = 1; i < args.size(); ++i) text += args[i];
  if (brim_env) text += brim_env;
  return base::upper(text);
}

// For " My Docs /b" the result is "My Docs" and rest[1] is "/b". Without a path, `rest` is a plain
// copy of the arguments.
std::string path_argument(const std::vector<std::string>& args, std::vector<std::string>& rest) {
  rest = args;
  if (args.size() < 2) return {};
  const std::string& first = args[1];
  const size_t start = first.find_first_not_of(' ');
  if (start == std::string::npos || first[start] == '/') return {};
  const size_t slash = first.find('/', start);
  std::string path = first.substr(start, slash == std::string::npos ? slash : slash - start);
  path.erase(path.find_last_not_of(' ') + 1);
  // The slot is emptied rather than removed, so later arguments keep their index and the path does
  // not appear again in the switch text.
  rest[1] = slash == std::string::npos ? std::string() : first.substr(slash);
  return path;
}

// With folder "C:\DOCS", "README /B" becomes "C:\DOCS\README/B". The switch part is put back so
// that a later path_argument call can split it off again.
void anchor_relative_path(std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> rest;
  const std::string path = path_argument(args, rest);
  if (folder.empty() || path.empty() || path[0] == '\\' || (path.size() >= 2 && path[1] == ':'))
    return;
  std::string base = folder;
  if (base.back() != '\\') base += '\\';
  args[1] = base + path + rest[1];
}

// Expects upper-cased text, since "/ID" is matched exactly, and looks at the first match alone. No
// match leaves both `given` false and `console` empty, which differs from a refused ID.
IdScan scan_id(const std::string& text) {
  IdScan r;
  size_t pos = text.find("/ID");
  if (pos == std::string::npos) return r;
  pos += 3;
  if (at(text, pos) != ':') {
    r.console = "Invalid /ID: specification\n";
    return r;
  }
  std::string id = field_at(text, pos + 1);
  if (id.size() > 3) {
    r.console = "Invalid /ID: specification.  Limit the ID to 3 letters\n";
  } else if (id.size() < 3) {
    r.console = "Invalid ID specification.  ID must be exactly three letters\n";
  } else {
    r.given = true;
    r.id = id;
  }
  return r;
}

namespace {
using Result = std::optional<SwitchError>;

// One pass over the switch text: `pos` is where the next switch starts.
// Each reader takes one switch at `pos`, stores its value and moves `pos`
// past it, or returns why the switch was refused.
class SwitchParser {
 public:
  SwitchParser(const std::string& text, RunSettings& run, uint16_t& run_expiration,
               const dos::Dos& d, dates::DateState& dates)
      : text_(text), run_(run), run_expiration_(run_expiration), d_(d), dates_(dates) {}

  Result parse(const std::string& path) {
    if (!path.empty()) {
      run_.auto_archive = true;
      run_.path_pattern = path;
    }
    // Blanks in front (a BRIM value written " /SV:2") do not make a path.
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    if (pos_ == text_.size()) return std::nullopt;
    // A path inside the text counts only when none was passed separately; otherwise the text must
    // start with a switch.
    if (path.empty() && text_[pos_] != '/') {
      run_.auto_archive = true;
      run_.path_pattern = field_at(text_, pos_);
      pos_ += run_.path_pattern.size();
    }
    while (pos_ < text_.size()) {
      if (text_[pos_] == ' ') {
        ++pos_;
        continue;
      }
      // Catches what a reader leaves behind. "/BX" is taken as /B, the position stops at "X", and
      // the report reads "(X) is not a valid switch parameter."
      if (text_[pos_] != '/') return invalid_switch(pos_);
      if (Result e = one_switch()) return e;
    }
    return std::nullopt;
  }

 private:
  // The switch whose "/" is at `pos`.
  Result one_switch() {
    size_t letter = pos_ + 1;
    char n = at(text_, letter + 1);
    switch (at(text_, letter)) {
      case 'B':
        return block_or_backup(n);
      case 'C':
        run_.configure = true;
        pos_ += 2;
        return std::nullopt;
      case 'D':
        return delete_or_date(letter, n);
      case 'E':
        return expiration_or_end_volume(letter, n);
      case 'F':
        return freespace(letter, n);
      case 'I':
        if (n != 'D') return invalid_parameter(letter);
        // Six characters from the "I" cover "ID:" and the three letters scan_id insists on; the
        // minimum keeps a shorter text from moving the position past the end.
        pos_ = std::min(letter + 6, text_.size());  // read before the switches
        return std::nullopt;
      case 'N':
        if (n != 'D') return invalid_parameter(letter);
        // /ND and /DEL write the same field, so the later one wins; delete_given records that
        // either was used.
        run_.delete_after = 'N';
        run_.delete_given = true;
        pos_ += 3;
        return std::nullopt;
      case 'P':
        run_.process_tree = 'Y';
        pos_ += 2;
        return std::nullopt;
      case 'R':
        reset_or_restore(n);
        return std::nullopt;
      case 'S':
        return start_volume_or_silent(letter, n);
      case 'Z':
        // Skips everything up to the next "/" and stores nothing.
        pos_ = text_.find('/', letter);
        if (pos_ == std::string::npos) pos_ = text_.size();
        return std::nullopt;
      default:
        return SwitchError{"Invalid parameter"};
    }
  }

  // /B1 /B2 /B3 block size, /BA no questions, /B backup only.
  Result block_or_backup(char n) {
    if (n == '1' || n == '2' || n == '3') {
      run_.block_choice = n - '0';
      pos_ += 3;
    } else if (n == 'A') {
      run_.no_prompt = true;
      pos_ += 3;
    } else {
      // Any other following character also lands here and is left for the main loop to judge.
      run_.backup_only = 'Y';
      pos_ += 2;
    }
    return std::nullopt;
  }

  // /DEL, or /D:date.
  Result delete_or_date(size_t letter, char n) {
    if (n == 'E' && at(text_, letter + 2) == 'L') {
      run_.delete_after = 'Y';
      run_.delete_given = true;
      pos_ += 4;
      return std::nullopt;
    }
    if (n == ':') return read_date(letter + 2, run_.age_limit);
    return SwitchError{"Error in date specification.", base::topic::DateSwitch};
  }

  // /EX:date, or /EV:n.
  Result expiration_or_end_volume(size_t letter, char n) {
    if (n == 'X') {
      if (at(text_, letter + 2) != ':')
        return SwitchError{"Error in expiration date specification.", base::topic::DateSwitch};
      // The flag below is set after the date is accepted, so a refused date leaves both it and the
      // stored expiration unchanged.
      if (Result e = read_date(letter + 3, run_expiration_)) return e;
      run_.expiration_given = true;
      return std::nullopt;
    }
    if (n == 'V') {
      if (at(text_, letter + 2) != ':')
        return SwitchError{"Proper specification for /EV is /EV:X.  Example /EV:3", -1, true};
      return read_volume(letter + 3, "EV", run_.end_volume);
    }
    return invalid_switch(letter);
  }

  // /F:n, /F:nK, /F:nM.
  Result freespace(size_t letter, char n) {
    if (n != ':')
      return SwitchError{"Invalid /F specification.  Proper use /F:xxx",
                         base::topic::FreespaceSwitch};
    size_t value = letter + 2, i = value;
    // A value that is no number (with K or M) is refused whole: "/F:ABC".
    const std::string field = field_at(text_, value);
    // Finds the first non-digit, which must be a K or M in last place. "500K" passes with index 3
    // of 4 characters; "500KB" and "K" are refused.
    const size_t digits = field.find_first_not_of("0123456789");
    if (digits != std::string::npos && (digits == 0 || digits + 1 != field.size() ||
                                        (field[digits] != 'K' && field[digits] != 'M')))
      return SwitchError{base::strprintf("(%s) is not a valid switch parameter.",
                                         text_.substr(letter - 1, 3 + field.size()).c_str())};
    int64_t number = 0;
    while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) {
      // Growth stops once the limit is reached, so a long run of digits cannot overflow the 64-bit
      // number.
      if (number < 2147483647) number = number * 10 + (text_[i] - '0');
      ++i;
    }
    if (number > 2147483647) number = 2147483647;  // a 32-bit long, as the number is read
    // Parsing goes on after as many characters as the number has when
    // written back, plus one for K or M.
    size_t consumed = std::to_string(number).size();
    // K and M are decimal: "/F:500K" gives 500000 and consumes four characters. The factor is
    // applied after the 32-bit cap, so the product can exceed that cap.
    char unit = at(text_, i);
    if (unit == 'M') {
      number *= 1000000;
      ++consumed;
    } else if (unit == 'K') {
      number *= 1000;
      ++consumed;
    }
    run_.freespace = number;
    run_.freespace_given = true;
    // An empty value reads as 0, which counts as one character, so "/F:" at the end of the text
    // would otherwise put the position past it.
    pos_ = std::min(value + consumed, text_.size());
    return std::nullopt;
  }

  // /RA reset the archive attribute, /R automatic restore.
  void reset_or_restore(char n) {
    if (n == 'A') {
      run_.reset_archive = 'Y';
      pos_ += 3;
    } else {
      // parse sets auto_archive for a path before it reads any switch, so /R overrides it here
      // while path_pattern stays in place.
      run_.auto_restore = true;
      run_.auto_archive = false;
      pos_ += 2;
    }
  }

  // /SV:n, or /S no diskette prompts.
  Result start_volume_or_silent(size_t letter, char n) {
    if (n == 'V') {
      if (at(text_, letter + 2) != ':')
        return SwitchError{"Proper specification for /SV is /SV:X.  Example /SV:3", -1, true};
      return read_volume(letter + 3, "SV", run_.start_volume);
    }
    run_.no_mount_prompts = true;
    pos_ += 2;
    return std::nullopt;
  }

  // A date switch: the value after the colon at `value`.
  Result read_date(size_t value, uint16_t& into) {
    // A "/" ends the field, so the date itself cannot contain one.
    std::string entry = field_at(text_, value);
    uint16_t date = 0;
    if (dates::DATEPARSE(d_, dates_, "D:(" + entry, date) != 0)
      return SwitchError{"Invalid date entered", base::topic::InvalidDate};
    into = date;
    pos_ = value + entry.size();
    return std::nullopt;
  }

  // A volume number switch: the value after the colon at `value`.
  Result read_volume(size_t value, const char* name, int32_t& into) {
    std::string digits = field_at(text_, value);
    // Five digits keep the value at 99999 or less, so the sum below cannot overflow.
    if (digits.size() > kMaxVolumeDigits)
      return SwitchError{base::strprintf("The value of /%s: is limited to %d digits", name,
                                         int(kMaxVolumeDigits))};
    int32_t n = 0;
    size_t i = 0;
    while (i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])))
      n = n * 10 + (digits[i++] - '0');
    into = n;
    pos_ = value + digits.size();
    return std::nullopt;
  }

  // Quotes the text from `from` to its end, later switches included: "/EZ/B" is reported as
  // "(EZ/B)".
  SwitchError invalid_switch(size_t from) const {
    return SwitchError{
        base::strprintf("(%s) is not a valid switch parameter.", text_.substr(from).c_str())};
  }
  SwitchError invalid_parameter(size_t from) const {
    return SwitchError{base::strprintf("%s is an invalid parameter", text_.substr(from).c_str())};
  }

  const std::string& text_;
  RunSettings& run_;
  uint16_t& run_expiration_;
  const dos::Dos& d_;
  dates::DateState& dates_;
  // Between switches this is at a "/", a blank, a leftover character or the end. A reader that
  // accepts its switch must move it forward, or the loop in parse would not finish.
  size_t pos_ = 0;
};
}  // namespace

std::optional<SwitchError> parse_switches(const std::string& text, RunSettings& run,
                                          uint16_t& run_expiration, const dos::Dos& d,
                                          dates::DateState& dates, const std::string& path) {
  // The path counts toward the limit as if it were still part of the text. The test comes before
  // parsing, so an overlong line changes no setting.
  const size_t length = text.size() + path.size();
  if (length > kMaxSwitchText)
    return SwitchError{
        base::strprintf("The switches are too long: %d characters, at most %d are allowed",
                        int(length), int(kMaxSwitchText))};
  return SwitchParser(text, run, run_expiration, d, dates).parse(path);
}

std::optional<std::string> interactive_check(const RunSettings& run, uint16_t run_expiration) {
  if (run.no_mount_prompts) return "/S cannot be specified in manual mode";
  // Tests the value, not freespace_given, so "/F:0" is accepted here.
  if (run.freespace != 0) return "FREESPACE invalid without /A";
  if (run.delete_given) return "/DEL or /ND can only be used in auto mode";
  if (run.age_limit != 0) return "Date parameter on vaild when used in auto mode";
  if (run.backup_only == 'Y') return "Backup parameter can only be used in auto mode";
  if (run_expiration != 0 || run.expiration_given)
    return "Expiration date can only be used in auto mode";
  return std::nullopt;
}

}  // namespace shell
