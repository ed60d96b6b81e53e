// Archive members in ARCHIVE.DAT: a header record, the file's data (stored
// or compressed) and a 16-byte trailer record; and ASTART, which writes one
// member and fills the file index record that says where it lies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip.h"
#include "base/result.h"
#include "dos/dos_types.h"
#include "dos/host_attributes.h"

namespace archive {

// Member header: offsets of the fixed part; the four strings start at 66.
namespace mhdr {
constexpr size_t kReclen = 0, kTag = 2, kFilename = 10, kReserved = 23, kGroupid = 24, kFdate = 28,
                 kFtime = 30, kFsize = 32, kFattr = 36, kArcdate = 38, kArctime = 40, kExpdt = 42,
                 kCtype = 44, kBlank = 45, kXs = 46, kStrings = 66;
constexpr uint16_t kFixedReclen = 68;  // reclen with four empty strings
// The longest reclen a header may have: the fixed part and four strings no
// longer than a file index record can carry.
constexpr size_t kMaxReclen = kFixedReclen + 576;
constexpr const char* kTagText = "ASTARTqw";
}  // namespace mhdr
static_assert(mhdr::kXs + 20 == mhdr::kStrings && mhdr::kFilename + 13 == mhdr::kReserved);

namespace mtrl {
constexpr size_t kReclen = 0, kTag = 2, kNul = 6, kSpare = 7, kCsize = 8, kCheck = 12, kSize = 16;
constexpr const char* kTagText = "EnDf";
}  // namespace mtrl
static_assert(mtrl::kCheck + 4 == mtrl::kSize);

struct MemberHeader {
  std::string filename;  // 8.3, at most 12 characters
  int32_t groupid = 0;
  uint16_t fdate = 0, ftime = 0;
  int32_t fsize = 0;
  uint16_t fattr = 0;
  uint16_t arcdate = 0, arctime = 0;
  uint16_t expdt = 0;
  char ctype = 'N';
  std::string dir;   // directory the file came from, "D:\WORK\"
  std::string desc;  // description
  // Host names (fixed drives): the file's when it differs from `filename`,
  // and those of the directory components of `dir` joined by "/" when any
  // differs ("My Documents/2026 reports"); empty otherwise.
  std::string str3, str4;
  // What the file keeps on Linux (encode_host_attributes), as a fifth
  // string after the four; empty: none, and the header ends after str4.
  // Readers that know four strings pass over it.
  std::string str5;

