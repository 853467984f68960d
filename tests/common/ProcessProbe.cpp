#include "ProcessProbe.h"

#include <windows.h>

namespace zup::test {

std::size_t OpenHandleCount() {
    // Handle values are multiples of 4; a process of ours holds far fewer than this bound.
    constexpr ULONG_PTR kHighestValue = 0x10000;
    std::size_t count = 0;
    for (ULONG_PTR value = 4; value <= kHighestValue; value += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

std::size_t PrivateBytes() {
    std::size_t total = 0;
    MEMORY_BASIC_INFORMATION info{};
    for (const char* at = nullptr; ::VirtualQuery(at, &info, sizeof info) == sizeof info;) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) break;  // wrapped around the top of the address space
        at = next;
    }
    return total;
}

}  // namespace zup::test
