// The context every part of archiving and restoring shares: the
// program-wide values of a run (RunValues), the services (Context) and the
// gate to ARCHIVE.DAT (VolumeGate), which the volume layer implements.
#pragma once

#include <cstdint>

#include "archive/stream.h"
#include "base/report.h"
#include "catalog/catalog.h"
#include "shell/program.h"

namespace archive {

// Program-wide values of archiving and restoring, shared by the member
// writer, the transfers, the volume layer and the restore side.
struct RunValues {
  int16_t curvol = 0;   // volume in the drive as far as the program knows; 0 none
  int16_t prevvol = 0;  // curvol when output was last closed; prev of the next label
  // 0 nothing archived that needs saving; 1 archived, catalogue copy not yet
  // saved; 10 run complete: save the copy, then remove the archived files.
  uint16_t run_state = 0;
  bool no_prompts = false;        // the /S switch, until a wrong volume is met
  bool rebuild = false;           // the catalogue rebuild is restoring a copy member
  unsigned out_blksize = 32768;   // output block size (/B1 16384, /B2 32768, /B3 63488)
  bool auto_mode = false;         // unattended (/BA): closing boxes do not wait
  unsigned compress_workers = 1;  // threads compressing ahead in the archive run (1: none)
  catalog::FILEINDX fileindx;     // the current file index record
};

// The services of the program the archive side works with.
struct Context {
  shell::Program&
      program;  // DOS, screen, help topic, critical-error and archive-run flags, tones, ID
  base::Reporter& reporter;
  catalog::Catalog& cat;         // the options record and the index handles
  const catalog::Services& svc;  // record I/O, the orderly exit
  StreamState& stream;           // ARCSPACE, io_abort, the volume gauge
  RunValues& run;

  dos::Dos& dos() const { return program.dos; }
  catalog::AOPTREC& options() const { return cat.options; }
};

// The gate to ARCHIVE.DAT, implemented by the volume layer (ZOLTOARC).
class VolumeGate {
 public:
  virtual ~VolumeGate() = default;
  // 0 make sure the output is open; 1 open the input on the volume of the
  // current file index record's disknbr; 2 close the output and continue on
  // the next volume. 0, or 8 when the volume was not mounted.
  [[nodiscard]] virtual int ZOLTOARC(int request) = 0;
  virtual PFILE* output() = 0;  // null when not open
  virtual PFILE* input() = 0;
  // `next` of the mounted volume's label; 0 when none is mounted.
  virtual int16_t label_next() const = 0;
  // Bytes the one ARCHIVE.DAT of a fixed archive drive may still grow by
  // (its member offsets are signed 32-bit); -1 where the run goes on to
  // another volume instead.
  virtual int64_t room_in_archive_file() { return -1; }
};

}  // namespace archive
