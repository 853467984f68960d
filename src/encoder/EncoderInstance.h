// One encoding run: one track, from Open to Finish, into one destination file. IEncoder is the
// primary interface (and the IUnknown); ITagProperties is the second table of the same object.
#pragma once

#include "audio/SentSamples.h"
#include "audio/WaveStreamWriter.h"
#include "common/ComObject.h"
#include "common/ComPtr.h"
#include "common/Handle.h"
#include "encoder/DestinationBackup.h"
#include "encoder/EncoderContext.h"
#include "encoder/EncoderProcess.h"
#include "encoder/EncoderWatch.h"
#include "encoder/RunReport.h"
#include "encoder/TagMap.h"
#include "encoder/WriteGatherer.h"
#include "presets/EncoderPreset.h"
#include "zup_addin.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace zup {

class PresetStore;

class EncoderInstance final : public ComObject<Answers<IEncoder, IID_IEncoder>,
                                               Answers<ITagProperties, IID_ITagProperties>> {
public:
    // How long Finish waits for the encoder once it has its whole input (in file mode, on top of the
    // time it may take to read it, below). Every real encoder ends within seconds of the end of its
    // input, once it has flushed its last frames and rewritten its header; one that buffers the
    // whole track (a filter that reverses it) works on for a while after, so the bound is generous.
    // It exists so that an encoder that hangs cannot hold the host's thread for ever: when it runs
    // out, the encoder is ended and the run fails. A write into the pipe (in a Write, or the last
    // one in Finish) has the same bound while it waits on an encoder that takes none of its input
    // (one that reads, however slowly, is waited for as long as it takes).
    static constexpr DWORD kEncoderEndWaitMs = 120000;
    // In file mode the encoder reads the whole track only in Finish, and may take this many times
    // the track's playing time for it: the slowest setting of the encoders the presets name (lame
    // --preset insane -q 0) runs at about eleven times the playing speed on a current processor, so
    // a machine twenty times slower still stays within the bound. In pipe mode that time passes
    // while the host writes, which has no bound: the host decides how long a track may take.
    static constexpr DWORD kFileEncoderWaitPerPlayingTime = 2;

    // Copies the store's clamped current preset, or keeps the default preset when it is empty.
    EncoderInstance(const PresetStore& store, const EncoderContext& context);
    EncoderInstance(const EncoderInstance&) = delete;
    EncoderInstance& operator=(const EncoderInstance&) = delete;

    // IEncoder
    HRESULT STDMETHODCALLTYPE Open(LPCWSTR destination, const WAVEFORMATEX* format) override;
    HRESULT STDMETHODCALLTYPE Start() override;
    HRESULT STDMETHODCALLTYPE Finish() override;
    HRESULT STDMETHODCALLTYPE Write(IAudioBlock* block, ULONG reserved) override;
    HRESULT STDMETHODCALLTYPE GetExtension(LPWSTR* extension) override;

    // ITagProperties
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override;
    HRESULT STDMETHODCALLTYPE GetTagAt(ULONG index, ULONG name, ULONG value) override;
    HRESULT STDMETHODCALLTYPE GetTag(ULONG name, ULONG value) override;
    HRESULT STDMETHODCALLTYPE SetTag(LPCSTR name, LPCWSTR value) override;

    // For tests of the negotiation.
    const WAVEFORMATEX* OutputFormat() const noexcept { return format_.Get(); }
    bool Converts() const noexcept { return conversion_ != Conversion::None; }
    const EncoderPreset& Preset() const noexcept { return preset_; }
    // For tests of SetTag: the pairs as they stand.
    const TagMap& Tags() const noexcept { return tags_; }

    // For tests of the run: the system calls it makes (the real ones unless a test says otherwise),
    // and what Start built and started.
    void UsePlatform(const RunPlatform& platform) noexcept { platform_ = &platform; }
    // A test's stand-in for kEncoderEndWaitMs, so that a hung encoder's test takes a moment, not
    // minutes. A member set here rather than a setting anywhere: no host or user can change it.
    void UseEncoderEndWait(DWORD ms) noexcept { encoderEndWaitMs_ = ms; }
    BOOL PipeMode() const noexcept { return pipeMode_; }
    const std::wstring& CommandLine() const noexcept { return commandLine_; }
    const std::wstring& TempPath() const noexcept { return tempPath_; }
    HANDLE EncoderProcess() const noexcept { return process_.Get(); }
    // Where Start put the old destination while the run lasts (empty when there was none).
    const std::wstring& DestinationBackupPath() const noexcept { return backup_.Backup(); }

private:
    // A run still in progress fails here: its encoder is ended and the destination put back.
    ~EncoderInstance() override;

    // Closes the run's handles: the encoder's input, the process, the watch of its error output.
    void Cleanup() noexcept;
    HRESULT WriteTags() noexcept;

    // Pieces of the run (EncoderInstanceRun.cpp).
    HRESULT StartRun();
    HRESULT OpenTempFile();
    HRESULT StartPipeEncoder() noexcept;
    RunFailure EndPipeEncoder() noexcept;
    RunFailure RunFileEncoder() noexcept;
    RunFailure CheckEncodedTrack() noexcept;
    // Why a run fails whose encoder would not take the stream's header: its exit code, when it
    // exited with an error, or EndedAtStart.
    RunFailure WhyEndedAtStart() noexcept;
    HRESULT FailRun(RunFailure failure) noexcept;
    DWORD CreateEncoderProcess(HANDLE input, WORD show) noexcept;
    bool AwaitEncoder(DWORD ms) noexcept;
    void EndEncoder() noexcept;
    void NoteExitCode() noexcept;
    DWORD FileEncoderWaitMs() const noexcept;
    void DiscardTempFile() noexcept;
    void NoteLostInput(InputLoss loss) noexcept;
    void ShowStartFailure() const noexcept;
    bool PipeWrite(const void* bytes, DWORD count) noexcept;
    // Where the converted samples leave the add-in, in the track's order, in the gatherer's writes:
    // into the pipe or the temporary file. Counts what got there.
    bool PassOn(const void* bytes, std::uint32_t count) noexcept;

    // What Write does to the host's samples: nothing, integer PCM of the output's width, or floats.
    enum class Conversion { None, ToPcm, ToFloat };
    // Converts a block in place as Open chose; the number of bytes to hand on (all of them when
    // nothing is converted).
    int ConvertBlock(void* data, ULONG bytes) const noexcept;
    // Whether blocks can reach an encoder: there is a negotiated format and, when the samples are
    // converted, the conversion makes its width.
    bool CanFeed() const noexcept;

    BOOL pipeMode_ = FALSE;
    Conversion conversion_ = Conversion::None;
    // The negotiated output format, in a block of at least the host's record and an extensible one.
    TaskMem<WAVEFORMATEX> format_;
    FileHandle pipeRead_;   // the encoder's standard input
    FileHandle pipeWrite_;  // our own, non-inheritable write end
    WaveStreamWriter writer_;
    WriteGatherer gather_;  // the samples of the latest Writes, until they make a whole write
    std::wstring tempPath_;
    std::wstring destination_;
    std::wstring commandLine_;
    TagMap tags_;
    EncoderPreset preset_;
    Handle process_;  // the encoder, from its start until the run ends
    EncoderContext context_;
    const RunPlatform* platform_ = &kSystemRunPlatform;
    DWORD encoderEndWaitMs_ = kEncoderEndWaitMs;
    DestinationBackup backup_;  // the old destination, kept aside while the run lasts
    EncoderWatch watch_;        // the encoder's error output, and its unread input
    RunReport report_;          // what is known of the run, for the report when it fails
    SentSamples sent_;          // what reached the encoder, for the check of its file
    bool running_ = false;           // Start succeeded, and Finish has not ended the run yet
    bool tempFileMade_ = false;      // file mode: the run made the temporary file
    bool namesDestination_ = false;  // the template has "%d": the encoder promises that file
};

}  // namespace zup
