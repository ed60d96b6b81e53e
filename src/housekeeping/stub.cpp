#include "housekeeping/stub.h"

#include "base/format.h"
#include "housekeeping/dirwalk.h"

namespace housekeeping {

namespace {
[[noreturn]] void end_program(const catalog::Services& svc) {
  if (svc.orderly_exit) svc.orderly_exit();
  dos::terminate_program(dos::exit_status::Failure);
}
[[noreturn]] void end_program(const catalog::Services& svc, const std::string& message, int error) {
  svc.reporter.report_dos(message, error);
  end_program(svc);
}
}  // namespace

int MAKESTUB(const catalog::Services& svc, const std::string& path) {
  dos::Dos& dos = svc.dos;
  int handle = -1;
  uint8_t attrib = 0;
  if (dos.open(path, dos::OpenMode::Read, handle) != 0) {
    if (dos.get_attrib(path, attrib) == 0) {
      svc.reporter.report(base::strprintf("DELETE_PR: File open error on %s", path.c_str()));
      end_program(svc);
    }
    return 0;
  }
  uint16_t date = 0, time = 0;
  dos.get_file_time(handle, date, time);
  dos.close(handle);
  dos.get_attrib(path, attrib);

  int rc;
  if (attrib & dos::attr::kReadOnly) {
    rc = dos.set_attrib(path, uint8_t(attrib & ~dos::attr::kReadOnly));
    if (rc != 0) {
      svc.reporter.report_dos(base::strprintf("Error changing attribute on %s", path.c_str()), rc);
      end_program(svc);
    }
  }
  rc = dos.create(path, 0, handle);
  if (rc != 0) {
    svc.reporter.report_dos(base::strprintf("Error opening %s", path.c_str()), rc);
    end_program(svc);
  }
  if (dos.set_file_time(handle, date, 0) != 0) {
    dos.close(handle);
    svc.reporter.report(base::strprintf("Error setting time in delete_pr (%s)", path.c_str()));
    end_program(svc);
  }
  dos.close(handle);
  if (attrib != 0) {
    rc = dos.set_attrib(path, attrib);
    if (rc != 0) {
      svc.reporter.report_dos(base::strprintf("Error setting attributes on %s", path.c_str()), rc);
      end_program(svc);
    }
  }
  return 0;
}

int create_stub(const catalog::Services& svc, const std::string& path, uint16_t fdate,
                uint8_t fattr) {
  dos::Dos& dos = svc.dos;
  const size_t cut = path.rfind('\\');
  if (cut != std::string::npos && cut > 2) MAKEPATH(dos, path.substr(0, cut));
  int handle = -1;
  int rc = dos.create(path, 0, handle);
  if (rc != 0) end_program(svc, base::strprintf("Error creating %s", path.c_str()), rc);
  rc = dos.set_file_time(handle, fdate, 0);
  if (rc != 0) {
    dos.close(handle);
    end_program(svc, base::strprintf("Err setting date/time on %s", path.c_str()), rc);
  }
  dos.close(handle);
  // Only the file attributes: a stub is never a directory or a label.
  const uint8_t attrib = uint8_t(fattr & (dos::attr::kReadOnly | dos::attr::kHidden |
                                          dos::attr::kSystem | dos::attr::kArchive));
  rc = dos.set_attrib(path, attrib);
  if (rc != 0)
    end_program(svc, base::strprintf("ZOLTDEL:  Err changing attr on %s", path.c_str()), rc);
  return 0;
}

}  // namespace housekeeping
