// Counts every heap allocation of the program at the C level: replaces malloc, calloc and realloc
// with versions that count calls, so operator new and the libraries' own allocators (Recast/Detour)
// are covered alike. Include it in exactly one file of a benchmark program; read `g_allocations`
// before and after the code under test.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lifesim::bench {
inline std::atomic<uint64_t> g_allocations{0};
}  // namespace lifesim::bench

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) noexcept {
    lifesim::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) noexcept {
    lifesim::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) noexcept {
    lifesim::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
}
