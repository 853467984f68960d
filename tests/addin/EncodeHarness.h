// The add-in as a host with several tracks in flight uses it: one loaded copy (see LoadedAddIn), one
// encoder class shared by every thread, and the settings dialog to choose each track's preset.
#pragma once

#include "LoadedAddIn.h"

#include <string>
#include <vector>

namespace zup_test {

class EncodeHarness : public LoadedAddIn {
public:
    using LoadedAddIn::LoadedAddIn;

    // Makes preset `index` the current one through the settings dialog, as a user would: opens it
    // with Configure, picks the preset in the list and presses OK. True when the dialog returned 0.
    bool ChooseCurrentPreset(int index);
};

// One track: Open with a 64-bit float host format, Start, the samples in blocks, Finish. Returns
// the first failing HRESULT, or Finish's result.
HRESULT EncodeTrack(IEncoder& encoder, const std::wstring& destination, const std::vector<double>& samples,
                    WORD channels, DWORD rate);

// A stereo test signal of `frames` frames: a sine of `hz` with amplitude `level` on the left and
// its negative on the right, plus full-scale and beyond-full-scale samples that the clamp must meet.
std::vector<double> TestSignal(std::size_t frames, double hz, double level, DWORD rate = 44100);

// Waits (up to `patienceMs`) for the encoders that this process started and that outlive their
// runs (pipe mode), so that their files are complete. Only encoder programs count: Wine keeps a
// desktop process of ours running for as long as we live.
void WaitForEncoders(DWORD patienceMs = 60000);

}  // namespace zup_test
