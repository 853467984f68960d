// The encoder instance object: its two tables, reference count, format negotiation and extension.
#include "HostSide.h"
#include "TestPaths.h"
#include "common/ComPtr.h"
#include "encoder/EncoderInstance.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>
#include <ks.h>
#include <ksmedia.h>

#include <cstring>

namespace {

using zup_test::ExtensibleFormat;
using zup_test::kSubtypeFloat;
using zup_test::kSubtypePcm;

PresetStore StoreWith(int bps, const wchar_t* ext = L"mp3") {
    PresetStore store;
    store.Append(EncoderPreset{L"p", L"enc.exe", ext, L"- \"%d\"", bps, 0});
    return store;
}

ComPtr<IEncoder> MakeEncoder(const PresetStore& store) {
    ComPtr<IEncoder> encoder;
    EXPECT_EQ(EncoderInstance::Create(store, EncoderContext{}, encoder.Receive()), S_OK);
    return encoder;
}

EncoderInstance& Instance(IEncoder* encoder) { return *static_cast<EncoderInstance*>(encoder); }

struct Expected {
    WORD tag;
    WORD bits;
    WORD blockAlign;
    DWORD byteRate;
};

void ExpectOutput(const EncoderInstance& e, const Expected& x, const char* what) {
    const WAVEFORMATEX* f = e.OutputFormat();
    ASSERT_NE(f, nullptr) << what;
    EXPECT_EQ(f->wFormatTag, x.tag) << what;
    EXPECT_EQ(f->wBitsPerSample, x.bits) << what;
    EXPECT_EQ(f->nBlockAlign, x.blockAlign) << what;
    EXPECT_EQ(f->nAvgBytesPerSec, x.byteRate) << what;
    EXPECT_EQ(f->cbSize, 0) << what;
}

TEST(Open, NegotiatesTheOutputFromThePresetWidth) {
    struct Case {
        int bps;
        Expected out;
    };
    const Case cases[] = {
        {0, {3, 64, 16, 705600}}, {8, {1, 8, 2, 88200}},    {16, {1, 16, 4, 176400}},
        {24, {1, 24, 6, 264600}}, {32, {1, 32, 8, 352800}},
    };
    const WAVEFORMATEX host = zup_test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 64);
    for (const Case& c : cases) {
        ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(c.bps));
        ASSERT_EQ(encoder->Open(L"C:\\out.mp3", &host), S_OK) << "bps " << c.bps;
        ExpectOutput(Instance(encoder.Get()), c.out, ("bps " + std::to_string(c.bps)).c_str());
        EXPECT_EQ(Instance(encoder.Get()).Converts(), c.bps != 0);
        EXPECT_EQ(Instance(encoder.Get()).OutputFormat()->nChannels, 2);
        EXPECT_EQ(Instance(encoder.Get()).OutputFormat()->nSamplesPerSec, 44100u);
    }
}

TEST(Open, MonoAt48kTo24Bit) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(24));
    const WAVEFORMATEX host = zup_test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 1, 48000, 64);
    ASSERT_EQ(encoder->Open(L"x", &host), S_OK);
    ExpectOutput(Instance(encoder.Get()), {1, 24, 3, 144000}, "mono 48 kHz");
}

TEST(Open, SixtyFourBitPcmPassesThroughRelabelledAsFloat) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    const WAVEFORMATEX host = zup_test::WaveFormat(WAVE_FORMAT_PCM, 2, 44100, 64);
    ASSERT_EQ(encoder->Open(L"x", &host), S_OK);
    ExpectOutput(Instance(encoder.Get()), {3, 64, 16, 705600}, "64-bit PCM");
    EXPECT_FALSE(Instance(encoder.Get()).Converts());
}

TEST(Open, AcceptsExtensibleFormatsWithAFullTail) {
    struct Case {
        GUID sub;
        int bps;
        Expected out;
    };
    const Case cases[] = {
        {kSubtypeFloat, 16, {1, 16, 4, 176400}},
        {kSubtypeFloat, 0, {3, 64, 16, 705600}},
        {kSubtypePcm, 16, {3, 64, 16, 705600}},  // labelled PCM: not converted
    };
    for (const Case& c : cases) {
        ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(c.bps));
        const WAVEFORMATEXTENSIBLE host = ExtensibleFormat(c.sub, 22);
        ASSERT_EQ(encoder->Open(L"x", &host.Format), S_OK);
        ExpectOutput(Instance(encoder.Get()), c.out, "extensible");
    }
}

