/*
 * Tests a name against a pattern whose first character selects either a plain wildcard match or
 * one of the looser ones. name_match copies both texts into fixed, terminated buffers, and the
 * helpers walk these by index, relying on the terminators to stop. The looser tests lean on the
 * wildcard one: the sound test uses it for the extension, the consonant test for texts already
 * stripped of vowels. Nothing is kept between calls.
 */
#include "archive/name_match.h"

#include <cstring>

#include "base/text.h"

namespace archive {
namespace {

constexpr size_t kPatternCopy = 67;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Copies at most `limit` characters up to the first NUL and terminates.
template <size_t N>
void copy_text(char (&dest)[N], std::string_view src, size_t limit) {
  size_t n = 0;
  while (n < src.size() && n < limit && n + 1 < N && src[n] != '\0') {
    dest[n] = src[n];
    ++n;
  }
  dest[n] = '\0';
}

// DOS wildcard match, part by part (name, then extension). True on a match.
bool wild(const char* N, const char* P) {
  if (std::strcmp(P, "*.*") == 0) return true;
  size_t n = 0, p = 0;
  for (;;) {
    // 1. equal characters
    while (N[n] == P[p] && N[n] != '.' && N[n] != '\0') ++n, ++p;
    bool next_part = false;
    if (N[n] == P[p]) {
      next_part = true;  // both at '.' or both at the end
    } else if (P[p] == '?') {
      ++p;
      if (N[n] != '.' && N[n] != '\0') ++n;
      continue;
    } else if (P[p] == '*') {
      // The character after the star decides where to try the run that follows it. For AXB.TXT
      // against A*B.TXT the star passes over X, the run B fits at the second B, and comparing goes
      // on from there.
      char c = P[p + 1];
      for (;;) {
        if (N[n] == '\0') {
          ++p;
          break;
        }
        if (N[n] == c) {
          // The run after the star: does it fit here?
          size_t i = n, j = p + 1;
          bool fits = false;
          for (;;) {
            if (P[j] == '*' || P[j] == '.' || P[j] == '\0') {
              fits = true;
              break;
            }
            if (N[i] == '.' || N[i] == '\0') {
              if (c == '.' || c == '\0') {
                fits = true;
                break;
              }
              // The name part ended before the run did. A later start would leave even fewer
              // characters, so no other place is tried.
              return false;
            }
            if (N[i] != P[j]) break;
            ++i, ++j;
          }
          if (fits) {
            ++p;  // past the star; the run is compared from n on
            break;
          }
          ++n;
          continue;
        }
        // A star does not cross the dot: README* fails on README.TXT, while README*.* matches it.
        if (N[n] == '.' && c != '.') return false;
        ++n;
      }
      next_part = true;
    } else if (P[p] == '.' && P[p + 1] == '*' && N[n] == '\0') {
      // A name without an extension still matches a pattern ending in .*, so README matches
      // README.*.
      p += 2;
      next_part = true;
    }
    if (!next_part) return false;
    // 7. on to the next part
    if (N[n] == '\0' && P[p] == '\0') return true;
    if (N[n] == '.') ++n;
    if (P[p] == '.' || P[p] == '*') ++p;
  }
}

// Soundex letter groups.
char sound_digit(char c) {
  switch (base::upper(c)) {
    case 'B':
    case 'F':
    case 'P':
    case 'V':
      return '1';
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z':
      return '2';
    case 'D':
    case 'T':
      return '3';
    case 'L':
      return '4';
    case 'M':
    case 'N':
      return '5';
    case 'R':
      return '6';
    default:
      return '0';
  }
}

// Keeps the first letter and up to three digits, padded with zeros, and stops at the first
// character that is not a letter, so an extension does not count. SMITH and SMYTHE both give S530.
// The previous digit is updated even when it is 0, so a vowel between two letters of one group
// lets both count.
void sound_code(const char* text, char (&code)[5]) {
  std::memcpy(code, "0000", 5);
  if (text[0] == '\0') return;
  code[0] = base::upper(text[0]);
  char previous = sound_digit(text[0]);
  int stored = 0;
  for (size_t i = 1; text[i] != '\0' && is_letter(text[i]) && stored < 3; ++i) {
    char digit = sound_digit(text[i]);
    if (digit != '0' && digit != previous) code[1 + stored++] = digit;
    previous = digit;
  }
}

bool sounds_like(const char* name, const char* pattern) {
  char word[kPatternCopy + 1];
  size_t w = 0, i = 0;
  for (; pattern[i] != '\0' && pattern[i] != '.'; ++i)
    if (pattern[i] != '~') word[w++] = pattern[i];
  word[w] = '\0';
  if (w == 0) return false;
  if (pattern[i] == '.' && pattern[i + 1] != '\0') {
    // The extension is matched exactly through wild: for SMYTHE.TXT the name must also match
    // *.TXT. A pattern with nothing after its dot skips this test.
    char ext[kPatternCopy + 3] = "*.";
    std::strcat(ext, pattern + i + 1);
    if (!wild(name, ext)) return false;
  }
  char a[5], b[5];
  sound_code(name, a);
  sound_code(word, b);
  return std::memcmp(a, b, 4) == 0;
}

// Consonant skeleton of at most `limit` characters of text.
void skeleton(const char* text, size_t limit, char (&out)[20]) {
  char kept[16];
  size_t k = 0;
  for (size_t i = 0; i < limit && text[i] != '\0'; ++i) {
    char c = base::upper(text[i]);
    if (c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U') continue;
    kept[k++] = c;
  }
  size_t o = 0;
  // A dot left at either end gets a star beside it, so a part that lost all its letters matches
  // anything: RDM. becomes RDM.* here. With the limits of 12 and 13 used by the caller, both
  // buffers have room to spare.
  if (k > 0 && kept[0] == '.') out[o++] = '*';
  for (size_t i = 0; i < k; ++i) out[o++] = kept[i];
  if (k > 0 && kept[k - 1] == '.') out[o++] = '*';
  out[o] = '\0';
}

bool consonants(const char* name, const char* pattern) {
  char n[20], p[20];
  skeleton(name, 13, n);
  if (n[0] == '\0') return true;
  skeleton(pattern, 12, p);
  if (p[0] == '\0') std::strcpy(p, "*.*");
  return wild(n, p);
}

// Walks the name once and steps through the pattern on each hit: RDM matches README.TXT because R,
// D and M occur in that order. The pattern must be used up by the end.
bool letters_in_order(const char* name, const char* pattern) {
  size_t p = 0;
  for (size_t n = 0; n < 13; ++n) {
    char pc = pattern[p];
    if (pc == '*' || pc == '?' || pc == '.') {
      ++p;  // this name position is passed over
    } else {
      // This must come before the comparison below, where two terminators would count as equal and
      // move p past the end of the pattern.
      if (name[n] == '\0') return pc == '\0';
      if (name[n] == pc) ++p;
    }
    if (name[n] == '\0') break;
  }
  return pattern[p] == '\0';
}

}  // namespace

int name_match(std::string_view name_in, std::string_view pattern_in) {
  char name[kPatternCopy + 1], pattern[kPatternCopy + 1];
  copy_text(name, name_in, kPatternCopy);
  copy_text(pattern, pattern_in, kPatternCopy);
  bool match;
  switch (pattern[0]) {
    case '~':
      match = sounds_like(name, pattern + 1);
      break;
    case ';':
      match = consonants(name, pattern + 1);
      break;
    case '!':
      match = letters_in_order(name, pattern + 1);
      break;
    case '^':
      match = sounds_like(name, pattern + 1) || consonants(name, pattern + 1) ||
              letters_in_order(name, pattern + 1);
      break;
    default:
      match = wild(name, pattern);
      break;
  }
  return match ? 0 : 1;
}

}  // namespace archive
