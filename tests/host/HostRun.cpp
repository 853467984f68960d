#include "HostRun.h"

namespace zup_test {

AddInFolder::AddInFolder(const std::string* presetFile, const wchar_t* folderPrefix) : dir_(folderPrefix) {
    ready_ = zup_test::CopyFileTo(zup_test::BuiltFile(L"zup_clienc.dll"), AddIn()) &&
             (!presetFile || zup_test::WriteFileBytes(PresetFile(), *presetFile));
}

HostRun::HostRun(const AddInFolder& folder, const std::wstring& command) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    FileHandle out(::CreateFileW((outputs_ / L"out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr));
    FileHandle err(::CreateFileW((outputs_ / L"err.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr));
    if (!out || !err) return;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out.Get();
    si.hStdError = err.Get();
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line =
        L"\"" + zup_test::BuiltFile(L"zuphost.exe") + L"\" --addin \"" + folder.AddIn() + L"\" " + command;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return;
    process_.Attach(pi.hProcess);
    ::CloseHandle(pi.hThread);
    threadId_ = pi.dwThreadId;
}

HostRun::~HostRun() {
    if (process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.Get(), 99);
}

HostResult HostRun::Wait() {
    HostResult result;
    if (!process_ || ::WaitForSingleObject(process_.Get(), 60000) != WAIT_OBJECT_0) return result;
    ::GetExitCodeProcess(process_.Get(), &result.exitCode);
    result.out = zup_test::ReadFileBytes(outputs_ / L"out.txt");
    result.err = zup_test::ReadFileBytes(outputs_ / L"err.txt");
    return result;
}

HostResult RunHost(const AddInFolder& folder, const std::wstring& command) { return HostRun(folder, command).Wait(); }

bool IsUtf8(const std::string& bytes) {
    return bytes.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                  static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

}  // namespace zup_test
