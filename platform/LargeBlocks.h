#pragma once
// Large blocks of memory that are filled front to back and freed whole (the record lists' text
// store). The system is asked to back them with large pages where it can, so filling hundreds
// of megabytes does not fault on every small page.
#include <cstddef>

namespace platform {

// A block of at least `bytes` bytes (not cleared), or null when no memory is left.
void* AllocateLargeBlock(std::size_t bytes);
// Frees a block from AllocateLargeBlock; `bytes` is the size it was asked for.
void FreeLargeBlock(void* block, std::size_t bytes);

} // namespace platform
