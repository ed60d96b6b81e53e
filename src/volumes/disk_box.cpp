#include "volumes/volumes.h"

namespace volumes {

// The diskette box services of the DOS layer are not linked into the
// program yet: no drive offers the F4 pick list.
std::unique_ptr<DisketteBox> make_diskette_box(dos::Dos& dos, char drive) {
  (void)dos;
  (void)drive;
  return nullptr;
}

}  // namespace volumes
