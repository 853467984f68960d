// The floor for a piped encoder: starts a command line with an anonymous pipe as its standard input,
// as the add-in does, and writes a file into the pipe in blocks of a given size, the pipe's own
// size too (as the add-in sizes its pipe to its writes), with nothing else in between. Waits for the command and returns its exit code. Run without arguments it only
// starts and ends, which is the cost of starting it.
//   pipe_feeder BLOCK_BYTES FILE COMMAND_LINE
#include "common/Handle.h"

#include <cstdio>
#include <cwchar>
#include <vector>

using namespace zup;

namespace {

int Fail(const wchar_t* what) {
    std::fwprintf(stderr, L"pipe_feeder: %ls failed (error %lu)\n", what, ::GetLastError());
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 1) return 0;
    if (argc != 4) {
        std::fwprintf(stderr, L"usage: pipe_feeder BLOCK_BYTES FILE COMMAND_LINE\n");
        return 2;
    }
    const DWORD blockBytes = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    if (blockBytes == 0) {
        std::fwprintf(stderr, L"pipe_feeder: BLOCK_BYTES must be a positive number\n");
        return 2;
    }
    FileHandle file(::CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return Fail(L"opening the file");

    // An inheritable read end for the child and a private write end, so that the child sees its
    // input end when ours is closed.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    FileHandle read, write;
    if (!::CreatePipe(read.Receive(), write.Receive(), &inheritable, blockBytes)) return Fail(L"CreatePipe");
    if (!::SetHandleInformation(write.Get(), HANDLE_FLAG_INHERIT, 0)) return Fail(L"SetHandleInformation");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = read.Get();
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::vector<wchar_t> commandLine(argv[3], argv[3] + std::wcslen(argv[3]) + 1);  // CreateProcessW writes to it
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &info)) {
        return Fail(L"CreateProcess");
    }
    const Handle process(info.hProcess), thread(info.hThread);
    read.Close();

    std::vector<char> block(blockBytes);
    for (;;) {
        DWORD got = 0, written = 0;
        if (!::ReadFile(file.Get(), block.data(), blockBytes, &got, nullptr)) return Fail(L"ReadFile");
        if (got == 0) break;
        // A failed write means the child has gone; its exit code tells the rest.
        if (!::WriteFile(write.Get(), block.data(), got, &written, nullptr) || written != got) break;
    }
    write.Close();
    ::WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 2;
    ::GetExitCodeProcess(process.Get(), &code);
    return static_cast<int>(code);
}
