// brim: the archiver's entry point.
#include <cstdio>

int main() {
  std::puts("BRIMVALE: the menus are not built yet.");
  return 0;
}
