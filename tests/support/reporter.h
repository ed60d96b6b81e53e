// A reporter that records every report as a line, for tests:
//   "message"                  report(), inform()
//   "message [DOS 19]"         report_dos()
//   "message [explained 5]"    report_explained()
#pragma once

#include <string>
#include <vector>

#include "base/report.h"

namespace brim_test {

inline std::string dos_line(const std::string& message, int dos_error) {
  return message + " [DOS " + std::to_string(dos_error) + "]";
}
inline std::string explained_line(const std::string& message, int error_number) {
  return message + " [explained " + std::to_string(error_number) + "]";
}

// Any reporter (base::Reporter, or a shell::Frame) that records its reports
// as lines instead of showing them.
template <class ReporterType>
class Recording : public ReporterType {
 public:
  using ReporterType::ReporterType;
  std::vector<std::string> lines;
  void report(const std::string& message) override { lines.push_back(message); }
  void inform(const std::string& message) override { lines.push_back(message); }
  void report_dos(const std::string& message, int dos_error) override {
    lines.push_back(dos_line(message, dos_error));
  }
  void report_explained(const std::string& message, int error_number) override {
    lines.push_back(explained_line(message, error_number));
  }
  // Whether a line holds `text`.
  bool reported(const std::string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

using RecordingReporter = Recording<base::Reporter>;

}  // namespace brim_test
