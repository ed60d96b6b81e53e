// Heap use fitted to an address-space limit (ulimit -v).
#pragma once

namespace dos {

// Under an address-space limit every thread that allocates would reserve a
// heap arena of its own (64 MB each with glibc), and a few writer or
// compression threads use up the limit before their files do: then all
// threads share the one heap. Without a limit nothing changes.
void share_heap_under_memory_limit();

}  // namespace dos
