/*
 * Plays the host for the encoder add-in. EncodeHarness lays out a private folder with both DLLs
 * and a preset file, loads them and fetches the encoder class; ChooseCurrentPreset then changes
 * the preset through the real settings dialog. EncodeTrack feeds samples, such as those of
 * TestSignal, to an encoder in the order Open, Start, Write for each block, Finish.
 * WaitForEncoders waits for encoder processes that this program started, and RunProgram runs any
 * other command to its end.
 */
#include "EncodeHarness.h"

#include "RunTestSupport.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <cmath>
#include <thread>

namespace zup_test {

namespace {

// Works on the UTF-8 bytes in one pass, so the ampersand of an entity just written is not escaped
// again: a"b&c becomes a&quot;b&amp;c. Bytes of longer characters are all 80 or above and pass
// through unchanged.
std::string XmlAttribute(const std::wstring& value) {
    std::string out;
    for (char c : Utf8(value)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Rows keep their order, and current="0" names the first, so tests that want another preset have
// to choose it.
std::string PresetFile(const std::vector<PresetRow>& presets) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
                      "<zup_cmdline_encoder version=\"1\" current=\"0\">\r\n";
    for (const PresetRow& p : presets) {
        xml += "\t<preset name=\"" + XmlAttribute(p.name) + "\" encoder=\"" + XmlAttribute(p.encoder) +
               "\" ext=\"" + XmlAttribute(p.ext) + "\" param=\"" + XmlAttribute(p.param) + "\" bps=\"" +
               std::to_string(p.bps) + "\" tagtype=\"0\"/>\r\n";
    }
    return xml + "</zup_cmdline_encoder>\r\n";
}

// A host block over the caller's buffer, which the add-in converts in place.
class SliceBlock final : public IAudioBlock {
public:
    SliceBlock(void* data, ULONG bytes) : data_(data), bytes_(bytes) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts that own nothing: the block lives on the stack of EncodeTrack for one Write, so
    // the encoder must not hold on to it afterwards.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(ULONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBuffer(void** data, ULONG* bytes) override {
        *data = data_;
        *bytes = bytes_;
        return S_OK;
    }

private:
    void* data_;
    ULONG bytes_;
};

struct DialogSearch {
    DWORD process;
    HWND found;
};

// Returning TRUE goes on to the next window, FALSE ends the enumeration. Class #32770 is the
// system's dialog class; the title is the English one, so the dialog must be shown in English to
// be found.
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
    // Looks every 20 ms, as the dialog is opened by another thread: a patience of 20000 allows
    // 1000 looks.
    for (DWORD waited = 0; waited < patienceMs; waited += 20) {
        ::EnumWindows(MatchSettingsDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        ::Sleep(20);
    }
    return nullptr;
}

}  // namespace

// Each early return records a test failure and leaves cls_ empty, so a caller has to check for the
// class before using it.
EncodeHarness::EncodeHarness(const std::vector<PresetRow>& presets) : dir_(L"parallel") {
    const std::wstring addIn = dir_ / L"zup_clienc.dll";
    const std::wstring tags = dir_ / L"zupctrl.dll";
    if (!CopyFileTo(BuiltFile(L"zup_clienc.dll"), addIn) || !CopyFileTo(BuiltFile(L"zupctrl.dll"), tags) ||
        !WriteFileBytes(dir_ / L"zup_clienc.xml", PresetFile(presets))) {
        ADD_FAILURE() << "cannot lay out the add-in folder";
        return;
    }
    tagLibrary_ = ::LoadLibraryW(tags.c_str());  // the host's library is loaded before any add-in
    addIn_ = ::LoadLibraryW(addIn.c_str());
    auto get = addIn_ ? reinterpret_cast<ZupGetSoundAddInFn>(
                            reinterpret_cast<void*>(::GetProcAddress(addIn_, kZupGetSoundAddInName)))
                      : nullptr;
    ComPtr<ISoundAddIn> soundAddIn;
    if (!get || FAILED(get(soundAddIn.Receive()))) {
        ADD_FAILURE() << "cannot load the add-in";
        return;
    }
    IID iid{};
    ComPtr<IUnknown> object;
    if (SUCCEEDED(soundAddIn->GetClass(0, &iid, object.Receive()))) cls_ = object.As<IEncoderClass>(iid);
}

EncodeHarness::~EncodeHarness() {
    // The class object's code lies in the add-in, so it must be released before the library is
    // unloaded. The libraries then go in the reverse of their loading order.
    cls_.Reset();
    if (addIn_) ::FreeLibrary(addIn_);
    if (tagLibrary_) ::FreeLibrary(tagLibrary_);
}

bool EncodeHarness::ChooseCurrentPreset(int index) {
    LONG result = -1;
    // Configure holds its thread until the dialog is closed, so it runs on one of its own while
    // this thread plays the user. The result may be read only after the join.
    std::thread user([&] { result = cls_->Configure(nullptr); });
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
                    WORD channels, DWORD rate, std::size_t blockFrames) {
    WAVEFORMATEX host{};
    host.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    host.nChannels = channels;
    host.nSamplesPerSec = rate;
    host.wBitsPerSample = 64;
    // Frame size in bytes: two channels of 64-bit samples make 16, and at 44100 Hz that is 705600
    // bytes a second.
    host.nBlockAlign = static_cast<WORD>(channels * 8);
    host.nAvgBytesPerSec = host.nBlockAlign * rate;
    HRESULT hr = encoder.Open(destination.c_str(), &host);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = encoder.Start())) return hr;

    std::vector<double> block;  // the host's buffer: converted in place, so a copy per block
    // Counted in samples, not frames: 1024 frames of stereo are 2048. `blockFrames` must not be 0,
    // or the loop would make no progress. The last block may be shorter.
    const std::size_t step = blockFrames * channels;
    for (std::size_t at = 0; at < samples.size(); at += step) {
        const std::size_t n = std::min(step, samples.size() - at);
        block.assign(samples.begin() + static_cast<std::ptrdiff_t>(at),
                     samples.begin() + static_cast<std::ptrdiff_t>(at + n));
        SliceBlock slice(block.data(), static_cast<ULONG>(n * sizeof(double)));
        if (FAILED(hr = encoder.Write(&slice, 0))) return hr;
    }
    return encoder.Finish();
}

