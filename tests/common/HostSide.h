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

// A memory stream holding `bytes`, at position 0, and all the bytes of a stream.
IStream* MemoryStream(const std::string& bytes);
std::string StreamBytes(IStream* stream);

}  // namespace zup_test
