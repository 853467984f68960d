#include "encoder/EncoderInstance.h"

#include "audio/WaveHeader.h"
#include "common/StringIds.h"
#include "common/StringResource.h"
#include "encoder/CommandLine.h"
#include "encoder/ResultCheck.h"
#include "common/TextConversion.h"

#include <new>

namespace zup {

// Starting the encoder, feeding it and ending the run.
//
// Pipe mode: the encoder starts in Start with an anonymous pipe as its standard input and reads the
// streaming WAV header and then the samples while the track plays. File mode: the samples go into a
// temporary WAV file beside the destination, and Finish runs the encoder on it. In both, the blocks'
// samples are gathered into large writes (WriteGatherer), and Finish passes on the last of them.
//
// Finish reports success only for a track that was encoded: the host marks it done and never looks
// again. So Finish waits (bounded) for the encoder to end, checks that it took every byte of the
// track, reads its exit code and checks the destination that the command line names before the
// tags go in. Start keeps the old destination aside; a run that fails in any way puts it back, says
// why in one report, and leaves no encoder running.

namespace {

// How long an encoder that the add-in ended may take to be gone, with its files closed, before the
// destination is put back. Ending a process takes moments; the bound only keeps a process that the
// system cannot end from holding the host.
constexpr DWORD kEndedEncoderWaitMs = 10000;
// How long an encoder that would not take the stream's header may take to be gone on its own: its
// input broke because it closed it, as a program does on its way out.
constexpr DWORD kExitingEncoderWaitMs = 1000;

// Serialises every process creation of the add-in, and in pipe mode the change of the process's
// standard input around it. Held for a few system calls only: never across a write, a wait for an
// encoder or the error box. Held, too, while the inheritable ends of a run's pipes exist, so that
// no encoder of another run can inherit one of them.
SRWLOCK g_launchLock = SRWLOCK_INIT;

class LaunchLock {
public:
    LaunchLock() noexcept { ::AcquireSRWLockExclusive(&g_launchLock); }
    ~LaunchLock() { ::ReleaseSRWLockExclusive(&g_launchLock); }
    LaunchLock(const LaunchLock&) = delete;
    LaunchLock& operator=(const LaunchLock&) = delete;
};

// The process's standard input replaced for as long as this lives (an encoder started meanwhile
// inherits it as its own) and put back on every way out.
class StandardInputSwap {
public:
    StandardInputSwap(const RunPlatform& platform, HANDLE input) noexcept
        : platform_(platform),
          saved_(::GetStdHandle(STD_INPUT_HANDLE)),
          swapped_(platform.setStdHandle(STD_INPUT_HANDLE, input) != FALSE) {}
    ~StandardInputSwap() {
        if (swapped_) platform_.setStdHandle(STD_INPUT_HANDLE, saved_);
    }
    StandardInputSwap(const StandardInputSwap&) = delete;
    StandardInputSwap& operator=(const StandardInputSwap&) = delete;
    bool Swapped() const noexcept { return swapped_; }

private:
    const RunPlatform& platform_;
    HANDLE saved_;
    bool swapped_;
};

DWORD ErrorOr(DWORD error, DWORD otherwise) noexcept { return error != ERROR_SUCCESS ? error : otherwise; }

}  // namespace

HRESULT STDMETHODCALLTYPE EncoderInstance::Start() {
    try {
        return StartRun();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT EncoderInstance::StartRun() {
    // One run per Start: a second one would leave the first one's encoder without an owner.
    if (running_) return E_FAIL;
    report_ = RunReport();
    const std::wstring& param = preset_.param;
    pipeMode_ = UsesTempFile(param) ? FALSE : TRUE;
    namesDestination_ = NamesDestination(param);
    tempPath_ = pipeMode_ ? std::wstring() : TempPathFor(destination_);
    commandLine_ = BuildCommandLine(preset_.encoder, param, destination_, tempPath_);

    // No block could reach the encoder (and in file mode a writer given no format would read the
    // new, empty file instead of writing it): refuse before the old destination or a temporary
    // file is touched.
    if (!CanFeed()) {
        report_.bps = preset_.bps;
        return FailRun(RunFailure::CannotFeed);
    }
    if (!gather_.Reserve()) return E_OUTOFMEMORY;
    sent_ = SentSamples(*format_.Get());
    if (!pipeMode_) {
        if (!context_.createStreamOnFile) return FailRun(RunFailure::NoTaggingLibrary);
        const HRESULT opened = OpenTempFile();
        if (FAILED(opened)) {
            report_.result = opened;
            FailRun(RunFailure::TempFile);
            return opened;
        }
    }
    report_.systemError = backup_.Claim(destination_);
    if (report_.systemError != ERROR_SUCCESS) return FailRun(RunFailure::Destination);
    report_.hadOldFile = !backup_.Backup().empty();
    if (!pipeMode_) {
        running_ = true;
        return S_OK;  // the encoder runs in Finish
    }
    return StartPipeEncoder();
}

HRESULT EncoderInstance::OpenTempFile() {
    ComPtr<IStream> stream;
    const HRESULT created = context_.createStreamOnFile(tempPath_.c_str(), kStreamCreateReadWrite, stream.Receive());
    if (FAILED(created)) return created;
    tempFileMade_ = true;
    // The writer keeps a reference of its own; ours goes with `stream`.
    return writer_.Open(stream.Get(), format_.Get());
}

HRESULT EncoderInstance::StartPipeEncoder() noexcept {
    FileHandle inputReader;
    bool piped = false;
    DWORD error = ERROR_SUCCESS;
    RunFailure failure = RunFailure::None;
    {
        const LaunchLock lock;
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        FileHandle firstWrite;
        // A pipe that takes one gathered write whole, so that every write completes as soon as the
        // encoder has read the one before: a write that waits on an encoder reading slowly ends
        // within one pipe's worth of its reads, which the watch sees, however the system counts
        // the bytes of a write that waits.
        if (platform_->createPipe(pipeRead_.Receive(), firstWrite.Receive(), &inheritable, WriteGatherer::kWriteBytes)) {
            const StandardInputSwap input(*platform_, pipeRead_.Get());
            // Our own write end must not be inherited: an encoder holding it would never see its
            // input end. Nor must the copy of the read end through which the watch sees what the
            // encoder left unread.
            const HANDLE self = ::GetCurrentProcess();
            piped = input.Swapped() &&
                    platform_->duplicateHandle(self, firstWrite.Get(), self, pipeWrite_.Receive(), 0, FALSE,
                                               DUPLICATE_SAME_ACCESS) &&
                    platform_->duplicateHandle(self, pipeRead_.Get(), self, inputReader.Receive(), 0, FALSE,
                                               DUPLICATE_SAME_ACCESS);
            error = ::GetLastError();
            firstWrite.Close();
            if (!piped) {
                failure = RunFailure::Pipe;
            } else if ((error = watch_.Prepare()) != ERROR_SUCCESS) {
                failure = RunFailure::Watch;
            } else if ((error = CreateEncoderProcess(pipeRead_.Get(), SW_HIDE)) != ERROR_SUCCESS) {
                failure = RunFailure::CannotStart;
            }
        } else {
            error = ::GetLastError();
            failure = RunFailure::Pipe;
        }
        // The encoder has its own copy of the read end now. With ours gone, an encoder that dies
        // turns the next pipe write into an error instead of a wait on a full pipe that no one reads.
        pipeRead_.Close();
    }
    if (failure == RunFailure::None) {
        error = watch_.Start(process_.Get(), std::move(inputReader), encoderEndWaitMs_);
        if (error != ERROR_SUCCESS) failure = RunFailure::Watch;
    }
    if (failure != RunFailure::None) {
        report_.systemError = ErrorOr(error, ERROR_GEN_FAILURE);
        return FailRun(failure);
    }

    const WaveHeader header = BuildStreamingWaveHeader(*format_.Get());
    if (!header.WriteTo([this](const void* bytes, std::uint32_t count) { return PipeWrite(bytes, count); }) ||
        ::WaitForSingleObject(process_.Get(), 0) != WAIT_TIMEOUT) {
        return FailRun(WhyEndedAtStart());
    }
    running_ = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EncoderInstance::Write(IAudioBlock* block, ULONG) {
    if (!block) return E_POINTER;
    void* data = nullptr;
    ULONG bytes = 0;
    const HRESULT got = block->GetBuffer(&data, &bytes);
    if (FAILED(got)) {
        // The block's samples are not in the track the encoder gets.
        NoteLostInput(InputLoss::WriteFailed);
        return got;
    }
    if (!data || bytes == 0) return S_OK;
    // No run to feed (never started, failed, or finished): refuse before touching the host's samples.
    if (!running_) return E_FAIL;

    // Converted in place in the host's block, then copied into the gatherer: the conversion reads 8
    // bytes a sample and writes 1 to 4, so its output is the cheaper thing to copy.
    ULONG count = bytes;
    if (Converts() && format_) {
        const int converted = ConvertBlock(data, bytes);
        count = converted > 0 && static_cast<ULONG>(converted) <= bytes ? static_cast<ULONG>(converted) : 0;
        // Less than one sample converts to nothing; a whole sample that converts to nothing is of a
        // width the run cannot feed, and must not pass for written.
        if (count == 0 && bytes < sizeof(double)) return S_OK;
    }
    // The samples wait in the gatherer until they make a whole write; the write that fails, when
    // one does, fails the Write that filled it.
    if (count == 0 || !gather_.Put(data, count, [this](const void* p, std::uint32_t n) { return PassOn(p, n); })) {
        NoteLostInput(InputLoss::WriteFailed);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EncoderInstance::Finish() {
    // Never started, or failed already (and said so).
    if (!running_) return E_FAIL;
    // The last samples of the track, gathered since the last whole write.
    if (!gather_.Flush([this](const void* p, std::uint32_t n) { return PassOn(p, n); })) {
        NoteLostInput(InputLoss::WriteFailed);
    }
    // A temporary file that is missing samples is no track to encode.
    if (!pipeMode_ && report_.loss != InputLoss::None) return FailRun(RunFailure::InputLost);
    // End the encoder: its input ends (pipe mode) or it runs on the finished file (file mode), and
    // it gets a bounded time to be done.
    const RunFailure ended = pipeMode_ ? EndPipeEncoder() : RunFileEncoder();
    // Check what it did with the track.
    const RunFailure failure = ended != RunFailure::None ? ended : CheckEncodedTrack();
    // Put the old destination back, or let it go.
    if (failure != RunFailure::None) return FailRun(failure);
    running_ = false;
    Cleanup();
    backup_.Commit();
    // The tags go into the encoded file.
    return WriteTags();
}

RunFailure EncoderInstance::EndPipeEncoder() noexcept {
    // An encoder that ended while its input was still open never saw the end of the track.
    if (::WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0) NoteLostInput(InputLoss::EndedEarly);
    pipeWrite_.Close();  // ends the encoder's standard input
    if (!AwaitEncoder(encoderEndWaitMs_)) return RunFailure::StillRunning;
    watch_.Stop();
    if (watch_.InputLeftUnread()) {
        report_.unreadBytes = watch_.UnreadInput();
        NoteLostInput(InputLoss::LeftUnread);
    }
    return RunFailure::None;
}

RunFailure EncoderInstance::RunFileEncoder() noexcept {
    // The temporary file gets its real sizes and is closed; one that does not hold what its header
    // says is no track to encode.
    report_.result = writer_.Close();
    if (FAILED(report_.result)) return RunFailure::TempFileIncomplete;
    {
        const LaunchLock lock;
        report_.systemError = watch_.Prepare();
        if (report_.systemError != ERROR_SUCCESS) return RunFailure::Watch;
        // Its window stays hidden as in pipe mode: what it would show there goes to the watch.
        report_.systemError = CreateEncoderProcess(::GetStdHandle(STD_INPUT_HANDLE), SW_HIDE);
        if (report_.systemError != ERROR_SUCCESS) return RunFailure::CannotStart;
    }
    report_.systemError = watch_.Start(process_.Get(), FileHandle());
    if (report_.systemError != ERROR_SUCCESS) return RunFailure::Watch;
    const bool ended = AwaitEncoder(FileEncoderWaitMs());
    DiscardTempFile();
    if (!ended) return RunFailure::StillRunning;
    watch_.Stop();
    return RunFailure::None;
}

RunFailure EncoderInstance::WhyEndedAtStart() noexcept {
    // As at a run's end, an encoder that exited with an error (an option it rejects) stopped
    // reading for that reason, and its code is the cause; whether it was gone before the header or
    // just after is a matter of timing.
    if (::WaitForSingleObject(process_.Get(), kExitingEncoderWaitMs) == WAIT_OBJECT_0) NoteExitCode();
    return report_.exited && report_.exitCode != 0 ? RunFailure::ExitCode : RunFailure::EndedAtStart;
}

RunFailure EncoderInstance::CheckEncodedTrack() noexcept {
    // An encoder ended for the input it stopped taking has no exit code of its own.
    if (report_.endedByAddIn) return RunFailure::InputLost;
    // Every encoder the presets name, like every command-line program, exits with 0 only when it
    // did its work. One that failed stopped reading too; its exit code is the cause.
    if (!report_.exited || report_.exitCode != 0) return RunFailure::ExitCode;
    if (report_.loss != InputLoss::None) return RunFailure::InputLost;
    // A command line that does not name the destination makes no promise about it (the encoder
    // may derive its own name, or write to its standard output).
    if (!namesDestination_) return RunFailure::None;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(destination_.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return RunFailure::NoOutput;
    }
    if (data.nFileSizeLow == 0 && data.nFileSizeHigh == 0) return RunFailure::EmptyOutput;
    // It holds the whole track, as far as its headers tell (ResultCheck.h).
    return CheckEncodedFile(destination_, sent_, *format_.Get(), report_.encoded);
}

HRESULT EncoderInstance::FailRun(RunFailure failure) noexcept {
    running_ = false;
    report_.failure = failure;
    // No encoder outlives a failed run: one still running is ended, and its files close with it.
    if (process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) EndEncoder();
    else if (process_ && !report_.exited && !report_.endedByAddIn) NoteExitCode();
    watch_.Stop();
    Cleanup();
    DiscardTempFile();
    report_.restored = backup_.Restore();
    report_.restoreError = backup_.RestoreError();
    try {
        report_.destination = destination_;
        report_.commandLine = commandLine_;
        report_.backup = backup_.Backup();
        report_.errorOutput = watch_.ErrorTail();
    } catch (...) {  // the report goes out with what it has
    }
    WriteRunReport(report_);
    // Shown once the old destination is back and the report is out: the box waits for the user.
    if (failure == RunFailure::CannotStart) ShowStartFailure();
    return E_FAIL;
}

DWORD EncoderInstance::CreateEncoderProcess(HANDLE input, WORD show) noexcept {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    startup.hStdInput = input;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = watch_.ErrorEnd();
    PROCESS_INFORMATION info{};
    const DWORD error = StartProcess(commandLine_, startup, info);
    // The encoder has its own copy; with ours gone, the pipe ends when the encoder does.
    watch_.CloseErrorEnd();
    if (error != ERROR_SUCCESS) return error;
    process_.Attach(info.hProcess);
    ::CloseHandle(info.hThread);
    report_.encoderRan = true;
    return ERROR_SUCCESS;
}

bool EncoderInstance::AwaitEncoder(DWORD ms) noexcept {
    if (::WaitForSingleObject(process_.Get(), ms) != WAIT_OBJECT_0) {
        report_.waitedMs = ms;
        EndEncoder();
        return false;
    }
    NoteExitCode();
    return true;
}

void EncoderInstance::NoteExitCode() noexcept {
    if (report_.endedByAddIn) return;  // the code is the one the add-in gave it
    DWORD code = STILL_ACTIVE;
    report_.exited = ::GetExitCodeProcess(process_.Get(), &code) != FALSE;
    report_.exitCode = code;
}

void EncoderInstance::EndEncoder() noexcept {
    ::TerminateProcess(process_.Get(), EncoderWatch::kEndedExitCode);
    ::WaitForSingleObject(process_.Get(), kEndedEncoderWaitMs);
    report_.endedByAddIn = true;
}

DWORD EncoderInstance::FileEncoderWaitMs() const noexcept {
    const std::uint64_t rate = format_ ? format_->nAvgBytesPerSec : 0;
    const std::uint64_t playingMs = rate ? report_.bytesFed * 1000 / rate : 0;
    const std::uint64_t total = encoderEndWaitMs_ + kFileEncoderWaitPerPlayingTime * playingMs;
    return total < INFINITE ? static_cast<DWORD>(total) : INFINITE - 1;
}

void EncoderInstance::DiscardTempFile() noexcept {
    writer_.Close();
    if (tempFileMade_) ::DeleteFileW(tempPath_.c_str());
    tempFileMade_ = false;
}

void EncoderInstance::NoteLostInput(InputLoss loss) noexcept {
    // The first loss is the one that tells what happened.
    if (running_ && report_.loss == InputLoss::None) report_.loss = loss;
}

void EncoderInstance::ShowStartFailure() const noexcept {
    const wchar_t* caption = context_.productName ? context_.productName : L"";
    try {
        std::wstring text = LoadStringResource(context_.module, IDS_EXECUTE_FAILED);
        const std::size_t at = text.find(L"%s");
        if (at != std::wstring::npos) text.replace(at, 2, commandLine_);
        else if (text.empty()) text = commandLine_;
        ::MessageBoxW(nullptr, text.c_str(), caption, MB_ICONERROR | MB_OK);
    } catch (...) {
        ::MessageBoxW(nullptr, commandLine_.c_str(), caption, MB_ICONERROR | MB_OK);
    }
}

bool EncoderInstance::PipeWrite(const void* bytes, DWORD count) noexcept {
    // Once a gathered write, not once a host block: an encoder that has gone is noticed at the next
    // write. Also covers "no encoder at all": a null handle is not a running process.
    if (!process_ || ::WaitForSingleObject(process_.Get(), 0) != WAIT_TIMEOUT) return false;
    DWORD written = 0;
    bool ok = false;
    {
        const EncoderWatch::InputWrite watched(watch_);
        ok = ::WriteFile(pipeWrite_.Get(), bytes, count, &written, nullptr) && written == count;
    }
    // The watch freed a write that an encoder taking none of its input left waiting for the bound.
    if (!ok && watch_.StoppedReading()) {
        report_.waitedMs = encoderEndWaitMs_;
        NoteLostInput(InputLoss::StoppedReading);
        EndEncoder();
    }
    return ok;
}

bool EncoderInstance::PassOn(const void* bytes, std::uint32_t count) noexcept {
    const bool passed = pipeMode_ ? PipeWrite(bytes, count) : writer_.WriteData(bytes, count) == S_OK;
    if (!passed) return false;
    report_.bytesFed += count;
    sent_.Add(bytes, count);
    return true;
}

void EncoderInstance::Cleanup() noexcept {
    gather_.Release();  // what no write took is lost with the run
    pipeWrite_.Close();  // ends the encoder's standard input
    watch_.Stop(0);
    process_.Close();
    pipeRead_.Close();
}

}  // namespace zup
