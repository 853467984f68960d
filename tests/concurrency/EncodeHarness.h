// The add-in as a host with several tracks in flight uses it: zup_clienc.dll and zupctrl.dll copied
// into a fresh folder with a preset file beside them, loaded once, one encoder class shared by every
// thread.
#pragma once

#include "TestPaths.h"
#include "common/ComPtr.h"
#include "zup_addin.h"

#include <string>
#include <vector>

namespace zup_test {

struct PresetRow {
    std::wstring name;
    std::wstring encoder;
    std::wstring ext;
    std::wstring param;
    int bps;
};

class EncodeHarness {
public:
    // Writes the preset file (UTF-8, current 0) and loads the tagging library and the add-in.
    explicit EncodeHarness(const std::vector<PresetRow>& presets);
    ~EncodeHarness();
    EncodeHarness(const EncodeHarness&) = delete;
    EncodeHarness& operator=(const EncodeHarness&) = delete;

    bool Loaded() const { return static_cast<bool>(cls_); }
    IEncoderClass& Class() const { return *cls_.Get(); }
    std::wstring File(const std::wstring& name) const { return dir_ / name; }

    // Makes preset `index` the current one through the settings dialog, as a user would: opens it
    // with Configure, picks the preset in the list and presses OK. True when the dialog returned 0.
    bool ChooseCurrentPreset(int index);

private:
    TempDir dir_;
    HMODULE tagLibrary_ = nullptr;
    HMODULE addIn_ = nullptr;
    ComPtr<IEncoderClass> cls_;
};

// One track: Open with a 64-bit float host format, Start, the samples in blocks of `blockFrames`
// frames, Finish. Returns the first failing HRESULT, or Finish's result.
HRESULT EncodeTrack(IEncoder& encoder, const std::wstring& destination, const std::vector<double>& samples,
                    WORD channels, DWORD rate, std::size_t blockFrames = 4096);

// A stereo test signal of `frames` frames: a sine of `hz` with amplitude `level` on the left and
// its negative on the right, plus full-scale and beyond-full-scale samples that the clamp must meet.
std::vector<double> TestSignal(std::size_t frames, double hz, double level, DWORD rate = 44100);

// Waits (up to `patienceMs`) for the encoders that this process started and that outlive their
// runs (pipe mode), so that their files are complete. Only encoder programs count: Wine keeps a
// desktop process of ours running for as long as we live.
void WaitForEncoders(DWORD patienceMs = 60000);

// Runs `commandLine` hidden and waits for it; false when it could not be started or exited non-zero.
bool RunProgram(const std::wstring& commandLine);

}  // namespace zup_test
