// A diskette drive double for the format tests: the generic IOCTL and the
// absolute sector services over an in-memory image, with settable bad
// tracks, write protection, an empty drive and failing writes. File
// services are not needed by formatting and answer "not ready".
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "dos/dos.h"

namespace volumes::testing {

class FakeDiskette : public dos::RemovableDrive {
 public:
  explicit FakeDiskette(uint8_t device_type) { params.device_type = device_type; }

  // State the tests set.
  dos::DeviceParams params;                  // what get_device_params answers
  std::set<std::pair<int, int>> bad_tracks;  // (cylinder, head) that fail to format
  int bad_track_error = dos::kSectorNotFound;
  bool write_protected = false;
  bool not_ready = false;
  bool is_removable = true;
  int get_params_error = 0;
  int set_params_error = 0;            // for special functions 5 only
  int write_error = 0;                 // absolute writes fail with this code
  int fail_format_from_cylinder = -1;  // with `not_ready`-style code 21 from there on
  std::vector<uint8_t> image;          // the medium, sector 0 first; empty: unformatted
  size_t fixed_bytes = 0;              // a medium of this size only (a USB drive); 0 any

  // What formatting did.
  std::vector<dos::DeviceParams> set_calls;
  std::vector<std::pair<int, int>> formatted;  // (cylinder, head) in order
  std::vector<dos::MediaId> media_ids;
  int resets = 0;
  int reads = 0;
  bool access_flag = false;  // set: absolute sectors of an unformatted diskette may be written
  bool require_access_flag = true;  // as DOS 4 and later: writes need the flag on a fresh format

  bool removable() const override { return is_removable; }

  int get_device_params(dos::DeviceParams& out) override {
    if (get_params_error) return get_params_error;
    out = params;
    return 0;
  }
  int set_device_params(const dos::DeviceParams& in) override {
    set_calls.push_back(in);
    if (in.special == 5 && set_params_error) return set_params_error;
    uint8_t type = params.device_type;
    params = in;
    params.device_type = type;
    return 0;
  }
  int format_track(uint16_t head, uint16_t cylinder) override {
    if (not_ready) return dos::kNotReady;
    if (write_protected) return dos::kWriteProtect;
    if (fail_format_from_cylinder >= 0 && cylinder >= fail_format_from_cylinder)
      return dos::kNotReady;
    size_t size = size_t(params.total_sectors) * 512;
    if (fixed_bytes && size != fixed_bytes) return dos::kUnknownMedia;
    formatted.emplace_back(cylinder, head);
    if (bad_tracks.count({cylinder, head})) return bad_track_error;
    if (image.size() != size) image.assign(size, 0xF6);
    size_t first = (size_t(cylinder) * params.heads + head) * params.sectors_per_track * 512;
    std::memset(image.data() + first, 0xF6, size_t(params.sectors_per_track) * 512);
    return 0;
  }
  int get_media_id(dos::MediaId& out) override {
    if (media_ids.empty()) return dos::kInvalidFunction;
    out = media_ids.back();
    return 0;
  }
  int set_media_id(const dos::MediaId& in) override {
    media_ids.push_back(in);
    return 0;
  }
  int read_sectors(uint32_t first, uint16_t count, void* buf) override {
    ++reads;
    if (not_ready) return dos::kNotReady;
    if ((size_t(first) + count) * 512 > image.size()) return dos::kSectorNotFound;
    std::memcpy(buf, image.data() + size_t(first) * 512, size_t(count) * 512);
    return 0;
  }
  int write_sectors(uint32_t first, uint16_t count, const void* buf) override {
    if (not_ready) return dos::kNotReady;
    if (write_protected) return dos::kWriteProtect;
    if (write_error) return write_error;
    if (require_access_flag && !access_flag) return dos::kGeneralFailure;
    if ((size_t(first) + count) * 512 > image.size()) return dos::kSectorNotFound;
    std::memcpy(image.data() + size_t(first) * 512, buf, size_t(count) * 512);
    return 0;
  }
  void reset() override { ++resets; }
  int set_access_flag(bool allowed) override {
    access_flag = allowed;
    return 0;
  }

  // File services: not used by formatting.
  int create(const std::string&, uint8_t, bool, int&) override { return dos::kNotReady; }
  int open(const std::string&, dos::OpenMode, int&) override { return dos::kNotReady; }
  int read(int, void*, uint32_t, uint32_t&) override { return dos::kNotReady; }
  int write(int, const void*, uint32_t, uint32_t&) override { return dos::kNotReady; }
  int seek(int, int32_t, dos::Whence, uint32_t&) override { return dos::kNotReady; }
  int truncate(int) override { return dos::kNotReady; }
  int close(int) override { return dos::kNotReady; }
  int get_file_time(int, uint16_t&, uint16_t&) override { return dos::kNotReady; }
  int set_file_time(int, uint16_t, uint16_t) override { return dos::kNotReady; }
  int remove(const std::string&) override { return dos::kNotReady; }
  int rename(const std::string&, const std::string&) override { return dos::kNotReady; }
  int get_attrib(const std::string&, uint8_t&) override { return dos::kNotReady; }
  int set_attrib(const std::string&, uint8_t) override { return dos::kNotReady; }
  int make_dir(const std::string&) override { return dos::kNotReady; }
  int remove_dir(const std::string&) override { return dos::kNotReady; }
  bool is_dir(const std::string&) override { return false; }
  int find(dos::FindData&) override { return dos::kNotReady; }
  int free_space(dos::DiskFree&) override { return dos::kNotReady; }
};

}  // namespace volumes::testing
