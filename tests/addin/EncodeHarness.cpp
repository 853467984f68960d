#include "EncodeHarness.h"

#include "RunTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace zup_test {

namespace {

struct DialogSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK MatchSettingsDialog(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<DialogSearch*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t cls[16] = {}, title[64] = {};
    ::GetClassNameW(window, cls, 16);
    ::GetWindowTextW(window, title, 64);
    // Only once it shows: before that its controls may not all exist, and a click on a button not
    // yet made would leave the dialog open for good.
    if (process != search.process || ::lstrcmpW(cls, L"#32770") != 0 ||
        ::lstrcmpW(title, L"Command Line Encoder") != 0 || !::IsWindowVisible(window))
        return TRUE;
    search.found = window;
    return FALSE;
}

// The settings dialog of this process: other test programs may show theirs on the same desktop.
HWND FindSettingsDialog(DWORD patienceMs) {
    DialogSearch search{::GetCurrentProcessId(), nullptr};
    for (DWORD waited = 0; waited < patienceMs; waited += 20) {
        ::EnumWindows(MatchSettingsDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        ::Sleep(20);
    }
    return nullptr;
}

}  // namespace

bool EncodeHarness::ChooseCurrentPreset(int index) {
    LONG result = -1;
    std::thread user([&] { result = Class()->Configure(nullptr); });
    const HWND dialog = FindSettingsDialog(20000);
    if (dialog) {
        const HWND list = ::GetDlgItem(dialog, 1002);
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // What the list sends its dialog when the user picks an item.
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1002, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    }
    user.join();
    return dialog && result == 0;
}

HRESULT EncodeTrack(IEncoder& encoder, const std::wstring& destination, const std::vector<double>& samples,
                    WORD channels, DWORD rate) {
    const WAVEFORMATEX host = HostFormat(channels, rate);
    HRESULT hr = encoder.Open(destination.c_str(), &host);
    if (SUCCEEDED(hr)) hr = encoder.Start();
    if (SUCCEEDED(hr)) hr = WriteAll(encoder, samples, channels);
    return SUCCEEDED(hr) ? encoder.Finish() : hr;
}

}  // namespace zup_test
