/*
 * Drives the text-screen toolkit with scripted keys and checks what comes back: return values,
 * edited fields, and the screen as characters and attributes. In most tests a Rig parses the
 * script and starts a toolkit on a headless back end, which hands out one key per wait and keeps
 * the screen shown at that wait. A script must therefore hold every key its test consumes, because
 * a further wait throws base::ProgramExit. Menus and choice boxes number their items from 1 and
 * return 0 for Esc, while pick lists count from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "ui/boxes.h"
#include "ui/cp437.h"
#include "ui/form.h"
#include "ui/harness.h"
#include "ui/headless.h"
#include "ui/menu.h"
#include "ui/picklist.h"

using uitest::Rig;
using namespace ui;

// ---- code page and key script

TEST(Cp437, DrawingCharactersMapBothWays) {
  // Pairs of a code page byte and its Unicode character. Bytes 17 and 24 to 27 lie in the ASCII
  // control range but stand for arrows here, so a conversion that passed low bytes through
  // unchanged would fail.
  struct {
    uint8_t b;
    char32_t u;
  } cases[] = {{176, U'\u2591'}, {219, U'\u2588'},  {24, U'\u2191'},  {25, U'\u2193'},
               {26, U'\u2192'},  {27, U'\u2190'},   {251, U'\u221A'}, {196, U'\u2500'},
               {201, U'\u2554'}, {0xFF, U'\u00A0'}, {'A', U'A'},      {17, U'\u25C4'}};
  for (auto& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.b), c.u) << int(c.b);
    EXPECT_EQ(unicode_to_cp437(c.u), c.b) << int(c.b);
  }
  // cp437() takes UTF-8, where a drawing character is several bytes, and yields one byte a column:
  // ◄ becomes 0x11 (17), ─ becomes 0xC4 (196).
  EXPECT_EQ(cp437("a ░ ◄─┘"), std::string("a \xB0 \x11\xC4\xD9"));
  EXPECT_EQ(cp437_to_utf8(cp437("textured (░)")), "textured (░)");
  // Every byte maps to a distinct code point (a full table).
  std::set<char32_t> seen;
  // Byte 0 is left out, so 255 bytes go in. The set drops duplicates, and its size reaches 255
  // only if no two bytes share a code point.
  for (int b = 1; b < 256; ++b) seen.insert(cp437_to_unicode(uint8_t(b)));
  EXPECT_EQ(seen.size(), 255u);
}

TEST(KeyScript, NamesAndForms) {
  std::string err;
  // Names are accepted in either case. TEXT becomes one step per character, blank included, so
  // "TEXT ab c" gives four, while the empty line and the # line give none. That puts CLICK at
  // index 9 and RUN at index 14, the positions checked below.
  auto s = parse_key_script(
      "ENTER\nesc\nF1\nF10\nALT-F2\nUP\nPGDN\nCTRL-A\nCTRL-Z\nCLICK 3 7\nTEXT ab c\n"
      "RUN true\nx\nSPACE\n\n# comment\nKEY -61\n",
      err);
  ASSERT_EQ(err, "");
  std::vector<int> codes;
  // A RUN step carries a command instead of a key; 1000 marks its place in the list of codes.
  for (auto& st : s) codes.push_back(st.run.empty() ? st.key.code : 1000);
  EXPECT_EQ(codes, (std::vector<int>{13, 27, -59, -68, -105, -72, -81, 1, 26, -2, 'a', 'b', ' ',
                                     'c', 1000, 'x', 32, -61}));
  EXPECT_EQ(s[9].key.row, 3);
  EXPECT_EQ(s[9].key.col, 7);
  EXPECT_EQ(s[14].run, "true");
  // A bad line yields a message and no steps at all. Row 30 is refused because the screen has 25
  // rows, and RUN because it lacks a command.
  for (const char* bad : {"F11X\n", "CLICK 30 1\n", "BOGUS\n", "RUN\n"}) {
    err.clear();
    EXPECT_TRUE(parse_key_script(bad, err).empty());
    EXPECT_NE(err, "") << bad;
  }
}

// The script holds one key, so the second wait finds it empty. The screen is kept before the exit
// is thrown, which is why two screens exist and the last one shows "more".
TEST(Headless, WritesEachScreenAndEndsWith99) {
  Rig rig("a\n");
  rig.tk->print(0, 0, "hello", 0x07);
  EXPECT_EQ(rig.tk->read_key(), 'a');
  rig.tk->print(1, 0, "more", 0x07);
  try {
    rig.tk->read_key();
    FAIL() << "no exit";
  } catch (const base::ProgramExit& e) {
    EXPECT_EQ(e.status, 99);
  }
  ASSERT_EQ(rig.backend->screens().size(), 2u);
  const std::string& s = rig.backend->screens()[1];
  EXPECT_EQ(s.substr(0, 5), "hello");
  // The separator line is five bytes with its newline, the same five that Rig::screen() cuts off.
  EXPECT_EQ(s.substr(s.size() - 5), "----\n");
  // 25 rows of 80 characters, then the separator.
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 26);
  // Screens are UTF-8, so a byte offset equals a column only in a plain ASCII row such as this
  // one.
  EXPECT_EQ(s.find('\n'), 80u);
}

TEST(Headless, RunStepRunsBeforeTheNextKey) {
  std::string err;
  std::vector<std::string> ran;
  // The second argument receives each written screen and the third replaces the running of
  // commands, so no real command is started here.
  auto b = std::make_unique<HeadlessBackend>(parse_key_script("RUN echo hi\nx\n", err), nullptr,
                                             [&](const std::string& c) {
                                               ran.push_back(c);
                                               return 0;
                                             });
  // The toolkit takes ownership of the back end, so the plain pointer has to be fetched before the
  // move.
  HeadlessBackend* hb = b.get();
  Toolkit tk(std::move(b));
  // One read_key() runs the command and then returns 'x'. The RUN step is not a wait of its own,
  // so only one screen is kept.
  EXPECT_EQ(tk.read_key(), 'x');
  EXPECT_EQ(ran, std::vector<std::string>{"echo hi"});
  EXPECT_EQ(hb->screens().size(), 1u);
}

// An operator script run by RUN reads the screen file to see what the
// program asks: the screen it waits on must already be there.
TEST(Headless, RunStepSeesTheWaitingScreen) {
  std::string err;
  std::vector<std::string> written;
  std::vector<std::string> seen_by_run;
  auto b = std::make_unique<HeadlessBackend>(
      parse_key_script("x\nRUN first\nRUN second\ny\n", err),
      [&](const std::string& s) { written.push_back(s); },
      [&](const std::string&) {
        // Records the first six characters of the newest screen, enough for "prompt" or "second".
        // An empty entry would mean the command ran before any screen was written.
        seen_by_run.push_back(written.empty() ? std::string() : written.back().substr(0, 6));
        return 0;
      });
  Toolkit tk(std::move(b));
  tk.print(0, 0, "prompt", 0x07);
  EXPECT_EQ(tk.read_key(), 'x');
  // The RUN steps after x belong to the next wait: they have not run when x is delivered.
  EXPECT_TRUE(seen_by_run.empty());
  tk.print(0, 0, "second", 0x07);
  EXPECT_EQ(tk.read_key(), 'y');
  EXPECT_EQ(seen_by_run, (std::vector<std::string>{"second", "second"}));
  // Two waits, two screens: both commands ran during the second wait and saw the same one.
  EXPECT_EQ(written.size(), 2u);
}

// ---- windows and output

TEST(Windows, CloseRestoresWhatTheyCovered) {
  Rig rig("");
  // A patterned background makes cells that were not restored show up; on a blank screen they
  // could go unnoticed.
  rig.tk->fill(kScreen, 0, 0, 24, 79, ch::Shade, 0x1B);
  Cells before = rig.tk->cells();
  WinId a = rig.tk->open_window(2, 10, 8, 40, "One", cls::Popup);
  rig.tk->print(a, 1, 1, "inside", 0x4F);
  // A position of -1 centres the window: (25 - 5) / 2 = 10 for the row and (80 - 20) / 2 = 30 for
  // the column. Character 201 is the double-line corner ╔.
  WinId b = rig.tk->open_sized(-1, -1, 5, 20, "Two", cls::Menu, Frame::Double);
  Rect rb = rig.tk->rect(b);
  EXPECT_EQ(rb.top, 10);
  EXPECT_EQ(rb.left, 30);
  EXPECT_EQ(rig.tk->cell(rb.top, rb.left).ch, 201);
  rig.tk->close_window(b);
  rig.tk->close_window(a);
  EXPECT_TRUE(rig.tk->cells() == before);
}

TEST(Windows, HideAndShowKeepContents) {
  Rig rig("");
  rig.tk->print(5, 5, "under", 0x07);
  WinId w = rig.tk->open_window(4, 2, 7, 30, "T", cls::Popup);
  // Window row 1, column 3 is screen row 5, column 5, exactly over "under". Hiding must bring that
  // word back, and after the move to 10, 40 the content must appear at row 11, column 43.
  rig.tk->print(w, 1, 3, "content", 0x4E);
  Cells shown = rig.tk->cells();
  rig.tk->hide_window(w);
  EXPECT_EQ(rig.row(5).substr(5, 5), "under");
  rig.tk->show_window(w);
  EXPECT_TRUE(rig.tk->cells() == shown);
  rig.tk->move_window(w, 10, 40);
  EXPECT_EQ(rig.row(5).substr(5, 5), "under");
  EXPECT_EQ(rig.row(11).substr(43, 7), "content");
}

TEST(Output, CentringClippingScrolling) {
  Rig rig("");
  // Column -1 centres the text: (80 - 4) / 2 = 38.
  rig.tk->print(3, -1, "abcd", 0x07);
  EXPECT_EQ(rig.row(3).substr(38, 4), "abcd");
  WinId w = rig.tk->open_window(0, 0, 4, 9, {}, cls::Popup);
  // The window ends at column 9, so columns 5 to 9 take "12345"; the blank checked after it is
  // column 10, outside the window.
  rig.tk->print(w, 1, 5, "123456789", 0x07);  // clipped at the window's right edge
  EXPECT_EQ(rig.row(1).substr(5, 6), "12345 ");
  rig.tk->print(w, 2, 1, "row2", 0x07);
  rig.tk->print(w, 3, 1, "row3", 0x07);
  // Moves rows 1 to 3 up by one: row 1 is lost and row 3 is left blank.
  rig.tk->scroll(w, 1, 1, 3, 8, 1, 0x07);
  EXPECT_EQ(rig.row(1).substr(1, 4), "row2");
  EXPECT_EQ(rig.row(2).substr(1, 4), "row3");
  EXPECT_EQ(rig.row(3).substr(1, 4), "    ");
  rig.tk->print(-5, 100, "x", 0x07);  // off screen: ignored
  // Only columns 78 and 79 remain, so "z" is dropped and does not wrap.
  rig.tk->print(24, 78, "xyz", 0x07);
  EXPECT_EQ(rig.row(24).substr(78), "xy");
}

TEST(Output, DumpShowsAttributes) {
  Rig rig("");
  rig.tk->print(0, 0, "AB", 0x70);
  std::string d = rig.tk->dump_with_attributes();
  std::string first = d.substr(0, d.find('\n'));
  // A dump line holds 80 characters, one separating character, then two hex digits per cell.
  // Offset 81 is thus the first attribute: 70 and 70 for "AB", then 07 for the untouched cell.
  EXPECT_EQ(first.substr(0, 2), "AB");
  EXPECT_EQ(first.substr(81, 6), "707007");
}

// ---- menus

std::vector<MenuItem> main_items() {
  // The first capitals A, R, L, S, U, H and E are all different, so a hot key picks exactly one
  // item. The menu tests depend on this order and on there being seven items.
  return {{"Archive files to diskette..."},
          {"Restore files from diskette"},
          {"List archived files"},
          {"Set up"},
          {"Utilities..."},
          {"Help"},
          {"Exit"}};
}

TEST(MenuTest, KeysChooseItems) {
  // `first` is the item highlighted at the start. The frame's top border is on row 5, so items
  // start on row 6 and a click on row 8 hits the third.
  struct Case {
    const char* script;
    int first;
    int expect;
  } cases[] = {
      {"r\n", 1, 2},                  // hot key, lower case
      {"U\n", 1, 5},                  // hot key, upper case
      {"ENTER\n", 1, 1},              // Enter on the first item
      {"DOWN\nDOWN\nENTER\n", 1, 3},  // arrows
      {"UP\nENTER\n", 1, 7},          // Up from the first wraps to the last
      {"ENTER\n", 4, 4},              // first highlighted item
      {"ESC\n", 1, 0},
      {"z\nq\nENTER\n", 1, 1},  // unknown letters beep and do nothing
      {"CLICK 8 8\n", 1, 3},    // mouse on the third item (rows 6.. inside)
  };
  for (auto& c : cases) {
    Rig rig(c.script);
    Menu m{5, 5, "Main Menu", main_items(), c.first};
    EXPECT_EQ(menu(*rig.tk, m), c.expect) << c.script;
  }
}

TEST(MenuTest, FirstCapitalIsTheHotKeyAndTheFirstMatchWins) {
  // One script serves both menus: c goes to the first, p to the second. "Prepare" and "Pack" share
  // the letter P, and the earlier item wins.
  Rig rig("c\np\n");
  Menu m{8,
         5,
         "Select Archive type",
         {{"Select files manually"}, {"sCan files automatically"}, {"Quit to main"}}};
  EXPECT_EQ(menu(*rig.tk, m), 2);
  Menu u{3,
         1,
         "Utilties",
         {{"Remove files after archival"},
          {"Prepare files for auto-restore"},
          {"Pack the archive index"}}};
  EXPECT_EQ(menu(*rig.tk, u), 2);
  EXPECT_EQ(hot_letter("daTe order"), 'T');
  EXPECT_EQ(hot_letter("lPt2"), 'P');
  // With no capital in the text, a digit can be the hot letter.
  EXPECT_EQ(hot_letter("no caps 9"), '9');
}

TEST(MenuTest, HighlightBarAndRestoredScreen) {
  Rig rig("DOWN\nESC\n");
  std::vector<std::string> attrs;
  // The sink receives the attributes at each key wait: index 0 before DOWN, index 1 after it.
  rig.backend->attrs_sink = [&](const std::string& s) { attrs.push_back(s); };
  rig.tk->fill(kScreen, 0, 0, 24, 79, ch::Shade, 0x1B);
  Cells before = rig.tk->cells();
  Menu m{5, 5, "Main Menu", main_items()};
  int last = 0;
  EXPECT_EQ(menu(*rig.tk, m, &last), 0);
  // Esc returns 0, yet `last` still reports where the bar stood.
  EXPECT_EQ(last, 2);
  EXPECT_TRUE(rig.tk->cells() == before);
  // Attribute rows at the second wait: the bar is on row 7 (second item).
  ASSERT_EQ(attrs.size(), 2u);
  auto attr_at = [&](int row, int col) {
    // Skips `row` newlines, then takes the two hex digits of the cell: column 8 is at offset 16 of
    // its line.
    size_t line = 0, pos = 0;
    while (line < size_t(row)) pos = attrs[1].find('\n', pos) + 1, ++line;
    return std::stoi(attrs[1].substr(pos + size_t(col) * 2, 2), nullptr, 16);
  };
  ColourSet cs = rig.tk->colours(cls::Menu);
  // Column 8 is the second letter of "Restore", away from the hot letter in column 7, so this
  // checks the bar's own colour.
  EXPECT_EQ(attr_at(7, 8), cs.reverse);
  EXPECT_EQ(attr_at(6, 10), cs.normal);
  EXPECT_EQ(attr_at(6, 7), cs.highlight);  // hot letter 'A' of the first item
  EXPECT_NE(rig.screen(1).find("Restore files from diskette"), std::string::npos);
}

TEST(MenuTest, HotKeysRunInsideAndSkipTheMenu) {
  // The first F1 interrupts the menu and runs the handler, and the second closes the handler's
  // box. The menu then ignores x, moves down and chooses item 2.
  Rig rig("F1\nF1\nx\nDOWN\nENTER\n");
  int calls = 0;
  rig.tk->set_hot_key(key::F1, [&] {
    ++calls;
    // Inside its own handler F1 is an ordinary key: it closes the box.
    EXPECT_EQ(message_box(*rig.tk, -1, -1, {"help not available"}), key::F1);
  });
  Menu m{5, 5, "Main Menu", main_items()};
  EXPECT_EQ(menu(*rig.tk, m), 2);
  EXPECT_EQ(calls, 1);
}

// ---- forms

Form sample_form() {
  // Window at row 4, column 1 and values at column 40 inside it, so the fields' values sit on
  // screen rows 5 to 7, column 41. The cursor checks rely on these numbers.
  Form f;
  f.row = 4;
  f.col = 1;
  f.title = "Defaults";
  f.hint = "Press F10 when finished or ESC to abort";
  Field drive;
  drive.row = 1;
  drive.col = 40;
  drive.width = 1;
  drive.flags = kUpper;
  drive.label = "Drive to archive to/from.....";
  drive.text = "A";
  Field level;
  level.row = 2;
  level.col = 40;
  level.type = Field::Type::Choice;
  level.label = "Level of compression desired";
  level.choices = {"None", "Minimum", "Standard", "Maximum"};
  Field sounds;
  sounds.row = 3;
  sounds.col = 40;
  sounds.type = Field::Type::YesNo;
  sounds.label = "Sounds?";
  sounds.yes_no = 'Y';
  f.fields = {drive, level, sounds};
  return f;
}

TEST(FormTest, EditsEveryKindOfField) {
  // Enter moves on to the next field: c goes into the drive, two RIGHTs take the choice from index
  // 0 to 2, n sets the last field and F10 finishes.
  Rig rig("c\nENTER\nRIGHT\nRIGHT\nENTER\nn\nF10\n");
  Form f = sample_form();
  EXPECT_EQ(form(*rig.tk, f), key::F10);
  EXPECT_EQ(f.fields[0].text, "C");  // upper-cased as typed
  EXPECT_EQ(f.fields[1].index, 2);
  EXPECT_EQ(f.fields[2].yes_no, 'N');
  // Hint in the bottom border, label just left of the value column.
  std::string s = rig.screen(0);
  EXPECT_NE(s.find("Press F10 when finished or ESC to abort"), std::string::npos);
  EXPECT_EQ(rig.tk->cells()[0].ch, ' ');  // window closed again
}

TEST(FormTest, ValidationHookKeepsTheCursor) {
  // Field 0 refuses anything but A..C: "q" then Enter stays, the next key
  // edits field 0 again; F10 is refused too while the field is invalid.
  Rig rig("q\nENTER\nF2\nF10\nb\nENTER\nF2\nSPACE\nF10\n");
  Form f = sample_form();
  std::vector<Cursor> cursors;
  // As a hot key, F2 runs this handler in the middle of the form, which lets the test sample the
  // cursor without ending or editing anything.
  rig.tk->set_hot_key(key::F2, [&] { cursors.push_back(rig.tk->cursor()); });
  std::vector<int> checked;
  f.check = [&](int i, std::vector<Field>& fl) {
    checked.push_back(i);
    // A nonzero result refuses the field. The comparison works on upper-cased text, so a typed b
    // arrives as "B" and passes; "Q" and an empty text are refused.
    if (i == 0 && (fl[0].text < "A" || fl[0].text > "C")) return 2;
    return 0;
  };
  EXPECT_EQ(form(*rig.tk, f), key::F10);
  EXPECT_EQ(f.fields[0].text, "B");
  EXPECT_EQ(f.fields[1].index, 1);  // Space in field 1 after leaving field 0
  // The hook runs when a field is left: Enter and F10 with "Q", Enter with "B", then the final
  // F10, which checks only the current field 1.
  EXPECT_EQ(checked, (std::vector<int>{0, 0, 0, 1}));
  // While refused, the cursor stayed on field 0's value (window row 4 + 1,
  // column 1 + 40); once accepted it moved to field 1.
  ASSERT_EQ(cursors.size(), 2u);
  EXPECT_EQ(cursors[0].row, 5);
  EXPECT_EQ(cursors[0].col, 41);
  EXPECT_TRUE(cursors[0].visible);
  EXPECT_EQ(cursors[1].row, 6);
  EXPECT_EQ(cursors[1].col, 41);
}

TEST(FormTest, EscReturnsZero) {
  Rig rig("x\nESC\n");
  Form f = sample_form();
  EXPECT_EQ(form(*rig.tk, f), 0);
}

// ---- boxes

TEST(Boxes, ChoiceBoxAndYesNo) {
  // `def` is the choice highlighted at first. LEFT from the first choice wraps round to the last.
  struct Case {
    const char* script;
    int def;
    int expect;
  } cases[] = {{"ENTER\n", 1, 1}, {"ENTER\n", 2, 2}, {"RIGHT\nENTER\n", 1, 2}, {"n\n", 1, 2},
               {"Y\n", 2, 1},     {"ESC\n", 1, 0},   {"LEFT\nENTER\n", 1, 2}};
  for (auto& c : cases) {
    Rig rig(c.script);
    EXPECT_EQ(choice_box(*rig.tk, -1, -1, {"Do you want to save the options to disk?"},
                         {"Yes", "No"}, c.def),
              c.expect)
        << c.script;
  }
  Rig rig("p\n");
  EXPECT_EQ(choice_box(*rig.tk, -1, -1, {"Select which printer you would like to use."},
                       {"Lpt1", "lPt2", "prN"}),
            2);
}

// Six choices with three blanks between them would make a row of 79
// columns; they close up to one blank, and the choices and the two text
// lines stay inside the borders.
TEST(Boxes, SixChoicesAndTheirLinesKeepInsideTheBorders) {
  Rig rig("ESC\n");
  const std::vector<std::string> lines{"File EMPTY.TXT already exists.  Ok to replace?",
                                       "On disk 15/06/20 / 10:30a, in archives 15/06/20 / 10:30a"};
  choice_box(*rig.tk, -1, -1, lines,
             {"Yes", "No", "Update", "Cont. update", "cont. Replace", "cont. nO replace"});
  // The screen as shown while the box waited, one UTF-8 line a row.
  std::istringstream screen(rig.screen(0));
  // The checks below run only on rows that match, so a screen without those rows would pass
  // unnoticed. The count demands two text rows and one row of choices.
  int found = 0;
  for (std::string row; std::getline(screen, row);) {
    for (const std::string& l : lines) {
      if (row.find(l) == std::string::npos) continue;
      ++found;
      // As in every box: border, blank, text, and the border after it.
      EXPECT_NE(row.find("\u2502 " + l), std::string::npos) << row;
      EXPECT_NE(row.find("\u2502", row.find(l) + l.size()), std::string::npos) << row;
    }
    if (row.find(" Yes ") == std::string::npos) continue;
    ++found;
    // These are byte offsets in UTF-8, where a border takes several bytes; only their order is
    // compared, not their distance.
    const size_t left = row.find("\u2502"), yes = row.find(" Yes "),
                 last = row.find(" cont. nO replace ");
    EXPECT_LT(left, yes) << row;
    EXPECT_NE(last, std::string::npos) << row;
    EXPECT_NE(row.find("\u2502", last), std::string::npos) << row;
  }
  EXPECT_EQ(found, 3);
}

TEST(Boxes, MessageBoxWaitsAndReturnsTheKey) {
  Rig rig("x\n");
  EXPECT_EQ(message_box(*rig.tk, -1, -1, {"Index successfully restored"}), 'x');
  EXPECT_NE(rig.screen(0).find("Index successfully restored"), std::string::npos);
  // Unlike message_box(), this returns without reading a key; the script is already used up here.
  // The caller closes the window through the returned id.
  WinId w = wait_window(*rig.tk, -1, -1, "Sorting, please wait...");
  EXPECT_NE(rig.tk->text().find("Sorting, please wait..."), std::string::npos);
  rig.tk->close_window(w);
  EXPECT_EQ(rig.tk->text().find("Sorting"), std::string::npos);
}

TEST(Boxes, TextPromptEditsAndEscapes) {
  {
    Rig rig("TEXT dir\nENTER\n");
    std::string t = "old";
    EXPECT_EQ(text_prompt(*rig.tk, 16, 1, "Enter DOS command to execute:", t, 73), 13);
    EXPECT_EQ(t, "dir");  // the first typed key replaces the offered text
  }
  {
    // END keeps the offered text and moves behind it, so typing appends: "dir/w", then Backspace
    // leaves "dir/".
    Rig rig("END\nTEXT /w\nBACKSPACE\nENTER\n");
    std::string t = "dir";
    EXPECT_EQ(text_prompt(*rig.tk, -1, -1, "Enter", t, 8), 13);
    EXPECT_EQ(t, "dir/");
  }
  {
    Rig rig("TEXT 123456789\nENTER\n");
    std::string t;
    EXPECT_EQ(text_prompt(*rig.tk, -1, -1, "Enter archive expiration date:", t, 8), 13);
    EXPECT_EQ(t, "12345678");  // no more than the width
  }
  // Esc comes back as its key code 27 here, whereas menu() and form() return 0.
  Rig rig("a\nESC\n");
  std::string t;
  EXPECT_EQ(text_prompt(*rig.tk, -1, -1, "Enter", t, 8), 27);
}

// ---- pick lists

TEST(PickListTest, MovesScrollsAndReportsTheKey) {
  std::vector<std::string> entries;
  for (int i = 1; i <= 30; ++i) entries.push_back("entry " + std::to_string(i));
  // `index` counts from 0. Rows 2 to 13 include the borders, leaving ten entries visible, so PGDN
  // goes from 0 to 10. UP at the top stays there, where a menu would wrap. The first entry is on
  // row 3, so a click on row 5 means index 2.
  struct Case {
    const char* script;
    int index;
    int key;
  } cases[] = {
      {"ENTER\n", 0, 13},
      {"DOWN\nDOWN\nENTER\n", 2, 13},
      {"END\nENTER\n", 29, 13},
      {"PGDN\nF10\n", 10, -68},
      {"END\nUP\nESC\n", 28, 27},
      {"HOME\nUP\nENTER\n", 0, 13},
      {"CLICK 5 20\nCLICK 5 20\n", 2, 13},  // first click moves, second chooses
  };
  for (auto& c : cases) {
    Rig rig(c.script);
    // F10 ends the list because it is among the keys passed in; Enter chooses without being
    // listed.
    PickResult r = pick_strings(*rig.tk, 2, 10, 13, 60, "Diskettes", entries, {key::Esc, key::F10});
    EXPECT_EQ(r.index, c.index) << c.script;
    EXPECT_EQ(r.key, c.key) << c.script;
  }
}

TEST(PickListTest, ScrollsToShowTheCurrentEntryAndHighlightsIt) {
  std::vector<std::string> entries;
  for (int i = 1; i <= 30; ++i) entries.push_back("entry " + std::to_string(i));
  Rig rig("END\nESC\n");
  pick_strings(*rig.tk, 2, 10, 13, 60, "List", entries);  // 10 visible rows
  // At the second wait the last ten entries show, the last one reversed.
  std::string s = rig.screen(1);
  EXPECT_NE(s.find("entry 21"), std::string::npos);
  EXPECT_EQ(s.find("entry 20 "), std::string::npos);
}

TEST(PickListTest, CallerKeysAndEmptyList) {
  Rig rig("SPACE\nSPACE\nx\n");
  std::vector<bool> tagged(5, false);
  PickList l;
  l.count = 5;
  l.line = [](int i) { return "file" + std::to_string(i); };
  // The current entry's colour takes precedence over the tag colour.
  l.attr = [&](int i, bool cur) -> uint8_t {
    return cur ? 0x70 : (tagged[size_t(i)] ? 0x4F : 0x4E);
  };
  l.on_key = [&](int k, PickList& pl) {
    if (k == ' ') {
      tagged[size_t(pl.current)] = !tagged[size_t(pl.current)];
      // Stops at the last entry, which keeps `current` a valid index into `tagged`. Two spaces tag
      // entries 0 and 1 and leave the bar on 2, the index returned when x ends the list.
      if (pl.current + 1 < pl.count) ++pl.current;
      return PickAction::Redraw;
    }
    if (k == 'x') return PickAction::End;
    // Leaves any other key to the list's own handling.
    return PickAction::NotMine;
  };
  PickResult r = pick(*rig.tk, l);
  EXPECT_EQ(r.key, 'x');
  EXPECT_EQ(r.index, 2);
  EXPECT_EQ(tagged, (std::vector<bool>{true, true, false, false, false}));

  // With no entries and no callbacks set, the movement keys must do nothing harmful. Enter then
  // gives -1, since 0 would name a first entry.
  Rig e("DOWN\nEND\nPGDN\nENTER\n");
  PickList none;
  EXPECT_EQ(pick(*e.tk, none).index, -1);
}
