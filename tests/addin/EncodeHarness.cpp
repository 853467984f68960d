/*
 * Drives the add-in as a host does: it picks a preset through the settings dialog, then takes one
 * encoder through Open, Start, the writes and Finish.
 */
#include "EncodeHarness.h"

#include "DialogDriver.h"
#include "RunTestSupport.h"
#include "ui/SettingsDialogIds.h"

using namespace zup;

namespace zup::test {

bool EncodeHarness::ChooseCurrentPreset(int index) {
    RunningDialog dialog(Class());
    if (!dialog.Window()) return false;
    dialog.Choose(IDC_PRESET_LIST, index);
    dialog.Click(IDOK);
    return dialog.Result() == 0;
}

HRESULT EncodeTrack(IEncoder& encoder, const std::wstring& destination, const std::vector<double>& samples,
                    WORD channels, DWORD rate) {
    const WAVEFORMATEX host = HostFormat(channels, rate);
    HRESULT hr = encoder.Open(destination.c_str(), &host);
    if (SUCCEEDED(hr)) hr = encoder.Start();
    if (SUCCEEDED(hr)) hr = WriteAll(encoder, samples, channels);
    // After any earlier failure Finish is not called, and the encoder stays with the caller.
    return SUCCEEDED(hr) ? encoder.Finish() : hr;
}

}  // namespace zup::test
