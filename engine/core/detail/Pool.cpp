#include "engine/core/detail/Pool.h"

#include <cstdlib>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUARROW_POOL_PASSTHROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARROW_POOL_PASSTHROUGH 1
#endif
#endif

namespace engine::detail {
namespace {

constexpr std::size_t kClasses = Pool::kLargestPooled / Pool::kGranule;
constexpr std::size_t kChunk = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Each thread keeps its own free lists, so neither side of a block's life takes a lock; a
// block freed on another thread than the one that made it joins the freeing thread's lists.
// Constant-initialised and trivially destroyed: no guard on the way in, and blocks freed
// while the program exits still find their lists.
struct State {
    FreeBlock* free[kClasses] = {};
    char* chunk = nullptr;
    std::size_t left = 0;
};

[[maybe_unused]] State& Local() {
    static thread_local constinit State state;
    return state;
}

[[maybe_unused]] std::size_t ClassOf(std::size_t bytes) { return (bytes + Pool::kGranule - 1) / Pool::kGranule - 1; }

}

void* Pool::Allocate(std::size_t bytes) {
#ifdef QUARROW_POOL_PASSTHROUGH
    return ::operator new(bytes);
#else
    if (bytes == 0) bytes = 1;
    if (bytes > kLargestPooled) return ::operator new(bytes);
    const std::size_t k = ClassOf(bytes);
    State& s = Local();
    if (FreeBlock* b = s.free[k]) {
        s.free[k] = b->next;
        return b;
    }
    const std::size_t size = (k + 1) * kGranule;
    if (s.left < size) {
        s.chunk = static_cast<char*>(::operator new(kChunk, std::align_val_t(kGranule)));
        s.left = kChunk;
    }
    void* block = s.chunk;
    s.chunk += size;
    s.left -= size;
    return block;
#endif
}

void Pool::Free(void* block, std::size_t bytes) noexcept {
    if (!block) return;
#ifdef QUARROW_POOL_PASSTHROUGH
    (void)bytes;
    ::operator delete(block);
#else
    if (bytes == 0) bytes = 1;
    if (bytes > kLargestPooled) {
        ::operator delete(block);
        return;
    }
    State& s = Local();
    auto* b = static_cast<FreeBlock*>(block);
    const std::size_t k = ClassOf(bytes);
    b->next = s.free[k];
    s.free[k] = b;
#endif
}

}
