// Shared set-up of the format tests: a Dos with a fake diskette drive
// behind A:, a fixed clock, and recording doubles of the screen and the
// reporter.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "format_fake_diskette.h"
#include "support/reporter.h"
#include "volumes/diskette_format.h"

namespace volumes::testing {

// Bytes from hexadecimal digits; blanks are ignored.
inline std::vector<uint8_t> hex(const std::string& digits) {
  std::vector<uint8_t> out;
  std::string pair;
  for (char c : digits) {
    if (c == ' ') continue;
    pair += c;
    if (pair.size() == 2) {
      out.push_back(uint8_t(std::stoi(pair, nullptr, 16)));
      pair.clear();
    }
  }
  return out;
}
inline std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }
inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RecordingScreen : public FormatScreen {
 public:
  std::vector<std::string> events;
  std::vector<std::vector<std::string>> boxes;
  std::deque<int> keys;  // answers of the key waits; Enter when empty

  int box_key_wait(const std::vector<std::string>& lines, const std::string& accept) override {
    boxes.push_back(lines);
    events.push_back("box " + lines.front() + " keys=" + (accept == "\r" ? "Enter" : accept));
    if (keys.empty()) return '\r';
    int key = keys.front();
    keys.pop_front();
    return key;
  }
  void open_progress(const std::string& title, const std::string& t) override {
    events.push_back("open " + title + " " + t);
  }
  void write_progress(int row, int column, const std::string& t) override {
    events.push_back("write " + std::to_string(row) + "," + std::to_string(column) + " " + t);
  }
  void close_progress() override { events.push_back("close"); }
  void clear_gauge(char drive) override {
    events.push_back(std::string("gauge ") + drive + " cleared");
  }
  void volume_gauge(char drive, long done, long total) override {
    events.push_back(std::string("gauge ") + drive + " " + std::to_string(done) + "/" +
                     std::to_string(total));
  }
};

using brim_test::RecordingReporter;

// 7 May 1992 16:27:12, which is 705256032 = 2A095A60h seconds since 1970.
inline dos::DateTime fixed_clock() {
  dos::DateTime t;
  t.year = 1992;
  t.month = 5;
  t.day = 7;
  t.hour = 16;
  t.minute = 27;
  t.second = 12;
  return t;
}

class FormatFixture : public ::testing::Test {
 protected:
  // Puts a fake drive of `device_type` behind A:.
  FakeDiskette& insert(uint8_t device_type) {
    auto drive = std::make_unique<FakeDiskette>(device_type);
    FakeDiskette& ref = *drive;
    dos.mount('A', std::move(drive));
    return ref;
  }

  // The sectors [first, first + count) of the fake's image.
  static std::vector<uint8_t> sectors(const FakeDiskette& d, size_t first, size_t count) {
    if ((first + count) * 512 > d.image.size()) return {};
    return {d.image.begin() + long(first * 512), d.image.begin() + long((first + count) * 512)};
  }

  dos::Dos dos{{}, nullptr};
  Formatter formatter{dos};
  RecordingScreen screen;
  RecordingReporter reporter;

  void SetUp() override { dos.set_clock(fixed_clock); }
};

}  // namespace volumes::testing
