// Compression kit benchmark: our implode and explode beside StormLib's
// implode and explode and dynamite's explode, in one process, on the same
// inputs, at each dictionary size. The corpus (about 8 MB each of text, an
// executable, random bytes and a repetitive file) is built at start-up from
// files found on the machine. After the Google Benchmark output it prints a
// summary: MB/s, compressed sizes and the ratios ours/StormLib, and the worst
// ratios over text, executable and random data at 1024 and 4096 bytes.
#include <benchmark/benchmark.h>
extern "C" {
#include <libdynamite.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dcl/dcl.h"

// StormLib exports the classic streaming calls but Debian ships no header.
extern "C" {
// These declarations must agree with the library by hand: C linkage puts no parameter types in the
// symbol, so the linker would accept a wrong signature. `param` is handed back to both callbacks
// and carries the CStream here.
unsigned int implode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf,
                     void* param, unsigned int* type, unsigned int* dsize);
unsigned int explode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf,
                     void* param);
}

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kCorpusSize = 8u << 20;
constexpr unsigned kDicts[] = {1024, 2048, 4096};

// ---------- corpus ----------

Bytes gather(const std::vector<std::string>& roots, bool want_elf,
             bool (*name_ok)(const std::string&)) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const auto& root : roots) {
    // The error code overloads keep a missing or unreadable root from throwing. Such a root yields
    // the end iterator and adds no files, and the other roots are still searched.
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, ec),
         end;
         it != end; it.increment(ec)) {
      if (ec) break;
      // is_regular_file follows links, so the separate symlink test is what keeps a linked file
      // from entering the corpus a second time under another name.
      if (it->is_regular_file(ec) && !it->is_symlink(ec) && name_ok(it->path().string()))
        files.push_back(it->path());
    }
  }
  // Directory order is unspecified. Sorting makes the same set of files give the same corpus in
  // every run, which matters because reading stops once 8 MB are gathered.
  std::sort(files.begin(), files.end());
  Bytes out;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The literal is split because a hex escape takes in all hex digits that follow: in one piece,
    // the E of ELF would become part of the escape. The size test comes first so that memcmp never
    // reads past a file shorter than four bytes.
    if (want_elf && (b.size() < 4 || std::memcmp(b.data(),
                                                 "\x7f"
                                                 "ELF",
                                                 4) != 0))
      continue;
    out.insert(out.end(), b.begin(), b.end());
    if (out.size() >= kCorpusSize) break;
  }
  // With no usable file the loop below would append nothing on each turn and never end, so a
  // single byte gives it something to repeat.
  if (out.empty()) out.assign(1, 'x');
  while (out.size() < kCorpusSize)
    out.insert(out.end(), out.begin(),
               out.begin() + std::min(out.size(), kCorpusSize - out.size()));
  out.resize(kCorpusSize);
  return out;
}

Bytes text_corpus() {
  return gather({"/usr/include", "/usr/share/doc", "/usr/share/common-licenses"}, false,
                [](const std::string& n) {
                  auto ends = [&](const char* s) {
                    // The length test guards the subtraction: for a path shorter than the suffix,
                    // n.size() - l would wrap round to a huge position and compare would throw.
                    std::size_t l = std::strlen(s);
                    return n.size() >= l && n.compare(n.size() - l, l, s) == 0;
                  };
                  return ends(".h") || ends(".txt") || ends("copyright") || ends("README");
                });
}

// Names are not filtered here. The ELF signature test in gather does the selecting, which leaves
// out the scripts that also live in /usr/bin.
Bytes binary_corpus() {
  return gather({"/usr/bin"}, true, [](const std::string&) { return true; });
}

Bytes random_corpus() {
  std::mt19937_64 rng(20260101);
  Bytes b(kCorpusSize);
  // Each draw fills eight bytes, 1,048,576 draws for the whole corpus. The min keeps the last copy
  // inside the buffer should the size stop being a multiple of eight.
  for (std::size_t i = 0; i < b.size(); i += 8) {
    std::uint64_t v = rng();
    std::memcpy(&b[i], &v, std::min<std::size_t>(8, b.size() - i));
  }
  return b;
}

