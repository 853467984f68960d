// The system side of an encoding run: which platform calls it makes, and how an encoder process is
// started. Tests hand an instance a RunPlatform of their own to reach failures that the system
// rarely gives.
#pragma once

#include <windows.h>

#include <string>

namespace zup {

struct RunPlatform {
    decltype(&::CreatePipe) createPipe = ::CreatePipe;
    decltype(&::SetStdHandle) setStdHandle = ::SetStdHandle;
    decltype(&::DuplicateHandle) duplicateHandle = ::DuplicateHandle;
};

inline const RunPlatform kSystemRunPlatform{};

// Starts `commandLine` (the system finds the program from its first token) with `startup` through
// CreateProcessW. The child inherits only the standard handles it is given (or, without
// STARTF_USESTDHANDLES, the process's own standard handles). ERROR_SUCCESS with the new process and
// thread handles in `info`, or the system's reason the process could not be made.
DWORD StartProcess(const std::wstring& commandLine, const STARTUPINFOW& startup, PROCESS_INFORMATION& info) noexcept;

}  // namespace zup
