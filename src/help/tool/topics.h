// The help topic numbers the program sets, collected from its source text:
// every value given to a help topic (`help_topic = ...`, `set_help_topic(...)`,
// the topic of a rejected switch), with named constants resolved, and every
// number named in base/help_topics.h.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace help::build {
struct SourceFile {
  std::string name;  // for messages
  std::string text;
};

// Topic number -> the first place that sets it ("shell/main_menu.cpp").
using Topics = std::map<int, std::string>;

Topics collect_topics(const std::vector<SourceFile>& files);
// Every .h and .cpp under `src_dir`, the help subsystem's own folder left out.
std::vector<SourceFile> read_sources(const std::string& src_dir);
}  // namespace help::build
