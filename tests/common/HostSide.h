// What a host hands an encoder in the tests: format records, a block of samples, memory streams.
#pragma once

#include "common/ComObject.h"
#include "zup_addin.h"

#include <windows.h>
#include <mmreg.h>

#include <string>
#include <vector>

namespace zup::test {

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

// A block as the host hands it in: interleaved doubles in a writable buffer of its own. It lives in
// the test's scope: the count of references is kept for the test to read.
class TestBlock final : public ScopedComObject<Answers<IAudioBlock, IID_IAudioBlock>> {
public:
    explicit TestBlock(std::vector<double> samples) : samples_(std::move(samples)) {}
    // A block that reports `result`, `data` and `bytes` from GetBuffer, whatever it holds.
    static TestBlock Reporting(HRESULT result, void* data, ULONG bytes) { return TestBlock(result, data, bytes); }

    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(ULONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBuffer(void** data, ULONG* bytes) override;

    const std::vector<double>& Samples() const { return samples_; }

private:
    TestBlock(HRESULT result, void* data, ULONG bytes) : forced_(true), result_(result), data_(data), bytes_(bytes) {}

    std::vector<double> samples_;
    bool forced_ = false;
    HRESULT result_ = S_OK;
    void* data_ = nullptr;
    ULONG bytes_ = 0;
};

// `count` interleaved stereo samples of a test signal. It opens with the values that the rounding
// and clamping of every width must meet (full scale, beyond it, the infinities, exact ties at 16
// and 24 bits) and goes on with a sine of `hz` at `level` on the left and its negative on the
// right, so that swapped channels show; a different `hz` tells the tracks of one test apart.
std::vector<double> TestSignal(std::size_t count, double hz = 7.0, double level = 0.9, DWORD rate = 44100);

// A memory stream holding `bytes`, at position 0, and all the bytes of a stream.
IStream* MemoryStream(const std::string& bytes);
std::string StreamBytes(IStream* stream);

}  // namespace zup::test
