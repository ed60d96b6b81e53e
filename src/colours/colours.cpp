/*
 * Keeps the program's colour sets in step with the toolkit and lets the user change them. The menu
 * loop picks a set and passes it to the editor loop, which works on a ColourEditor copy and writes
 * it back only on Enter; the menu then hands the table to the window classes if the set belongs to
 * one. Drawing and mouse hits share the same grid constants and name table, so a click lands on
 * what is shown.
 */
#include "colours/colours.h"

#include "ui/boxes.h"
#include "ui/menu.h"

namespace colours {

ColourTable default_colour_table() { return catalog::default_colors(); }

void apply_colours(ui::Toolkit& tk, const ColourTable& sets) {
  // Pairs of set index and window class. Sets missing here never reach the toolkit through this
  // function.
  static constexpr std::array<std::pair<int, int>, 5> kClasses{{{0, ui::cls::Main},
                                                                {1, ui::cls::Banner},
                                                                {3, ui::cls::Menu},
                                                                {4, ui::cls::Popup},
                                                                {5, ui::cls::Form}}};
  for (auto [set, klass] : kClasses) tk.set_class(klass, sets[size_t(set)]);
}

void restore_default_colours(ui::Toolkit& tk, ColourTable& sets) {
  if (tk.colour_display()) sets = default_colour_table();
  apply_colours(tk, sets);
}

// ---------------------------------------------------------------------------
// The editor.

namespace {
// Byte of the set each setting is kept in.
constexpr std::array<size_t, 4> kByteOf{0, 3, 1, 2};

constexpr int kEditorRows = 21, kEditorCols = 67;
constexpr int kGridTop = 4, kGridLeft = 3;
// Backgrounds take every second row, 4 to 18, which leaves a free row between them for the
// marker's horizontal lines.
int grid_row(int background) { return kGridTop + 2 * background; }
// Each sample is two characters wide and followed by a free column for the marker, so foreground
// 15 starts at column 48 and ends at 49.
int grid_col(int foreground) { return kGridLeft + 3 * foreground; }

// Setting names on row 2: column and length.
struct Name {
  int col;
  const char* text;
};
// Indexed by ColourEditor::Setting, so the order must match that enum. Both the highlighting of
// the current name and the hit test in click use these columns.
constexpr std::array<Name, 4> kNames{
    {{9, "Normal"}, {17, "Reverse"}, {26, "Highlight"}, {37, "Border"}}};

void draw_box(ui::Toolkit& tk, ui::WinId w, int top, int left, int bottom, int right,
              uint8_t attr) {
  tk.put_char(w, top, left, 218, attr);
  tk.put_char(w, top, right, 191, attr);
  tk.put_char(w, bottom, left, 192, attr);
  tk.put_char(w, bottom, right, 217, attr);
  for (int c = left + 1; c < right; ++c) {
    tk.put_char(w, top, c, ui::ch::HLine, attr);
    tk.put_char(w, bottom, c, ui::ch::HLine, attr);
  }
  for (int r = top + 1; r < bottom; ++r) {
    tk.put_char(w, r, left, ui::ch::VLine, attr);
    tk.put_char(w, r, right, ui::ch::VLine, attr);
  }
}

// The grid's frame, and line joins: a cell of a line drawing is the set of
// directions its lines leave in.
constexpr int kFrameTop = kGridTop - 1, kFrameBottom = kGridTop + 15;
// The frame lies one cell outside the samples, at rows 3 and 19 and columns 2 and 50, exactly
// where the marker of an outermost colour falls.
constexpr int kFrameLeft = kGridLeft - 1, kFrameRight = kGridLeft + 47;
enum : int { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

// Turns a set of directions into the code page 437 line character. Every pair and every triple has
// a case, so for the outlines drawn here the default is the four-way cross.
uint8_t line_char(int dirs) {
  switch (dirs) {
    case kLeft | kRight:
      return ui::ch::HLine;
    case kUp | kDown:
      return ui::ch::VLine;
    case kDown | kRight:
      return 218;
    case kDown | kLeft:
      return 191;
    case kUp | kRight:
      return 192;
    case kUp | kLeft:
      return 217;
    case kLeft | kRight | kDown:
      return 194;
    case kLeft | kRight | kUp:
      return 193;
    case kUp | kDown | kRight:
      return 195;
    case kUp | kDown | kLeft:
      return 180;
    default:
      return 197;
  }
}

// The directions of a box's outline at (r, c); 0 off the outline.
int box_dirs(int top, int left, int bottom, int right, int r, int c) {
  if (r < top || r > bottom || c < left || c > right) return 0;
  int d = 0;
  // A horizontal edge runs on to both sides except at its ends. The top left corner thus gets only
  // kRight here and kDown from the vertical test below, which makes character 218.
  if (r == top || r == bottom) {
    if (c > left) d |= kLeft;
    if (c < right) d |= kRight;
  }
  if (c == left || c == right) {
    if (r > top) d |= kUp;
    if (r < bottom) d |= kDown;
  }
  return d;
}

// The marker around a grid cell; where it meets the grid's frame the two
// lines are joined, so the frame stays whole.
void draw_marker(ui::Toolkit& tk, ui::WinId w, int row, int col, uint8_t attr) {
  // One cell around the two-character sample. For background 0 and foreground 0 the marker's top
  // right corner is at (3, 5): its left and down join the frame's left and right to give the
  // T-piece 194.
  const int top = row - 1, left = col - 1, bottom = row + 1, right = col + 2;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      const int mine = box_dirs(top, left, bottom, right, r, c);
      // Cells inside the marker are skipped, so the sample stays visible.
      if (mine == 0) continue;
      const int frame = box_dirs(kFrameTop, kFrameLeft, kFrameBottom, kFrameRight, r, c);
      tk.put_char(w, r, c, line_char(mine | frame), attr);
    }
}

// Repaints everything that depends on the editor state. The fill wipes the previous marker, and
// the new one must come after the frame because it replaces frame cells with joined ones.
void draw_editor(ui::Toolkit& tk, ui::WinId w, const ColourEditor& e) {
  ui::ColourSet win = tk.window_colours(w);
  // Setting names.
  tk.print(w, 2, 1, std::string(kEditorCols - 2, ' '), win.normal);
  tk.print(w, 2, 9, "Normal", win.normal);
  // The two blanks put "Highlight" at column 26, where kNames expects it.
  tk.print(w, 2, 17, "Reverse  Highlight", win.normal);
  tk.print(w, 2, 37, "Border", win.normal);
  const Name& current = kNames[size_t(e.setting)];
  tk.print(w, 2, current.col, current.text, win.reverse);
  // The grid and its frame, then the marker over the current colour.
  tk.fill(w, 3, 1, 19, 51, ' ', win.normal);
  draw_box(tk, w, kFrameTop, kFrameLeft, kFrameBottom, kFrameRight, win.border);
  for (int b = 0; b < 8; ++b)
    for (int f = 0; f < 16; ++f) tk.print(w, grid_row(b), grid_col(f), "Aa", uint8_t(b * 16 + f));
  draw_marker(tk, w, grid_row(e.background()), grid_col(e.foreground()), win.highlight);
  // The preview.
  uint8_t normal = e.attr[ColourEditor::Normal], reverse = e.attr[ColourEditor::Reverse];
  uint8_t highlight = e.attr[ColourEditor::Highlight], border = e.attr[ColourEditor::Border];
  tk.fill(w, 4, 52, 14, 64, ' ', normal);
  draw_box(tk, w, 4, 52, 14, 64, border);
  tk.print(w, 6, 54, "Normal", normal);
  tk.print(w, 8, 54, "Reverse", reverse);
  tk.print(w, 10, 54, "Highlight", highlight);
  tk.print(w, 12, 54, "Selection", reverse);
}
}  // namespace

ColourEditor::ColourEditor(const ColourSetBytes& set) {
  // Clearing the top bit limits the background to 0-7, the eight rows of the grid: 0x9F is edited
  // as 0x1F, background 1 and foreground 15. A later store writes the reduced value.
  for (size_t s = 0; s < 4; ++s) attr[s] = set[kByteOf[s]] & 0x7F;
}

void ColourEditor::store(ColourSetBytes& set) const {
  for (size_t s = 0; s < 4; ++s) set[kByteOf[s]] = attr[s];
}

void ColourEditor::pick(int background, int foreground) {
  // Background goes in bits 4-6 and foreground in bits 0-3, so 1 and 14 give 0x1E. Only the
  // current setting changes.
  attr[size_t(setting)] = uint8_t(((background & 7) << 4) | (foreground & 15));
}

bool ColourEditor::click(int row, int col) {
  // The range tests come first, so the remainders are taken of non-negative numbers. Row 8, column
  // 10 is background 2, foreground 2; column 11 is the gap after that sample and does not count as
  // a hit.
  if (row >= kGridTop && row <= grid_row(7) && (row - kGridTop) % 2 == 0 && col >= kGridLeft &&
      col <= grid_col(15) + 1 && (col - kGridLeft) % 3 != 2) {
    pick((row - kGridTop) / 2, (col - kGridLeft) / 3);
    return true;
  }
  if (row != 2) return false;
  for (size_t s = 0; s < kNames.size(); ++s) {
    int length = int(std::char_traits<char>::length(kNames[s].text));
    if (col >= kNames[s].col && col < kNames[s].col + length) {
      setting = int(s);
      return true;
    }
  }
  return false;
}

bool ColourEditor::key(int code) {
  switch (code) {
    case ui::key::Space:
      setting = (setting + 1) % 4;
      return true;
    case ui::key::Up:
      // Adding 7 modulo 8 steps back by one without going negative, so Up from background 0 wraps
      // to 7. Left does the same with 15 modulo 16.
      pick((background() + 7) % 8, foreground());
      return true;
    case ui::key::Down:
      pick((background() + 1) % 8, foreground());
      return true;
    case ui::key::Left:
      pick(background(), (foreground() + 15) % 16);
      return true;
    case ui::key::Right:
      pick(background(), (foreground() + 1) % 16);
      return true;
    default:
      return false;
  }
}

bool edit_colour_set(ui::Toolkit& tk, ColourSetBytes& set, const std::string& title) {
  ui::Window w = ui::Window::sized(tk, -1, -1, kEditorRows, kEditorCols, title, ui::cls::Popup);
  ui::ColourSet win = tk.window_colours(w);
  tk.print(w, 1, -1, "Use SpaceBar to move setting, Cursor Keys to adjust color", win.normal);
  tk.print(w, kEditorRows - 1, -1, ui::cp437(" Press ◄─┘ to Set, Esc to Quit "), win.border);
  ColourEditor e(set);
  ui::Rect r = tk.rect(w);
  for (;;) {
    draw_editor(tk, w, e);
    ui::KeyEvent k = tk.read_event();
    if (k.code == ui::key::Enter) {
      e.store(set);
      return true;
    }
    if (k.code == ui::key::Esc) return false;
    if (k.code == ui::key::Click) {
      // The event's position is made relative to the window's corner, as click expects. The
      // rectangle is read once, before the loop.
      if (!e.click(k.row - r.top, k.col - r.left)) tk.beep();
      continue;
    }
    if (!e.key(k.code)) tk.beep();
  }
}

// ---------------------------------------------------------------------------
// The menu.

void customise_colours(ColourContext& c, int& last) {
  struct Item {
    const char* text;
    const char* hint;
    int set;  // -1: not an editor item
    const char* title;
    // True for exactly the sets listed in apply_colours; for the others there is no window class
    // to update.
    bool apply;
  };
  static const std::array<Item, 12> kItems{{
      {"Menus", "Change all Menu colors", 3, "Set menu colors", true},
      {"Pop-Ups", "Pop-up file selection, general messages, etc", 4, "Pop-Up Colors", true},
      {"User input", "All forms where user input is needed. Ex.  Setup", 5, "User input forms",
       true},
      {"Archive/Restore/Main", "Main background, archive and restore screen", 0,
       "Set Main/Archive/Restore window colors", true},
      {"Copyright Message", "Copyright message on mains screen", 1, "Copyright message", true},
      {"Disk statistics", "Displays free, used, total space", 14, "Disk Statistics", false},
      {"disK mounts", "All disk mount prompts", 13, "Disk Mounts", false},
      {"Thermometers", "Thermometers measuring archive/restore progress", 12, "Thermometers",
       false},
      {"deFault colors", "Restore default colors", -1, nullptr, false},
      {"Help Colors", "Colors on help screens", 11, "Help Colors", false},
      {"teXtured Background", "Select whether you want a textured (░) background", -1, nullptr,
       false},
      {"Exit to main", "Return to the main menu", -1, nullptr, false},
  }};
  ui::Menu m;
  m.row = 3;
  m.col = 11;
  m.title = " Select Colors";
  // Items are numbered from 1 in table order. The choices 9, 11 and 12 are tested by number below,
  // so inserting or moving an entry means changing those tests as well.
  for (size_t i = 0; i < kItems.size(); ++i)
    m.items.emplace_back(kItems[i].text, int(i + 1), ui::cp437(kItems[i].hint));
  for (;;) {
    m.first = last >= 1 && last <= int(kItems.size()) ? last : 1;
    int choice = ui::menu(c.tk, m);
    // Leaving returns before `last` is updated, so the next visit starts on the last real choice
    // instead of the exit item.
    if (choice == 0 || choice == 12) return;
    last = choice;
    const Item& item = kItems[size_t(choice - 1)];
    if (item.set >= 0) {
      edit_colour_set(c.tk, c.sets[size_t(item.set)], item.title);
      if (item.apply) apply_colours(c.tk, c.sets);
    } else if (choice == 9) {
      // Unlike the other choices, restoring the defaults also closes the menu.
      restore_default_colours(c.tk, c.sets);
      return;
    } else if (choice == 11) {
      int answer = ui::yes_no(c.tk, -1, -1, {"Use a textured background?"});
      if (answer == 1) {
        // Stored before the callback runs, so the redraw already sees the new value. An answer
        // other than 1 or 2 changes nothing.
        c.textured = 'Y';
        if (c.redraw_frame) c.redraw_frame("Customize colors");
      } else if (answer == 2) {
        c.textured = 'N';
        if (c.texture_off) c.texture_off();
      }
    }
  }
}
}  // namespace colours
