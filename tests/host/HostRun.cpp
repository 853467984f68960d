#include "HostRun.h"

namespace zup_test {

HostRun::HostRun(const AddInFolder& folder, const std::wstring& command)
    : program_(L"\"" + BuiltFile(L"zuphost.exe") + L"\" --addin \"" + folder.AddIn() + L"\" " + command,
               {outputs_ / L"out.txt", outputs_ / L"err.txt"}, false) {}

HostResult HostRun::Wait() {
    HostResult result;
    result.exitCode = program_.Wait(60000);
    if (result.exitCode == 0xFFFFFFFF) return result;
    result.out = ReadFileBytes(outputs_ / L"out.txt");
    result.err = ReadFileBytes(outputs_ / L"err.txt");
    return result;
}

HostResult RunHost(const AddInFolder& folder, const std::wstring& command) { return HostRun(folder, command).Wait(); }

bool IsUtf8(const std::string& bytes) {
    return bytes.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                  static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

}  // namespace zup_test
