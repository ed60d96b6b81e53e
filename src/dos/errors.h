// DOS error codes as DOS function calls return them.
#pragma once

namespace dos {
constexpr int kOk = 0;
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInsufficientMemory = 8;
constexpr int kInvalidAccess = 12;
constexpr int kInvalidData = 13;
constexpr int kInvalidDrive = 15;
constexpr int kCurrentDirectory = 16;  // attempt to remove the current directory
constexpr int kNotSameDevice = 17;
constexpr int kNoMoreFiles = 18;
// 19..31 are the critical-error codes 0..12 plus 19.
constexpr int kWriteProtect = 19;
constexpr int kUnknownUnit = 20;
constexpr int kNotReady = 21;
constexpr int kBadCommand = 22;
constexpr int kCrcError = 23;
constexpr int kBadRequestLength = 24;
constexpr int kSeekError = 25;
constexpr int kUnknownMedia = 26;
constexpr int kSectorNotFound = 27;
constexpr int kOutOfPaper = 28;
constexpr int kWriteFault = 29;
constexpr int kReadFault = 30;
constexpr int kGeneralFailure = 31;
constexpr int kSharingViolation = 32;
constexpr int kDiskFull = 39;  // extended error 27h: insufficient disk space
constexpr int kFileExists = 80;
constexpr int kCannotMake = 82;
constexpr int kFailOnInt24 = 83;

// The critical-error code (interrupt 24h) of a DOS error of 19..31, and back.
constexpr unsigned char critical_code(int dos_error) {
  return static_cast<unsigned char>(dos_error - kWriteProtect);
}
constexpr int dos_error_of_critical(int code) { return code + kWriteProtect; }

// The run-time library's text for a DOS error code, as strerror() gave it
// for the errno DOS codes map to ("No such file or directory", ...).
const char* error_text(int code);
}  // namespace dos
