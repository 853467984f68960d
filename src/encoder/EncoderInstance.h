// One encoding run: one track, from Open to Finish, into one destination file. IEncoder is the
// primary interface (and the IUnknown); ITagProperties is the second table of the same object.
#pragma once

#include "audio/WaveStreamWriter.h"
#include "common/ComPtr.h"
#include "common/Handle.h"
#include "encoder/EncoderProcess.h"
#include "encoder/EncoderContext.h"
#include "encoder/TagMap.h"
#include "presets/EncoderPreset.h"
#include "zup_addin.h"

#include <windows.h>

#include <string>

class PresetStore;

class EncoderInstance final : public IEncoder, public ITagProperties {
public:
    // How long a pipe-mode Finish waits for the encoder after closing its input. Every real encoder
    // ends within seconds then, once it has flushed its last frames and rewritten its header; one
    // that buffers the whole track (a filter that reverses it) works on for a while after, so the
    // bound is generous. It exists only so that an encoder that hangs cannot hold the host's thread
    // for ever; when it runs out, Finish fails and the encoder is left to run.
    static constexpr DWORD kEncoderEndWaitMs = 120000;

    // Copies the store's clamped current preset, or keeps the default preset when it is empty.
    EncoderInstance(const PresetStore& store, const EncoderContext& context);
    EncoderInstance(const EncoderInstance&) = delete;
    EncoderInstance& operator=(const EncoderInstance&) = delete;

    // Makes an instance and returns its IEncoder (E_OUTOFMEMORY when it cannot be made).
    static HRESULT Create(const PresetStore& store, const EncoderContext& context, IEncoder** encoder) noexcept;

    // IUnknown, shared by both tables.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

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

private:
    ~EncoderInstance();

    // Closes the run's handles: write end, encoder thread (after up to 1000 ms, which only an
    // instance destroyed without Finish still has to wait), process, read end.
    void Cleanup() noexcept;
    HRESULT WriteTags() noexcept;

    // Pieces of the run (EncoderInstanceRun.cpp).
    HRESULT StartRun();
    HRESULT OpenTempFile();
    HRESULT StartPipeEncoder() noexcept;
    HRESULT EndPipeEncoder() noexcept;
    HRESULT RunFileEncoder() noexcept;
    bool EncoderSucceeded() const noexcept;
    bool DestinationWritten() const noexcept;
    bool CreateEncoderProcess(const STARTUPINFOW& startup) noexcept;
    void ShowStartFailure() const noexcept;
    bool DeleteFilePath(const std::wstring& path) const noexcept;
    bool PipeWrite(const void* bytes, DWORD count) noexcept;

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
    std::wstring tempPath_;
    std::wstring destination_;
    std::wstring commandLine_;
    TagMap tags_;
    EncoderPreset preset_;
    Handle process_;  // the running encoder
    Handle thread_;   // its primary thread
    DWORD processId_ = 0;
    DWORD threadId_ = 0;
    LONG refs_ = 1;
    EncoderContext context_;
    const RunPlatform* platform_ = &kSystemRunPlatform;
    DWORD encoderEndWaitMs_ = kEncoderEndWaitMs;
    bool fileRunReady_ = false;  // file mode: Start succeeded, Finish has not run the encoder yet
};
