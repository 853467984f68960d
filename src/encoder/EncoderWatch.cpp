#include "encoder/EncoderWatch.h"

#include <string>

namespace zup {

namespace {

// Room for the encoder's error output between two reads of the watch.
constexpr DWORD kErrorPipeBytes = 65536;

// How often the watch looks at a write to the encoder's input: an eighth of the bound, so that a
// stall is seen within an eighth of it; at most once a second, and never busily.
DWORD LookIntervalMs(DWORD stallMs) noexcept {
    const DWORD eighth = stallMs / 8;
    return eighth < 10 ? 10 : eighth > 1000 ? 1000 : eighth;
}

bool IsHandle(HANDLE h) noexcept { return h && h != INVALID_HANDLE_VALUE; }

void WriteAll(HANDLE file, const char* bytes, DWORD count) noexcept {
    while (count > 0) {
        DWORD put = 0;
        if (!::WriteFile(file, bytes, count, &put, nullptr) || put == 0) return;
        bytes += put;
        count -= put;
    }
}

}  // namespace

DWORD EncoderWatch::Prepare() noexcept {
    Stop(0);
    written_ = 0;
    unreadInput_ = 0;
    inputWrites_ = seenWrites_ = 0;
    stoppedReading_ = false;
    static LONG pipes = 0;
    std::wstring name;
    try {
        name = L"\\\\.\\pipe\\zup_clienc.stderr." + std::to_wstring(::GetCurrentProcessId()) + L"." +
               std::to_wstring(::InterlockedIncrement(&pipes)) + L"." + std::to_wstring(::GetTickCount64());
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // A named pipe, since only its reads can be overlapped: the watch waits for output and for the
    // encoder's end at once. The first instance is ours or the name is refused, so no other program
    // can stand in between.
    errorRead_.Attach(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED |
                                                           FILE_FLAG_FIRST_PIPE_INSTANCE,
                                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                         1, 0, kErrorPipeBytes, 0, nullptr));
    if (!errorRead_) return ::GetLastError();
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    errorWrite_.Attach(::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inheritable,
                                     OPEN_EXISTING, 0, nullptr));
    if (!errorWrite_) return ::GetLastError();
    readDone_.Attach(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    stop_.Attach(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!readDone_ || !stop_) return ::GetLastError();
    // The encoder's end is open already, so the pipe is connected; the call only confirms it.
    OVERLAPPED connect{};
    connect.hEvent = readDone_.Get();
    if (!::ConnectNamedPipe(errorRead_.Get(), &connect)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            DWORD ignored = 0;
            ::CancelIoEx(errorRead_.Get(), &connect);
            ::GetOverlappedResult(errorRead_.Get(), &connect, &ignored, TRUE);
        }
        if (error != ERROR_PIPE_CONNECTED) return error;
    }
    forward_ = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!IsHandle(forward_)) forward_ = nullptr;
    return ERROR_SUCCESS;
}

DWORD EncoderWatch::Start(HANDLE process, FileHandle inputReader, DWORD stallMs) noexcept {
    process_ = process;
    inputReader_ = std::move(inputReader);
    stallMs_ = stallMs;
    movedAt_ = ::GetTickCount64();
    // The thread's buffers are members; its own calls need little stack.
    thread_.Attach(::CreateThread(nullptr, 64 * 1024, ThreadMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    return thread_ ? ERROR_SUCCESS : ::GetLastError();
}

void EncoderWatch::Stop(DWORD graceMs) noexcept {
    if (thread_ && ::WaitForSingleObject(thread_.Get(), graceMs) != WAIT_OBJECT_0) {
        ::SetEvent(stop_.Get());
        // The thread ends at once now; only a write to the process's own standard error, blocked as
        // the encoder's own write to it would have been, can hold it.
        ::WaitForSingleObject(thread_.Get(), INFINITE);
    }
    thread_.Close();
    errorWrite_.Close();
    errorRead_.Close();
    inputReader_.Close();
    readDone_.Close();
    stop_.Close();
    process_ = nullptr;
}

std::string EncoderWatch::ErrorTail() const {
    if (written_ <= kTailBytes) return std::string(tail_, static_cast<std::size_t>(written_));
    const std::size_t at = static_cast<std::size_t>(written_ % kTailBytes);
    std::string tail = std::string(tail_ + at, kTailBytes - at) + std::string(tail_, at);
    // The first line lost its beginning (and maybe half a character) to the ring.
    const std::size_t end = tail.find_first_of("\r\n");
    if (end != std::string::npos) tail.erase(0, tail.find_first_not_of("\r\n", end));
    return tail;
}

DWORD WINAPI EncoderWatch::ThreadMain(void* self) noexcept {
    static_cast<EncoderWatch*>(self)->Run();
    return 0;
}

void EncoderWatch::Run() noexcept {
    bool reading = BeginRead();
    bool running = true;
    ULONGLONG lookAt = 0;
    while (reading || running) {
        // While the encoder's input is watched, a look at it now and then: on time, however busy its
        // error output keeps the watch.
        DWORD untilLook = INFINITE;
        if (running && inputReader_ && stallMs_ != INFINITE) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= lookAt) {
                LookAtInput();
                lookAt = now + LookIntervalMs(stallMs_);
            }
            untilLook = static_cast<DWORD>(lookAt - now);
        }
        // The encoder's end before its output: a program it left running may write on for ever, and
        // a write blocked on the encoder's input must be freed all the same.
        HANDLE waits[3] = {stop_.Get()};
        DWORD count = 1;
        const DWORD endAt = running ? count : MAXDWORD;
        if (running) waits[count++] = process_;
        const DWORD readAt = reading ? count : MAXDWORD;
        if (reading) waits[count++] = readDone_.Get();
        const DWORD waited = ::WaitForMultipleObjects(count, waits, FALSE, untilLook);
        if (waited == WAIT_TIMEOUT) continue;
        const DWORD which = waited - WAIT_OBJECT_0;
        if (which == endAt) {
            NoteEncoderEnd();
            running = false;
        } else if (which == readAt) {
            reading = FinishRead() && BeginRead();
        } else {
            break;  // stopped, or the wait failed
        }
    }
    if (reading) {
        ::CancelIoEx(errorRead_.Get(), &overlapped_);
        DWORD got = 0;
        if (::GetOverlappedResult(errorRead_.Get(), &overlapped_, &got, TRUE)) Keep(buffer_, got);
    }
}

