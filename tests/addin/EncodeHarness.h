// The add-in as a host with several tracks in flight uses it: one loaded copy (see LoadedAddIn), one
// encoder class shared by every thread, and the settings dialog to choose each track's preset.
#pragma once

#include "LoadedAddIn.h"

#include <string>
#include <vector>

namespace zup::test {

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

}  // namespace zup::test
