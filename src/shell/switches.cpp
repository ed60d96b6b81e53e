#include "shell/switches.h"

#include <cctype>

#include "base/format.h"
#include "base/text.h"

namespace shell {
namespace {
bool ends_field(char c) { return c == '\0' || c == ' ' || c == '/'; }

// The characters from `pos` up to the next blank, "/" or the end.
std::string field_at(const std::string& text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && !ends_field(text[end])) ++end;
  return text.substr(pos, end - pos);
}

char at(const std::string& text, size_t pos) { return pos < text.size() ? text[pos] : '\0'; }
}  // namespace

std::string id_switch_text(const std::vector<std::string>& args, const char* brim_env) {
  std::string text;
  for (size_t i = 1; i < args.size(); ++i)
    if (!args[i].empty() && args[i][0] == '/') text += args[i];
  if (brim_env) text += brim_env;
  return base::upper(text);
}

std::string switch_text(const std::vector<std::string>& args, const char* brim_env) {
  std::string text;
  for (size_t i = 1; i < args.size(); ++i) text += args[i];
  if (brim_env) text += brim_env;
  return base::upper(text);
}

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

std::optional<SwitchError> parse_switches(const std::string& text, RunSettings& run,
                                          uint16_t& run_expiration, const dos::Dos& d,
                                          dates::DateState& dates) {
  if (text.size() > kMaxSwitchText)
    return SwitchError{
        base::strprintf("The switches are too long: %d characters, at most %d are allowed",
                        int(text.size()), int(kMaxSwitchText))};
  size_t pos = 0;
  // Blanks in front (a BRIM value written " /SV:2") do not make a path.
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos == text.size()) return std::nullopt;
  if (text[pos] != '/') {
    run.auto_archive = true;
    run.path_pattern = field_at(text, pos);
    pos += run.path_pattern.size();
  }

  auto invalid_switch = [&](size_t from) {
    return SwitchError{
        base::strprintf("(%s) is not a valid switch parameter.", text.substr(from).c_str())};
  };
  auto invalid_parameter = [&](size_t from) {
    return SwitchError{base::strprintf("%s is an invalid parameter", text.substr(from).c_str())};
  };
  // A date switch: the value after the colon at `value`.
  auto read_date = [&](size_t value, uint16_t& into) -> std::optional<SwitchError> {
    std::string entry = field_at(text, value);
    uint16_t date = 0;
    if (dates::DATEPARSE(d, dates, "D:(" + entry, date) != 0)
      return SwitchError{"Invalid date entered", base::topic::InvalidDate};
    into = date;
    pos = value + entry.size();
    return std::nullopt;
  };
  // A volume number switch: the value after the colon at `value`.
  auto read_volume = [&](size_t value, const char* name,
                         int32_t& into) -> std::optional<SwitchError> {
    std::string digits = field_at(text, value);
    if (digits.size() > kMaxVolumeDigits)
      return SwitchError{base::strprintf("The value of /%s: is limited to %d digits", name,
                                         int(kMaxVolumeDigits))};
    int32_t n = 0;
    size_t i = 0;
    while (i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])))
      n = n * 10 + (digits[i++] - '0');
    into = n;
    pos = value + digits.size();
    return std::nullopt;
  };

  while (pos < text.size()) {
    char c = text[pos];
    if (c == ' ') {
      ++pos;
      continue;
    }
    if (c != '/') return invalid_switch(pos);
    size_t letter = pos + 1;
    char l = at(text, letter);
    char n = at(text, letter + 1);
    switch (l) {
      case 'B':
        if (n == '1' || n == '2' || n == '3') {
          run.block_choice = n - '0';
          pos += 3;
        } else if (n == 'A') {
          run.no_prompt = true;
          pos += 3;
        } else {
          run.backup_only = 'Y';
          pos += 2;
        }
        break;
      case 'C':
        run.configure = true;
        pos += 2;
        break;
      case 'D':
        if (n == 'E' && at(text, letter + 2) == 'L') {
          run.delete_after = 'Y';
          run.delete_given = true;
          pos += 4;
        } else if (n == ':') {
          if (auto e = read_date(letter + 2, run.age_limit)) return e;
        } else {
          return SwitchError{"Error in date specification.", base::topic::DateSwitch};
        }
        break;
      case 'E':
        if (n == 'X') {
          if (at(text, letter + 2) != ':')
            return SwitchError{"Error in expiration date specification.", base::topic::DateSwitch};
          if (auto e = read_date(letter + 3, run_expiration)) return e;
          run.expiration_given = true;
        } else if (n == 'V') {
          if (at(text, letter + 2) != ':')
            return SwitchError{"Proper specification for /EV is /EV:X.  Example /EV:3", -1, true};
          if (auto e = read_volume(letter + 3, "EV", run.end_volume)) return e;
        } else {
          return invalid_switch(letter);
        }
        break;
      case 'F': {
        if (n != ':')
          return SwitchError{"Invalid /F specification.  Proper use /F:xxx",
                             base::topic::FreespaceSwitch};
        size_t value = letter + 2, i = value;
        int64_t number = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
          if (number < 2147483647) number = number * 10 + (text[i] - '0');
          ++i;
        }
        if (number > 2147483647) number = 2147483647;  // a 32-bit long, as the number is read
        // Parsing goes on after as many characters as the number has when
        // written back, plus one for K or M.
        size_t consumed = std::to_string(number).size();
        char unit = at(text, i);
        if (unit == 'M') {
          number *= 1000000;
          ++consumed;
        } else if (unit == 'K') {
          number *= 1000;
          ++consumed;
        }
        run.freespace = number;
        run.freespace_given = true;
        pos = std::min(value + consumed, text.size());
        break;
      }
      case 'I':
        if (n != 'D') return invalid_parameter(letter);
        pos = std::min(letter + 6, text.size());
        break;
      case 'N':
        if (n != 'D') return invalid_parameter(letter);
        run.delete_after = 'N';
        run.delete_given = true;
        pos += 3;
        break;
      case 'P':
        run.process_tree = 'Y';
        pos += 2;
        break;
      case 'R':
        if (n == 'A') {
          run.reset_archive = 'Y';
          pos += 3;
        } else {
          run.auto_restore = true;
          run.auto_archive = false;
          pos += 2;
        }
        break;
      case 'S':
        if (n == 'V') {
          if (at(text, letter + 2) != ':')
            return SwitchError{"Proper specification for /SV is /SV:X.  Example /SV:3", -1, true};
          if (auto e = read_volume(letter + 3, "SV", run.start_volume)) return e;
        } else {
          run.no_mount_prompts = true;
          pos += 2;
        }
        break;
      case 'Z':
        pos = text.find('/', letter);
        if (pos == std::string::npos) pos = text.size();
        break;
      default:
        return SwitchError{"Invalid parameter"};
    }
  }
  return std::nullopt;
}

std::optional<std::string> interactive_check(const RunSettings& run, uint16_t run_expiration) {
  if (run.no_mount_prompts) return "/S cannot be specified in manual mode";
  if (run.freespace != 0) return "FREESPACE invalid without /A";
  if (run.delete_given) return "/DEL or /ND can only be used in auto mode";
  if (run.age_limit != 0) return "Date parameter on vaild when used in auto mode";
  if (run.backup_only == 'Y') return "Backup parameter can only be used in auto mode";
  if (run_expiration != 0 || run.expiration_given)
    return "Expiration date can only be used in auto mode";
  return std::nullopt;
}

}  // namespace shell
