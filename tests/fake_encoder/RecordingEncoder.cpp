// zup_test_encoder.exe: stands in for an encoder program. It runs its actions in the order given,
// so that one command line can record what it received and then misbehave on purpose:
//
//   --args FILE            write this process's command line (UTF-8) to FILE
//   --read-stdin FILE      copy standard input to FILE until it ends
//   --read-stdin-bytes N FILE   copy at most N bytes of standard input to FILE, then stop reading
//                          (and, followed by --wait-event, hold still without reading: an encoder
//                          that hangs with its input open)
//   --read-stdin-slowly N MS FILE   copy standard input to FILE until it ends, N bytes at a time
//                          with a pause of MS milliseconds after each read: a slow reader, never a
//                          stopped one
//   --copy FROM TO         copy a file (file mode: the temporary WAV file, or the destination)
//   --probe-handle HEX FILE     write "valid" or "invalid": whether the handle value is open here
//   --write-late MS FILE   open FILE for writing (others may only read it), copy standard input
//                          until it ends into memory, keep FILE open MS more milliseconds, then
//                          write what was read and close it: an encoder still finishing its file
//                          after its input ended
//   --ignore ARG           leave ARG alone (a destination it is given and never writes)
//   --stderr TEXT          write TEXT and a line end to standard error
//   --stderr-bytes N       write N bytes of numbered lines to standard error (more than any pipe holds,
//                          for a reader that must never let it block)
//   --talk-until NAME      write a line to standard error every 10 ms, reading nothing, until the
//                          test sets the named event (see --wait-event)
//   --spawn-holder NAME    start a copy of this program that inherits the standard handles and waits
//                          for the named event (see --wait-event), and go on without waiting for it
//   --sleep MS             wait
//   --wait-event NAME      wait until the test sets the named event: holds still for exactly as long
//                          as the test needs, however slow the machine
//   --done FILE            create FILE (empty), the sign that everything before it is complete
//   --exit CODE            end at once with CODE (last, it is the exit code of a run that did its work)
//
// Exit code 0 after the last action; 64 for a malformed command line; 65 when an action failed.
#include "common/Handle.h"
#include "common/TextConversion.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

using namespace zup;

namespace {

bool WriteAll(HANDLE file, const void* data, DWORD size) {
    DWORD put = 0;
    return ::WriteFile(file, data, size, &put, nullptr) && put == size;
}

FileHandle CreateOutput(const wchar_t* path) {
    return FileHandle(::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
}

bool WriteText(const wchar_t* path, const std::string& text) {
    const FileHandle f = CreateOutput(path);
    return f && WriteAll(f.Get(), text.data(), static_cast<DWORD>(text.size()));
}

// Copies standard input to `path`: everything (limit < 0) or at most `limit` bytes, at most
// `chunk` bytes a read and `pauseMs` after each.
bool RecordInput(const wchar_t* path, long long limit, DWORD chunk = 65536, DWORD pauseMs = 0) {
    const FileHandle out = CreateOutput(path);
    if (!out) return false;
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    static char buffer[65536];
    if (chunk == 0 || chunk > sizeof buffer) chunk = sizeof buffer;
    bool ok = true;
    for (long long left = limit; limit < 0 || left > 0;) {
        const DWORD want = limit < 0 || left > static_cast<long long>(chunk) ? chunk : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!::ReadFile(in, buffer, want, &got, nullptr) || got == 0) break;  // the input has ended
        if (!WriteAll(out.Get(), buffer, got)) {
            ok = false;
            break;
        }
        left -= got;
        if (pauseMs) ::Sleep(pauseMs);
    }
    return ok;
}

// Reads standard input to its end while holding `path` open, then writes it there after `lateMs`.
bool WriteLate(DWORD lateMs, const wchar_t* path) {
    FileHandle out = CreateOutput(path);
    if (!out) return false;
    std::string input;
    static char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        input.append(buffer, got);
    }
    ::Sleep(lateMs);
    const bool ok = WriteAll(out.Get(), input.data(), static_cast<DWORD>(input.size()));
    return out.Close() && ok;
}

