#include "archive/progress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/script_keys.h"
#include "support/temp_dos.h"

namespace {

using archive::Thermometer;
using archive::VolumeGauge;

class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() : a(t.mount_memory('A')), tk(std::make_unique<brim_test::ScriptBackend>()) {
    a.set_true_space(1457664, 1457664);
  }
  std::string at(int row, int col, size_t width) const {
    return tk.row_text(row).substr(size_t(col), width);
  }
  // The figure rows and the bar as the screen shows them.
  std::string gauge_text() const {
    return at(18, 58, 10) + "|" + at(19, 47, 31) + "|" + at(21, 43, 35) + "|" + at(22, 43, 35) +
           "|" + at(23, 43, 35);
  }
  static std::string bar(int full) {
    return std::string(size_t(full), char(219)) + std::string(size_t(31 - full), char(176));
  }

  brim_test::TempDos t;
  dos::MemoryDrive& a;
  ui::Toolkit tk;
};

// The gauge draws on every write to the target; each call must leave the
// screen as a full draw of its figures would, whatever else wrote over them
// between two calls with the same figures.
TEST_F(ProgressTest, EveryGaugeCallShowsItsFiguresWhateverWasWrittenOverThem) {
  VolumeGauge gauge;
  gauge.show_volume = true;
  const std::string blank(35, ' ');
  struct Case {
    int32_t free;
    int volume;
    bool scribble;  // something else wrote over the gauge before the call
    std::string want;
  };
  const std::string first = "Volume 1  |" + bar(15) +
                            "|Total characters:   1,457,664      |Characters used:    " +
                            "728,832        |Characters free:    728,832        ";
  const std::string empty = "Volume 1  |" + bar(0) +
                            "|Total characters:   1,457,664      |Characters used:    " +
                            "0              |Characters free:    1,457,664      ";
  // The first call and a new volume ask the drive; the others show the
  // free figure given.
  const Case cases[] = {
      {0, 1, false, empty},
      {728832, 1, false, first},
      {728832, 1, true, first},
      {1457664, 1, false, empty},
      {728832, 1, true, first},
      {728832, 1, false, first},
      {0, 1, true,
       "Volume 1  |" + bar(31) + "|Total characters:   1,457,664      |Characters used:    " +
           "1,457,664      |Characters free:    0              "},
      {1457664, 12, true,
       "Volume 12 |" + bar(0) + "|Total characters:   1,457,664      |Characters used:    " +
           "0              |Characters free:    1,457,664      "},
  };
  for (const Case& c : cases) {
    if (c.scribble) {
      tk.print(18, 58, "xxxxxxxx", 0x07);
      tk.print(19, 47, std::string(31, 'x'), 0x07);
      for (int row = 21; row <= 23; ++row) {
        tk.print(row, 43, std::string(17, 'x'), 0x07);
        tk.print(row, 63, std::string(15, 'x'), 0x07);
      }
    }
    gauge.draw(tk, t.dos, 'A', c.free, 0, 0, c.volume, 1);
    EXPECT_EQ(gauge_text(), c.want) << "free " << c.free << " volume " << c.volume;
  }
  // Fraction mode after disk mode: the total row shows the total, the
  // others are blank.
  gauge.draw(tk, t.dos, 'A', 0, 1000000, 250000, 1, 0);
  EXPECT_EQ(at(21, 43, 35), "Total characters:   1,000,000      ");
  EXPECT_EQ(at(22, 43, 35), blank);
  EXPECT_EQ(at(19, 47, 31), bar(7));
  gauge.clear(tk);
  EXPECT_EQ(at(21, 43, 35), blank);
  EXPECT_EQ(at(19, 47, 31), bar(0));
}

// "%2.0f%%": to the nearest whole percent, halves to even, two columns at
// least; every call shows it again.
TEST_F(ProgressTest, ThermometerPercentageRoundsAsPrintfDoes) {
  const ui::OptionColours colours{0x1F, 0x1E, 0x17, 0x71, 0, 0};
  Thermometer th;
  th.total = 1024;  // quarters of a percent and exact halves
  th.add(tk, colours, ui::kScreen, 0x07, 0);
  EXPECT_EQ(at(23, 24, 3), " 0%");
  struct Case {
    uint32_t add;
    bool scribble;
    const char* want;
  };
  const Case cases[] = {
      {5, false, " 0%"},  {123, true, "12%"},  {1, false, "13%"},    {255, false, "38%"},
      {256, true, "62%"}, {256, false, "88%"}, {127, false, "100%"}, {500, true, "100%"},
  };
  for (const Case& c : cases) {
    if (c.scribble) tk.print(23, 2, std::string(30, 'x'), 0x07);
    th.add(tk, colours, ui::kScreen, 0x07, c.add);
    EXPECT_EQ(at(23, 24, std::string(c.want).size()), c.want) << "sum " << th.sum;
    EXPECT_EQ(at(23, 2, 20), "Percentage Complete:");
  }
}

}  // namespace