// A log file: a handful of line shapes with slowly changing fields.
Bytes repetitive_corpus() {
  static const char* kWhat[] = {"GET /index.html 200", "GET /style.css 200", "POST /api/save 201",
                                "GET /missing 404", "GET /logo.png 304"};
  std::mt19937 rng(7);
  Bytes b;
  char line[160];
  unsigned t = 0;
  while (b.size() < kCorpusSize) {
    // The clock moves on by 0 to 2 seconds a line, so neighbouring lines share most of their text.
    // At t = 3725 the time reads 10:02:05, because the minutes wrap at 60 and the hour is fixed
    // text.
    t += rng() % 3;
    int n = std::snprintf(line, sizeof line, "2026-03-14 10:%02u:%02u host-%u %s bytes=%u\n",
                          (t / 60) % 60, t % 60, unsigned(rng() % 4), kWhat[rng() % 5],
                          unsigned(512 + rng() % 8 * 64));
    b.insert(b.end(), line, line + n);
  }
  b.resize(kCorpusSize);
  return b;
}

// ---------- the three implementations ----------

struct Src {
  const Bytes* in;
  std::size_t pos = 0;
};

// The output buffer is created inside the call, so its allocation is part of the timed work, just
// as in storm_implode. The reserve is only a first estimate: for 8 MB it holds 4,194,368 bytes,
// and less compressible data makes the vector grow.
Bytes ours_implode(const Bytes& in, unsigned dict, Bytes& work) {
  Bytes out;
  out.reserve(in.size() / 2 + 64);
  std::size_t pos = 0;
  unsigned mode = dcl::kBinary;
  dcl::implode(
      [&](std::uint8_t* buf, unsigned* size) {
        unsigned n = static_cast<unsigned>(std::min<std::size_t>(*size, in.size() - pos));
        if (n) std::memcpy(buf, in.data() + pos, n);
        pos += n;
        return n;
      },
      [&](std::uint8_t* buf, unsigned* size) { out.insert(out.end(), buf, buf + *size); },
      work.data(), &mode, &dict);
  return out;
}

// Clearing keeps the vector's capacity, so a caller that passes the same `out` again pays for no
// new allocation. The result tells only whether the decoder reported success; comparing the bytes
// is left to the caller.
bool ours_explode(const Bytes& in, Bytes& out, Bytes& work) {
  out.clear();
  std::size_t pos = 0;
  int r = dcl::explode(
      [&](std::uint8_t* buf, unsigned* size) {
        unsigned n = static_cast<unsigned>(std::min<std::size_t>(*size, in.size() - pos));
        if (n) std::memcpy(buf, in.data() + pos, n);
        pos += n;
        return n;
      },
      [&](std::uint8_t* buf, unsigned* size) { out.insert(out.end(), buf, buf + *size); },
      work.data());
  return r == dcl::kOk;
}

// State for one call through the C interfaces, reached by the callbacks through their void
// pointer. It owns neither buffer, so both must outlive the call, and `pos` must start at 0 for
// each new stream.
struct CStream {
  const Bytes* in;
  std::size_t pos;
  Bytes* out;
};
// Copies at most *size bytes and returns the number delivered. A return of 0 tells the library
// that the input is used up.
unsigned int c_read(char* buf, unsigned int* size, void* param) {
  auto* s = static_cast<CStream*>(param);
  unsigned n = static_cast<unsigned>(std::min<std::size_t>(*size, s->in->size() - s->pos));
  if (n) std::memcpy(buf, s->in->data() + s->pos, n);
  s->pos += n;
  return n;
}
void c_write(char* buf, unsigned int* size, void* param) {
  auto* s = static_cast<CStream*>(param);
  s->out->insert(s->out->end(), buf, buf + *size);
}

Bytes storm_implode(const Bytes& in, unsigned dict, Bytes& work) {
  Bytes out;
  out.reserve(in.size() / 2 + 64);
  CStream s{&in, 0, &out};
  // Type 0 selects binary mode, the counterpart of dcl::kBinary in ours_implode. The return value
  // of implode is not looked at here; main finds a bad stream when it decodes the result and
  // compares it with the source.
  unsigned type = 0;
  ::implode(c_read, c_write, reinterpret_cast<char*>(work.data()), &s, &type, &dict);
  return out;
}

