// Memory that runs out on demand, for tests of what a failed allocation does. A test program that
// uses it lists FailingAllocator.cpp among its sources, which replaces the global operator new and
// delete; until FailAllocation is called, they allocate as usual.
#pragma once

namespace zup::test {

// The allocation numbered `n` from now on (0 is the next one) fails; with `andAfter`, every one after
// it fails too, as when memory has run out rather than one large request been refused.
void FailAllocation(long n, bool andAfter = false) noexcept;
// Allocates as usual again; true when an allocation failed since FailAllocation.
bool StopFailingAllocations() noexcept;

}  // namespace zup::test
