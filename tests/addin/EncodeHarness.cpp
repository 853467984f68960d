#include "EncodeHarness.h"

#include "RunTestSupport.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <cmath>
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
    if (process != search.process || ::lstrcmpW(cls, L"#32770") != 0 ||
        ::lstrcmpW(title, L"Command Line Encoder") != 0)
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

std::vector<double> TestSignal(std::size_t frames, double hz, double level, DWORD rate) {
    const double pi = 3.14159265358979323846;
    std::vector<double> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = level * std::sin(2 * pi * hz * static_cast<double>(i) / rate);
        s[2 * i] = v;
        s[2 * i + 1] = -v;
    }
    // Samples at and beyond full scale, and an exact tie, so that clamping and rounding show.
    if (frames >= 4) {
        s[0] = 1.0;
        s[1] = -1.0;
        s[2] = 1.5;
        s[3] = -2.0;
        s[4] = 0.5 / 32768.0;
    }
    return s;
}

void WaitForEncoders(DWORD patienceMs) {
    const DWORD self = ::GetCurrentProcessId();
    const DWORD start = ::GetTickCount();
    for (;;) {
        std::vector<HANDLE> encoders;
        const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
            const bool encoder = ::lstrcmpiW(entry.szExeFile, L"zup_test_encoder.exe") == 0 ||
                                 ::lstrcmpiW(entry.szExeFile, L"ffmpeg.exe") == 0;
            if (entry.th32ParentProcessID != self || !encoder) continue;
            if (HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) encoders.push_back(h);
        }
        ::CloseHandle(snapshot);
        if (encoders.empty()) return;
        for (HANDLE h : encoders) {
            const DWORD spent = ::GetTickCount() - start;
            ::WaitForSingleObject(h, spent < patienceMs ? patienceMs - spent : 0);
            ::CloseHandle(h);
        }
        if (::GetTickCount() - start >= patienceMs) return;
    }
}

}  // namespace zup_test
