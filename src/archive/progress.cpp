/*
 * Draws the two progress displays, a horizontal volume gauge and a vertical thermometer. Both
 * reduce their figures to a fraction between 0 and 1 and cut it down to whole cells. Texts and
 * bars are remembered with the value they were made from, so frequent calls skip the formatting,
 * though the gauge is still printed every time. The thermometer must first be called with a count
 * of 0, which opens its window.
 */
#include "archive/progress.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "base/text.h"
#include "base/text_format.h"

namespace archive {

namespace {
constexpr uint8_t kLight = 176, kFull = 219;
constexpr int kBarCells = 19;
constexpr int kGaugeCells = 31;
constexpr std::string_view kBlankRow = "                                   ";  // 35 columns
static_assert(kBlankRow.size() == 35);

// A figure of the gauge with thousands commas, padded to its 15 columns.
std::string figure_text(long value) { return base::left_aligned(base::with_commas(value), 15); }

// "%2.0f%%" of a whole percentage from 0 to 100.
std::string percent_text(int percent) {
  // Pads a single digit to two columns, so 5 gives a blank and 5%, while 100% takes four
  // characters.
  std::string text = std::to_string(percent) + '%';
  return text.size() < 3 ? ' ' + text : text;
}
}  // namespace

const std::string& VolumeGauge::Figure::of(long value) {
  // The valid_ flag matters when the first value is 0: it equals the initial value_, and without
  // the flag the empty text would be returned.
  if (!valid_ || value != value_) {
    text_ = figure_text(value);
    value_ = value;
    valid_ = true;
  }
  return text_;
}

void VolumeGauge::draw(ui::Toolkit& tk, dos::Dos& dos, char drive, int32_t free_bytes, long total,
                       long done, int volume, int32_t arcspace) {
  const uint8_t attr = tk.colours(ui::cls::Main).normal;
  double fraction = 0;
  if (total != 0) {
    fraction = double(done == 0 ? 1 : done) / double(total);
    tk.print(21, 63, total_text_.of(total), attr);
    tk.print(22, 43, kBlankRow, attr);
    tk.print(23, 43, kBlankRow, attr);
  } else {
    // The caller's free figure is used unless DOS is asked below; a negative one counts as 0.
    uint64_t free = free_bytes > 0 ? uint64_t(free_bytes) : 0;
    // A drive beyond what the run's 32-bit free figure holds is asked each time.
    if (drive != last_drive || volume != last_volume || arcspace == 0 || restore_screen ||
        disk_total > uint64_t(INT32_MAX)) {
      dos::DiskSpace ds;
      if (dos.disk_space(drive, ds) == 0) {
        disk_total = ds.total_bytes;
        free = ds.free_bytes;
      }
      last_drive = drive;
      last_volume = volume;
    }
    const uint64_t t = disk_total;
    // Without this limit the unsigned subtraction below would wrap round to a huge used figure
    // whenever free exceeded the total.
    if (free > t) free = t;
    const uint64_t used = t - free;
    // An empty disk shows an empty bar.
    fraction = t == 0 ? 0 : double(used) / double(t);
    tk.print(21, 43, "Total characters:", attr);
    tk.print(22, 43, "Characters used: ", attr);
    tk.print(23, 43, "Characters free: ", attr);
    tk.print(21, 63, total_text_.of(long(t)), attr);
    tk.print(22, 63, used_text_.of(long(used)), attr);
    tk.print(23, 63, free_text_.of(long(free)), attr);
  }
  // Keeps `filled` within 0 to 31; a larger value would make fill_n write past the end of bar_.
  // With three quarters of the disk used, 31 * 0.75 = 23.25 gives 23 full cells.
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int filled = int(std::trunc(kGaugeCells * fraction));
  if (filled != bar_filled_) {
    bar_.assign(size_t(kGaugeCells), char(kLight));
    std::fill_n(bar_.begin(), filled, char(kFull));
    bar_filled_ = filled;
  }
  tk.print(19, 47, bar_, attr);
  if (show_volume) {
    if (volume != volume_shown_) {
      volume_shown_ = volume;
      volume_text_ = "Volume " + std::to_string(volume);
    }
    tk.print(18, 58, volume_text_, attr);
  }
}

void VolumeGauge::clear(ui::Toolkit& tk) {
  const uint8_t attr = tk.colours(ui::cls::Main).normal;
  for (int row = 21; row <= 23; ++row) tk.print(row, 43, kBlankRow, attr);
  for (int c = 0; c < kGaugeCells; ++c) tk.put_char(ui::kScreen, 19, 47 + c, kLight, attr);
  // No drive letter equals 0, so the next disk-mode draw sees a changed drive and asks DOS again.
  last_drive = 0;
}

void Thermometer::add(ui::Toolkit& tk, const ui::OptionColours& colours, ui::WinId screen,
                      uint8_t text_attr, uint32_t count) {
  // A count of 0 restarts the display but leaves `total` alone, which the caller sets. Resetting
  // cells_ to -1 forces the cells to be painted in the new window, even when none is filled.
  if (count == 0) {
    sum = 0;
    window_.close();
    window_ = ui::Window::open(tk, 1, 6, 21, 18, {}, tk.set_class(ui::cls::Thermometer, colours));
    const uint8_t attr = tk.window_colours(window_).normal;
    tk.print(window_, 1, 7, "100%", attr);
    tk.print(window_, 19, 7, "0%", attr);
    cells_ = -1;
  }
  sum += count;
  double fraction = total > 0 ? double(sum) / double(total) : 0;
  if (fraction > 1) fraction = 1;
  // Cutting down means the top cell fills only when the sum reaches the total: 999 of 1000 gives
  // 18 cells, although the percentage below already rounds to 100.
  const int filled = int(std::trunc(kBarCells * fraction));
  // After close() the cells are skipped, but the percentage is still printed, because it belongs
  // to `screen` and not to the window.
  if (filled != cells_ && window_.is_open()) {
    const uint8_t attr = tk.window_colours(window_).normal;
    for (int c = 0; c < kBarCells; ++c) {
      const int row = 19 - c;  // screen rows 20 (bottom) to 2, filled from the bottom
      const uint8_t ch = c < filled ? kFull : kLight;
      tk.put_char(window_, row, 4, ch, attr);  // screen columns 10 and 11
      tk.put_char(window_, row, 5, ch, attr);
    }
    cells_ = filled;
  }
  tk.print(screen, 23, 2, "Percentage Complete:", text_attr);
  const double percent = std::nearbyint(fraction * 100);
  if (percent != percent_shown_) {
    percent_shown_ = percent;
    percent_text_ = percent_text(int(percent));
  }
  tk.print(screen, 23, 24, percent_text_, text_attr);
}

}  // namespace archive
