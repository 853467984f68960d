/*
 * Starts zuphost with its output redirected to files, and turns the finished run into an exit code
 * and two texts.
 */
#include "HostRun.h"

using namespace zup;

namespace zup::test {

HostRun::HostRun(const AddInFolder& folder, const std::wstring& command)
    : program_(L"\"" + BuiltFile(L"zuphost.exe") + L"\" --addin \"" + folder.AddIn() + L"\" " + command,
               {outputs_ / L"out.txt", outputs_ / L"err.txt"}, false) {}

HostResult HostRun::Wait() {
    HostResult result;
    result.exitCode = program_.Wait(60000);
    // The run did not start or did not end within the limit: out and err stay empty.
    if (result.exitCode == 0xFFFFFFFF) return result;
    result.out = ReadFileBytes(outputs_ / L"out.txt");
    result.err = ReadFileBytes(outputs_ / L"err.txt");
    return result;
}

HostResult RunHost(const AddInFolder& folder, const std::wstring& command) { return HostRun(folder, command).Wait(); }

}  // namespace zup::test
