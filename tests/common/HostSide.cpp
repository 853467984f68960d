#include "HostSide.h"

#include <objbase.h>

namespace zup_test {

WAVEFORMATEX WaveFormat(WORD tag, WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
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

HRESULT STDMETHODCALLTYPE TestBlock::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IAudioBlock)) {
        *object = static_cast<IAudioBlock*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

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

}  // namespace zup_test
