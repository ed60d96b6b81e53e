// Exit statuses a caller sees: an unattended run ends with 0 only when
// everything asked was done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

struct StatusCase {
  const char* what;
  std::vector<std::string> args;
  int status;
};

TEST(Status, UnattendedRunsTellFailures) {
  const StatusCase cases[] = {
      {"archive, a path that does not exist", {"C:\\NOWHERE\\*.*"}, 8},
      {"archive /BA, a path that does not exist", {"C:\\NOWHERE\\*.*", "/BA", "/S"}, 8},
      {"restore, a path that does not exist", {"C:\\NOWHERE\\*.*", "/R"}, 8},
      {"a rejected switch", {"C:\\DATA\\*.*", "/XYZ"}, 8},
      {"archive, nothing to archive", {"C:\\DATA\\*.*", "/BA", "/S"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::Sandbox box;
    std::filesystem::create_directories(box.c() / "DATA");
    auto run = box.run({"ENTER", "ENTER", "ENTER"}, c.args);
    EXPECT_EQ(run.status, c.status) << e2e::all_screens(run);
  }
}

}  // namespace
