#include "housekeeping/stub.h"

#include "base/text_format.h"
#include "dos/handle.h"
#include "housekeeping/dirwalk.h"

namespace housekeeping {

namespace {
[[noreturn]] void end_program(const catalog::Services& svc) {
  if (svc.orderly_exit) svc.orderly_exit();
  base::terminate_program(base::exit_status::Failure);
}
[[noreturn]] void end_program(const catalog::Services& svc, const std::string& message, int error) {
  svc.reporter.report_dos(message, error);
  end_program(svc);
}

// The stub made whole beside the file, under a restore work name, then
// renamed over it in one step: a kill leaves the whole old file or the
// finished stub, never an empty file with today's stamp. False when the
// drive cannot rename over a file (the stub is then cut in place).
bool stub_beside(const catalog::Services& svc, const std::string& path, uint16_t date,
                 uint8_t attrib) {
  dos::Dos& dos = svc.dos;
  const size_t cut = path.rfind('\\');
  const std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  dos::Handle file(dos);
  std::string temp;
  int rc = dos::kFileExists;
  for (int n = 0; n < 256 && rc == dos::kFileExists; ++n) {
    temp = dir + base::strprintf("BRIMRS%02X.$$$", n);
    rc = file.create_new(temp, 0);
  }
  if (rc != 0) return false;
  rc = dos.set_file_time(file.get(), date, 0);
  (void)file.close();  // an empty file: nothing waits to be written
  if (rc == 0 && attrib != 0) rc = dos.set_attrib(temp, attrib);
  if (rc == 0) rc = dos.replace(temp, path);
  if (rc == 0) return true;
  if (dos.get_attrib(temp, attrib) == 0) {
    (void)dos.set_attrib(temp, 0);  // a read-only work file is removed all the same
    (void)dos.remove(temp);
  }
  if (rc == dos::kInvalidFunction) return false;
  end_program(svc, base::strprintf("Error opening %s", path.c_str()), rc);
}
}  // namespace

int MAKESTUB(const catalog::Services& svc, const std::string& path) {
  dos::Dos& dos = svc.dos;
  dos::Handle file(dos);
  uint8_t attrib = 0;
  if (file.open(path, dos::OpenMode::Read) != 0) {
    if (dos.get_attrib(path, attrib) == 0) {
      svc.reporter.report(base::strprintf("DELETE_PR: File open error on %s", path.c_str()));
      end_program(svc);
    }
    return 0;
  }
  uint16_t date = 0, time = 0;
  (void)dos.get_file_time(file.get(), date, time);  // an unreadable stamp stays 0
  (void)file.close();                               // read only: nothing to lose
  (void)dos.get_attrib(path, attrib);               // unreadable attributes stay 0

  int rc;
  if (attrib & dos::attr::kReadOnly) {
    rc = dos.set_attrib(path, uint8_t(attrib & ~dos::attr::kReadOnly));
    if (rc != 0)
      end_program(svc, base::strprintf("Error changing attribute on %s", path.c_str()), rc);
  }
  if (stub_beside(svc, path, date, attrib)) return 0;
  rc = file.create(path, 0);
  if (rc != 0) end_program(svc, base::strprintf("Error opening %s", path.c_str()), rc);
  if (dos.set_file_time(file.get(), date, 0) != 0) {
    (void)file.close();  // the program ends on this error
    svc.reporter.report(base::strprintf("Error setting time in delete_pr (%s)", path.c_str()));
    end_program(svc);
  }
  (void)file.close();  // an empty file: nothing waits to be written
  if (attrib != 0) {
    rc = dos.set_attrib(path, attrib);
    if (rc != 0)
      end_program(svc, base::strprintf("Error setting attributes on %s", path.c_str()), rc);
  }
  return 0;
}

int create_stub(const catalog::Services& svc, const std::string& path, uint16_t fdate,
                uint8_t fattr) {
  dos::Dos& dos = svc.dos;
  const size_t cut = path.rfind('\\');
  if (cut != std::string::npos && cut > 2) MAKEPATH(dos, path.substr(0, cut));
  dos::Handle file(dos);
  int rc = file.create(path, 0);
  if (rc != 0) end_program(svc, base::strprintf("Error creating %s", path.c_str()), rc);
  rc = dos.set_file_time(file.get(), fdate, 0);
  if (rc != 0) {
    (void)file.close();  // the program ends on this error
    end_program(svc, base::strprintf("Err setting date/time on %s", path.c_str()), rc);
  }
  (void)file.close();  // an empty file: nothing waits to be written
  // Only the file attributes: a stub is never a directory or a label.
  const uint8_t attrib = uint8_t(fattr & (dos::attr::kReadOnly | dos::attr::kHidden |
                                          dos::attr::kSystem | dos::attr::kArchive));
  rc = dos.set_attrib(path, attrib);
  if (rc != 0)
    end_program(svc, base::strprintf("ZOLTDEL:  Err changing attr on %s", path.c_str()), rc);
  return 0;
}

}  // namespace housekeeping
