/*
 * Supports tests that run encoders as separate processes: it answers their message boxes, waits
 * for their end, holds them at a named event and computes the bytes they should have received. The
 * waits on boxes and child processes are bounded by tick counts, so a stuck run ends in a failed
 * check instead of a hang. The expected bytes are worked out here sample by sample, apart from the
 * add-in's own conversion. WriteAll feeds a track through TestBlock objects that live for one
 * Write each.
 */
#include "RunTestSupport.h"

#include "ChildProcess.h"
#include "Dialogs.h"
#include "common/Handle.h"

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace zup::test {

namespace {

BOOL CALLBACK CollectText(HWND child, LPARAM param) {
    wchar_t cls[32] = {};
    ::GetClassNameW(child, cls, 32);
    if (_wcsicmp(cls, L"Static") == 0) {
        const std::wstring text = WindowText(child);
        auto* out = reinterpret_cast<std::wstring*>(param);
        // Keeps the first static control that has text; an icon is a static control too, but
        // without text it is passed over.
        if (!text.empty() && out->empty()) *out = text;
    }
    // TRUE keeps the enumeration going through the remaining children.
    return TRUE;
}

}  // namespace

MessageBoxWatcher::MessageBoxWatcher(std::wstring caption, DWORD patienceMs)
    : caption_(std::move(caption)), patienceMs_(patienceMs) {
    // Started in the body, when all members are initialized, because the thread uses them at once.
    thread_ = std::thread([this] {
        const DWORD start = ::GetTickCount();
        // The unsigned difference stays right when the tick count wraps round to 0.
        while (::GetTickCount() - start < patienceMs_) {
            // The box shows only once its texts are in place; before that it may still be empty.
            HWND box = ::FindWindowW(L"#32770", caption_.c_str());
            if (box && ::IsWindowVisible(box)) {
                ::EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text_));
                // Set without a lock, as is text_: the join in Join() is what makes both visible
                // to the test, so Text() is to be read only after it.
                found_ = true;
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            ::Sleep(20);
        }
    });
}

MessageBoxWatcher::~MessageBoxWatcher() { Join(); }

bool MessageBoxWatcher::Join() {
    if (thread_.joinable()) thread_.join();
    return found_;
}

void WaitForChildProcesses(DWORD patienceMs) {
    const DWORD self = ::GetCurrentProcessId();
    const DWORD start = ::GetTickCount();
    // Takes a new snapshot after each round of waiting, so a child started in the meantime is
    // caught too; it ends when a snapshot shows none or the time is up.
    for (;;) {
        std::vector<Handle> children;
        const FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
            if (entry.th32ParentProcessID != self || entry.th32ProcessID == self) continue;
            // Wine starts its desktop (and console) process as a child of the first program that
            // needs one; it stays for the session.
            if (_wcsicmp(entry.szExeFile, L"explorer.exe") == 0 || _wcsicmp(entry.szExeFile, L"conhost.exe") == 0) continue;
            Handle child(::OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID));
            // A child that cannot be opened, for instance because it has just ended, is not waited
            // for.
            if (child) children.push_back(std::move(child));
        }
        if (children.empty()) return;
        for (const Handle& child : children) {
            // All children share one budget: with 60000 ms allowed and 15000 spent, the next wait
            // gets 45000. Once it is used up, the waits become mere polls of 0 ms.
            const DWORD spent = ::GetTickCount() - start;
            ::WaitForSingleObject(child.Get(), spent < patienceMs ? patienceMs - spent : 0);
        }
        if (::GetTickCount() - start >= patienceMs) return;
    }
}

EncoderGate::EncoderGate() {
    static std::atomic<int> made{0};
    // The process id keeps test programs running side by side apart, and the counter the gates
    // within one.
    name_ = L"zup encoder gate " + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(++made);
    // Manual reset and initially unset: once opened, the gate stays open for every later wait on
    // it.
    event_.Attach(::CreateEventW(nullptr, TRUE, FALSE, name_.c_str()));
}

