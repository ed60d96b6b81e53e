#include "dos/errors.h"

namespace dos {
const char* error_text(int code) {
  // The DOS run-time library's sys_errlist, indexed by errno; DOS error codes
  // are mapped to the errno values its _dosmaperr gives them.
  switch (code) {
    case 0:
      return "Error 0";
    case kInvalidFunction:
      return "Invalid argument";
    case kFileNotFound:
      return "No such file or directory";
    case kPathNotFound:
      return "No such file or directory";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kAccessDenied:
      return "Permission denied";
    case kInvalidHandle:
      return "Bad file number";
    case kInsufficientMemory:
      return "Not enough memory";
    case kInvalidAccess:
      return "Invalid argument";
    case kInvalidDrive:
      return "No such file or directory";
    case kCurrentDirectory:
      return "Permission denied";
    case kNotSameDevice:
      return "Cross-device link";
    case kNoMoreFiles:
      return "No such file or directory";
    case kFileExists:
      return "File exists";
    default:
      return "Unknown error";
  }
}
}  // namespace dos
