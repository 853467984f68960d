/*
 * Replaces the global operator new and delete with malloc and free behind a countdown that can
 * make a chosen allocation fail. The forms of new here all end in Allocate, so they share one
 * count across the whole program; FailAllocation sets it and StopFailingAllocations ends it.
 */
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

long g_countdown = -1;  // allocations left before the failing one; -1 when none fails
bool g_andAfter = false;
bool g_failed = false;

void* Allocate(std::size_t size) noexcept {
    if (g_countdown == 0) {
        g_failed = true;
        // Back to -1, one failure is all; left at 0, each later allocation fails too. With n = 2,
        // two succeed (2, 1, 0) and the third fails.
        if (!g_andAfter) g_countdown = -1;
        return nullptr;
    }
    if (g_countdown > 0) --g_countdown;
    // malloc(0) may return null, which would pass for a failure.
    return std::malloc(size ? size : 1);
}

}  // namespace

namespace zup::test {

void FailAllocation(long n, bool andAfter) noexcept {
    g_andAfter = andAfter;
    g_failed = false;
    g_countdown = n;
}

bool StopFailingAllocations() noexcept {
    g_countdown = -1;
    return g_failed;
}

}  // namespace zup::test

// The replacements pair malloc with free on purpose; the compiler cannot see that both are ours.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
