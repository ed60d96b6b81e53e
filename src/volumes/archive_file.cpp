// ARCHIVE.DAT: ZOLTOARC, the single gate to each volume's data file, and
// the reread check of a finished volume.
#include <cctype>
#include <memory>
#include <new>

#include "base/result.h"
#include "base/text_format.h"
#include "dos/handle.h"
#include "ui/boxes.h"
#include "volumes/volumes.h"

namespace volumes {

namespace {
// Forgets the bytes waiting in a write stream's buffer.
void discard(archive::PFILE* pf) {
  pf->filled = 0;
  pf->bufoff = 0;
}
}  // namespace

int Volumes::ZOLTOARC(int request) {
  dos::Dos& dos = ctx_.dos();
  archive::RunValues& run = ctx_.run;
  const std::string path = archive_path();

  if (request == kOpenOutput || request == kNextVolume) {
    if (out_) {
      // After a failed transfer (io_abort) what still waits in the buffer
      // is given up, as every stream call is then, and so are the records
      // of the members it held.
      (void)writer.catalogue_written();  // what fails waits on, and is given up below
      if (ctx_.stream.io_abort) {
        discard(out_.get());
        writer.forget_waiting();
      }
      int rc = archive::pclose(out_);
      if (rc == -2) {
        int code = out_->error;
        out_.reset();  // closed without writing what waits
        ctx_.reporter.report(base::strprintf("Error %d closing output archive file...", code));
        orderly_exit();
      }
      if (rc != 0) {
        ctx_.reporter.report(base::strprintf("Error %d closing output archive file...", rc));
        orderly_exit();
      }
      writer.volume_closed();
      if (ctx_.stream.volume_gauge)
        ctx_.stream.volume_gauge(ctx_.options().arcdrive, ctx_.stream.ARCSPACE);
      if (reread_check(path) == -1) {
        ctx_.reporter.report("Error on archive volume.  Archive processing ended");
        orderly_exit();
      }
    }
    run.prevvol = run.curvol;
    run.curvol = 0;
  }
  if (request == kOpenInput && in_) {
    int code = 0;
    int rc = archive::pclose(in_, &code);
    in_.reset();  // freed even when the close failed
    if (rc != 0) {
      ctx_.reporter.report(base::strprintf("Error %d closing input archive file...", code));
      orderly_exit();
    }
  }
  archive::keep_motor_on(dos, false);

  if (run.curvol == 0 || request == kOpenInput) {
    const int mode = request == kOpenOutput   ? kMountOutput
                     : request == kNextVolume ? kMountNextOutput
                                              : kMountInput;
    if (BAKMDSK(mode, ctx_.options().arcdrive, run.fileindx.disknbr) == -1) return base::kFailed;
  }

  if ((request == kOpenOutput || request == kNextVolume) && !out_) {
    uint8_t attrib = 0;
    const bool exists = dos.get_attrib(path, attrib) == 0;
    out_ = archive::popen(dos, ctx_.stream, path, exists ? "rb+" : "wb", run.out_blksize);
    if (!out_) {
      int code = dos.get_attrib(path, attrib);
      stop(base::strprintf("Error %d accessing archive file...",
                           code != 0 ? code : int(dos::kAccessDenied)));
    }
    if (exists) {
      // Continue at the end, or over the catalogue copy the last run left.
      if (archive::pseek(ctx_.stream, out_.get(), 0, 2) != 0)
        stop("Error positioning to end of archive file");
      const int32_t length = archive::ptell(out_.get());
      int32_t offset = 0;
      if (LBLHAND >= 0 && label.indxsave == 'Y') {
        // The label on the diskette says the copy is gone before anything
        // is written over it, so that a later run never takes members for
        // the copy. A label that cannot be written keeps the copy: output
        // goes on at the end of the file then. A label that says more than
        // the file holds cannot be trusted with the position either.
        label.indxsave = 'N';
        std::string error;
        if (!write_label(error)) {
          label.indxsave = 'Y';
        } else if (first_copy_offset(label, offset) && offset >= 0 && offset < length &&
                   archive::pseek(ctx_.stream, out_.get(), offset, 0) != 0) {
          stop("Error positioning to overwrite index files");
        }
      }
    }
  }

  if (request == kOpenInput) {
    in_ = archive::popen(dos, ctx_.stream, path, "rb", 0);
    if (!in_) {
      uint8_t attrib = 0;
      int code = dos.get_attrib(path, attrib);
      catalog::immediate_stop_dos(
          ctx_.svc, base::strprintf("Error %d accessing archive file...", code), code);
    }
  }
  return 0;
}

void Volumes::close_output() {
  if (!out_) {
    writer.forget_waiting();  // their bytes went with a stream that could not be closed
    return;
  }
  (void)writer.catalogue_written();  // what fails waits on, and is given up below
  const int16_t rc = archive::pclose(out_);
  if (rc == -2)
    ctx_.reporter.report(
        base::strprintf("Error %d closing output archive file...", int(out_->error)));
  if (rc == 0) writer.volume_closed();
  writer.forget_waiting();
  out_.reset();  // what could not be written is given up
}

void Volumes::close_files() {
  close_output();
  if (LBLHAND >= 0) (void)ctx_.dos().close(LBLHAND);  // the label file was only read
  LBLHAND = -1;
  // The handle is forgotten first: the orderly exit closes the catalogue
  // again and must not meet it a second time.
  archive::Stream in = std::move(in_);
  in_.reset();
  if (in && archive::pclose(in) != 0) {
    ctx_.reporter.report("Aha! Error closing restore file");
    orderly_exit();
  }
}

int Volumes::reread_check(const std::string& path) {
  if (ctx_.options().verify[0] != 'Y') return 0;
  ui::Toolkit& tk = ctx_.program.screen;
  ui::WinId w =
      ui::wait_window(tk, -1, -1, "Verifying Archive data by rereading volume.  Please wait...");
  const int result = reread(path);
  tk.close_window(w);
  return result;
}

int Volumes::reread(const std::string& path) {
  dos::Dos& dos = ctx_.dos();
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kRereadBlock]);
  if (!buf) {
    ctx_.reporter.report("Insufficient memory to check disk");
    return 0;
  }
  dos::Handle file(dos);
  int rc = file.open(path, dos::OpenMode::Read);
  if (rc != 0) {
    ctx_.reporter.report_dos(
        base::strprintf("Error accessing file %s for file check", path.c_str()), rc);
    return -1;
  }
  int result = 0;
  for (;;) {
    uint32_t got = 0;
    if (dos.read(file.get(), buf.get(), kRereadBlock, got) != 0) {
      ctx_.reporter.report(base::strprintf("Error during file checking on %s", path.c_str()));
      result = base::kFailed;
      break;
    }
    if (got < uint32_t(kRereadBlock)) break;
  }
  if (file.close() != 0) {
    ctx_.reporter.report(base::strprintf("Error freeing file %s from file check", path.c_str()));
    return -1;
  }
  return result;
}

int Volumes::key_wait(const std::string& keys) {
  for (;;) {
    int k = ctx_.program.screen.read_key();
    if (k == ui::key::Esc) return 27;
    if (k > 0 && k < 256) {
      int up = std::toupper(k);
      if (keys.find(char(up)) != std::string::npos) return up;
    }
    tone(1);
  }
}

}  // namespace volumes
