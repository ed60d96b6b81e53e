// The progress displays the archive and restore screens share: the volume
// gauge of the target drive and the percentage thermometer.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "dos/dos.h"
#include "ui/toolkit.h"

namespace archive {

// The volume gauge of the progress screens (archive, restore, formatting):
// 31 cells at row 19, column 47, the disk figures at rows 21-23, column 63.
struct VolumeGauge {
  // The screen the gauge is drawn on; the restore screen asks DOS for the
  // figures on every call.
  bool restore_screen = false;
  bool show_volume = false;  // "Volume %d" at row 18, column 58 (the archive-run flag)

  // total not 0: fraction mode (done / total; done 0 counts as 1), the two
  // lower figure rows blanked. total 0: disk mode, the drive's figures.
  void draw(ui::Toolkit& tk, dos::Dos& dos, char drive, int32_t free_bytes, long total, long done,
            int volume, int32_t arcspace);

  // Blanks the figure rows and empties the bar; the next disk-mode call
  // asks DOS again.
  void clear(ui::Toolkit& tk);

  // Remembered from the last call in disk mode.
  char last_drive = 0;
  int last_volume = -1;
  uint64_t disk_total = 0;

 private:
  // The gauge is drawn on every write to the target: each text is made
  // again only when what it shows changes.
  class Figure {
   public:
    const std::string& of(long value);

   private:
    bool valid_ = false;
    long value_ = 0;
    std::string text_;
  };
  Figure total_text_, used_text_, free_text_;
  std::string bar_;
  int bar_filled_ = -1;
  std::string volume_text_;
  int volume_shown_ = INT_MIN;
};

// The progress thermometer of the archive and restore screens: a window
// from row 1, column 6 to row 21, column 18 in the thermometer colours, 19
// cells two characters wide in column 10 filled from the bottom, and the
// percentage at row 23, column 24 of `screen`.
class Thermometer {
 public:
  // Adds `count` to the running sum; 0 restarts it and reopens the window.
  void add(ui::Toolkit& tk, const ui::OptionColours& colours, ui::WinId screen, uint8_t text_attr,
           uint32_t count);
  void close() { window_.close(); }

  int64_t total = 0, sum = 0;

 private:
  ui::Window window_;
  int cells_ = -1;
  // The percentage rounds as printf's does (to even, from the current
  // rounding mode's nearest); its text is made again only when it changes.
  double percent_shown_ = -1;
  std::string percent_text_;
};

}  // namespace archive
