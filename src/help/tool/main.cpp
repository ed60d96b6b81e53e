// brim-helpc: compiles the help panel sources into BRIM.HLP.
//   brim-helpc --sources SRC_DIR --panels HELP_DIR --out BRIM.HLP
// Fails (status 1, one line per fault) when a help topic the program sets
// has no panel or a panel breaks the help file's limits.
#include <fstream>
#include <iostream>
#include <string>

#include "help/tool/compile.h"
#include "help/tool/topics.h"

int main(int argc, char** argv) {
  std::string sources, panels, out;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--sources") sources = argv[i + 1];
    if (opt == "--panels") panels = argv[i + 1];
    if (opt == "--out") out = argv[i + 1];
  }
  if (sources.empty() || panels.empty() || out.empty()) {
    std::cerr << "usage: brim-helpc --sources SRC_DIR --panels HELP_DIR --out BRIM.HLP\n";
    return 1;
  }
  try {
    const help::build::Topics topics =
        help::build::collect_topics(help::build::read_sources(sources));
    const help::build::Compiled c =
        help::build::compile_help(help::build::read_panels(panels), topics);
    for (const std::string& e : c.errors) std::cerr << "brim-helpc: " << e << "\n";
    if (!c.errors.empty()) return 1;
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
    if (!file) {
      std::cerr << "brim-helpc: cannot write " << out << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "brim-helpc: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