StandardErrorToFile::StandardErrorToFile(const std::wstring& path)
    : saved_(::GetStdHandle(STD_ERROR_HANDLE)),
      file_(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr)) {
    if (file_) ::SetStdHandle(STD_ERROR_HANDLE, file_.Get());
}

StandardErrorToFile::~StandardErrorToFile() { End(); }

// The saved handle goes back before the file is closed, so the standard error never names a closed
// handle. The destructor calls this as well.
void StandardErrorToFile::End() {
    if (!file_) return;
    ::SetStdHandle(STD_ERROR_HANDLE, saved_);
    file_.Close();
}

// The caller must close the copy. It carries the rights to wait and to terminate, not to query the
// exit code.
HANDLE DuplicateForWaiting(HANDLE process) {
    HANDLE copy = nullptr;
    if (!process || !::DuplicateHandle(::GetCurrentProcess(), process, ::GetCurrentProcess(), &copy,
                                       SYNCHRONIZE | PROCESS_TERMINATE, FALSE, 0)) {
        return nullptr;
    }
    return copy;
}

std::string ExpectedPcm(const std::vector<double>& samples, int bits) {
    // At 16 bits the scale is 32768: 1.0 gives 32768 and is clamped to 32767, -1.0 gives -32768
    // and fits, and 1.5 / 32768 is a tie that rounds to 2.
    const double scale = std::ldexp(1.0, bits - 1);
    const double top = scale - 1, bottom = -scale;
    std::string out;
    for (double x : samples) {
        double y = std::nearbyint(x * scale);  // the default rounding: nearest, ties to even
        // Written as a negation so that a NaN, which fails every comparison, comes in here as well
        // and becomes 0.
        if (!(y <= top)) y = std::isnan(y) ? 0 : top;
        if (y < bottom) y = bottom;
        long long v = static_cast<long long>(y);
        // Moves -128..127 to 0..255, so silence is 128 and 0.5 becomes 64 + 128 = 192.
        if (bits == 8) v += 128;
        // Low byte first, the order of PCM data in a WAV file.
        for (int b = 0; b < bits / 8; ++b) out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    }
    return out;
}

std::string DoubleBytes(const std::vector<double>& samples) {
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(double));
}

std::string FloatBytes(const std::vector<double>& samples) {
    std::string out(samples.size() * sizeof(float), '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float f = std::isnan(samples[i]) ? 0.0f : static_cast<float>(samples[i]);
        std::memcpy(&out[i * sizeof f], &f, sizeof f);
    }
    return out;
}

std::string ExpectedData(const std::vector<double>& samples, int bps) {
    return bps == 0 ? FloatBytes(samples) : ExpectedPcm(samples, bps);
}

std::uint32_t ReadU32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Too few bytes at `at` give 0 rather than a read past the end; memcpy allows an offset of any
    // alignment.
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

std::uint16_t ReadU16(const std::string& bytes, std::size_t at) {
    std::uint16_t v = 0;
    if (at + 2 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 2);
    return v;
}


HRESULT WriteAll(IEncoder& encoder, const std::vector<double>& samples, WORD channels, std::size_t blockFrames) {
    // Counts in samples, not frames: 10000 stereo samples in blocks of 4096 frames go out as 8192
    // and then 1808. `channels` and `blockFrames` must be above 0, or `at` would not advance.
    for (std::size_t at = 0; at < samples.size(); at += blockFrames * channels) {
        const std::size_t end = std::min(samples.size(), at + blockFrames * channels);
        TestBlock block(std::vector<double>(samples.begin() + at, samples.begin() + end));
        const HRESULT hr = encoder.Write(&block, 0);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

int RunProgram(const std::wstring& commandLine, const std::wstring& errorFile) {
    // Both output streams get the same path, so the file holds them together.
    ChildProcess program(commandLine, {errorFile, errorFile}, true);
    return program.Started() ? static_cast<int>(program.Wait(120000)) : -1;
}

}  // namespace zup::test
