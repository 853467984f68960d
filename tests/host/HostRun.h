// zuphost.exe run as a user runs it, with the add-in copied into a folder of the test's own and its
// standard output and error redirected to files (not pipes: a Wine service started on the way may
// inherit the handle and keep a pipe open after the program has ended).
#pragma once

#include "ChildProcess.h"
#include "LoadedAddIn.h"
#include "TestPaths.h"

#include <string>

namespace zup::test {

struct HostResult {
    DWORD exitCode = 0xFFFFFFFF;  // also when it did not start or did not end in time
    std::string out;              // the bytes of standard output
    std::string err;
};

// zuphost.exe --addin ADDIN COMMAND, started at once and awaited (bounded) by Wait.
class HostRun {
public:
    HostRun(const AddInFolder& folder, const std::wstring& command);

    bool Started() const { return program_.Started(); }
    // The program's main thread: the one that runs the settings dialog.
    DWORD ThreadId() const { return program_.ThreadId(); }
    HostResult Wait();

private:
    zup::test::TempDir outputs_{L"zuphost"};  // before program_, which writes into it
    ChildProcess program_;
};

// Runs the command to its end.
HostResult RunHost(const AddInFolder& folder, const std::wstring& command);

}  // namespace zup::test
