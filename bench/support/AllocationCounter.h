#pragma once
// A counting malloc for the benchmarks: every heap block of the process goes through malloc
// (operator new and Bullet's allocator included), so counting here counts them all. While a
// trace is on, each allocation prints its stack to stderr, headed by the frame it was made in.
//
// It replaces the C library's allocation functions, so include this file in exactly one source
// of a benchmark program (the one with its main), and in no library.
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace bench_support {

inline std::atomic<uint64_t> allocations{0};
inline bool tracing = false;
inline long long tracedFrame = -1;

/// How many blocks were asked for so far.
inline uint64_t Allocations() { return allocations.load(std::memory_order_relaxed); }
/// Prints where each allocation comes from while on; `frame` heads each stack (-1: none).
inline void TraceAllocations(bool on, long long frame = -1) {
    tracing = on;
    tracedFrame = frame;
}

inline void Count() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (!tracing) return;
    tracing = false;  // backtrace itself may allocate
    void* frames[16];
    const int n = backtrace(frames, 16);
    char line[64];
    const int length = tracedFrame >= 0 ? std::snprintf(line, sizeof line, "---- allocation in frame %lld\n", tracedFrame)
                                        : std::snprintf(line, sizeof line, "---- allocation\n");
    (void)!write(2, line, size_t(length));
    backtrace_symbols_fd(frames, n, 2);
    tracing = true;
}

}  // namespace bench_support

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
    bench_support::Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    bench_support::Count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    bench_support::Count();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t align, std::size_t size) {
    bench_support::Count();
    return __libc_memalign(align, size);
}
void* aligned_alloc(std::size_t align, std::size_t size) { return memalign(align, size); }
int posix_memalign(void** out, std::size_t align, std::size_t size) {
    *out = memalign(align, size);
    return *out ? 0 : 12;  // ENOMEM
}
void free(void* p) { __libc_free(p); }
}