// Interleaved stereo with the right channel the negative of the left, so that swapped or mixed
// channels show.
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
        // Half of one 16-bit step, the tie between 0 and 1.
        s[4] = 0.5 / 32768.0;
    }
    return s;
}

void WaitForEncoders(DWORD patienceMs) {
    const DWORD self = ::GetCurrentProcessId();
    const DWORD start = ::GetTickCount();
    for (;;) {
        std::vector<HANDLE> encoders;
        // Taken anew on each round, since another encoder may have started during the wait; the
        // function returns once a round finds none or the patience is spent.
        const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
            const bool encoder = ::lstrcmpiW(entry.szExeFile, L"zup_test_encoder.exe") == 0 ||
                                 ::lstrcmpiW(entry.szExeFile, L"ffmpeg.exe") == 0;
            if (entry.th32ParentProcessID != self || !encoder) continue;
            // A process that has ended since the snapshot may no longer open, and is then skipped.
            if (HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) encoders.push_back(h);
        }
        ::CloseHandle(snapshot);
        if (encoders.empty()) return;
        for (HANDLE h : encoders) {
            // One patience is shared by all the waits: of 5000 ms with 3000 spent, 2000 remain.
            // Unsigned subtraction stays right when the tick count wraps.
            const DWORD spent = ::GetTickCount() - start;
            ::WaitForSingleObject(h, spent < patienceMs ? patienceMs - spent : 0);
            ::CloseHandle(h);
        }
        if (::GetTickCount() - start >= patienceMs) return;
    }
}

bool RunProgram(const std::wstring& commandLine) {
    // CreateProcessW may write into its command line, so it gets a copy that can be changed.
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    ::WaitForSingleObject(info.hProcess, INFINITE);
    // Starts as a failure, so an exit code that cannot be read does not pass for success.
    DWORD code = 1;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return code == 0;
}

}  // namespace zup_test
