#include "encoder/EncoderInstance.h"

#include "audio/WaveHeader.h"
#include "common/StringIds.h"
#include "common/StringResource.h"
#include "encoder/CommandLine.h"
#include "xml/Transcoding.h"

#include <new>

// Starting the encoder, feeding it and ending the run.
//
// Pipe mode: the encoder starts in Start with an anonymous pipe as its standard input and reads the
// streaming WAV header and then every block while the track plays. File mode: the blocks go into a
// temporary WAV file beside the destination, and Finish runs the encoder on it.
//
// Finish reports success only for a track that was encoded: the host marks it done and never looks
// again. So Finish waits for the encoder to end, reads its exit code and checks the destination
// that the command line names before the tags go in.

namespace {

// How long the destruction of an instance that was never finished gives a piped encoder after its
// input has ended; the encoder then finishes on its own.
constexpr DWORD kPipedEncoderGraceMs = 1000;

// Serialises every process creation of the add-in, and in pipe mode the change of the process's
// standard input around it. Held for a few system calls only: never across a write, a wait for an
// encoder or the error box. Held, too, while a pipe's first write end is still inheritable and
// until the add-in has closed its copy of the read end, so that no encoder of another run can
// inherit either of them.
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
    fileRunReady_ = false;
    const std::wstring param = xml::CodePageToWide(preset_.param, CP_ACP);
    pipeMode_ = UsesTempFile(preset_.param.c_str()) ? FALSE : TRUE;

    // No block could reach the encoder (and in file mode a writer given no format would read the
    // new, empty file instead of writing it): refuse before the old destination or a temporary
    // file is touched.
    if (!CanFeed()) return E_FAIL;
    if (!pipeMode_) {
        if (!context_.createStreamOnFile) return E_FAIL;
        tempPath_ = TempPathFor(destination_);
        const HRESULT opened = OpenTempFile();
        if (FAILED(opened)) return opened;
    }
    commandLine_ = BuildCommandLine(xml::CodePageToWide(preset_.encoder, CP_ACP), param, destination_,
                                    pipeMode_ ? std::wstring() : tempPath_);

    if (!DeleteFilePath(destination_) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        if (!pipeMode_) {
            // Nothing will run on the temporary file; it goes now rather than stay behind.
            writer_.Close();
            DeleteFilePath(tempPath_);
        }
        return E_FAIL;
    }
    if (!pipeMode_) {
        fileRunReady_ = true;
        return S_OK;  // the encoder runs in Finish
    }
    return StartPipeEncoder();
}

HRESULT EncoderInstance::OpenTempFile() {
    ComPtr<IStream> stream;
    const HRESULT created = context_.createStreamOnFile(tempPath_.c_str(), kStreamCreateReadWrite, stream.Receive());
    if (FAILED(created)) return created;
    // The writer keeps a reference of its own; ours goes with `stream`.
    const HRESULT opened = writer_.Open(stream.Get(), format_.Get());
    if (FAILED(opened)) {
        // Nothing will run on a file whose header could not be written; it goes now rather than
        // stay behind beside the destination.
        stream.Reset();
        writer_.Close();
        DeleteFilePath(tempPath_);
    }
    return opened;
}

HRESULT EncoderInstance::StartPipeEncoder() noexcept {
    bool piped = false;
    bool created = false;
    {
        const LaunchLock lock;
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        FileHandle firstWrite;
        if (!platform_->createPipe(pipeRead_.Receive(), firstWrite.Receive(), &inheritable, 0)) return E_FAIL;
        {
            const StandardInputSwap input(*platform_, pipeRead_.Get());
            // Our own write end must not be inherited: an encoder holding it would never see its
            // input end.
            const HANDLE self = ::GetCurrentProcess();
            piped = input.Swapped() && platform_->duplicateHandle(self, firstWrite.Get(), self, pipeWrite_.Receive(),
                                                                  0, FALSE, DUPLICATE_SAME_ACCESS);
            firstWrite.Close();
            if (piped) {
                STARTUPINFOW startup{};
                startup.cb = sizeof startup;
                startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
                startup.wShowWindow = SW_HIDE;
                startup.hStdInput = pipeRead_.Get();
                startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
                startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
                created = CreateEncoderProcess(startup);
            }
        }
        // The encoder has its own copy of the read end now. With ours gone, an encoder that dies
        // turns the next pipe write into an error instead of a wait on a full pipe that no one reads.
        pipeRead_.Close();
    }
    if (!piped) return E_FAIL;
    if (!created) {
        ShowStartFailure();
        Cleanup();
        return E_FAIL;
    }

    const WaveHeader header = BuildStreamingWaveHeader(*format_.Get());
    if (header.WriteTo([this](const void* bytes, std::uint32_t count) { return PipeWrite(bytes, count); }) &&
        ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
        return S_OK;
    }
    Cleanup();
    return E_FAIL;
}

