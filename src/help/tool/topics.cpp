/*
 * Finds help topic numbers by matching regular expressions against source text, without parsing
 * C++, so a match inside a comment counts too. collect_topics first gathers the named constants of
 * all files, which lets a use in one file resolve a constant defined in another. It then passes
 * each matched expression to add_values. Topics keeps the first place found for a number, so the
 * name order set by read_sources decides which file is reported.
 */
#include "help/tool/topics.h"

// GCC reports libstdc++'s own regex internals as maybe uninitialized when
// the sanitizers are on; a false alarm inside the standard library.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace help::build {
namespace {
// name = number constants: "constexpr int kDefaultsHelpTopic = 6;".
std::map<std::string, int> named_numbers(const std::vector<SourceFile>& files) {
  // Only plain decimal values match. Names are kept without their scope, and the first definition
  // of a name wins.
  static const std::regex constant(R"(constexpr\s+[\w:]+\s+(\w+)\s*=\s*(\d+)\s*;)");
  std::map<std::string, int> out;
  for (const SourceFile& f : files)
    for (std::sregex_iterator it(f.text.begin(), f.text.end(), constant), end; it != end; ++it)
      out.emplace((*it)[1].str(), std::stoi((*it)[2].str()));
  return out;
}

// The topics an expression can give: its non-negative numbers and the
// values of the constants it names.
void add_values(const std::string& expr, const std::map<std::string, int>& constants,
                const std::string& where, Topics& out) {
  // An identifier is taken whole, so digits inside a name are not read as a topic. With
  // kDefaultsHelpTopic = 6, "failed ? kDefaultsHelpTopic : -1" adds only 6: "failed" is no known
  // constant and -1 is skipped.
  static const std::regex token(R"(-?\d+|[A-Za-z_]\w*)");
  for (std::sregex_iterator it(expr.begin(), expr.end(), token), end; it != end; ++it) {
    const std::string t = it->str();
    if (t[0] == '-') continue;  // -1: no topic
    if (std::isdigit(static_cast<unsigned char>(t[0]))) {
      out.emplace(std::stoi(t), where);
    } else if (auto c = constants.find(t); c != constants.end()) {
      out.emplace(c->second, where);
    }
  }
}

bool is_topic_header(const std::string& name) {
  return name.size() >= 13 && name.compare(name.size() - 13, 13, "help_topics.h") == 0;
}
}  // namespace

Topics collect_topics(const std::vector<SourceFile>& files) {
  // The (?!=) keeps comparisons such as "help_topic == 3" from counting as assignments.
  static const std::regex assigned(R"(help_topic\s*=(?!=)\s*([^;]*);)");
  static const std::regex called(R"(set_help_topic\s*\(([^)]*)\))");
  // Steps over the whole quoted message, escapes included, so a comma inside it does not end it:
  // SwitchError{"Bad, or missing", 12} yields 12.
  static const std::regex rejected(R"re(SwitchError\{"(?:[^"\\]|\\.)*",\s*([^,}]+))re");
  static const std::regex named(R"((\w+)\s*=\s*(\d+))");
  const std::map<std::string, int> constants = named_numbers(files);
  Topics out;
  for (const SourceFile& f : files) {
    for (const std::regex* use : {&assigned, &called, &rejected})
      for (std::sregex_iterator it(f.text.begin(), f.text.end(), *use), end; it != end; ++it)
        add_values((*it)[1].str(), constants, f.name, out);
    // Here each "name = number" counts as a topic, whether or not another file uses the name.
    if (is_topic_header(f.name))
      for (std::sregex_iterator it(f.text.begin(), f.text.end(), named), end; it != end; ++it)
        out.emplace(std::stoi((*it)[2].str()), f.name);
  }
  return out;
}

std::vector<SourceFile> read_sources(const std::string& src_dir) {
  namespace fs = std::filesystem;
  std::vector<SourceFile> files;
  const fs::path root(src_dir);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = entry.path().lexically_relative(root);
    // Only a top-level "help" folder is left out; a folder of that name deeper down is still read.
    if (*rel.begin() == "help") continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({rel.generic_string(), text.str()});
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  return files;
}
}  // namespace help::build
