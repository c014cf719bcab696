#include "platform/LargeBlocks.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

namespace {

// The large-page size the blocks are aligned to and rounded up to.
constexpr std::size_t kLargePage = std::size_t(2) << 20;

std::size_t Rounded(std::size_t bytes)
{
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

} // namespace

#if defined(__linux__)

void* AllocateLargeBlock(std::size_t bytes)
{
    // Mapped with room to spare, then cut to an aligned block, so the kernel can back it with
    // large pages; the advice is only advice.
    const std::size_t size = Rounded(bytes);
    void* mapped = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::uintptr_t tail = aligned + size;
    const std::uintptr_t end = start + size + kLargePage;
    if (end > tail)
        munmap(reinterpret_cast<void*>(tail), end - tail);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void FreeLargeBlock(void* block, std::size_t bytes)
{
    if (block)
        munmap(block, Rounded(bytes));
}

#else

void* AllocateLargeBlock(std::size_t bytes)
{
    return std::aligned_alloc(kLargePage, Rounded(bytes));
}

void FreeLargeBlock(void* block, std::size_t)
{
    std::free(block);
}

#endif

} // namespace platform