HRESULT STDMETHODCALLTYPE EncoderInstance::Write(IAudioBlock* block, ULONG) {
    if (!block) return E_POINTER;
    void* data = nullptr;
    ULONG bytes = 0;
    const HRESULT got = block->GetBuffer(&data, &bytes);
    if (FAILED(got)) return got;
    if (!data || bytes == 0) return S_OK;
    // No run to feed (file mode without a successful Start, whose writer may still hold the stream of
    // a header that failed): refuse before touching the host's samples.
    if (!pipeMode_ && !fileRunReady_) return E_FAIL;

    ULONG count = bytes;
    if (Converts() && format_) {
        const int converted = ConvertBlock(data, bytes);
        count = converted > 0 && static_cast<ULONG>(converted) <= bytes ? static_cast<ULONG>(converted) : 0;
        // Less than one sample converts to nothing; a whole sample that converts to nothing is of a
        // width the run cannot feed, and must not pass for written.
        if (count == 0) return bytes < sizeof(double) ? S_OK : E_FAIL;
    }
    if (pipeMode_) return PipeWrite(data, count) ? S_OK : E_FAIL;
    const HRESULT written = writer_.WriteData(data, count);
    return FAILED(written) ? written : S_OK;
}

HRESULT STDMETHODCALLTYPE EncoderInstance::Finish() {
    const HRESULT ended = pipeMode_ ? EndPipeEncoder() : RunFileEncoder();
    Cleanup();
    if (FAILED(ended)) return ended;
    if (!DestinationWritten()) return E_FAIL;
    return WriteTags();
}

HRESULT EncoderInstance::EndPipeEncoder() noexcept {
    // Start failed and has cleaned up: no encoder ran.
    if (!process_) return E_FAIL;
    pipeWrite_.Close();  // ends the encoder's standard input
    // The wait ends the moment the encoder does. One still running at the bound is left to run:
    // killing it would leave a broken file where it might yet write a good one.
    if (::WaitForSingleObject(process_.Get(), encoderEndWaitMs_) != WAIT_OBJECT_0) {
        thread_.Close();  // waited long enough; the cleanup adds no grace of its own
        return E_FAIL;
    }
    return EncoderSucceeded() ? S_OK : E_FAIL;
}

HRESULT EncoderInstance::RunFileEncoder() noexcept {
    // Without a successful Start there is no complete file to encode.
    if (!fileRunReady_) return E_FAIL;
    fileRunReady_ = false;
    // The temporary file gets its real sizes and is closed; one that does not hold what its header
    // says is no track to encode.
    if (FAILED(writer_.Close())) {
        DeleteFilePath(tempPath_);
        return E_FAIL;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    bool created = false;
    {
        const LaunchLock lock;
        created = CreateEncoderProcess(startup);
    }
    if (created) ::WaitForSingleObject(process_.Get(), INFINITE);
    else ShowStartFailure();
    DeleteFilePath(tempPath_);
    return created && EncoderSucceeded() ? S_OK : E_FAIL;
}

bool EncoderInstance::EncoderSucceeded() const noexcept {
    // Every encoder the presets name, like every command-line program, exits with 0 only when it
    // did its work.
    DWORD code = STILL_ACTIVE;
    return ::GetExitCodeProcess(process_.Get(), &code) && code == 0;
}

bool EncoderInstance::DestinationWritten() const noexcept {
    // A command line that does not name the destination makes no promise about it (the encoder
    // may derive its own name, or write to its standard output).
    if (!NamesDestination(preset_.param.c_str())) return true;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    BOOL found = FALSE;
    if (platform_->isNtPlatform()) {
        found = ::GetFileAttributesExW(destination_.c_str(), GetFileExInfoStandard, &data);
    } else {
        try {
            found = ::GetFileAttributesExA(xml::WideToCodePage(destination_, CP_ACP).c_str(), GetFileExInfoStandard,
                                           &data);
        } catch (...) {
            return false;
        }
    }
    return found && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
}

bool EncoderInstance::CreateEncoderProcess(const STARTUPINFOW& startup) noexcept {
    PROCESS_INFORMATION info{};
    if (!StartProcess(commandLine_, startup, platform_->isNtPlatform(), info)) return false;
    process_.Attach(info.hProcess);
    thread_.Attach(info.hThread);
    processId_ = info.dwProcessId;
    threadId_ = info.dwThreadId;
    return true;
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

bool EncoderInstance::DeleteFilePath(const std::wstring& path) const noexcept {
    if (platform_->isNtPlatform()) return ::DeleteFileW(path.c_str()) != FALSE;
    try {
        return ::DeleteFileA(xml::WideToCodePage(path, CP_ACP).c_str()) != FALSE;
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool EncoderInstance::PipeWrite(const void* bytes, DWORD count) noexcept {
    // Also covers "no encoder at all": a null handle is not a running process.
    if (!process_ || ::WaitForSingleObject(process_.Get(), 0) != WAIT_TIMEOUT) return false;
    DWORD written = 0;
    return ::WriteFile(pipeWrite_.Get(), bytes, count, &written, nullptr) && written == count;
}

void EncoderInstance::Cleanup() noexcept {
    pipeWrite_.Close();  // ends the encoder's standard input
    if (thread_) {
        ::WaitForSingleObject(thread_.Get(), kPipedEncoderGraceMs);
        thread_.Close();
    }
    process_.Close();
    pipeRead_.Close();
    processId_ = 0;
    threadId_ = 0;
}
