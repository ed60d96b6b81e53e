// The independent implementations the kit is checked against: StormLib's
// implode and explode (libstorm; Debian ships no header for them, so the
// prototypes are declared here) and dynamite's explode.
#pragma once

#include "helpers.h"

extern "C" {
#include <libdynamite.h>

// C linkage carries no argument types, so the linker accepts a prototype that disagrees with the
// library. A change here has to be matched against libstorm by hand.
unsigned int implode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf,
                     void* param, unsigned int* type, unsigned int* dsize);
unsigned int explode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf,
                     void* param);
}

namespace dcl_test {

// One transfer's state, handed to the callbacks as their opaque pointer. The input is borrowed and
// must outlive the call; pos counts the bytes already handed over.
struct PeerStream {
  const Bytes* in;
  std::size_t pos = 0;
  Bytes out;
};

inline unsigned int peer_read(char* buf, unsigned int* size, void* param) {
  auto* s = static_cast<PeerStream*>(param);
  // Clamped to what is left, so the last read is short and later ones return 0, the end of the
  // input.
  auto n = static_cast<unsigned>(std::min<std::size_t>(*size, s->in->size() - s->pos));
  // An empty vector may have a null data(), which memcpy must not be given even for a length of 0.
  if (n) std::memcpy(buf, s->in->data() + s->pos, n);
  s->pos += n;
  return n;
}
inline void peer_write(char* buf, unsigned int* size, void* param) {
  auto* s = static_cast<PeerStream*>(param);
  s->out.insert(s->out.end(), buf, buf + *size);
}

// StormLib's work areas are smaller than this; a generous one costs nothing.
constexpr std::size_t kStormWork = 1 << 17;

// mode and dict are by-value parameters because implode takes their addresses. Its return value is
// dropped, so a caller has to judge the stream itself.
inline Bytes storm_implode(const Bytes& in, unsigned dict, unsigned mode = 0) {
  PeerStream s{&in, 0, {}};
  std::vector<char> work(kStormWork);
  ::implode(peer_read, peer_write, work.data(), &s, &mode, &dict);
  return s.out;
}

inline Result storm_explode(const Bytes& in) {
  PeerStream s{&in, 0, {}};
  std::vector<char> work(kStormWork);
  Result r;
  r.code = static_cast<int>(::explode(peer_read, peer_write, work.data(), &s));
  r.out = std::move(s.out);
  return r;
}

// The same copying as peer_read(), but dynamite passes the size by value and counts in size_t, so
// the two libraries cannot share callbacks.
inline std::size_t dyn_read(void* buf, std::size_t size, void* cookie) {
  auto* s = static_cast<PeerStream*>(cookie);
  std::size_t n = std::min(size, s->in->size() - s->pos);
  if (n) std::memcpy(buf, s->in->data() + s->pos, n);
  s->pos += n;
  return n;
}
inline std::size_t dyn_write(void* buf, std::size_t size, void* cookie) {
  auto* s = static_cast<PeerStream*>(cookie);
  auto* p = static_cast<std::uint8_t*>(buf);
  s->out.insert(s->out.end(), p, p + size);
  // Returning the full size reports that all bytes were taken.
  return size;
}

inline Result dynamite_explode_all(const Bytes& in) {
  PeerStream s{&in, 0, {}};
  Result r;
  r.code = static_cast<int>(dynamite_explode(dyn_read, dyn_write, &s));
  r.out = std::move(s.out);
  return r;
}

}  // namespace dcl_test
