// brim-disk: the diskette box from the command line (see brim_disk.h).
#include <iostream>

#include "dos/diskette/brim_disk.h"

int main(int argc, char** argv) {
  std::string error;
  auto table = dos::load_drive_table(error);
  if (!error.empty()) {
    std::cerr << "brim-disk: drive table: " << error << "\n";
    return 1;
  }
  return dos::diskette::brim_disk(std::vector<std::string>(argv + 1, argv + argc), table, std::cout,
                                  std::cerr);
}
