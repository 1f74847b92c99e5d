#pragma once
// Recycled memory for what the frame makes and throws away by the hundred (game objects,
// components, their handles and small lists): blocks of a few sizes kept on free lists, so a
// bullet made in steady state reuses the memory of one that went. Engine-internal.
#include <cstddef>
#include <memory>
#include <new>

namespace engine::detail {

/// Blocks of up to kLargestPooled bytes come from per-size free lists; larger ones from the heap.
/// Memory once taken is kept for the process. Under AddressSanitizer every block is a plain heap
/// block, so use after free is still caught.
class Pool {
public:
    static constexpr std::size_t kGranule = 16;
    static constexpr std::size_t kLargestPooled = 4096;
    static void* Allocate(std::size_t bytes);
    static void Free(void* block, std::size_t bytes) noexcept;
};

/// A standard allocator over Pool, for containers and allocate_shared.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <class U> PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(Pool::Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { Pool::Free(p, n * sizeof(T)); }
    template <class U> friend bool operator==(const PoolAllocator&, const PoolAllocator<U>&) noexcept { return true; }
};

}
