// The largest single block the process allocated while a probe was open,
// read from the sanitizer allocator's hooks (the suite runs with
// AddressSanitizer): what a reader asks for before its data is there shows
// as one large block, whether or not the reader then fails.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_ALLOCATION_HOOKS 1
#endif
#endif
#if !defined(QV_ALLOCATION_HOOKS) && defined(__SANITIZE_ADDRESS__)
#define QV_ALLOCATION_HOOKS 1
#endif

#ifdef QV_ALLOCATION_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace allocprobe
{
inline std::atomic<bool> g_open{false};
inline std::atomic<size_t> g_largest{0};

#ifdef QV_ALLOCATION_HOOKS
inline void OnAllocate(const volatile void*, size_t size)
{
    if (!g_open.load(std::memory_order_relaxed))
        return;
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed))
    {
    }
}
inline void OnFree(const volatile void*) {}
#endif

// Whether this build can watch its allocations (the hooks are installed
// once per process and stay).
inline bool Available()
{
#ifdef QV_ALLOCATION_HOOKS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
    return installed;
#else
    return false;
#endif
}

// Watches the allocations from its construction to its destruction.
class TLargestAllocation
{
public:
    TLargestAllocation()
    {
        Available();
        g_largest.store(0);
        g_open.store(true);
    }
    ~TLargestAllocation() { g_open.store(false); }
    TLargestAllocation(const TLargestAllocation&) = delete;
    TLargestAllocation& operator=(const TLargestAllocation&) = delete;

    // The largest block allocated so far, in bytes.
    size_t Bytes() const { return g_largest.load(); }
};
} // namespace allocprobe
