// What the tests of encoding runs share: the error box watcher, waiting for the encoders that a
// run started, holding a test encoder still, writing a track in blocks, running a program to its
// end, and a reference for the expected PCM bytes.
#pragma once

#include "HostSide.h"
#include "common/Handle.h"
#include "zup_addin.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace zup::test {

// Watches, on a thread of its own, for a message box with `caption`; reads its text and dismisses
// it. Gives up after `patienceMs` (it is a guard against a test that would hang, not a timing).
class MessageBoxWatcher {
public:
    MessageBoxWatcher(std::wstring caption, DWORD patienceMs = 30000);
    ~MessageBoxWatcher();
    // Waits for the watcher to end; true when a box was found and dismissed.
    bool Join();
    const std::wstring& Text() const { return text_; }

private:
    std::wstring caption_;
    DWORD patienceMs_;
    std::wstring text_;
    bool found_ = false;
    std::thread thread_;
};

// Waits (up to `patienceMs`) for every process that this process has started (but Wine's desktop
// and console processes, which stay for the session), so that an encoder that outlives its run
// (pipe mode) has finished its file before the test reads it, and its handles are gone.
void WaitForChildProcesses(DWORD patienceMs = 60000);

// What a test encoder started with Argument() (`--wait-event NAME`) waits for before its next
// action: it holds still until Open(), for exactly as long as the test needs on any machine.
class EncoderGate {
public:
    EncoderGate();  // closed, under a name no other gate of this process has
    std::wstring Argument() const { return L"--wait-event \"" + name_ + L"\""; }
    const std::wstring& Name() const { return name_; }
    void Open() const { ::SetEvent(event_.Get()); }

private:
    std::wstring name_;
    Handle event_;
};

// The process's standard error goes into `path` (created anew) for as long as this lives: what an
// encoder's watch passes on lands there instead of in the test's log.
class StandardErrorToFile {
public:
    explicit StandardErrorToFile(const std::wstring& path);
    ~StandardErrorToFile();
    StandardErrorToFile(const StandardErrorToFile&) = delete;
    StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;
    bool Ready() const { return static_cast<bool>(file_); }
    // Puts the old standard error back and closes the file, so that it can be read.
    void End();

private:
    HANDLE saved_;
    FileHandle file_;
};

// A copy of `process` that stays valid after the run has closed its own.
HANDLE DuplicateForWaiting(HANDLE process);

// The PCM bytes of `samples` at `bits` per sample: scale 2^(bits-1), nearest with ties to even,
// clamped; 8-bit unsigned with an offset of 128. Written for the tests from the conversion rules.
std::string ExpectedPcm(const std::vector<double>& samples, int bits);
std::string DoubleBytes(const std::vector<double>& samples);
// The 32-bit floats of `samples`, each the double rounded to nearest by the test's own conversion
// (the default floating-point mode), a NaN as 0.
std::string FloatBytes(const std::vector<double>& samples);
// The sample bytes an encoder receives from a preset of `bps`: 32-bit floats for 0, else the PCM
// bytes at that width.
std::string ExpectedData(const std::vector<double>& samples, int bps);

std::uint32_t ReadU32(const std::string& bytes, std::size_t at);
std::uint16_t ReadU16(const std::string& bytes, std::size_t at);

// Runs `fn` on its own thread and reports whether it ended within `patienceMs` (a guard against
// a hang, far longer than the work needs).
template <class Fn>
bool EndsWithin(DWORD patienceMs, Fn fn);

// Writes `samples` to the encoder in blocks of `blockFrames` frames; the first failing result, or S_OK.
HRESULT WriteAll(IEncoder& encoder, const std::vector<double>& samples, WORD channels, std::size_t blockFrames = 4096);

// Runs `commandLine` hidden, waits (bounded) for it and returns its exit code (-1 when it could not
// start or did not end in time). Standard output and error go to `errorFile` when one is named.
int RunProgram(const std::wstring& commandLine, const std::wstring& errorFile = L"");

}  // namespace zup::test

#include <future>

template <class Fn>
bool zup::test::EndsWithin(DWORD patienceMs, Fn fn) {
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(fn));
    std::future<void> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    return done.wait_for(std::chrono::milliseconds(patienceMs)) == std::future_status::ready;
}
