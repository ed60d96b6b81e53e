// The operations of the index files' record I/O (IOMF, IOMV, IOMG). The
// values are the letters the routines have always taken.
#pragma once

namespace catalog {

enum class RecordOp : char {
  ReadFirst = 'F',    // read the first record
  ReadNext = 'G',     // read the record after the one the position names
  FindKey = 'K',      // volume index: find the record of a volume serial
  Rewrite = 'U',      // rewrite a record in place, at its stored length
  MarkDeleted = 'D',  // mark a record deleted (file and group index)
  Append = 'A',       // add a record at the end
};

}  // namespace catalog
