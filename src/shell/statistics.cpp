/*
 * Counts the archived files by state for a summary screen, and dumps the session's current
 * catalogue records to a second screen. summary_statistics passes today's date to
 * count_file_index, which decodes the index record by record into a Statistics value and completes
 * it with average_compression; the screen then prints that value. record_dump makes no pass over
 * the index but shows what the session already holds. Both screens stay up until a key is read.
 */
#include "shell/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/text.h"
#include "base/text_format.h"
#include "catalog/file_index.h"
#include "catalog/label.h"
#include "dates/dates.h"
#include "ui/boxes.h"

namespace shell {

// For sizes of 0 or more, a result above 100 means the data grew: 250 of 1000 gives 75, while 1500
// of 1000 gives -50 and so returns 150. A total of 0 skips the division and returns 100.
int average_compression(int32_t compressed, int32_t total) {
  float ratio = total != 0 ? float(compressed) / float(total) : 0.0f;
  int c = int(100.0f - ratio * 100.0f);
  return c < 0 ? 100 - c : c;
}

namespace {
// 32-bit totals wrap as the record fields do.
void add(int32_t& total, int32_t n) { total = int32_t(uint32_t(total) + uint32_t(n)); }
}  // namespace

// Puts a record into exactly one of three groups, so deleted, expired and active add up to total.
// `today` must have the same 16-bit form as expdt, because the two are compared as plain numbers.
Statistics count_file_index(Session& s, uint16_t today) {
  Statistics st;
  catalog::FileRecord rec{};
  int32_t position = 0;
  while (catalog::IOMF(s.cat(), s.svc, catalog::RecordOp::ReadNext, position, rec) == 0) {
    catalog::FILEINDX f = catalog::decode_file(rec.data(), rec.size());
    ++st.total;
    add(st.total_bytes, f.fsize);
    add(st.compressed, f.csize);
    // The deleted mark is tested first, so a deleted record whose expiry date has passed is not
    // counted again as expired.
    if (f.recflag == 'D') {
      ++st.deleted;
      add(st.deleted_bytes, f.fsize);
    } else if (f.expdt != 0 && f.expdt < today) {
      // An expdt of 0 never expires, and a record whose date equals today still counts as active.
      ++st.expired;
      add(st.expired_bytes, f.fsize);
    } else {
      ++st.active;
      add(st.active_bytes, f.fsize);
    }
  }
  // Uses the sums, so large files weigh more: 1000 bytes packed to 500 and 3000 packed to 500 give
  // 75, not the mean of their own percentages.
  st.compression = average_compression(st.compressed, st.total_bytes);
  return st;
}

void summary_statistics(Session& s) {
  ui::Toolkit& tk = s.tk();
  uint16_t today = dates::TODAYDOS(s.p.dos);
  s.background();
  s.frame.title_line("Summary of archived files");
  ui::Window wait(tk, ui::wait_window(tk, -1, -1, "Now reading file index for matching files"));
  Statistics st = count_file_index(s, today);
  // Without this the notice would stay open until the function returns, behind or beside the
  // figures.
  wait.close();

  ui::Window w = ui::Window::open(tk, 5, 10, 20, 65, {}, ui::cls::Popup);
  ui::ColourSet c = tk.window_colours(w);
  auto line = [&](int row, const char* label, int col, const std::string& value) {
    tk.print(w, row, 5, label, c.normal);
    tk.print(w, row, col, value, c.highlight);
  };
  // Printed from column 15, the three blanks put the five-wide count in columns 18 to 22 under
  // "Files", and six more put the bytes at column 29 under "Characters". Rows with a single value
  // start at 29 to match.
  auto counts = [](int n, int32_t bytes) {
    return base::strprintf("   %5d      %s", n, base::with_commas(bytes).c_str());
  };
  tk.print(w, 1, -1, "Archive statistics", c.highlight);
  tk.print(w, 2, -1, std::string(18, char(ui::ch::HLine)), c.highlight);
  tk.print(w, 4, 18, "Files      Characters", c.highlight);
  line(5, "Deleted:", 15, counts(st.deleted, st.deleted_bytes));
  line(6, "Expired:", 15, counts(st.expired, st.expired_bytes));
  line(7, "Active:", 15, counts(st.active, st.active_bytes));
  line(9, "Total:", 15, counts(st.total, st.total_bytes));
  line(10, "Compressed:", 29, base::with_commas(st.compressed));
  line(12, "Average compression:", 29, base::strprintf("%d%%", st.compression));
  line(13, "Total volumes used:", 29, base::strprintf("%d", int(s.options().highvol)));
  tk.print(w, 15, -1, "< Press any key to continue >", c.highlight);
  tk.read_key();
}

void record_dump(Session& s) {
  ui::Toolkit& tk = s.tk();
  const catalog::AOPTREC& o = s.options();
  catalog::LABELFIL label;
  // The sources reached through s.p may be unset; a default record, or 0 for arcspace, is shown
  // then.
  if (s.p.mounted_label) label = *s.p.mounted_label;
  catalog::VOLINDX vol;
  if (s.p.last_volindx) vol = *s.p.last_volindx;
  catalog::FILEINDX f =
      catalog::decode_file(s.cat().fileix.stored.data(), s.cat().fileix.stored.size());
  int32_t arcspace = s.p.arcspace ? *s.p.arcspace : 0;

  ui::Window w = ui::Window::open(tk, 0, 0, 24, 79, {}, ui::cls::Popup);
  ui::ColourSet c = tk.window_colours(w);
  // The columns are drawn left to right; a text starts at its column, or
  // one blank after a longer text before it on its row, so no two run
  // together.
  std::array<int, ui::kRows> row_end{};
  // row_end holds the column just past the last text of a row. A 28-character text at column 3
  // leaves 31, so a text meant for column 24 starts at 32. Calls for one row must therefore come
  // in rising column order, with the row below ui::kRows.
  auto put = [&](int row, int col, const std::string& text) {
    const int at = std::max(col, row_end[size_t(row)] + 1);
    tk.print(w, row, at, text, c.normal);
    row_end[size_t(row)] = at + int(text.size());
  };
  auto column = [&](int col, int row, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) put(row++, col, l);
  };
  tk.print(w, 1, 3, "AOPTREC              LABELFIL       FILEINDX                VOLINDX",
           c.highlight);
  column(3, 2,
         {base::strprintf("arcdrive %c", o.arcdrive),
          base::strprintf("arcpath %s", catalog::text_of(o.arcpath).c_str()),
          base::strprintf("arcdtype: %d", o.arcdtype), base::strprintf("lastdisk: %d", o.lastdisk),
          base::strprintf("lastleft: %ld", long(o.lastleft)),
          base::strprintf("freevol: %c", o.freevol), base::strprintf("ctype: %c", o.ctype),
          base::strprintf("dosverify: %c", o.dosverify),
          base::strprintf("verify: %s", catalog::text_of(o.verify).c_str()),
          base::strprintf("sounds: %s", catalog::text_of(o.sounds).c_str())});
  auto mark = [](char m) { return m ? m : ' '; };
  column(24, 2,
         {base::strprintf("volser: %d", label.volser), base::strprintf("next: %d", label.next),
          base::strprintf("prev: %d", label.prev),
          base::strprintf("indxsave: %c", mark(label.indxsave)),
          base::strprintf("findex: %c", mark(label.findex)),
          base::strprintf("vindex: %c", mark(label.vindex)),
          base::strprintf("ofile: %c", mark(label.ofile)),
          base::strprintf("foffset: %ld", long(label.foffset)),
          base::strprintf("voffset: %ld", long(label.voffset)),
          base::strprintf("ooffset: %ld", long(label.ooffset)),
          base::strprintf("fsize:  %ld", long(label.fsize)),
          base::strprintf("vsize:  %ld", long(label.vsize)),
          base::strprintf("osize:  %ld", long(label.osize)),
          base::strprintf("fdisk: %d", label.fdisk), base::strprintf("vdisk: %d", label.vdisk),
          base::strprintf("odisk: %d", label.odisk), base::strprintf("fseq:  %d", label.fseq),
          base::strprintf("vseq:  %d", label.vseq), base::strprintf("oseq:  %d", label.oseq)});
  // disknbr heads its column; ldisknbr goes below the last field.
  put(2, 39, base::strprintf("disknbr: %d", f.disknbr));
  // The thirteen fields listed next fill rows 3 to 15, so a field added there means moving this
  // one down.
  put(16, 39, base::strprintf("ldisknbr: %d", f.ldisknbr));
  std::string name = catalog::text_of(f.filename);
  column(
      39, 3,
      {base::strprintf("offset: %ld", long(f.offset)),
       base::strprintf("filename: %s", name.c_str()),
       base::strprintf("recflag: %c", mark(f.recflag)),
       base::strprintf("fdate %u", unsigned(f.fdate)),
       base::strprintf("ftime %u", unsigned(f.ftime)), base::strprintf("fsize %ld", long(f.fsize)),
       base::strprintf("fattr %u", unsigned(f.fattr)), base::strprintf("csize: %ld", long(f.csize)),
       base::strprintf("arcdate: %u", unsigned(f.arcdate)),
       base::strprintf("arctime: %u", unsigned(f.arctime)),
       base::strprintf("expdt: %u", unsigned(f.expdt)), base::strprintf("ctype: %c", mark(f.ctype)),
       base::strprintf("groupid: %ld", long(f.groupid))});
  column(63, 2,
         {base::strprintf("volser: %d", vol.volser), base::strprintf("prev: %d", vol.prev),
          base::strprintf("next: %d", vol.next), base::strprintf("status: %d", vol.status),
          base::strprintf("tspace: %ld", long(vol.tspace))});
  // The longest column, LABELFIL, ends on row 20, so this line cannot meet one and needs no put.
  tk.print(w, 22, 1, base::strprintf("ARCSPACE: %ld", long(arcspace)), c.normal);
  tk.read_key();
}
}  // namespace shell
