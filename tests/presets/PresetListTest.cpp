// `zuphost presets` lists what the add-in loads from the preset file beside it.
#include "PresetList.h"
#include "TestPaths.h"
#include "common/Handle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs zuphost.exe with `arguments` and returns what it printed on standard output. The output goes
// to a file rather than a pipe: a Wine service started on the way may inherit the handle and would
// keep a pipe open after the program has ended.
std::string RunHost(const zup_test::TempDir& dir, const std::wstring& arguments) {
    const std::wstring outPath = dir / L"output.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    FileHandle out(::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
    if (!out) return "<no output file>";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out.Get();
    si.hStdError = out.Get();
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    std::wstring command = L"\"" + zup_test::BuiltFile(L"zuphost.exe") + L"\" " + arguments;
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    out.Close();
    if (!started) return "<not started>";
    const Handle process(pi.hProcess), thread(pi.hThread);
    ::WaitForSingleObject(process.Get(), 60000);
    return zup_test::ReadFileBytes(outPath);
}

std::string Fixture(const char* name) {
    return zup_test::ReadFileBytes(zup_test::ToWindowsPath(std::string(ZUP_PRESET_FIXTURES) + "/" + name));
}

// The host finds the file where the add-in does: from the last "." of the whole path.
TEST(HostPresetList, NamesThePresetFileAsTheAddInDoes) {
    struct Case {
        const wchar_t* addIn;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"C:\\Player\\Plugins\\zup_clienc.dll", L"C:\\Player\\Plugins\\zup_clienc.xml"},
        {L"C:\\plug.ins\\encoder", L"C:\\plug.xml"},
        {L"C:\\a.b\\c.d.dll", L"C:\\a.b\\c.d.xml"},
        {L"C:\\Plugins\\encoder", L"C:\\Plugins\\encoder.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(PresetFileFor(c.addIn), c.expected) << zup_test::Narrow(c.addIn);
}

TEST(HostPresetList, ListsTheFileBesideTheAddInByItsRules) {
    const struct {
        const char* name;
        const char* fixture;  // null: no file
        std::vector<const char*> lines;
    } cases[] = {
        {"no file", nullptr, {"no preset file", "The add-in uses its 18 built-in presets."}},
        {"written file", "written.xml",
         {"2 presets, current 1", "   0  LAME cbr 128", "*  1  APE (Fast)",
          "      encoder mac.exe, ext ape, bps 16, tagtype 4", "      param   \"%s\" \"%d\" -c1000"}},
        {"current out of range", "current-7.xml", {"3 presets, current 7 (out of range: preset 0 is used)", "*  0  a"}},
        {"elements after the first preset", "skip-before-first.xml", {"2 presets", "*  0  a", "   1  b"}},
        {"wrong version", "version-2.xml", {"the root element's version is not 1", "18 built-in presets"}},
        {"root in another case", "root-case.xml", {"the root element is not zup_cmdline_encoder", "18 built-in"}},
        {"no preset element", "no-presets.xml", {"no preset element", "18 built-in"}},
    };
    for (const auto& c : cases) {
        zup_test::TempDir dir(L"hostlist");
        if (c.fixture) {
            ASSERT_TRUE(zup_test::WriteFileBytes(dir / L"zup_clienc.xml", Fixture(c.fixture))) << c.name;
        }
        const std::string out = RunHost(dir, L"--addin \"" + (dir / L"zup_clienc.dll") + L"\" presets");
        for (const char* line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << c.name << ": no \"" << line << "\" in\n" << out;
    }
}

}  // namespace