TEST(Open, RefusesWhatItCannotEncode) {
    for (const zup_test::NamedFormat& c : zup_test::RefusedFormats()) {
        ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
        EXPECT_EQ(encoder->Open(L"x", &c.record.Format), E_NOTIMPL) << c.what;
    }
}

TEST(Open, NullArgumentsArePointerErrors) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    const WAVEFORMATEX host = zup_test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 64);
    EXPECT_EQ(encoder->Open(nullptr, &host), E_POINTER);
    EXPECT_EQ(encoder->Open(L"x", nullptr), E_POINTER);
}

TEST(Open, ARepeatedOpenReplacesTheFormat) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    const WAVEFORMATEX stereo = zup_test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 64);
    const WAVEFORMATEX mono = zup_test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 64);
    ASSERT_EQ(encoder->Open(L"a", &stereo), S_OK);
    ASSERT_EQ(encoder->Open(L"b", &mono), S_OK);
    ExpectOutput(Instance(encoder.Get()), {1, 16, 2, 16000}, "second Open");
}

TEST(Creation, CopiesTheClampedCurrentPreset) {
    PresetStore store;
    store.AppendBuiltInPresets();
    store.current = 17;
    EXPECT_EQ(Instance(MakeEncoder(store).Get()).Preset().name, L"FLAC Encoder");
    store.current = 99;
    EXPECT_EQ(Instance(MakeEncoder(store).Get()).Preset().name, L"LAME cbr 128");
    EXPECT_EQ(store.current, 99) << "creating an instance does not write current back";
}

TEST(Creation, AnEmptyStoreLeavesTheDefaultPreset) {
    const PresetStore empty;
    ComPtr<IEncoder> encoder = MakeEncoder(empty);
    EXPECT_EQ(Instance(encoder.Get()).Preset(), EncoderPreset{});
    EXPECT_EQ(Instance(encoder.Get()).Preset().bps, 16);
}

TEST(Creation, LaterEditsOfTheStoreDoNotReachAnExistingInstance) {
    PresetStore store = StoreWith(16, L"mp3");
    ComPtr<IEncoder> encoder = MakeEncoder(store);
    store.At(0).ext = L"ogg";
    TaskMem<wchar_t> ext;
    ASSERT_EQ(encoder->GetExtension(ext.Receive()), S_OK);
    EXPECT_STREQ(ext.Get(), L"mp3");
}

TEST(GetExtension, HandsOutTheExtensionWhole) {
    // Latin, CJK and an emoji (a surrogate pair): every character, whatever the ANSI code page.
    for (const wchar_t* ext : {L"mp3", L"", L"fl\u00E9", L"\u66F2", L"\U0001F3B5x"}) {
        ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16, ext));
        TaskMem<wchar_t> out;
        ASSERT_EQ(encoder->GetExtension(out.Receive()), S_OK) << zup_test::Utf8(ext);
        EXPECT_STREQ(out.Get(), ext);
    }
}

TEST(Interfaces, BothTablesShareOneObjectAndOneCount) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    ComPtr<ITagProperties> tags = encoder.As<ITagProperties>(IID_ITagProperties);
    ASSERT_TRUE(tags);
    ComPtr<IUnknown> fromEncoder = encoder.As<IUnknown>(IID_IUnknown);
    ComPtr<IUnknown> fromTags = tags.As<IUnknown>(IID_IUnknown);
    EXPECT_EQ(fromEncoder.Get(), fromTags.Get());
    EXPECT_EQ(fromEncoder.Get(), static_cast<IUnknown*>(encoder.Get()));
    ComPtr<IEncoder> back = tags.As<IEncoder>(IID_IEncoder);
    EXPECT_EQ(back.Get(), encoder.Get());

    // encoder, tags, fromEncoder, fromTags, back: five references on one count.
    EXPECT_EQ(encoder->AddRef(), 6u);
    EXPECT_EQ(tags->Release(), 5u);
}

TEST(Interfaces, UnknownIidsAndNullOutPointers) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(encoder->QueryInterface(IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(encoder->QueryInterface(IID_IEncoderClass, &out), E_NOINTERFACE);
    EXPECT_EQ(encoder->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(Interfaces, TheUnnamedTagSlotsReportNotImplemented) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    ComPtr<ITagProperties> tags = encoder.As<ITagProperties>(IID_ITagProperties);
    EXPECT_EQ(tags->GetTagAt(0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(tags->GetTag(0, 0), E_NOTIMPL);
}

}  // namespace
