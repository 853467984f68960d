// What an encoder does besides writing its file, watched on a thread of the run's own while it runs:
// its standard error is read as it comes (a pipe left to fill would stop the encoder), passed on to
// the process's own standard error when there is one, and its last part kept for the report of a
// failed run; and, in pipe mode, how much of its input the encoder left unread when it ended.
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
    // pipe fails instead of waiting for a reader that is gone. ERROR_SUCCESS or the system's error.
    DWORD Start(HANDLE process, FileHandle inputReader) noexcept;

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
};

}  // namespace zup
