#include "Encode.h"

#include "AddInHost.h"
#include "Console.h"
#include "HResultText.h"
#include "WavReader.h"
#include "common/ComObject.h"
#include "common/ComPtr.h"

#include <objbase.h>

#include <cstdio>
#include <vector>

namespace zup::host {

namespace {

// Shorter inputs finish too quickly for a progress display to help.
constexpr std::uint64_t kProgressFromSeconds = 30;

// One block of decoded audio, as the player hands it to an encoder: its own writable buffer of
// interleaved doubles, reference counted.
class HostBlock final : public ComObject<Answers<IAudioBlock, IID_IAudioBlock>> {
public:
    HostBlock(std::vector<double>& samples, ULONGLONG position) : samples_(samples), position_(position) {}

    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX** format) override {
        if (format) *format = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPosition(ULONGLONG* sample) override {
        if (!sample) return E_POINTER;
        *sample = position_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(void** data, ULONG* bytes) override {
        if (!data || !bytes) return E_POINTER;
        *data = samples_.data();
        *bytes = static_cast<ULONG>(samples_.size() * sizeof(double));
        return S_OK;
    }

private:
    ~HostBlock() override = default;
    std::vector<double>& samples_;  // the host's buffer; the encoder converts it in place
    ULONGLONG position_;
};

class Progress {
public:
    Progress(std::uint64_t totalFrames, DWORD rate, bool wanted)
        : total_(totalFrames), shown_(wanted && rate && totalFrames / rate >= kProgressFromSeconds) {}
    void Update(std::uint64_t done) {
        if (!shown_) return;
        const int percent = static_cast<int>(done * 100 / total_);
        if (percent == last_) return;
        last_ = percent;
        wchar_t line[32];
        std::swprintf(line, 32, L"\rencoding: %3d%%", percent);
        Write(StdStream::Error, line);
    }
    void End() {
        if (shown_ && last_ >= 0) Write(StdStream::Error, L"\n");
    }

private:
    std::uint64_t total_;
    bool shown_;
    int last_ = -1;
};

// SetTag for every pair, later pairs replacing earlier ones of the same name.
bool OfferTags(IEncoder& encoder, const TrackTags& tags) {
    ComPtr<ITagProperties> properties;
    HRESULT hr = encoder.QueryInterface(IID_ITagProperties, reinterpret_cast<void**>(properties.Receive()));
    if (FAILED(hr)) {
        PrintError(L"QueryInterface(ITagProperties): " + HResultText(hr));
        return false;
    }
    for (const auto& [name, value] : tags) {
        hr = properties->SetTag(name.c_str(), value.c_str());
        if (FAILED(hr)) {
            PrintError(L"SetTag: " + HResultText(hr));
            return false;
        }
    }
    return true;
}

}  // namespace

std::wstring DestinationFor(const std::wstring& output, const std::wstring& extension) {
    const std::size_t slash = output.find_last_of(L"\\/");
    const std::size_t dot = output.find_last_of(L'.');
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    if (hasExtension || extension.empty()) return output;
    return output + L"." + extension;
}

bool CheckInput(const std::wstring& path, std::wstring& error) {
    WavReader reader;
    return reader.Open(path, error);
}

int EncodeFile(IEncoderClass& cls, const EncodeOptions& options) {
    WavReader reader;
    std::wstring error;
    if (!reader.Open(options.input, error)) {
        PrintError(error);
        return kUsageError;
    }
    const WavInfo& info = reader.Info();

    std::wstring extension;
    const ComPtr<IEncoder> encoder = CreateEncoder(cls, extension, error);
    if (!encoder) {
        PrintError(error);
        return kAddInFailed;
    }
    const std::wstring destination = DestinationFor(options.output, extension);

    // The player always decodes to 64-bit float, whatever the file held.
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = info.channels;
    format.nSamplesPerSec = info.sampleRate;
    format.wBitsPerSample = 64;
    format.nBlockAlign = static_cast<WORD>(info.channels * 8);
    format.nAvgBytesPerSec = format.nBlockAlign * info.sampleRate;
    HRESULT hr = encoder->Open(destination.c_str(), &format);
    if (FAILED(hr)) {
        PrintError(L"Open: " + HResultText(hr));
        return kAddInFailed;
    }
    // The player hands over the track's tags while it plays; the add-in writes them at Finish.
    TrackTags tags = ReadWavInfoTags(options.input);
    tags.insert(tags.end(), options.tags.begin(), options.tags.end());
    if (!tags.empty() && !OfferTags(*encoder.Get(), tags)) return kAddInFailed;

    hr = encoder->Start();
    if (FAILED(hr)) {
        PrintError(L"Start: " + HResultText(hr));
        return kAddInFailed;
    }

    Progress progress(info.Frames(), info.sampleRate, options.progress);
    std::vector<double> samples;
    std::uint64_t frames = 0;
    int exitCode = kOk;
    for (;;) {
        if (!reader.ReadFrames(options.blockFrames, samples, error)) {
            PrintError(options.input + L": " + error);
            exitCode = kUsageError;
            break;
        }
        if (samples.empty()) break;
        const auto block = ComPtr<HostBlock>::Adopt(new HostBlock(samples, frames));
        hr = encoder->Write(block.Get(), 0);
        if (FAILED(hr)) {
            PrintError(L"Write at frame " + std::to_wstring(frames) + L": " + HResultText(hr));
            exitCode = kAddInFailed;
            break;
        }
        frames += samples.size() / info.channels;
        progress.Update(frames);
    }
    progress.End();

    // Finish also after a failure, so that the run ends as the add-in decides (and says why). It
    // returns once the encoder has ended, or has been given up on and ended.
    hr = encoder->Finish();
    if (FAILED(hr)) {
        PrintError(L"Finish: " + HResultText(hr) + L": the track was not encoded into " + destination);
        return exitCode != kOk ? exitCode : kAddInFailed;
    }
    if (exitCode != kOk) return exitCode;
    if (hr == S_FALSE) {
        PrintError(L"Finish: S_FALSE: the tags could not be written into " + destination);
        return kTagsNotWritten;
    }
    Print(L"encoded " + std::to_wstring(frames) + L" frames into " + destination + L"\n");
    return kOk;
}

}  // namespace zup::host
