// What a process holds, counted from the inside. Wine's GetProcessHandleCount and the private-bytes
// counter of GetProcessMemoryInfo report 0, so both are counted directly.
#pragma once

#include <cstddef>

namespace zup::test {

// Open handles of this process: every handle value that GetHandleInformation accepts.
std::size_t OpenHandleCount();

// Committed private memory of this process, in bytes (VirtualQuery over the address space).
std::size_t PrivateBytes();

}  // namespace zup::test
