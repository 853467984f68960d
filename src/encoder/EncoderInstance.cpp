#include "encoder/EncoderInstance.h"

#include "audio/ConvertSamples.h"
#include "audio/WaveHeader.h"
#include "presets/PresetStore.h"

#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <cstring>

namespace zup {

namespace {

// The header's values, taken as constants: its named GUIDs would need a further import library.
constexpr GUID kSubtypePcm = {STATIC_KSDATAFORMAT_SUBTYPE_PCM};
constexpr GUID kSubtypeFloat = {STATIC_KSDATAFORMAT_SUBTYPE_IEEE_FLOAT};

enum class SampleKind { Neither, Pcm, Float };

// The host's speakers when its record names as many as it has channels, else the default ones.
DWORD ChannelMaskOf(const WAVEFORMATEX& f) {
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE && f.cbSize >= 22) {
        const DWORD mask = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).dwChannelMask;
        DWORD named = 0;
        for (DWORD m = mask; m; m &= m - 1) ++named;
        if (named == f.nChannels) return mask;
    }
    return DefaultChannelMask(f.nChannels);
}

SampleKind Classify(const WAVEFORMATEX* f) {
    if (!f) return SampleKind::Neither;
    switch (f->wFormatTag) {
    case WAVE_FORMAT_PCM: return SampleKind::Pcm;
    case WAVE_FORMAT_IEEE_FLOAT: return SampleKind::Float;
    case WAVE_FORMAT_EXTENSIBLE: {
        // The sub-format lies beyond the 22 extra bytes' start; a shorter tail has none.
        if (f->cbSize < 22) return SampleKind::Neither;
        const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
        if (IsEqualGUID(ext->SubFormat, kSubtypePcm)) return SampleKind::Pcm;
        if (IsEqualGUID(ext->SubFormat, kSubtypeFloat)) return SampleKind::Float;
        return SampleKind::Neither;
    }
    default: return SampleKind::Neither;
    }
}

}  // namespace

EncoderInstance::EncoderInstance(const PresetStore& store, const EncoderContext& context) : context_(context) {
    if (store.Count() > 0) preset_ = store.At(store.ClampedCurrent());
}

EncoderInstance::~EncoderInstance() {
    // Released before Finish: the host will never call it, so the track is not encoded.
    if (running_) FailRun(RunFailure::NotFinished);
    // The handles are closed first; the other members go in the reverse of their order.
    Cleanup();
}

HRESULT STDMETHODCALLTYPE EncoderInstance::Open(LPCWSTR destination, const WAVEFORMATEX* format) {
    if (!destination || !format) return E_POINTER;
    if (format->nChannels < 1) return E_NOTIMPL;

    // Copy the whole record, so that an extensible format's tail comes along for the check, into a
    // block that also holds the extensible record that more than two channels go out in.
    const SIZE_T size = static_cast<SIZE_T>(format->cbSize) + sizeof(WAVEFORMATEX);
    format_.Reset(static_cast<WAVEFORMATEX*>(::CoTaskMemAlloc(std::max<SIZE_T>(size, sizeof(WAVEFORMATEXTENSIBLE)))));
    if (format_) std::memcpy(format_.Get(), format, size);

    const SampleKind kind = Classify(format_.Get());
    if (kind == SampleKind::Neither) return E_NOTIMPL;
    if (format->wBitsPerSample != 64) return E_NOTIMPL;

    const DWORD channelMask = ChannelMaskOf(*format_.Get());
    WAVEFORMATEX& out = *format_.Get();
    if (kind == SampleKind::Pcm) {
        // 64-bit samples labelled PCM pass through unchanged, relabelled as the doubles that every
        // host block holds: no conversion of this add-in reads 64-bit integers.
        conversion_ = Conversion::None;
        out.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    } else {
        // bps 0, "32 bit (IEEE Float)", is floats of 32 bits: what encoders of float WAV read.
        conversion_ = preset_.bps == 0 ? Conversion::ToFloat : Conversion::ToPcm;
        out.wFormatTag = preset_.bps == 0 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        out.wBitsPerSample = static_cast<WORD>(preset_.bps == 0 ? 32 : preset_.bps);
        out.nBlockAlign = static_cast<WORD>(out.wBitsPerSample * out.nChannels / 8);
        out.nAvgBytesPerSec = out.nBlockAlign * out.nSamplesPerSec;
    }
    out.cbSize = 0;  // a plain WAVEFORMATEX for one or two channels, as players have always sent
    // More channels need their speakers named, or encoders refuse them or drop all but two.
    if (out.nChannels > 2) MakeExtensible(*reinterpret_cast<WAVEFORMATEXTENSIBLE*>(format_.Get()), channelMask);

    try {
        destination_ = destination;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

bool EncoderInstance::CanFeed() const noexcept {
    // A hand-edited preset file may ask for any width; the conversion leaves such samples alone and
    // would pass nothing on.
    if (!format_) return false;
    double probe = 0.0;
    return conversion_ == Conversion::None || ConvertBlock(&probe, sizeof probe) > 0;
}

int EncoderInstance::ConvertBlock(void* data, ULONG bytes) const noexcept {
    switch (conversion_) {
    case Conversion::ToPcm: return ConvertSamples(data, bytes, format_->wBitsPerSample);
    case Conversion::ToFloat: return ConvertSamplesToFloat(data, bytes);
    case Conversion::None: break;
    }
    return static_cast<int>(bytes);
}

HRESULT STDMETHODCALLTYPE EncoderInstance::GetExtension(LPWSTR* extension) {
    if (!extension) return E_POINTER;
    return TaskMemCopy(preset_.ext, extension);
}

}  // namespace zup
