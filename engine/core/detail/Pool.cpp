#include "engine/core/detail/Pool.h"

#include <atomic>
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

// Objects are made on the main thread; the lock only keeps a stray other thread safe.
struct State {
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    FreeBlock* free[kClasses] = {};
    char* chunk = nullptr;
    std::size_t left = 0;
};

[[maybe_unused]] State& Global() {
    static State* state = new State();  // never destroyed: blocks may be freed at exit
    return *state;
}

struct Guard {
    std::atomic_flag& flag;
    explicit Guard(std::atomic_flag& f) : flag(f) {
        while (flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Guard() { flag.clear(std::memory_order_release); }
};

[[maybe_unused]] std::size_t ClassOf(std::size_t bytes) { return (bytes + Pool::kGranule - 1) / Pool::kGranule - 1; }

}

void* Pool::Allocate(std::size_t bytes) {
#ifdef QUARROW_POOL_PASSTHROUGH
    return ::operator new(bytes);
#else
    if (bytes == 0) bytes = 1;
    if (bytes > kLargestPooled) return ::operator new(bytes);
    const std::size_t k = ClassOf(bytes);
    State& s = Global();
    Guard guard(s.lock);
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
    State& s = Global();
    Guard guard(s.lock);
    auto* b = static_cast<FreeBlock*>(block);
    const std::size_t k = ClassOf(bytes);
    b->next = s.free[k];
    s.free[k] = b;
#endif
}

}
