/*
 * Builds what the tests feed to an encoder and reads back what a stream holds. The format builders
 * all go through WaveFormat, so the derived fields agree with the others even in records meant to
 * be refused. TestBlock either exposes its own samples or repeats a forced answer, and TestSignal
 * makes samples that can fill one.
 */
#include "HostSide.h"

#include <objbase.h>

#include <cmath>
#include <limits>

namespace zup::test {

WAVEFORMATEX WaveFormat(WORD tag, WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // Bytes per frame, then per second: 2 channels of 64 bits give 2 * 64 / 8 = 16, and at 44100
    // Hz 16 * 44100 = 705600.
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    return f;
}

WAVEFORMATEXTENSIBLE ExtensibleFormat(const GUID& subFormat, WORD cbSize) {
    WAVEFORMATEXTENSIBLE x{};
    x.Format = WaveFormat(WAVE_FORMAT_EXTENSIBLE, 2, 44100, 64);
    x.Format.cbSize = cbSize;
    x.Samples.wValidBitsPerSample = 64;
    x.dwChannelMask = 3;
    x.SubFormat = subFormat;
    return x;
}

// Unless an answer is forced, the pointer leads into the block's own vector, so it must not be
// used after the block is gone. The size is in bytes, not samples.
HRESULT STDMETHODCALLTYPE TestBlock::GetBuffer(void** data, ULONG* bytes) {
    if (forced_) {
        *data = data_;
        *bytes = bytes_;
        return result_;
    }
    *data = samples_.data();
    *bytes = static_cast<ULONG>(samples_.size() * sizeof(double));
    return S_OK;
}

IStream* MemoryStream(const std::string& bytes) {
    IStream* stream = nullptr;
    // TRUE ties the memory to the stream, so the last Release frees both; the caller owns the
    // reference returned.
    if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
    ULONG written = 0;
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

std::string StreamBytes(IStream* stream) {
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
    std::string bytes(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!bytes.empty()) stream->Read(&bytes[0], static_cast<ULONG>(bytes.size()), &read);
    bytes.resize(read);
    return bytes;
}

std::vector<NamedFormat> RefusedFormats() {
    const auto plain = [](const WAVEFORMATEX& format) {
        WAVEFORMATEXTENSIBLE record{};
        record.Format = format;
        return record;
    };
    const GUID unknown = {0x12345678, 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
    return {
        {"extensible with cbSize 21", ExtensibleFormat(kSubtypeFloat, 21)},
        {"extensible, unknown sub-format", ExtensibleFormat(unknown, 22)},
        {"32-bit float", plain(WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32))},
        {"no channels", plain(WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 0, 44100, 64))},
        {"another format tag", plain(WaveFormat(0x55, 2, 44100, 64))},
    };
}

std::vector<double> TestSignal(std::size_t count, double hz, double level, DWORD rate) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> s = {0.0, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 1.5 / 32768, 0.5 / 32768, -0.5 / 8388608, inf, -inf};
    const double pi = 3.14159265358979323846;
    // `i / 2` is the frame, so both channels share one sine value. The twelve fixed values fill
    // frames 0 to 5, and the sine goes on from frame 6.
    for (std::size_t i = s.size(); i < count; ++i) {
        const double v = level * std::sin(2 * pi * hz * static_cast<double>(i / 2) / rate);
        s.push_back(i % 2 ? -v : v);
    }
    // Matters only for a `count` below 12, where it cuts the fixed values short.
    s.resize(count);
    return s;
}

}  // namespace zup::test
