// A catalogue on a temporary C: drive, with a reporter that records every
// report, and helpers to catch the program's end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "support/temp_dos.h"

namespace catalog::testing {

class RecordingReporter : public base::Reporter {
 public:
  std::vector<std::string> lines;
  void report(const std::string& message) override { lines.push_back(message); }
  void report_dos(const std::string& message, int dos_error) override {
    lines.push_back(message + " [DOS " + std::to_string(dos_error) + "]");
  }
  void report_explained(const std::string& message, int error_number) override {
    lines.push_back(message + " [explained " + std::to_string(error_number) + "]");
  }
};

// Runs `fn`, expecting the program to end; returns the exit status (-1 when
// it did not end).
template <typename Fn>
int exit_status_of(Fn&& fn) {
  try {
    fn();
  } catch (const dos::ProgramExit& e) {
    return e.status;
  }
  return -1;
}

class CatalogTest : public ::testing::Test {
 protected:
  brim_test::TempDos t;
  RecordingReporter rep;
  int orderly_exits = 0;
  Services svc{t.dos, rep, [this] { ++orderly_exits; }, nullptr, nullptr, true};
  Catalog cat;

  CatalogTest() {
    t.dos.set_clock([] {
      dos::DateTime d;
      d.year = 2025;
      d.month = 4;
      d.day = 20;
      return d;
    });
  }

  void open() {
    ASSERT_EQ(open_catalog(cat, svc, "C:\\BRIM\\"), 0) << ::testing::PrintToString(rep.lines);
  }
  std::string file(const std::string& name) const { return t.get("C:\\BRIM\\" + name); }
  void put(const std::string& name, const std::string& data) const {
    t.put("C:\\BRIM\\" + name, data);
  }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(t.host("C:\\BRIM\\" + name));
  }
};

inline std::string bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
template <size_t N>
std::string bytes(const std::array<uint8_t, N>& v) {
  return std::string(v.begin(), v.end());
}

}  // namespace catalog::testing
