/*
 * Paints the progress display of a restore or verify run at fixed rows and columns of one
 * frameless window. draw_labels puts down the static texts, then show_selected, show_file and
 * show_done write the figures beside them, padded so that a shorter value wipes out a longer one.
 * show_selected has to come before show_done, which prints the total kept by it once more.
 */
#include "restore/run_screen.h"

#include "base/text.h"
#include "base/text_format.h"
#include "dates/dates.h"
#include "ui/cp437.h"

namespace restore {

RunScreen::RunScreen(ui::Toolkit& tk)
    : tk_(tk), win_(ui::Window::open(tk, 0, 0, 24, 79, {}, ui::cls::Main, ui::Frame::None)) {
  a_ = tk.window_colours(win_).normal;
}

void RunScreen::draw_labels(const shell::Program& p, bool verify, const std::string* group,
                            char stats_drive) {
  tk_.print(win_, 1, -1, "B R I M V A L E", tk_.window_colours(win_).highlight);
  if (p.id_given) print(1, 72, base::strprintf("ID=%s", p.installation_id.c_str()));
  print(3, -1, verify ? "Verification processing" : "Restore processing");
  if (group) print(4, -1, base::strprintf("Group name: %s", group->c_str()));
  print(10, 25, "Path:");
  print(11, 25, "Filename:");
  print(12, 25, "Size:");
  print(13, 25, "Date/Time:");
  print(6, 39, "Total       Completed     Remaining");
  print(7, 25, "Files:");
  print(8, 25, "Characters:");
  print(17, 48, base::strprintf("Disk statistics for drive %c:", stats_drive));
  print(21, 43, "Total characters:");
  print(22, 43, "Characters used:");
  print(23, 43, "Characters free:");
  print(23, 2, "Percentage Complete:");
}

void RunScreen::show_selected(int32_t files, int64_t bytes, const std::string& target_dir) {
  print(7, 39, base::strprintf("%d", int(files)));
  selected_bytes_ = base::with_commas(bytes);
  print(8, 39, selected_bytes_);
  if (!target_dir.empty())
    print(15, 25, base::strprintf("Target directory:  %-35s", target_dir.c_str()));
}

void RunScreen::show_file(const catalog::FILEINDX& rec) {
  const std::string name = catalog::text_of(rec.filename);
  std::string dt, tt;
  dates::DATETEXT(rec.fdate, rec.ftime, dt, tt);
  print(10, 37, base::left_aligned(rec.path, 40));
  print(11, 37, base::left_aligned(name, 13));
  // The previous file's host name is blanked here, so show_host_name has to be called after
  // show_file for a name to stay.
  show_host_name({});
  print(12, 37, base::left_aligned(base::with_commas(long(rec.fsize)), 12) + std::string(17, ' '));
  print(13, 37, base::left_aligned(dt, 8) + "/" + base::left_aligned(tt, 8));
}

void RunScreen::show_host_name(const std::string& host) {
  print(11, 51, ui::cp437_fitted(host, 29));
}

void RunScreen::show_done(int32_t files_done, int32_t files_left, int64_t bytes_done,
                          int64_t bytes_left) {
  // The completed count fills 13 columns from 51 and two blanks follow, which puts the remaining
  // count at column 66, where the remaining characters start too.
  print(7, 51,
        base::left_aligned(std::to_string(files_done), 13) + "  " +
            base::left_aligned(std::to_string(files_left), 13));
  // Figures above 2 GB take 13 columns and more: each keeps a blank before the next.
  const std::string figures = base::spread(39, {{39, selected_bytes_},
                                                {51, base::with_commas(bytes_done)},
                                                {66, base::with_commas(bytes_left)}});
  // The row is printed whole from column 39, 41 columns up to column 79, so no digits of an
  // earlier, wider figure stay behind.
  print(8, 39, base::left_aligned(figures, 41));
}

void RunScreen::start_bar(int64_t total, const ui::OptionColours& colours) {
  colours_ = colours;
  thermometer_.total = total;
  // Colours and total have to be in place before this first add, which counts no bytes.
  advance_bar(0);
}

void RunScreen::close() {
  thermometer_.close();
  win_.close();
}

}  // namespace restore
