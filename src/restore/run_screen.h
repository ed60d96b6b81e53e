// The restore and verify run's progress screen: the labels, the figures of
// the file in hand and of the run so far, and the thermometer that follows
// the bytes written and skipped. It owns the window.
#pragma once

#include <cstdint>
#include <string>

#include "archive/progress.h"
#include "catalog/records.h"
#include "shell/program.h"
#include "ui/toolkit.h"

namespace restore {

class RunScreen {
 public:
  explicit RunScreen(ui::Toolkit& tk);

  void print(int row, int col, const std::string& text) { tk_.print(win_, row, col, text, a_); }

  // The title, the function, the chosen group (null: none) and the labels
  // of every figure, the disk statistics being those of `stats_drive`.
  void draw_labels(const shell::Program& p, bool verify, const std::string* group,
                   char stats_drive);
  // The files and bytes the run is to process, and where they go.
  void show_selected(int32_t files, int64_t bytes, const std::string& target_dir);
  // The file in hand: path, name, size, date and time.
  void show_file(const catalog::FILEINDX& rec);
  // The host name the file comes back under, beside its DOS name.
  void show_host_name(const std::string& host);
  // The files and bytes done and still to do.
  void show_done(int32_t files_done, int32_t files_left, int64_t bytes_done, int64_t bytes_left);

  // The archive run's thermometer, in the thermometer colours.
  void start_bar(int64_t total, const ui::OptionColours& colours);
  void advance_bar(uint32_t count) { thermometer_.add(tk_, colours_, win_, a_, count); }

  void close();

 private:
  ui::Toolkit& tk_;
  ui::Window win_;
  uint8_t a_ = 0;
  ui::OptionColours colours_{};
  std::string selected_bytes_;        // the Total figure of the Characters row
  archive::Thermometer thermometer_;  // closes before the screen beneath it
};

}  // namespace restore
