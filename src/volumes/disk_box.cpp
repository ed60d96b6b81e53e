// The F4 pick list's view of a diskette-box drive: the images of its box
// and the slot that says which one is in the drive.
#include "dos/diskette/box.h"
#include "dos/diskette/brim_disk.h"
#include "dos/diskette/fat12.h"
#include "volumes/volumes.h"

namespace volumes {

namespace {
// Keeps no list of the images: listing, reading and inserting each go back to the box directory,
// so an image added there shows up on the next call. The box path and drive type are copies, while
// the Dos object is borrowed and must outlive this one.
class BoxOfDrive : public DisketteBox {
 public:
  BoxOfDrive(dos::Dos& dos, char letter, std::string box, std::string drive_type)
      : dos_(dos), letter_(letter), box_(std::move(box)), type_(std::move(drive_type)) {}

  std::vector<std::string> diskettes() override { return dos::diskette::list_images(box_); }

  std::string contents(const std::string& name) override {
    const std::string image = dos::diskette::find_image(box_, name);
    return image.empty() ? std::string() : dos::diskette::image_contents(box_ + "/" + image);
  }

  // Looks the name up first, so an unknown diskette leaves the slot and the error text of a write
  // failure out of play. The disk reset comes after the slot is written, and a failed write
  // returns before it.
  bool insert(const std::string& name, std::string& error) override {
    std::string image = dos::diskette::find_image(box_, name);
    if (image.empty()) {
      error = "No diskette " + name + " in the diskette box";
      return false;
    }
    if (!dos::diskette::write_slot(box_, letter_, image)) {
      error = "Unable to insert diskette " + name;
      return false;
    }
    dos_.disk_reset();
    return true;
  }

  bool insert_blank(std::string& error) override {
    const dos::fat12::DriveType* t = dos::fat12::drive_type_by_name(type_);
    // A type name that is not known falls back to the 1.44M geometry.
    const dos::fat12::Geometry* g = dos::fat12::geometry_by_name(t ? t->high : "1.44M");
    if (!g) {
      error = "Unable to make a new diskette";
      return false;
    }
    std::string name = dos::diskette::next_free_name(box_);
    if (!dos::diskette::create_image(box_ + "/" + name + ".IMG", *g, false,
                                     seconds_since_1970(dos_.now()), error))
      return false;
    // The image was created as name plus .IMG, but insert gets the bare name and finds the file
    // through find_image.
    return insert(name, error);
  }

 private:
  dos::Dos& dos_;
  char letter_;
  std::string box_;
  std::string type_;
};
}  // namespace

std::unique_ptr<DisketteBox> make_diskette_box(dos::Dos& dos, char drive) {
  const dos::DriveSpec* entry = dos.drive_spec(drive);
  if (!entry || entry->kind != dos::DriveSpec::Kind::DisketteBox) return nullptr;
  return std::make_unique<BoxOfDrive>(dos, drive, entry->host_path, entry->diskette_type);
}

}  // namespace volumes
