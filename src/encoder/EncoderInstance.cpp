#include "encoder/EncoderInstance.h"

#include "presets/PresetStore.h"

#include <ks.h>
#include <ksmedia.h>

#include <cstring>
#include <new>

namespace {

// The header's values, taken as constants: its named GUIDs would need a further import library.
constexpr GUID kSubtypePcm = {STATIC_KSDATAFORMAT_SUBTYPE_PCM};
constexpr GUID kSubtypeFloat = {STATIC_KSDATAFORMAT_SUBTYPE_IEEE_FLOAT};

enum class SampleKind { Neither, Pcm, Float };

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

HRESULT EncoderInstance::Create(const PresetStore& store, const EncoderContext& context,
                                IEncoder** encoder) noexcept {
    EncoderInstance* instance = nullptr;
    try {
        instance = new EncoderInstance(store, context);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = instance->QueryInterface(IID_IEncoder, reinterpret_cast<void**>(encoder));
    instance->Release();
    return hr;
}

HRESULT STDMETHODCALLTYPE EncoderInstance::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEncoder)) {
        *object = static_cast<IEncoder*>(this);
    } else if (IsEqualIID(iid, IID_ITagProperties)) {
        *object = static_cast<ITagProperties*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE EncoderInstance::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }

ULONG STDMETHODCALLTYPE EncoderInstance::Release() {
    const LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE EncoderInstance::Open(LPCWSTR destination, const WAVEFORMATEX* format) {
    if (!destination || !format) return E_POINTER;
    if (format->nChannels < 1) return E_NOTIMPL;

    // Copy the whole record, so that an extensible format's tail comes along for the check.
    const SIZE_T size = static_cast<SIZE_T>(format->cbSize) + sizeof(WAVEFORMATEX);
    format_.Reset(static_cast<WAVEFORMATEX*>(::CoTaskMemAlloc(size)));
    if (format_) std::memcpy(format_.Get(), format, size);

    const SampleKind kind = Classify(format_.Get());
    if (kind == SampleKind::Neither) return E_NOTIMPL;
    if (format->wBitsPerSample != 64) return E_NOTIMPL;

    WAVEFORMATEX& out = *format_.Get();
    convert_ = kind == SampleKind::Float && preset_.bps != 0;
    if (convert_) {
        out.wFormatTag = WAVE_FORMAT_PCM;
        out.wBitsPerSample = static_cast<WORD>(preset_.bps);
        out.nBlockAlign = static_cast<WORD>(out.wBitsPerSample * out.nChannels / 8);
        out.nAvgBytesPerSec = out.nBlockAlign * out.nSamplesPerSec;
    } else {
        // 64-bit samples pass through unchanged, also when the host labelled them PCM.
        out.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    }
    out.cbSize = 0;  // always a plain WAVEFORMATEX from here on

    try {
        destination_ = destination;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EncoderInstance::GetExtension(LPWSTR* extension) {
    if (!extension) return E_POINTER;
    *extension = TaskMemCopy(preset_.ext);
    return *extension ? S_OK : E_OUTOFMEMORY;
}
