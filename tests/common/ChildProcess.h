// A program that a test starts and waits for, its handles on the owner types.
#pragma once

#include "common/Handle.h"

#include <windows.h>

#include <string>

namespace zup::test {

class ChildProcess {
public:
    struct Output {
        std::wstring out;  // files for standard output and error (the same one for both is fine);
        std::wstring err;  // empty leaves the test's own
    };
    // Starts `commandLine` with the test's standard input. Files, not pipes: a Wine service started
    // on the way may inherit the handle and keep a pipe open after the program has ended. `hidden`
    // starts it with its window hidden, which a program that shows a dialog must not be.
    ChildProcess(const std::wstring& commandLine, const Output& output, bool hidden);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Ends a program that still runs: a test that gave up on it leaves nothing behind.
    ~ChildProcess();

    bool Started() const { return static_cast<bool>(process_); }
    DWORD ThreadId() const { return threadId_; }  // of the program's main thread
    // Waits up to `patienceMs` for the program to end: its exit code, or 0xFFFFFFFF when it did not
    // start or end in time.
    DWORD Wait(DWORD patienceMs);

private:
    Handle process_;
    DWORD threadId_ = 0;
};

}  // namespace zup::test
