// SPDX-License-Identifier: Apache-2.0
// An allocator for the large arrays of a conversion: blocks of 2 MB and more are placed in huge pages
// where the system offers them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ostrelo {

// Every fresh 4 KB page costs a page fault when first touched; on a virtual machine (2-core AMD EPYC
// guest) that is about 14 microseconds, so the 200 MB of records and indexes that a million LINEs need
// cost 0.7 s in faults alone. In 2 MB pages the same memory takes a hundred faults.
// A block of `bytes` bytes, in huge pages from 2 MB on where the system offers them; nullptr when the
// memory was refused. Released with std::free.
inline void* allocateLarge(std::size_t bytes) {
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    if (bytes < hugePage)
        return std::malloc(bytes == 0 ? 1 : bytes);
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* block = std::aligned_alloc(hugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (block)
        madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

template <class T> struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <class U> HugePageAllocator(const HugePageAllocator<U>&) {}

    T* allocate(std::size_t n) {
        void* block = allocateLarge(n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) { std::free(block); }

    template <class U> bool operator==(const HugePageAllocator<U>&) const { return true; }
};

template <class T> using LargeVector = std::vector<T, HugePageAllocator<T>>;

} // namespace ostrelo
