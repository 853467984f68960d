// What a host hands an encoder in the tests: format records, a block of samples, memory streams.
#pragma once

#include "zup_addin.h"

#include <windows.h>
#include <mmreg.h>

#include <string>
#include <vector>

namespace zup_test {

// A format record with its block alignment and byte rate filled in from the other fields.
WAVEFORMATEX WaveFormat(WORD tag, WORD channels, DWORD rate, WORD bits);
inline WAVEFORMATEX PcmFormat(WORD channels, DWORD rate, WORD bits) {
    return WaveFormat(WAVE_FORMAT_PCM, channels, rate, bits);
}
// The host's own format: interleaved 64-bit floats.
inline WAVEFORMATEX HostFormat(WORD channels = 2, DWORD rate = 44100) {
    return WaveFormat(WAVE_FORMAT_IEEE_FLOAT, channels, rate, 64);
}

// The sample kinds of an extensible record, written out here so that the tests do not lean on the
// headers that the code under test uses.
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The host's stereo 64-bit samples in an extensible record of `subFormat` whose tail says `cbSize`.
WAVEFORMATEXTENSIBLE ExtensibleFormat(const GUID& subFormat, WORD cbSize);

// The formats a host may offer that the add-in cannot encode: Open answers E_NOTIMPL to each.
struct NamedFormat {
    const char* what;
    WAVEFORMATEXTENSIBLE record;  // its Format, with the tail when cbSize says so
};
std::vector<NamedFormat> RefusedFormats();

// A block as the host hands it in: interleaved doubles in a writable buffer of its own.
class TestBlock final : public IAudioBlock {
public:
    explicit TestBlock(std::vector<double> samples) : samples_(std::move(samples)) {}
    // A block that reports `result`, `data` and `bytes` from GetBuffer, whatever it holds.
    static TestBlock Reporting(HRESULT result, void* data, ULONG bytes) {
        TestBlock b({});
        b.forced_ = true;
        b.result_ = result;
        b.data_ = data;
        b.bytes_ = bytes;
        return b;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(ULONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBuffer(void** data, ULONG* bytes) override;

    const std::vector<double>& Samples() const { return samples_; }
    ULONG Refs() const { return refs_; }

private:
    std::vector<double> samples_;
    bool forced_ = false;
    HRESULT result_ = S_OK;
    void* data_ = nullptr;
    ULONG bytes_ = 0;
    ULONG refs_ = 1;
};

// `count` interleaved stereo samples of a test signal. It opens with the values that the rounding
// and clamping of every width must meet (full scale, beyond it, the infinities, exact ties at 16
// and 24 bits) and goes on with a sine of `hz` at `level` on the left and its negative on the
// right, so that swapped channels show; a different `hz` tells the tracks of one test apart.
std::vector<double> TestSignal(std::size_t count, double hz = 7.0, double level = 0.9, DWORD rate = 44100);

// A stream that passes every call on to `inner` (whose reference it takes over), except that the
// first write of more than `failAbove` bytes puts half of them through and fails as a full disk
// does, and that with `failSetSize` every SetSize fails as on a stream without it.
inline constexpr ULONG kNoWriteFails = 0xFFFFFFFF;
class FailingStream final : public IStream {
public:
    FailingStream(IStream* inner, ULONG failAbove, bool failSetSize)
        : inner_(inner), failAbove_(failAbove), failSetSize_(failSetSize) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Read(void* b, ULONG n, ULONG* r) override { return inner_->Read(b, n, r); }
    HRESULT STDMETHODCALLTYPE Write(const void* b, ULONG n, ULONG* w) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER d, DWORD o, ULARGE_INTEGER* p) override { return inner_->Seek(d, o, p); }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER s) override { return failSetSize_ ? E_NOTIMPL : inner_->SetSize(s); }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD f) override { return inner_->Commit(f); }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* s, DWORD f) override { return inner_->Stat(s, f); }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    ULONG refs_ = 1;
    IStream* inner_;
    ULONG failAbove_;
    bool failSetSize_;
};

// A memory stream holding `bytes`, at position 0, and all the bytes of a stream.
IStream* MemoryStream(const std::string& bytes);
std::string StreamBytes(IStream* stream);

}  // namespace zup_test
