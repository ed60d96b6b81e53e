// brim-dcl: the compression kit on the command line.
//   brim-dcl implode [-d 1024|2048|4096] IN OUT
//   brim-dcl explode IN OUT
// IN or OUT "-" is standard input or output. Exit status 0 on success, 1 with
// a one-line message on damaged input, an I/O error or a bad command line.
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "dcl/dcl.h"

namespace {

constexpr const char* kUsage =
    "usage: brim-dcl implode [-d 1024|2048|4096] IN OUT | brim-dcl explode IN OUT";

// Messages go to standard error because standard output may be carrying the data when OUT is "-".
// The constant 1 lets main report and exit in one return statement.
int fail(const std::string& message) {
  std::cerr << "brim-dcl: " << message << "\n";
  return 1;
}

const char* damage_text(int result) {
  switch (result) {
    case dcl::kBadHeader:
      return "damaged input: bad header";
    case dcl::kBadDistance:
      return "damaged input: copy reaches before the start of the data";
    case dcl::kBadCode:
      return "damaged input: invalid code";
    case dcl::kTruncated:
      return "damaged input: data ends before the end code";
    // Left for kBadParameter and kNoWorkArea, which main's checked dictionary size, fixed literal
    // mode and allocated work area keep from arising.
    default:
      return "compression failed";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail(kUsage);
  std::string op = argv[1];
  unsigned dict = 4096;
  int arg = 2;
  if (op == "implode" && arg < argc && std::strcmp(argv[arg], "-d") == 0) {
    if (arg + 1 >= argc) return fail(kUsage);
    std::string d = argv[arg + 1];
    if (d == "1024")
      dict = 1024;
    else if (d == "2048")
      dict = 2048;
    else if (d == "4096")
      dict = 4096;
    else
      return fail("dictionary size must be 1024, 2048 or 4096");
    arg += 2;
  }
  // With "-d 2048" skipped, arg is 4 and argc 6, leaving the two names. After explode, -d is not
  // skipped, so "explode -d 1024 IN OUT" leaves four and is refused.
  if ((op != "implode" && op != "explode") || argc - arg != 2) return fail(kUsage);
  std::string in_name = argv[arg], out_name = argv[arg + 1];

  std::ifstream in_file;
  std::ofstream out_file;
  std::istream* in = &std::cin;
  std::ostream* out = &std::cout;
  if (in_name != "-") {
    in_file.open(in_name, std::ios::binary);
    if (!in_file) return fail("cannot open " + in_name);
    in = &in_file;
  }
  if (out_name != "-") {
    out_file.open(out_name, std::ios::binary | std::ios::trunc);
    if (!out_file) return fail("cannot create " + out_name);
    out = &out_file;
  }

  bool read_error = false;
  dcl::ReadCallback read = [&](std::uint8_t* buf, unsigned* size) -> unsigned {
    // The last short read sets the stream's end and fail bits, so the next call returns 0, the end
    // signal. Exploding 3000 bytes gives 2048, 952, then 0.
    if (read_error || !*in) return 0;
    in->read(reinterpret_cast<char*>(buf), *size);
    // Only bad() marks an I/O error, since fail() is also true after an ordinary short read at the
    // end.
    if (in->bad()) {
      read_error = true;
      return 0;
    }
    return static_cast<unsigned>(in->gcount());
  };
  // A failed write stays recorded in the stream state, which main tests after the flush.
  dcl::WriteCallback write = [&](std::uint8_t* buf, unsigned* size) {
    out->write(reinterpret_cast<const char*>(buf), *size);
  };

  auto work = std::make_unique<std::uint8_t[]>(dcl::kWorkSize);
  int result;
  if (op == "implode") {
    unsigned mode = dcl::kBinary;
    result = dcl::implode(read, write, work.get(), &mode, &dict);
  } else {
    result = dcl::explode(read, write, work.get());
  }
  // Buffered bytes must go out before the test of *out, or a late write failure would be missed.
  out->flush();
  // Tested before result, because a read error looks like end of input to explode and would be
  // reported as truncated data.
  if (read_error) return fail("error reading " + in_name);
  if (!*out) return fail("error writing " + out_name);
  if (result != dcl::kOk) return fail(damage_text(result));
  return 0;
}
