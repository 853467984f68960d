// zup_clienc.dll copied into a fresh folder with a preset file of the test's own beside it, loaded
// the way the player loads it: the tagging library first, then the add-in, its export and class 0.
#pragma once

#include "TestPaths.h"
#include "common/ComPtr.h"
#include "zup_addin.h"

#include <string>
#include <vector>

namespace zup_test {

struct PresetLine {
    std::string name;
    std::wstring encoder;  // written to the file as UTF-8
    std::string ext;
    std::wstring param;
    int bps;
    int tagtype = 0;
};

class AddInCopy {
public:
    // The first preset is the current one. Tests that need no preset file pass none.
    explicit AddInCopy(const std::vector<PresetLine>& presets);
    ~AddInCopy();
    AddInCopy(const AddInCopy&) = delete;
    AddInCopy& operator=(const AddInCopy&) = delete;

    bool Loaded() const { return static_cast<bool>(cls_); }
    HMODULE Module() const { return module_; }
    IEncoderClass& Class() const { return *cls_.Get(); }
    std::wstring File(const std::wstring& name) const { return dir_ / name; }
    const std::wstring& Folder() const { return dir_.Path(); }

    // The extension of the current preset: shows whether the preset file was read.
    std::wstring CurrentExtension() const;

    // A new instance, opened on `destination` with a 64-bit float format.
    ComPtr<IEncoder> Open(const std::wstring& destination, WORD channels = 2, DWORD rate = 44100) const;

private:
    TempDir dir_;
    HMODULE tagLibrary_ = nullptr;
    HMODULE module_ = nullptr;
    ComPtr<IEncoderClass> cls_;
};

// Writes `samples` to the encoder in blocks of `blockFrames` frames; the first failing result, or S_OK.
HRESULT WriteAll(IEncoder& encoder, const std::vector<double>& samples, WORD channels, std::size_t blockFrames = 4096);

// Runs `commandLine` hidden, waits for it and returns its exit code (-1 when it could not start).
// Standard error goes to `errorFile` when one is named.
int RunProgram(const std::wstring& commandLine, const std::wstring& errorFile = L"");

// Escapes the five XML characters of an attribute value.
std::string XmlAttribute(const std::string& utf8);

}  // namespace zup_test