bool storm_explode(const Bytes& in, Bytes& out, Bytes& work) {
  out.clear();
  CStream s{&in, 0, &out};
  return ::explode(c_read, c_write, reinterpret_cast<char*>(work.data()), &s) == 0;
}

size_t dyn_read(void* buf, size_t size, void* cookie) {
  auto* s = static_cast<CStream*>(cookie);
  size_t n = std::min(size, s->in->size() - s->pos);
  if (n) std::memcpy(buf, s->in->data() + s->pos, n);
  s->pos += n;
  return n;
}
// Returning the full size reports that everything was taken. The vector either grows to fit or
// throws, so there is no partial write to report.
size_t dyn_write(void* buf, size_t size, void* cookie) {
  auto* s = static_cast<CStream*>(cookie);
  auto* p = static_cast<std::uint8_t*>(buf);
  s->out->insert(s->out->end(), p, p + size);
  return size;
}

bool dynamite_explode_all(const Bytes& in, Bytes& out) {
  out.clear();
  CStream s{&in, 0, &out};
  return dynamite_explode(dyn_read, dyn_write, &s) == DYNAMITE_SUCCESS;
}

// ---------- benchmarks and summary ----------

struct Corpus {
  std::string name;
  Bytes data;
  // All timed decoders read `ours`. The `storm` streams serve the size comparison and the check
  // that our explode can read them.
  std::map<unsigned, Bytes> ours, storm;  // compressed, by dictionary
};
std::vector<Corpus> g_corpus;  // filled once in main; the benchmark functions read it

struct Key {
  std::string corpus, impl, op;
  unsigned dict;
  // Key is used as a map key, so all four fields must take part in the comparison. A field left
  // out would make two different measurements share one entry.
  bool operator<(const Key& o) const {
    return std::tie(corpus, dict, impl, op) < std::tie(o.corpus, o.dict, o.impl, o.op);
  }
};
// Links a benchmark's registered name to its place in the summary. reg fills it and
// Collector::ReportRuns looks names up in it.
std::map<std::string, Key> g_keys;

class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<Key, double> mbps;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      std::string name = r.benchmark_name();
      // A minimum time setting is appended to the reported name and has to come off before the
      // lookup: "implode/ours/text/1024/min_time:2.000" becomes "implode/ours/text/1024". Without
      // the suffix, find returns npos and substr keeps the whole name.
      name = name.substr(0, name.find("/min_time"));
      auto it = g_keys.find(name);
      if (it == g_keys.end()) continue;
      auto c = r.counters.find("bytes_per_second");
      // The rate comes from the SetBytesProcessed call in each benchmark and is turned into
      // decimal megabytes: 250,000,000 bytes per second is stored as 250.
      if (c != r.counters.end()) mbps[it->second] = c->second.value / 1e6;
    }
  }
};