  // Bytes after the length word: 68 + the four string lengths, and the
  // fifth string with its terminator when there is one.
  size_t reclen() const {
    return mhdr::kFixedReclen + dir.size() + desc.size() + str3.size() + str4.size() +
           (str5.empty() ? 0 : str5.size() + 1);
  }
};

// The fifth string of a header: "LX1" and then, each after one blank, the
// fields known: m<octal> the file's permission bits, d<octal> those of its
// folder, t<seconds>.<nine digits> its modification time, u<decimal> its
// owner and g<decimal> its group ("LX1 m640 d755 t1700000000.123456789
// u1000 g100"). "" when `a` holds nothing.
std::string encode_host_attributes(const dos::HostAttributes& a);
// The fields of a fifth string; a string of another kind gives none, a
// field that cannot be read or is unknown is passed over.
dos::HostAttributes decode_host_attributes(const std::string& text);
// True when the exact time falls in the two seconds of the DOS stamp: it
// is then the same time, only finer.
bool within_dos_stamp(int64_t mtime_ns, uint16_t fdate, uint16_t ftime);

// The header as it lies on the volume (reclen + 2 bytes). Bytes not
// significant to readers are written as zero.
std::vector<uint8_t> encode(const MemberHeader& h);
// Reads a header from `size` bytes starting at its length word. False when
// the bytes cannot be a header: too short for the length word or the length
// it gives, a length below 68, a wrong tag, or strings that run past it.
// Bytes after the fourth string are the fifth string when a terminator
// ends them within the length, else they are passed over.
[[nodiscard]] bool decode_member_header(const uint8_t* bytes, size_t size, MemberHeader& out);

struct MemberTrailer {
  int32_t csize = 0;
  uint32_t check = 0;
};
std::array<uint8_t, mtrl::kSize> encode(const MemberTrailer& t);
// False when the 16 bytes are not a trailer (length word or tag wrong).
[[nodiscard]] bool decode_member_trailer(const uint8_t* bytes, size_t size, MemberTrailer& out);

// The components of an absolute DOS directory ("C:\A\B\" gives A and B).
std::vector<std::string> dir_components(const std::string& dir);
// The host names the header of dir + name keeps (str3, str4 above); both
// empty when the drive has none that differ or cannot tell them.
void host_strings(dos::Dos& dos, const std::string& dir, const std::string& name, std::string& str3,
                  std::string& str4);
// The same from `hosts`, the host names of the directory's components and
// the file's, in order.
void host_strings(const std::vector<std::string>& hosts, const std::string& dir,
                  const std::string& name, std::string& str3, std::string& str4);

// What ASTART archives: a file as found on the disk, and what the other
// fields of its header are to say.
// Every field has an initialiser, so a request may name only those it sets.
struct MemberRequest {
  std::string dir{};   // the directory it is in, "D:\WORK\"
  std::string name{};  // its 8.3 name
  int32_t fsize = 0;
  uint8_t fattr = 0;
  uint16_t fdate = 0, ftime = 0;
  int32_t groupid = 0;
  std::string description{};
  std::string str3{}, str4{};  // host names for the header; empty: the file's own
  uint16_t expdt = 0;
  char ctype = 'N';  // the compression of this member
  // The file compressed ahead, used when the file is still the one
  // compressed; null when it was not.
  const Prepared* prepared = nullptr;
  // Workers that may compress a file too large to be compressed ahead in
  // pieces while it is written; null: none.
  CompressAhead* pieces = nullptr;
  // The file's host path when the caller found it already; unset: the
  // path the file compressed ahead was read by, while it still leads to
  // the file opened, else found here.
  std::optional<std::string> host{};
};

// What ASTART did: kDone or kFailed (reported), and on kDone the file
// index record that says where the member lies.
struct MemberResult {
  base::Result result = base::kFailed;
  catalog::FILEINDX rec;
  bool gone = false;  // the file was gone or changed while read: left out, the run goes on
  // The host stamp of the file as it was read, which the member holds
  // (stamped: the drive has such stamps).
  bool stamped = false;
  dos::HostStamp stamp{};
  std::string host{};  // the host path the member was read from
};

// Writes members.
class MemberWriter {
 public:
  // The compressed bytes of one member held before its header is written.
  static constexpr size_t kHoldLimit = 32u << 20;

  MemberWriter(Context& ctx, VolumeGate& gate, Zip& zip) : ctx_(ctx), gate_(gate), zip_(zip) {}

  // Writes one member of the file request.dir + request.name. Unless str3
  // and str4 are given (or the index copy is written) the header keeps the
  // file's host names; the file index record never does. The record
  // describing the member comes back and, unless do_not_catalogue is set,
  // goes to the file index once the member's bytes are on the volume (see
  // catalogue_written). Updates the options' lastdisk and lastleft.
  [[nodiscard]] MemberResult ASTART(const MemberRequest& request);

  // Set around the index copy's calls: no file index record is appended.
  bool do_not_catalogue = false;
  // Files up to `whole_limit` bytes are compressed whole into memory before
  // their header is written; of larger ones at most `hold_limit` bytes of
  // compressed data are held (see transfer_data).
  uint32_t whole_limit = CompressAhead::kLargestFile;
  size_t hold_limit = kHoldLimit;

