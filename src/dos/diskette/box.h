// The diskette box: a host folder of diskette images and the slot files that
// say which image each drive holds.
//
//   <box>/NAME.IMG    a diskette (raw FAT12 image, 360K .. 2.88M by size)
//   <box>/NAME.bad    its bad tracks (track = cylinder * 2 + head), optional
//   <box>/.drive-A    the slot of drive A: the file name of the inserted
//                     image ("NAME.IMG"); absent or empty = no diskette
//
// A diskette without write permission is write-protected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/diskette/fat12.h"

namespace dos::diskette {

std::string slot_path(const std::string& box, char letter);
// The image file name in a drive's slot, "" when it is empty.
std::string read_slot(const std::string& box, char letter);
// Puts an image into the slot ("" empties it). false on a host error.
bool write_slot(const std::string& box, char letter, const std::string& image);

// True for names `brim-disk new` accepts: 1 to 32 letters, digits, '_' or '-'.
bool valid_diskette_name(const std::string& name);
// The image file of a diskette named NAME or NAME.IMG, "" when there is none.
std::string find_image(const std::string& box, const std::string& name);
// Diskette names of the box (image files without ".IMG"), sorted.
std::vector<std::string> list_images(const std::string& box);
// A name "DISK0001", "DISK0002", ... not yet used in the box.
std::string next_free_name(const std::string& box);

// Writes a new image file: formatted with this layer's format code, or all
// zero bytes (unformatted). false and a message when it cannot.
bool create_image(const std::string& path, const fat12::Geometry& g, bool formatted,
                  uint32_t serial, std::string& error);

// Makes the box folder when it does not exist yet, with one blank,
// unformatted diskette of the drive's high capacity in the drive. Leaves an
// existing box alone.
bool prepare_box(const std::string& box, char letter, const std::string& drive_type,
                 std::string& error);

}  // namespace dos::diskette
