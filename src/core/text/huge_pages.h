// Large buffers backed by huge pages where the system allows it.
#pragma once

#include <cstddef>

namespace torvane {

// Asks the kernel to back the whole 2 MiB runs inside the block with huge pages when they are
// first written: a statement's buffers then take hundreds of page faults instead of thousands.
// Call it before the block is written. Smaller blocks, other systems and refusals change nothing.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace torvane