  // A member's record waits until the member's bytes are on the volume:
  // written out of the output buffer when it fills, or with the volume's
  // close. The records then go to the file index in the order of their
  // members, after the last volume and what it has left (options' lastdisk
  // and lastleft) are saved.
  //
  // Appends the records whose members' bytes have been written out; the
  // FAT and directory entry that make them part of ARCHIVE.DAT are brought
  // up to date first. 0, or 8 after a report when they cannot be (the
  // records go on waiting). `when_due`: only once the output has grown by
  // its drive's update interval since the last update (a real diskette
  // drive), else at once.
  [[nodiscard]] int catalogue_written(bool when_due = false);
  // Writes out what waits in the output buffer and then appends every
  // waiting record. 0, or 8 after a report (what could not be written out
  // keeps its records waiting), or 8 when no output is open.
  [[nodiscard]] int catalogue_all();
  // The output was closed with nothing left in its buffer: every waiting
  // record's member is on the volume.
  void volume_closed();
  // The index copy's members are on the volume before the label names
  // them: each trailer commits them, except on a real diskette drive, where
  // this one call does, for all of them. 0, or 8 after a report.
  [[nodiscard]] int commit_index_copy();
  // The records still waiting are given up: their bytes never reach the
  // volume.
  void forget_waiting() { waiting_.clear(); }
  size_t records_waiting() const { return waiting_.size(); }
  // Members attempted (incremented at every call).
  uint32_t members_attempted = 0;

 private:
  // Where the header went.
  struct Placed {
    int16_t disknbr = 0;
    int32_t offset = 0;
  };
  // What the data transfer wrote: bytes on the volume, the check value and
  // the bytes actually read from the file.
  struct Transferred {
    int32_t csize = 0;
    uint32_t check = 0;
    int32_t fsize = 0;
    // The bytes are those a worker compressed, of the file still as it was
    // when the member began: no read of it here can have mixed versions.
    bool replayed_ahead = false;
  };
  // The steps of ASTART; each is 0 or 8 after its report.
  [[nodiscard]] int write_header(const MemberHeader& h, dos::Handle& source, Placed& placed);
  // A large file the workers compress in pieces: the host file as opened.
  struct InPieces {
    CompressAhead* pool = nullptr;
    std::string host;
    dos::HostStamp stamp;
  };
  [[nodiscard]] int write_data(dos::Handle& source, MemberHeader& h, const Prepared* prepared,
                               const InPieces* pieces, Placed& placed, Transferred& data);
  [[nodiscard]] int transfer_data(MemberHeader& h, dos::Handle& source, const Prepared* prepared,
                                  const InPieces* pieces, const std::function<bool()>& header,
                                  bool& replayed_ahead);
  [[nodiscard]] int write_trailer(const Transferred& data);
  void catalogue(catalog::FILEINDX& rec, const MemberHeader& h, const Placed& placed,
                 const Transferred& data) const;
  [[nodiscard]] int fix_header_size(int32_t offset, int16_t disk, int32_t actual);
  [[nodiscard]] bool as_opened(dos::Handle& source, MemberHeader& h);
  std::optional<uint32_t> folder_mode(const std::string& dir);
  // The host names of the components of `path`, whose host path is `host`.
  bool host_names(const std::string& path, const std::string& host,
                  std::vector<std::string>& names);
  [[nodiscard]] int write_out_and_commit(PFILE* out);
  [[nodiscard]] int append_waiting(size_t count);

  // A record and where its member's bytes end.
  struct Waiting {
    catalog::FILEINDX rec;
    int16_t volume = 0;
    int32_t end = 0;
  };
  std::vector<Waiting> waiting_;
  // The folder whose bits were asked last, and its bits.
  std::string mode_dir_;
  std::optional<uint32_t> mode_of_dir_;
  std::string root_drive_;  // the drive letter whose root host path root_host_ is
  std::string root_host_;
  // Where the output stood at the last directory update, and on which volume.
  int32_t updated_at_ = 0;
  int16_t updated_volume_ = 0;

  Context& ctx_;
  VolumeGate& gate_;
  Zip& zip_;
};

}  // namespace archive
