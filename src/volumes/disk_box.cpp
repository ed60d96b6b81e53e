// The F4 pick list's view of a diskette-box drive, through the DOS services:
// the diskettes of its box and the one in the drive.
#include "volumes/volumes.h"

namespace volumes {

namespace {
class BoxOfDrive : public DisketteBox {
 public:
  BoxOfDrive(dos::Dos& dos, char letter) : dos_(dos), letter_(letter) {}

  std::vector<std::string> diskettes() override { return dos_.box_diskettes(letter_); }

  std::string contents(const std::string& name) override {
    return dos_.box_diskette_contents(letter_, name);
  }

  std::string format(const std::string& name) override {
    return dos_.box_diskette_format(letter_, name);
  }

  bool insert(const std::string& name, std::string& error) override {
    return dos_.insert_diskette(letter_, name, error);
  }

  bool insert_blank(std::string& error) override {
    return dos_.insert_blank_diskette(letter_, seconds_since_1970(dos_.now()), error);
  }

 private:
  dos::Dos& dos_;
  char letter_;
};
}  // namespace

std::unique_ptr<DisketteBox> make_diskette_box(dos::Dos& dos, char drive) {
  if (!dos.has_diskette_box(drive)) return nullptr;
  return std::make_unique<BoxOfDrive>(dos, drive);
}

}  // namespace volumes