void reg(const std::string& name, Key key, std::function<void(benchmark::State&)> fn) {
  g_keys[name] = key;
  benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // --sizes: only compress, check and print the sizes (quick tuning runs).
  // --dump DIR: write the corpus files there and stop.
  bool sizes_only = false;
  std::string dump;
  // Arguments not handled here are moved down over the ones that are, so Google Benchmark never
  // sees --sizes or --dump. Counting starts at 1 to keep the program name: "prog --sizes
  // --benchmark_filter=x" leaves argc at 2 with the filter in argv[1].
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--sizes")
      sizes_only = true;
    else if (std::string(argv[i]) == "--dump" && i + 1 < argc)
      dump = argv[++i];
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  std::printf("building corpus...\n");
  g_corpus.push_back({"text", text_corpus(), {}, {}});
  g_corpus.push_back({"exe", binary_corpus(), {}, {}});
  g_corpus.push_back({"random", random_corpus(), {}, {}});
  g_corpus.push_back({"repetitive", repetitive_corpus(), {}, {}});

  if (!dump.empty()) {
    for (const auto& c : g_corpus) {
      // The directory has to exist already, because ofstream creates files but not directories.
      std::ofstream out(dump + "/" + c.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(c.data.data()),
                static_cast<std::streamsize>(c.data.size()));
    }
    return 0;
  }

  Bytes work(dcl::kWorkSize), storm_work(1 << 17), check;
  bool ok = true;
  for (auto& c : g_corpus) {
    for (unsigned d : kDicts) {
      c.ours[d] = ours_implode(c.data, d, work);
      c.storm[d] = storm_implode(c.data, d, storm_work);
      // Every decoder must give back the original before anything is timed.
      auto verify = [&](bool r, const char* what) {
        // The decoder call is an argument of verify, so it has finished and refilled `check`
        // before this line runs. Both tests are needed, since a decoder can report success and
        // still return different bytes.
        if (!r || check != c.data) {
          std::printf("MISMATCH: %s on %s/%u\n", what, c.name.c_str(), d);
          ok = false;
        }
      };
      verify(ours_explode(c.ours[d], check, work), "ours(ours)");
      verify(storm_explode(c.ours[d], check, storm_work), "storm(ours)");
      verify(dynamite_explode_all(c.ours[d], check), "dynamite(ours)");
      verify(ours_explode(c.storm[d], check, work), "ours(storm)");
    }
  }
  // Leaving only after both loops lets one run list every mismatch among the 48 checks (4 corpora,
  // 3 dictionary sizes, 4 decodings) instead of just the first.
  if (!ok) return 1;
  if (sizes_only) {
    for (const auto& c : g_corpus)
      for (unsigned d : kDicts)
        std::printf("%-10s %5u ours %9zu storm %9zu ratio %.4f\n", c.name.c_str(), d,
                    c.ours.at(d).size(), c.storm.at(d).size(),
                    double(c.ours.at(d).size()) / double(c.storm.at(d).size()));
    return 0;
  }

  for (std::size_t ci = 0; ci < g_corpus.size(); ++ci) {
    for (unsigned d : kDicts) {
      const std::string tag = g_corpus[ci].name + "/" + std::to_string(d);
      // This is the uncompressed size, used for both directions. The explode rates therefore count
      // bytes produced, not compressed bytes read, and can be set beside the implode rates.
      auto bytes = static_cast<int64_t>(g_corpus[ci].data.size());
      // The lambdas run later, inside RunSpecifiedBenchmarks, when the loop variables are gone, so
      // the index, dictionary size and byte count are captured by value. Five benchmarks for each
      // of 12 combinations make 60.
      reg("implode/ours/" + tag, {g_corpus[ci].name, "ours", "implode", d},
          [ci, d, bytes](benchmark::State& st) {
            Bytes w(dcl::kWorkSize);
            for (auto _ : st) benchmark::DoNotOptimize(ours_implode(g_corpus[ci].data, d, w));
            st.SetBytesProcessed(st.iterations() * bytes);
          });
      reg("implode/storm/" + tag, {g_corpus[ci].name, "storm", "implode", d},
          [ci, d, bytes](benchmark::State& st) {
            Bytes w(1 << 17);
            for (auto _ : st) benchmark::DoNotOptimize(storm_implode(g_corpus[ci].data, d, w));
            st.SetBytesProcessed(st.iterations() * bytes);
          });
      // All three decoders expand the same stream (ours).
      reg("explode/ours/" + tag, {g_corpus[ci].name, "ours", "explode", d},
          [ci, d, bytes](benchmark::State& st) {
            Bytes w(dcl::kWorkSize), out;
            // Reserving the full size before the loop, together with the clear in each explode
            // wrapper, keeps buffer growth out of the timed part for all three decoders.
            out.reserve(bytes);
            for (auto _ : st) benchmark::DoNotOptimize(ours_explode(g_corpus[ci].ours[d], out, w));
            st.SetBytesProcessed(st.iterations() * bytes);
          });
      reg("explode/storm/" + tag, {g_corpus[ci].name, "storm", "explode", d},
          [ci, d, bytes](benchmark::State& st) {
            Bytes w(1 << 17), out;
            out.reserve(bytes);
            for (auto _ : st) benchmark::DoNotOptimize(storm_explode(g_corpus[ci].ours[d], out, w));
            st.SetBytesProcessed(st.iterations() * bytes);
          });
      reg("explode/dynamite/" + tag, {g_corpus[ci].name, "dynamite", "explode", d},
          [ci, d, bytes](benchmark::State& st) {
            Bytes out;
            out.reserve(bytes);
            for (auto _ : st)
              benchmark::DoNotOptimize(dynamite_explode_all(g_corpus[ci].ours[d], out));
            st.SetBytesProcessed(st.iterations() * bytes);
          });
    }
  }

  Collector rep;
  benchmark::RunSpecifiedBenchmarks(&rep);

  std::printf("\nwork area: implode %zu bytes, explode %zu bytes, constant in the input size\n",
              dcl::kImplodeWorkSize, dcl::kExplodeWorkSize);
  std::printf("%-10s %5s | %9s %9s %6s | %9s %9s %9s %6s %6s | %9s %9s %6s\n", "corpus", "dict",
              "imp ours", "imp storm", "ratio", "exp ours", "exp storm", "exp dyn", "/storm",
              "/dyn", "size ours", "size storm", "ratio");
  for (const auto& c : g_corpus) {
    for (unsigned d : kDicts) {
      // A benchmark that did not run, for instance because of a filter, has no entry. The
      // subscript then creates one with the value 0, and a ratio built on it prints as zero, inf
      // or nan.
      auto m = [&](const char* impl, const char* op) { return rep.mbps[{c.name, impl, op, d}]; };
      double io = m("ours", "implode"), is = m("storm", "implode");
      double eo = m("ours", "explode"), es = m("storm", "explode"), ed = m("dynamite", "explode");
      double so = static_cast<double>(c.ours.at(d).size()),
             ss = static_cast<double>(c.storm.at(d).size());
      std::printf(
          "%-10s %5u | %9.1f %9.1f %6.2f | %9.1f %9.1f %9.1f %6.2f %6.2f | %9.0f %9.0f %6.4f\n",
          c.name.c_str(), d, io, is, io / is, eo, es, ed, eo / es, eo / ed, so, ss, so / ss);
    }
  }
  std::printf(
      "(MB/s of uncompressed data per core: every run is one thread; sizes in bytes of "
      "%zu-byte inputs)\n",
      kCorpusSize);

  // The goal: at least 2.5x StormLib both ways at no larger size, worst case
  // over text, executable and incompressible data at 1024 and 4096 bytes.
  double worst_imp = 1e9, worst_exp = 1e9, worst_size = 0;
  std::string at_imp, at_exp, at_size;
  for (const auto& c : g_corpus) {
    if (c.name == "repetitive") continue;
    for (unsigned d : {1024u, 4096u}) {
      auto m = [&](const char* impl, const char* op) { return rep.mbps[{c.name, impl, op, d}]; };
      std::string tag = c.name + "/" + std::to_string(d);
      double imp = m("ours", "implode") / m("storm", "implode");
      double exp = m("ours", "explode") / m("storm", "explode");
      double size = double(c.ours.at(d).size()) / double(c.storm.at(d).size());
      // The comma joins both assignments under the one condition, so the ratio and the name of its
      // combination always change together. If 3.1 is followed by 2.7, the second value and its
      // tag are kept.
      if (imp < worst_imp) worst_imp = imp, at_imp = tag;
      if (exp < worst_exp) worst_exp = exp, at_exp = tag;
      if (size > worst_size) worst_size = size, at_size = tag;
    }
  }
  auto verdict = [](bool ok) { return ok ? "met" : "NOT met"; };
  std::printf("worst of text/exe/random x 1024/4096 against StormLib (goal 2.5x, size <= 1.0):\n");
  std::printf("  implode %.2fx (%s), explode %.2fx (%s), size %.5f (%s): %s\n", worst_imp,
              at_imp.c_str(), worst_exp, at_exp.c_str(), worst_size, at_size.c_str(),
              verdict(worst_imp >= 2.5 && worst_exp >= 2.5 && worst_size <= 1.0));
  // Missing the speed or size goal does not change the exit status. Only a failed round trip,
  // found before the timing, returns 1.
  return 0;
}