bool WaitForEvent(const wchar_t* name) {
    // Whichever side comes first creates the event.
    const Handle event(::CreateEventW(nullptr, TRUE, FALSE, name));
    // Bounded only so that a test that died before setting it leaves no encoder behind for good.
    return event && ::WaitForSingleObject(event.Get(), 600000) == WAIT_OBJECT_0;
}

bool WriteError(const std::string& text) { return WriteAll(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size())); }

bool WriteErrorBytes(long long count) {
    std::string lines;
    for (long long n = 1; static_cast<long long>(lines.size()) < count; ++n) {
        lines += "stderr line " + std::to_string(n) + " of a talkative encoder\r\n";
    }
    lines.resize(static_cast<std::size_t>(count));
    return WriteError(lines);
}

bool TalkUntil(const wchar_t* eventName) {
    const Handle event(::CreateEventW(nullptr, TRUE, FALSE, eventName));
    if (!event) return false;
    for (int n = 1; ::WaitForSingleObject(event.Get(), 10) == WAIT_TIMEOUT; ++n) {
        if (!WriteError("still talking, line " + std::to_string(n) + "\n")) return false;
    }
    return true;
}

bool SpawnHolder(const wchar_t* eventName) {
    wchar_t self[32768];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, 32768);
    if (n == 0 || n >= 32768) return false;
    std::wstring line = L"\"" + std::wstring(self, n) + L"\" --wait-event \"" + eventName + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return false;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

bool ProbeHandle(const wchar_t* hex, const wchar_t* path) {
    const HANDLE h = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::wcstoul(hex, nullptr, 16)));
    DWORD flags = 0;
    return WriteText(path, ::GetHandleInformation(h, &flags) ? "valid" : "invalid");
}

}  // namespace

int wmain() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv) return 64;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        const int left = argc - i - 1;
        bool ok = true;
        if (a == L"--args" && left >= 1) ok = WriteText(argv[++i], Narrow(::GetCommandLineW(), CP_UTF8));
        else if (a == L"--read-stdin" && left >= 1) ok = RecordInput(argv[++i], -1);
        else if (a == L"--read-stdin-bytes" && left >= 2) {
            const long long n = std::wcstoll(argv[i + 1], nullptr, 10);
            ok = RecordInput(argv[i + 2], n);
            i += 2;
        } else if (a == L"--read-stdin-slowly" && left >= 3) {
            ok = RecordInput(argv[i + 3], -1, static_cast<DWORD>(std::wcstoul(argv[i + 1], nullptr, 10)),
                             static_cast<DWORD>(std::wcstoul(argv[i + 2], nullptr, 10)));
            i += 3;
        } else if (a == L"--copy" && left >= 2) {
            ok = ::CopyFileW(argv[i + 1], argv[i + 2], FALSE) != FALSE;
            i += 2;
        } else if (a == L"--probe-handle" && left >= 2) {
            ok = ProbeHandle(argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (a == L"--write-late" && left >= 2) {
            ok = WriteLate(static_cast<DWORD>(std::wcstoul(argv[i + 1], nullptr, 10)), argv[i + 2]);
            i += 2;
        } else if (a == L"--ignore" && left >= 1) ++i;
        else if (a == L"--stderr" && left >= 1) ok = WriteError(Narrow(argv[++i], CP_UTF8) + "\n");
        else if (a == L"--stderr-bytes" && left >= 1) ok = WriteErrorBytes(std::wcstoll(argv[++i], nullptr, 10));
        else if (a == L"--spawn-holder" && left >= 1) ok = SpawnHolder(argv[++i]);
        else if (a == L"--talk-until" && left >= 1) ok = TalkUntil(argv[++i]);
        else if (a == L"--sleep" && left >= 1) ::Sleep(static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10)));
        else if (a == L"--wait-event" && left >= 1) ok = WaitForEvent(argv[++i]);
        else if (a == L"--done" && left >= 1) ok = WriteText(argv[++i], std::string());
        else if (a == L"--exit" && left >= 1) return static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
        else return 64;
        if (!ok) return 65;
    }
    return 0;
}
