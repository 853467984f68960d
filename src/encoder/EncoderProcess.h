// The system side of an encoding run: which platform calls it makes, and how an encoder process is
// started. Tests hand an instance a RunPlatform of their own to reach failures that the system
// rarely gives.
#pragma once

#include <windows.h>

#include <string>

// GetVersionExA with the 148-byte OSVERSIONINFOA succeeds and names the NT family. Then the run uses
// the wide system calls; otherwise the texts go through the ANSI code page.
bool IsNtPlatform() noexcept;

struct RunPlatform {
    decltype(&::CreatePipe) createPipe = ::CreatePipe;
    decltype(&::SetStdHandle) setStdHandle = ::SetStdHandle;
    decltype(&::DuplicateHandle) duplicateHandle = ::DuplicateHandle;
    bool (*isNtPlatform)() noexcept = IsNtPlatform;
};

inline const RunPlatform kSystemRunPlatform{};

// Starts `commandLine` (the system finds the program from its first token) with `startup`, through
// CreateProcessW, or CreateProcessA with the line in the ANSI code page when `wide` is false. The
// child inherits only the standard handles it is given (or, without STARTF_USESTDHANDLES, the
// process's own standard handles), where the system can restrict inheritance; elsewhere it inherits
// as CreateProcess always did. On success `info` holds the new process and thread handles.
bool StartProcess(const std::wstring& commandLine, const STARTUPINFOW& startup, bool wide,
                  PROCESS_INFORMATION& info) noexcept;
