/*
 * Starts a program with optional output files and owns its process handle until destruction. The
 * constructor does all the starting, and a failure there leaves process_ empty, which Started,
 * Wait and the destructor each check.
 */
#include "ChildProcess.h"

#include <vector>

namespace zup::test {

namespace {

// An empty path and a failed open both give an empty handle; the constructor tells them apart by
// looking at the path.
FileHandle CreateOutput(const std::wstring& path) {
    if (path.empty()) return FileHandle();
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return FileHandle(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr));
}

}  // namespace

ChildProcess::ChildProcess(const std::wstring& commandLine, const Output& output, bool hidden) {
    // One handle when both name the same file, so that their lines interleave as written.
    const bool shared = output.err == output.out;
    const FileHandle out = CreateOutput(output.out);
    // A second open of the same file would fail, since the first handle shares reading only.
    const FileHandle err = shared ? FileHandle() : CreateOutput(output.err);
    if ((!output.out.empty() && !out) || (!shared && !output.err.empty() && !err)) return;
    const HANDLE errHandle = shared ? out.Get() : err.Get();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (hidden) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    // STARTF_USESTDHANDLES applies to all three handles, so naming one file means filling in the
    // others from the test's own.
    if (!output.out.empty() || !output.err.empty()) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output.out.empty() ? ::GetStdHandle(STD_OUTPUT_HANDLE) : out.Get();
        startup.hStdError = output.err.empty() ? ::GetStdHandle(STD_ERROR_HANDLE) : errHandle;
    }
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return;
    process_.Attach(info.hProcess);
    // Closes the thread handle on return; the thread id is kept separately.
    const Handle thread(info.hThread);
    threadId_ = info.dwThreadId;
}

ChildProcess::~ChildProcess() {
    // A zero timeout only polls: WAIT_TIMEOUT means still running.
    if (process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.Get(), 99);
}

DWORD ChildProcess::Wait(DWORD patienceMs) {
    DWORD code = 0xFFFFFFFF;
    // A timeout leaves the process running and the handle open, so Wait can be called again.
    if (process_ && ::WaitForSingleObject(process_.Get(), patienceMs) == WAIT_OBJECT_0) {
        ::GetExitCodeProcess(process_.Get(), &code);
    }
    return code;
}

}  // namespace zup::test
