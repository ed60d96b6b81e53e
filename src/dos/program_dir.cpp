// The program directory: where the program's own files (options, catalogue,
// printer files) live, in DOS terms.
#include <unistd.h>

#include <cstdlib>

#include "base/text.h"
#include "dos/dos.h"

namespace dos {

std::string executable_path() {
  char buf[4096];
  // readlink adds no terminator, so one byte of the buffer is kept for it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

std::string shell_folder() {
  if (const char* pwd = std::getenv("BRIMVALE_PWD"); pwd && *pwd) return pwd;
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Expresses the executable's real folder as a DOS path on the drive with the deepest host root
// that passes the checks below, else uses C:\BRIM\. The result also goes into program_dir_ and
// ends in a backslash in every case, which printer_target relies on when it appends a file name.
std::string Dos::locate_program_dir(const std::string& executable) {
  std::string found;
  char* real = executable.empty() ? nullptr : ::realpath(executable.c_str(), nullptr);
  if (real) {
    std::string exe = real;
    std::free(real);
    // The minimum length of 1 keeps the "/" for a program lying directly in the root folder.
    std::string dir = exe.substr(0, std::max<size_t>(exe.rfind('/'), 1));
    size_t best = 0;
    for (auto& [letter, d] : drives_) {
      std::string root = d->host_root();
      if (root.empty()) continue;
      // The slash check stops root "/srv/a" from claiming "/srv/ab".
      bool inside = root == "/" || dir == root ||
                    (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 &&
                     dir[root.size()] == '/');
      if (!inside || (!found.empty() && root.size() <= best)) continue;
      std::string rel = root == "/" ? dir : dir.substr(root.size());
      std::string abs;
      bool ok = true;
      size_t i = 0;
      while (ok && i < rel.size()) {
        size_t j = rel.find('/', i + 1);
        if (j == std::string::npos) j = rel.size();
        std::string comp = rel.substr(i + 1, j - i - 1);
        i = j;
        if (comp.empty()) continue;
        std::string up = base::upper(comp);
        ok = valid_83_name(up) && up == base::upper(comp);
        for (unsigned char ch : comp) ok = ok && ch < 0x80;
        abs += "\\" + up;
      }
      if (!ok) continue;
      if (abs.empty()) abs = "\\";
      // The DOS path must lead back to this very folder.
      char* back = nullptr;
      std::string host = d->host_path(abs);
      if (!host.empty()) back = ::realpath(host.c_str(), nullptr);
      bool same = back && dir == back;
      std::free(back);
      if (!same) continue;
      // Root "/srv/dos" on D with folder "/srv/dos/tools/brim" gives "D:\TOOLS\BRIM\". The best
      // length changes only after success, so a deeper root that failed a check cannot shut out a
      // shallower one.
      found = std::string(1, letter) + ":" + (abs == "\\" ? "\\" : abs + "\\");
      best = root.size();
    }
  }
  if (found.empty()) {
    found = "C:\\BRIM\\";
    if (Drive* c = drive('C'); c && !c->is_dir("\\BRIM"))
      (void)c->make_dir("\\BRIM");  // a later use reports it
  }
  program_dir_ = found;
  return found;
}

}  // namespace dos
