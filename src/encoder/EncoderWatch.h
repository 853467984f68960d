// What an encoder does besides writing its file, watched on a thread of the run's own while it runs:
// its standard error is read as it comes (a pipe left to fill would stop the encoder), passed on to
// the process's own standard error when there is one, and its last part kept for the report of a
// failed run; and, in pipe mode, how much of its input the encoder left unread when it ended, and
// whether a write to that input waits on an encoder that has stopped reading it.
#pragma once

#include "common/Handle.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace zup {

class EncoderWatch {
public:
    // How much of the encoder's error output is kept: the report shows its last lines.
    static constexpr std::size_t kTailBytes = 8192;
    // How long the watch waits, once the encoder has ended, for the rest of its error output. Only a
    // program that the encoder started and left running holds the pipe open longer; it is not
    // waited for.
    static constexpr DWORD kDrainGraceMs = 2000;
    // The exit code of an encoder that the add-in ends, here or in the run.
    static constexpr UINT kEndedExitCode = ERROR_CANCELLED;

    EncoderWatch() = default;
    EncoderWatch(const EncoderWatch&) = delete;
    EncoderWatch& operator=(const EncoderWatch&) = delete;
    ~EncoderWatch() { Stop(0); }

    // Makes the pipe for the encoder's standard error, forgetting a previous run's. ERROR_SUCCESS or
    // the system's error.
    DWORD Prepare() noexcept;
    // The inheritable end the encoder writes to, for its STARTUPINFO; closed by CloseErrorEnd once
    // the encoder has a copy of its own, so that the pipe ends when the encoder does.
    HANDLE ErrorEnd() const noexcept { return errorWrite_.Get(); }
    void CloseErrorEnd() noexcept { errorWrite_.Close(); }

    // Starts watching `process`, which stays open until Stop. `inputReader`, in pipe mode, is a
    // non-inheritable copy of the read end of the encoder's standard input: when the encoder ends,
    // the watch counts what it left there and closes the copy, so that a write blocked on the full
    // pipe fails instead of waiting for a reader that is gone. `stallMs`, in pipe mode: how long a
    // write (an InputWrite) may wait while the encoder takes none of its input; the watch then frees
    // it, the write fails and StoppedReading says why (INFINITE: never). An encoder that takes any of
    // its input, however slowly, keeps the write waiting. ERROR_SUCCESS or the system's error.
    DWORD Start(HANDLE process, FileHandle inputReader, DWORD stallMs = INFINITE) noexcept;

    // A write to the encoder's input, on the thread that makes it, for as long as it lasts: what the
    // watch frees when the encoder has stopped reading.
    class InputWrite {
    public:
        explicit InputWrite(EncoderWatch& watch) noexcept : watch_(watch) { watch_.BeginInputWrite(); }
        ~InputWrite() { watch_.EndInputWrite(); }
        InputWrite(const InputWrite&) = delete;
        InputWrite& operator=(const InputWrite&) = delete;

    private:
        EncoderWatch& watch_;
    };
    // Whether the watch freed a write because the encoder had taken none of its input for the bound.
    // It cancels the write and leaves the encoder to the run, which ends it; only where it could not
    // name the writing thread (the process is out of handles) it ends the encoder itself.
    bool StoppedReading() const noexcept;

    // Ends the watch once the encoder has ended, after up to `graceMs` for the rest of its error
    // output. Also ends a watch that was prepared and never started.
    void Stop(DWORD graceMs = kDrainGraceMs) noexcept;

    // After Stop: whether the encoder left bytes of its input unread when it ended.
    bool InputLeftUnread() const noexcept { return unreadInput_ != 0; }
    std::uint64_t UnreadInput() const noexcept { return unreadInput_; }
    // After Stop: the last bytes of its error output (at most kTailBytes), as it wrote them, from the
    // first whole line on.
    std::string ErrorTail() const;

private:
    static DWORD WINAPI ThreadMain(void* self) noexcept;
    void Run() noexcept;
    bool BeginRead() noexcept;
    bool FinishRead() noexcept;
    void Keep(const char* bytes, DWORD count) noexcept;
    void NoteEncoderEnd() noexcept;
    void BeginInputWrite() noexcept;
    void EndInputWrite() noexcept;
    void LookAtInput() noexcept;

    FileHandle errorRead_;   // our end, overlapped
    FileHandle errorWrite_;  // the encoder's end, until it has its own
    FileHandle inputReader_;
    Handle readDone_;
    Handle stop_;
    Handle thread_;
    HANDLE process_ = nullptr;
    HANDLE forward_ = nullptr;  // the process's standard error, or none
    OVERLAPPED overlapped_{};
    char buffer_[4096] = {};
    char tail_[kTailBytes] = {};
    std::uint64_t written_ = 0;  // error bytes seen in all
    std::uint64_t unreadInput_ = 0;

    // The writes to the encoder's input, shared with the thread that makes them.
    mutable SRWLOCK inputLock_ = SRWLOCK_INIT;
    std::uint32_t inputWrites_ = 0;  // each counts when it begins and when it ends: odd while one waits
    Handle writer_;                  // the thread of the latest write, whose write the watch can cancel
    DWORD writerId_ = 0;
    bool stoppedReading_ = false;
    // The watch thread's own: the bound, what it saw of the input at its last look, and when it
    // last saw it move.
    DWORD stallMs_ = INFINITE;
    std::uint32_t seenWrites_ = 0;
    DWORD seenQueued_ = 0;
    ULONGLONG movedAt_ = 0;
};

}  // namespace zup
