// Boxes: messages, questions with choices, wait windows and text prompts.
// All are popups (class cls::Popup unless given) and centred when row or
// column is -1.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace ui {
// Shows the lines in a box and waits for a key; returns the key. The box is
// closed before returning.
int message_box(Toolkit& tk, int row, int col, const std::vector<std::string>& lines,
                int cls = cls::Popup);
// Shows the box without waiting and hands its window to the caller, who
// keeps it in a ui::Window: Window box(tk, message_open(tk, ...)).
WinId message_open(Toolkit& tk, int row, int col, const std::vector<std::string>& lines,
                   int cls = cls::Popup);
// A one-line wait window ("Sorting, please wait..."), handed over likewise.
WinId wait_window(Toolkit& tk, int row, int col, const std::string& text, int cls = cls::Popup);

// The lines, a blank line and a row of choices. `def` is the 1-based choice
// highlighted first. Left/Right/Tab move, Enter takes the highlighted
// choice, a choice's hot letter (first capital or digit, either case) or a
// click takes it at once. Returns the 1-based choice, 0 on Esc.
int choice_box(Toolkit& tk, int row, int col, const std::vector<std::string>& lines,
               const std::vector<std::string>& choices, int def = 1, const std::string& title = {},
               int cls = cls::Popup);
// "Yes"/"No" choice box: 1 yes, 2 no, 0 Esc.
int yes_no(Toolkit& tk, int row, int col, const std::vector<std::string>& lines,
           bool yes_first = true, int cls = cls::Popup);

// Shows the prompt with an input field of `width` characters below it and
// lets the user edit `text` (it starts with the old value; the first typed
// character replaces it). Returns 13 on Enter, 27 on Esc (text is then left
// as typed so far; callers ignore it).
int text_prompt(Toolkit& tk, int row, int col, const std::string& prompt, std::string& text,
                int width, bool upper = false, int cls = cls::Form);
// The same with a prompt of several lines, the field below the last.
int text_prompt(Toolkit& tk, int row, int col, const std::vector<std::string>& prompt,
                std::string& text, int width, bool upper = false, int cls = cls::Form);
}  // namespace ui