bool EncoderWatch::BeginRead() noexcept {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = readDone_.Get();
    // Done at once or pending, the event tells; anything else ends the pipe (the encoder closed it).
    return ::ReadFile(errorRead_.Get(), buffer_, sizeof buffer_, nullptr, &overlapped_) ||
           ::GetLastError() == ERROR_IO_PENDING;
}

bool EncoderWatch::FinishRead() noexcept {
    DWORD got = 0;
    if (!::GetOverlappedResult(errorRead_.Get(), &overlapped_, &got, FALSE)) return false;
    Keep(buffer_, got);
    if (forward_) WriteAll(forward_, buffer_, got);
    return true;
}

void EncoderWatch::Keep(const char* bytes, DWORD count) noexcept {
    for (DWORD i = 0; i < count; ++i) tail_[(written_ + i) % kTailBytes] = bytes[i];
    written_ += count;
}

bool EncoderWatch::StoppedReading() const noexcept {
    ::AcquireSRWLockShared(&inputLock_);
    const bool stopped = stoppedReading_;
    ::ReleaseSRWLockShared(&inputLock_);
    return stopped;
}

void EncoderWatch::BeginInputWrite() noexcept {
    const DWORD id = ::GetCurrentThreadId();
    ::AcquireSRWLockExclusive(&inputLock_);
    // A thread id names one thread only while it lives: a handle to a thread that has ended is
    // replaced, though its id may have come back.
    if (id != writerId_ || ::WaitForSingleObject(writer_.Get(), 0) != WAIT_TIMEOUT) {
        const HANDLE self = ::GetCurrentProcess();
        HANDLE thread = nullptr;
        const bool named = ::DuplicateHandle(self, ::GetCurrentThread(), self, &thread, THREAD_TERMINATE | SYNCHRONIZE,
                                             FALSE, 0) != FALSE;
        writer_.Attach(named ? thread : nullptr);
        writerId_ = named ? id : 0;
    }
    ++inputWrites_;
    ::ReleaseSRWLockExclusive(&inputLock_);
}

void EncoderWatch::EndInputWrite() noexcept {
    ::AcquireSRWLockExclusive(&inputLock_);
    ++inputWrites_;
    ::ReleaseSRWLockExclusive(&inputLock_);
}

void EncoderWatch::LookAtInput() noexcept {
    // What waits in the pipe, the bytes of a blocked write included: it shrinks with every read.
    DWORD queued = 0;
    if (!::PeekNamedPipe(inputReader_.Get(), nullptr, 0, nullptr, &queued, nullptr)) queued = 0;
    const ULONGLONG now = ::GetTickCount64();
    ::AcquireSRWLockExclusive(&inputLock_);
    if (inputWrites_ % 2 == 0 || inputWrites_ != seenWrites_ || queued != seenQueued_) {
        // No write waits, or one began or ended, or the encoder took some of its input.
        seenWrites_ = inputWrites_;
        seenQueued_ = queued;
        movedAt_ = now;
    } else if (!stoppedReading_ && now - movedAt_ >= stallMs_) {
        // The write fails at once. Cancelling it frees it even where a program the encoder started
        // holds the pipe open; false when the write has just completed after all. A thread that
        // could not be named is freed the old way: the encoder ends, and with it the reader.
        stoppedReading_ = writer_ ? ::CancelSynchronousIo(writer_.Get()) != FALSE
                                  : ::TerminateProcess(process_, kEndedExitCode) != FALSE;
    }
    ::ReleaseSRWLockExclusive(&inputLock_);
}

void EncoderWatch::NoteEncoderEnd() noexcept {
    if (!inputReader_) return;
    // The encoder's own read end has gone with it; what is still in the pipe, it never read. An
    // empty pipe whose writer has closed answers "broken" instead of 0.
    DWORD left = 0;
    if (::PeekNamedPipe(inputReader_.Get(), nullptr, 0, nullptr, &left, nullptr)) unreadInput_ = left;
    inputReader_.Close();
}

}  // namespace zup
