/*
 * Runs a scrolling list in a popup window and turns keys and clicks into moves, tags, sorting,
 * printing and result codes. Its lines come either from an array handed to open_list or, when that
 * pointer is null, from the catalogue selection `sel`, formatted on demand. open_list sizes the
 * window and enters run, which redraws, reads one event and offers it to the exit keys, then move,
 * tag_key and the key handler of the source. `first` and `current` outlive the window, so a later
 * open_list resumes there. A separate panel at the screen's foot keeps figures of the tagged
 * bytes.
 */
#include "restore/list_browser.h"

#include <algorithm>
#include <cstdlib>

#include "archive/member.h"
#include "archive/zip.h"
#include "base/scoped_value.h"
#include "base/text.h"
#include "base/text_format.h"
#include "dates/dates.h"
#include "dos/dos.h"
#include "dos/handle.h"
#include "ui/boxes.h"
#include "ui/cp437.h"
#include "ui/menu.h"

namespace restore {

namespace {
// Indexed by view - 1. The spacing follows the field widths in format_line, so a change to one
// needs the same change in the other.
constexpr const char* kHeaders[kViews] = {
    "Name          Date      Time      Size       Path  ",
    "Name          ArcDate   ArcTime   ArcSize   Size   Ratio   Disk",
    "Name          Description",
    "Name          Group Name        ExpDate     Disk: Start End     Offset",
};
// Ends every line format_line makes, so the blanks also go out with a printed listing.
const std::string kTail(59, ' ');

std::string date_text(uint16_t date) {
  std::string d, t;
  dates::DATETEXT(date, 0, d, t);
  return d;
}
// A zero date is replaced by 0x21, the DOS date word for 1 January 1980 (month 1 << 5 | day 1), so
// the time is always formatted beside a valid date. The date text is dropped.
std::string time_text(uint16_t date, uint16_t time) {
  std::string d, t;
  dates::DATETEXT(date == 0 ? uint16_t(0x21) : date, time, d, t);
  return t;
}
}  // namespace

// Percent saved: 1000 bytes packed to 250 give 100 - 25 = 75. A file that grew gives its packed
// size as a percentage instead: 1000 to 1200 makes v = -20 and the result 100 + 20 = 120, so
// values above 100 mean growth. The product is taken in 64 bits because 100 * csize can exceed 32;
// an empty file returns early to avoid dividing by zero.
int ratio(int32_t fsize, int32_t csize) {
  if (fsize == 0) return 0;
  const int64_t v = 100 - int64_t(100) * csize / fsize;
  return int(v < 0 ? 100 - v : v);
}

// Views outside 1 to kViews are clamped, so the table is never read out of bounds.
const char* column_header(int view) { return kHeaders[std::clamp(view, 1, kViews) - 1]; }

std::string format_line(const catalog::FILEINDX& rec, int view, const GroupName& group_name) {
  const std::string name = catalog::text_of(rec.filename);
  std::string out;
  switch (view) {
    default:
    case 1:
      // The precision in "%-.24s" cuts the path to its first 24 characters, which keeps a deep
      // path from stretching the line.
      out = base::strprintf("%-13s  %-8s  %-8s  %-9ld  %-.24s", name.c_str(),
                            date_text(rec.fdate).c_str(), time_text(rec.fdate, rec.ftime).c_str(),
                            long(rec.fsize), rec.path.c_str());
      break;
    case 2:
      out = base::strprintf("%-13s  %-8s  %-8s  %-8ld  %-8ld  %3d%%    %d", name.c_str(),
                            date_text(rec.arcdate).c_str(),
                            time_text(rec.arcdate, rec.arctime).c_str(), long(rec.csize),
                            long(rec.fsize), ratio(rec.fsize, rec.csize), int(rec.disknbr));
      break;
    case 3:
      out = base::strprintf("%-13s  %-.55s", name.c_str(), rec.desc.c_str());
      break;
    // The group name comes from the caller's lookup. With no lookup set, or when it returns false,
    // the second format prints blanks in its place and the line is still complete.
    case 4: {
      std::string group;
      if (group_name && group_name(rec.groupid, group))
        out = base::strprintf("%-13s %-14s    %-8s             %3d %3d  %8ld", name.c_str(),
                              group.c_str(), date_text(rec.expdt).c_str(), int(rec.disknbr),
                              int(rec.ldisknbr), long(rec.offset));
      else
        out = base::strprintf("%-13s                   %-8s             %3d %3d  %8ld",
                              name.c_str(), date_text(rec.expdt).c_str(), int(rec.disknbr),
                              int(rec.ldisknbr), long(rec.offset));
      break;
    }
  }
  return out + kTail;
}

std::string host_name_text(dos::Dos& dos, const catalog::FILEINDX& rec) {
  return host_name_text(dos, rec.path, catalog::text_of(rec.filename));
}

// `dir` must look like "C:\" or "C:\DATA\", closing backslash included; anything else gives an
// empty result, which callers take as "no host name". The length test comes first so that dir[1]
// exists.
std::string host_name_text(dos::Dos& dos, const std::string& dir, const std::string& name) {
  if (dir.size() < 3 || dir[1] != ':' || dir.back() != '\\') return {};
  // Only fixed drives have host names; a diskette drive is not asked (it
  // may hold no disk).
  const char letter = base::upper(dir[0]);
  dos::Drive* drive = dos.drive_exists(letter) ? dos.drive(letter) : nullptr;
  if (!drive || drive->removable()) return {};
  std::string file, dirs;
  archive::host_strings(dos, dir, name, file, dirs);
  // Both parts empty means there is nothing to show. If only the directories have host names, the
  // DOS name stands in for the file: dirs "My Data" and name "A.TXT" give "My Data/A.TXT".
  if (file.empty() && dirs.empty()) return {};
  if (file.empty()) file = name;
  return dirs.empty() ? file : dirs + "/" + file;
}

// ---------------------------------------------------------------------------
// The browser.

int ListBrowser::count() const { return entries_ ? int(entries_->size()) : (sel ? sel->count : 0); }

// `i` must be below count(); it is not checked here. For the catalogue the raw record is read and
// its tag byte tested, so the answer follows the selection itself and not a copy.
bool ListBrowser::tagged(int i) {
  if (entries_) return (*entries_)[size_t(i)].tag != 0;
  catalog::FileRecord buf{};
  sel->RESTRETREC(i, buf);
  return buf[catalog::fidx::kTag] != 0;
}

// Array entries carry their text ready made; catalogue lines are built anew at each draw, so a
// changed view_ shows at the next one.
std::string ListBrowser::line_of(int i) {
  if (entries_) return (*entries_)[size_t(i)].text;
  return format_line(sel->record(i), view_, group_name);
}

void ListBrowser::draw_borders() {
  ui::Toolkit& tk = p_.screen;
  const ui::ColourSet c = tk.window_colours(win_);
  const int width = width_ + 2;
  if (entries_) {
    tk.draw_frame(win_, title_);
  } else {
    // The column titles take the top border from column 3. The window
    // title stays centred when it clears them; beside a short set of
    // titles it is centred in the border that is left; over a long one
    // the column titles win.
    const std::string header = column_header(view_);
    // Example with width 80 and the 25-character titles of view 3: header_end is 28. A
    // 20-character title centres at 30, clear of the titles, and stays there. One of 30 would
    // start at 25, so it moves beside them: room is 80 - 2 - 29 = 49 and it starts at 29 + 19 / 2
    // = 38.
    const int title_len = int(title_.size());
    const int header_end = 3 + int(header.size());
    const int centred = (width - title_len) / 2;
    // Border columns after the titles and a gap, short of the one beside
    // the corner: the title never touches the corner.
    const int room = width - 2 - (header_end + 1);
    const bool beside = centred <= header_end && room >= title_len;
    // The frame goes first, since the column titles are printed over its top border and over a
    // title that fits nowhere else.
    tk.draw_frame(win_, beside ? std::string() : title_);
    tk.print(win_, 0, 3, header, c.border);
    if (beside) tk.print(win_, 0, header_end + 1 + (room - title_len) / 2, title_, c.border);
  }
  std::string legend;
  legend += char(ui::ch::ArrowUp);
  legend += char(ui::ch::ArrowDown);
  legend += list_only ? " scrolls, Press ESC to exit" : " scrolls, F10 accepts, ESC exits";
  // The legend is left out when it would not leave both corners of the bottom border free.
  if (int(legend.size()) + 2 <= width)
    tk.print(win_, rows_ + 1, (width - int(legend.size())) / 2, legend, c.border);
  // "On " is padded to three characters so that it fully overwrites "Off" when F8 switches the
  // indicator.
  if (manual) tk.print(win_, 0, 2, hooks.indicator ? "On " : "Off", c.border);
}

void ListBrowser::draw() {
  ui::Toolkit& tk = p_.screen;
  const ui::ColourSet c = tk.window_colours(win_);
  const int n = count();
  for (int r = 0; r < rows_; ++r) {
    const int i = first + r;
    // Rows past the end are blanked, which clears what an earlier, longer list or page left there.
    if (i >= n) {
      tk.print_row(win_, r + 1, "", c.normal);
      continue;
    }
    const bool t = tagged(i);
    std::string text;
    text += t ? char(ui::ch::Check) : ' ';
    text += ' ';
    text += line_of(i);
    uint8_t attr = c.normal;
    // The current line's colour is set last and wins, so on that line only the check mark tells
    // whether it is tagged.
    if (t || (entries_ && (*entries_)[size_t(i)].directory())) attr = c.highlight;
    if (i == current) attr = c.reverse;
    tk.print_row(win_, r + 1, text, attr);
  }
  show_host_name();
}

// A row of its own, below the list, opened only while there is a host name
// to show, so the view is otherwise the same.
void ListBrowser::show_host_name() {
  // A negative host_row turns the feature off. Array entries also need the host_name hook,
  // catalogue lines a selection.
  if (host_row < 0 || (entries_ ? !hooks.host_name : !sel)) return;
  ui::Toolkit& tk = p_.screen;
  std::string name, key, host;
  if (current < count()) {
    if (entries_) {
      // The line starts with the DOS name (a pseudo entry has no host name).
      const std::string& text = (*entries_)[size_t(current)].text;
      name = text.substr(0, std::min(text.find(' '), text.size()));
      // draw comes here after every event, so the key spares a new lookup while the same line
      // stays current. The index is part of it because two entries may have the same text.
      key = "entry " + std::to_string(current) + " " + text;
      if (key == host_shown_for_) return;
      host = hooks.host_name(current);
    } else {
      const catalog::FILEINDX rec = sel->record(current);
      name = catalog::text_of(rec.filename);
      key = rec.path + name;
      if (key == host_shown_for_) return;
      host = host_name_text(p_.dos, rec);
    }
  }
  // An empty list arrives here with key and host both empty, which closes a row left from before.
  host_shown_for_ = key;
  if (host.empty()) {
    host_win_.close();
    return;
  }
  if (!host_win_.is_open())
    host_win_ =
        ui::Window::open(tk, host_row, 0, host_row, 79, {}, ui::cls::Popup, ui::Frame::None);
  // The lead takes 27 columns for a DOS name of up to 12 characters, which leaves 53 of the 80 for
  // the host name.
  const std::string lead = base::strprintf(" %-12s  Host name:  ", name.c_str());
  tk.print_row(host_win_, 0, lead + ui::cp437_fitted(host, 80 - lead.size()),
               tk.window_colours(host_win_).normal);
}

// Moves down one line and stops at the last. Leaving the bottom row scrolls by one: with 10 rows
// and first 0, going from 9 to 10 sets first to 1.
void ListBrowser::next() {
  const int n = count();
  if (current + 1 < n) {
    ++current;
    if (current >= first + rows_) first = current - rows_ + 1;
  }
}

// `how` is 0 to untag, 1 to tag, 2 to toggle; an index outside the list is ignored.
void ListBrowser::set_tag(int i, int how) {
  if (i < 0 || i >= count()) return;
  if (entries_) {
    ListEntry& e = (*entries_)[size_t(i)];
    const int want = how == 2 ? !e.tag : how;
    // Returning here when nothing changes keeps the hooks to real changes, so a caller that counts
    // in them does not count a file twice.
    if (want == e.tag) return;
    if (want) {
      // The check runs before the tag is set and can refuse it; the untag step runs after the tag
      // is cleared and cannot.
      if (hooks.tag_check && !hooks.tag_check(i)) return;
      e.tag = 1;
    } else {
      e.tag = 0;
      if (hooks.untag_step) hooks.untag_step(i);
    }
    return;
  }
  if (how == 2)
    sel->toggle(i);
  else if (how == 1)
    sel->tag(i);
  else
    sel->untag(i);
}

// Each line goes through set_tag, so for array entries the tag check may still refuse single
// files. Directories are skipped, and the position returns to the top.
void ListBrowser::tag_all(bool on) {
  ui::Toolkit& tk = p_.screen;
  ui::Window w(
      tk, ui::wait_window(tk, -1, -1,
                          on ? "Tagging all, please wait" : "Now untagging all, please wait..."));
  for (int i = 0; i < count(); ++i) {
    if (entries_ && (*entries_)[size_t(i)].directory()) continue;
    set_tag(i, on ? 1 : 0);
  }
  current = first = 0;
}

namespace {
// The sort menu's item (1 to 5), 0 or less when left; its help topic holds
// while it is shown.
int choose_sort_order(shell::Program& p) {
  const base::ScopedValue topic(p.help_topic, base::topic::SortOrder);
  ui::Menu m(-1, -1, "Change Sort order",
             {{"Name order"},
              {"Directory order"},
              {"daTe order"},
              {"Archive date order"},
              {"Volume/offset order"}});
  return ui::menu(p.screen, m);
}
}  // namespace

void ListBrowser::sort_menu() {
  const int item = choose_sort_order(p_);
  if (item <= 0) return;
  // Item 1 is Order::MenuName and the others follow by number, so the enum must keep the menu's
  // sequence: item 3 gives MenuName + 2.
  sel->sort(Order(int(Order::MenuName) + item - 1));
  current = first = 0;
}

// Prints every record of the selection, tagged or not, in the view now on show. It reads `sel`, so
// it serves the catalogue only.
void ListBrowser::print_list() {
  ui::Toolkit& tk = p_.screen;
  dos::Dos& dos = p_.dos;
  const int choice = ui::choice_box(
      tk, -1, -1,
      {"Select which printer you would like to use.",
       "Verify the printer is turned on and on-line.", " ", "    Press ESC to quit this operation"},
      {"Lpt1", "lPt2", "prN"}, 1);
  if (choice <= 0) return;
  static const char* const kDevices[] = {"Lpt1", "lPt2", "prN"};
  dos::Handle printer(dos);
  if (printer.open(kDevices[choice - 1], dos::OpenMode::Write) != 0) {
    ui::message_box(tk, -1, -1, {"Error opening printer"});
    return;
  }
  ui::Window w(tk, ui::wait_window(tk, -1, -1, "Printing, please wait..."));
  // Text mode: every line break goes out as CR LF.
  auto put = [&](const std::string& text) {
    std::string out;
    for (char ch : text) {
      if (ch == '\n') out += '\r';
      out += ch;
    }
    // A write can succeed and still take fewer bytes than asked, as on a full disk; the count is
    // compared so that this also counts as failure.
    uint32_t written = 0;
    return dos.write(printer.get(), out.data(), uint32_t(out.size()), written) == 0 &&
           written == out.size();
  };
  std::string today;
  dates::TODAYTEXT(dos, today);
  bool ok =
      put("\n\n") &&
      put(base::strprintf("Brimvale listing of archive files as of %s\n\n\n", today.c_str())) &&
      put(std::string(column_header(view_)) + "\n");
  for (int i = 0; ok && i < count(); ++i) {
    std::string line = format_line(sel->record(i), view_, group_name);
    ok = put(line + "\n");
  }
  // Closed before the result is judged, so an error reported only at the close still brings up the
  // message.
  const int closed = printer.close();
  w.close();
  if (!ok || closed != 0) {
    ui::message_box(tk, -1, -1, {"Error writing to printer"});
    return;
  }
  // A printer that is a file: the user is told where the listing went.
  const std::string target = dos.printer_target(kDevices[choice - 1]);
  // Stays empty for a target with neither prefix, and then no message is shown.
  std::string file;
  if (target.rfind("dos:", 0) == 0) file = target.substr(4);
  if (target.rfind("file:", 0) == 0) file = target.substr(5);
  if (!file.empty())
    ui::message_box(tk, -1, -1, {"The listing was written to the file", file.substr(0, 70)});
}

int ListBrowser::open_list(std::vector<ListEntry>* entries, const std::string& title, int top,
                           int left, int bottom, int right, const std::vector<int>& exit_keys) {
  entries_ = entries;
  title_ = title;
  // Cleared on entry and left alone on return, so the caller can read after open_list which key
  // ended it.
  zoom_request = locate_request = false;
  // The window shrinks to fit a short array: 5 entries with top 3 give bottom 9 and 9 - 3 - 1 = 5
  // rows. The next line keeps at least one row, even for an empty list.
  if (entries_) bottom = std::min(bottom, top + int(entries_->size()) + 1);
  if (bottom < top + 2) bottom = top + 2;
  win_ = ui::Window::open(p_.screen, top, left, bottom, right, title, ui::cls::Popup);
  rows_ = bottom - top - 1;
  width_ = right - left - 1;
  const int n = count();
  // The list may have shrunk, or the window changed height, since the position was set. A current
  // line that is out of sight becomes the top line.
  if (current >= n) current = std::max(0, n - 1);
  if (first > current || current >= first + rows_) first = current;
  const int result = run(exit_keys);
  host_win_.close();
  // Without this, reopening on the same line would match the old key and leave the host name row
  // closed.
  host_shown_for_.clear();
  win_.close();
  return result;
}

// Exit key number k returns -k, so the first gives 0 and the second -1. Exit keys are tested
// before all others and therefore override a key's usual meaning in the list.
int ListBrowser::run(const std::vector<int>& exit_keys) {
  draw_borders();
  for (;;) {
    const int n = count();
    draw();
    // The first match wins: a topic set by the caller, then the mode flags. With none of them the
    // earlier topic stays.
    if (help_topic != 0)
      p_.help_topic = help_topic;
    else if (list_only)
      p_.help_topic = base::topic::ListBrowser;
    else if (manual)
      p_.help_topic = base::topic::ManualSelection;
    else if (selection)
      p_.help_topic = base::topic::BrowserSelection;
    const ui::KeyEvent ev = p_.screen.read_event();
    for (size_t k = 0; k < exit_keys.size(); ++k)
      if (exit_keys[k] == ev.code) return -int(k);
    if (move(ev, n) || tag_key(ev.code, n)) continue;
    const int result = entries_ ? entry_list_key(ev.code, n) : catalogue_key(ev.code);
    if (result != kGoOn) return result;
  }
}

// True means the key is used up, even if the position could not change; n is the line count taken
// before the draw.
bool ListBrowser::move(const ui::KeyEvent& ev, int n) {
  switch (ev.code) {
    case ui::key::Up:
    case ui::key::ctrl('E'):
      if (current > 0) --current;
      if (current < first) first = current;
      return true;
    case ui::key::Down:
    case ui::key::ctrl('X'):
      next();
      return true;
    case ui::key::PgUp:
    case ui::key::ctrl('R'):
      current = std::max(0, first - rows_);
      first = current;
      return true;
    case ui::key::PgDn:
    case ui::key::ctrl('C'):
      // Stops at the last full page: with 25 lines, 10 rows and first 10, min(20, 15) gives 15. A
      // list shorter than the window makes n - rows_ negative, which the outer max turns into 0.
      current = std::max(0, std::min(first + rows_, n - rows_));
      first = current;
      return true;
    case ui::key::Home:
    case ui::key::ctrl('A'):
      current = first = 0;
      return true;
    case ui::key::End:
    case ui::key::ctrl('B'):
      // The current line becomes the top of the last page, not the last line: 25 lines in 10 rows
      // give 15.
      current = std::max(0, n - rows_);
      first = current;
      return true;
    case ui::key::Click: {
      const ui::Rect r = p_.screen.rect(win_);
      // Row 0 of the window is the border, hence the - 1. Clicks on the border, outside the window
      // or below the last line are used up without effect.
      const int line = ev.row - r.top - 1;
      if (line < 0 || line >= rows_ || first + line >= n) return true;
      if (first + line == current)
        next();
      else
        current = first + line;
      return true;
    }
    default:
      return false;
  }
}

// In a list that takes no tags, or an empty one, the tag keys are still used up, so they cause no
// beep.
bool ListBrowser::tag_key(int key, int n) {
  const bool can_tag = !list_only && n > 0;
  if (key == ui::key::Right || key == ui::key::ctrl('D') || key == ui::key::Left ||
      key == ui::key::ctrl('S') || key == ui::key::Space) {
    if (!can_tag) return true;
    // Directory lines take a tag only when the caller's tag check asks
    // about them (the manual selection's whole-tree question).
    const bool dir = entries_ && !hooks.tag_directories && (*entries_)[size_t(current)].directory();
    // The comparison yields 1 for Right and Ctrl-D and 0 for Left and Ctrl-S, the values set_tag
    // expects; Space passes 2.
    if (!dir)
      set_tag(current,
              key == ui::key::Space ? 2 : (key == ui::key::Right || key == ui::key::ctrl('D')));
    // Steps on even when a directory was passed over or a tag refused, so holding the key works
    // down the list.
    next();
    return true;
  }
  if (key == 'T' || key == 't' || key == 'U' || key == 'u') {
    if (can_tag) tag_all(key == 'T' || key == 't');
    return true;
  }
  return false;
}

int ListBrowser::entry_list_key(int key, int n) {
  ui::Toolkit& tk = p_.screen;
  // The entry's number counted from 1, which keeps the first entry apart from the 0 of the first
  // exit key.
  if (key == ui::key::Enter && manual && n > 0 && (*entries_)[size_t(current)].directory())
    return current + 1;
  if ((key == 'V' || key == 'v') && n > 0 && hooks.view) {
    hooks.view(current);
    return kGoOn;
  }
  if (key == 'S' || key == 's' || key == ui::key::F7) {
    if (hooks.sort) hooks.sort();
    return kGoOn;
  }
  if (key == ui::key::F2 && manual) {
    // A reference into the run's settings: the switch outlasts this list. Any value other than 'Y'
    // turns into 'Y'.
    char& setting = p_.run.reset_archive;
    setting = setting == 'Y' ? 'N' : 'Y';
    ui::Window w(tk, ui::wait_window(tk, -1, -1,
                                     setting == 'Y' ? "Reset archive attribute ON"
                                                    : "Reset archive attribute OFF"));
    tk.pause(1500);
    return kGoOn;
  }
  if (key == ui::key::F8 && manual) {
    hooks.indicator = !hooks.indicator;
    draw_borders();
    if (hooks.indicator_changed) hooks.indicator_changed();
    return kGoOn;
  }
  if (key == ui::key::F9 && manual) {
    if (hooks.enter_archive) hooks.enter_archive();
    return kGoOn;
  }
  // Keys that act in catalogue_key; here they are ignored without the beep other unknown keys get.
  if (key == 'O' || key == 'o' || key == ui::key::F5 || key == 'I' || key == 'i' ||
      key == ui::key::F6)
    return kGoOn;
  tk.beep();
  return kGoOn;
}

int ListBrowser::catalogue_key(int key) {
  ui::Toolkit& tk = p_.screen;
  if (key == 'O' || key == 'o' || key == ui::key::F6) {
    // Steps through 1 to kViews and round again: kViews % kViews + 1 is 1. The borders are redrawn
    // because the column titles sit in them.
    view_ = view_ % kViews + 1;
    draw_borders();
    return kGoOn;
  }
  if (key == 'S' || key == 's' || key == ui::key::F7) {
    sort_menu();
    return kGoOn;
  }
  if (key == ui::key::F8 && (selection || list_only)) {
    print_list();
    return kGoOn;
  }
  if (key == ui::key::F5) {
    // F5 and F2 both return the line number counted from 1; only the flag tells the caller which
    // of them was pressed.
    locate_request = true;
    return current + 1;
  }
  if (selection && key == ui::key::F9) return kGroupSwitch;
  if (selection && key == ui::key::F2) {
    zoom_request = true;
    return current + 1;
  }
  if (selection && (key == 'I' || key == 'i')) {
    ui::message_box(tk, -1, -1, {base::strprintf("Interval is %d", sel->interval)});
    return kGoOn;
  }
  tk.beep();
  return kGoOn;
}

// ---------------------------------------------------------------------------
// The statistics panel.

void StatsPanel::open(bool list_function, char drive, Selection& sel) {
  ui::Toolkit& tk = p_.screen;
  win_.close();
  list_ = list_function;
  drive_ = drive;
  files = sel.count;
  characters = sel.total_bytes;
  tagged = 0;
  tagged_bytes = 0;
  dos::DiskSpace ds;
  // These values hold if the drive cannot be read: a cluster of 1 makes rounded return the plain
  // size, and the drive figures stay 0.
  cluster_ = 1;
  total_ = free_ = 0;
  if (p_.dos.disk_space(drive, ds) == 0) {
    // At least 1, since rounded divides by it.
    cluster_ = std::max<uint32_t>(1, ds.cluster_bytes);
    total_ = int64_t(ds.total_bytes);
    free_ = int64_t(ds.free_bytes);
  }
  // Counts files already tagged when the panel opens. It has to follow the disk query, because
  // rounded uses cluster_.
  if (sel.tagged > 0)
    sel.for_each_tagged([this](int32_t fsize) {
      ++tagged;
      tagged_bytes += rounded(fsize);
    });
  projected_free = free_ - tagged_bytes;
  // Two rows for a plain list, four when tags are counted, matching the rows draw fills in each
  // case.
  win_ = ui::Window::open(tk, list_ ? 23 : 21, 0, 24, 79, {},
                          tk.set_class(ui::cls::DiskStats, colours_), ui::Frame::None);
  draw();
}

// Space a file takes in whole clusters: 5000 bytes with 4096-byte clusters give (5000 + 4095) /
// 4096 = 2, so 8192. An empty file takes none.
int64_t StatsPanel::rounded(int32_t fsize) const {
  return fsize <= 0 ? 0 : (int64_t(fsize) + cluster_ - 1) / cluster_ * cluster_;
}

// `delta` is +1 for a tag and -1 for an untag. An untag must pass the size its tag did, or the
// totals drift; projected_free stays free_ - tagged_bytes and goes negative when the tagged files
// exceed the free space.
void StatsPanel::on_tag(int delta, int32_t fsize) {
  const int64_t bytes = rounded(fsize);
  tagged += delta;
  tagged_bytes += delta * bytes;
  projected_free -= delta * bytes;
  draw();
}

void StatsPanel::draw() {
  // Lets on_tag keep the figures up to date while the panel is closed.
  if (!win_.is_open()) return;
  ui::Toolkit& tk = p_.screen;
  const uint8_t a = tk.window_colours(win_).normal;
  tk.print_row(win_, 0, std::string(80, char(ui::ch::DHLine)), a);
  if (list_) {
    tk.print_row(win_, 1,
                 base::strprintf("List stats -   Total files:  %4d  Characters:  %-13s", int(files),
                                 base::with_commas(long(characters)).c_str()),
                 a);
  } else {
    tk.print_row(
        win_, 1,
        base::strprintf("List stats -   Total files:  %4d  Characters:  %-13s  Tagged:  %4d ",
                        int(files), base::with_commas(long(characters)).c_str(), int(tagged)),
        a);
    tk.print_row(win_, 2,
                 base::strprintf("Drive stats- Total: %-15s Used: %-15s Free: %-15s",
                                 base::with_commas(long(total_)).c_str(),
                                 base::with_commas(long(total_ - free_)).c_str(),
                                 base::with_commas(long(free_)).c_str()),
                 a);
    tk.print_row(win_, 3,
                 base::strprintf("Projected free space: %-15s Tagged: %-14s",
                                 base::with_commas(long(projected_free)).c_str(),
                                 base::with_commas(long(tagged_bytes)).c_str()),
                 a);
  }
  tk.print(win_, 3, 61, "F2 Toggles screen", a);
}

}  // namespace restore
