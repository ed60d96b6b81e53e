// A catalogue on a temporary C: drive, with a reporter that records every
// report.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "support/exit_status.h"
#include "support/reporter.h"
#include "support/services.h"
#include "support/temp_dos.h"

namespace catalog::testing {

using brim_test::exit_status_of;
using brim_test::RecordingReporter;

class CatalogTest : public ::testing::Test {
 protected:
  brim_test::TempDos t;
  RecordingReporter rep;
  int orderly_exits = 0;
  // Built from t, rep and orderly_exits, so it must stay declared below them: members are
  // initialized in declaration order.
  Services svc = brim_test::test_services(t.dos, rep, orderly_exits);
  Catalog cat;

  CatalogTest() {
    // A fixed date keeps whatever the catalogue takes from the clock the same on every run.
    t.dos.set_clock([] {
      dos::DateTime d;
      d.year = 2025;
      d.month = 4;
      d.day = 20;
      return d;
    });
  }

  void open() {
    // On failure the recorded reports are printed, since the return code alone does not tell why
    // the open failed. The ASSERT leaves only this helper, not the calling test.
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
