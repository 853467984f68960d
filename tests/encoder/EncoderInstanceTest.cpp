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

using namespace zup;

namespace {

using zup::test::ExtensibleFormat;
using zup::test::kSubtypeFloat;
using zup::test::kSubtypePcm;

// The preset is filled by position, so a reordering of EncoderPreset's fields can compile and
// still put a value in the wrong one. A bps of 0 is a width of its own here: the tests expect
// 32-bit float for it.
PresetStore StoreWith(int bps, const wchar_t* ext = L"mp3") {
    PresetStore store;
    store.Append(EncoderPreset{L"p", L"enc.exe", ext, L"- \"%d\"", bps, 0});
    return store;
}

// A failed creation is reported with EXPECT because gtest's ASSERT macros return without a value
// and so need a void function. The test then goes on with whatever pointer it got.
ComPtr<IEncoder> MakeEncoder(const PresetStore& store) {
    ComPtr<IEncoder> encoder;
    EXPECT_EQ(CreateComObject<EncoderInstance>(IID_IEncoder, encoder.Receive(), store, EncoderContext{}), S_OK);
    return encoder;
}

// The downcast is unchecked and holds because the encoders passed in come from MakeEncoder, which
// creates EncoderInstance objects. The reference owns nothing: it is good only while a ComPtr
// keeps the object alive.
EncoderInstance& Instance(IEncoder* encoder) { return *static_cast<EncoderInstance*>(encoder); }

// The last two values follow from the others: blockAlign is channels times bits / 8, and byteRate
// is blockAlign times the sample rate. Stereo at 24 bits and 44100 Hz gives 2 * 3 = 6 and 6 *
// 44100 = 264600.
struct Expected {
    WORD tag;
    WORD bits;
    WORD blockAlign;
    DWORD byteRate;
};

// For plain records only, since cbSize must be 0; extensible ones are checked field by field in
// their own tests. A null format ends this helper, not the test that called it.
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
    // Widths 0 and 32 give the same sizes, 8 bytes a block and 352800 a second, so only the tag
    // tells them apart: 3 is float, 1 is integer PCM.
    const Case cases[] = {
        {0, {3, 32, 8, 352800}}, {8, {1, 8, 2, 88200}},    {16, {1, 16, 4, 176400}},
        {24, {1, 24, 6, 264600}}, {32, {1, 32, 8, 352800}},
    };
    const WAVEFORMATEX host = zup::test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 64);
    for (const Case& c : cases) {
        ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(c.bps));
        ASSERT_EQ(encoder->Open(L"C:\\out.mp3", &host), S_OK) << "bps " << c.bps;
        ExpectOutput(Instance(encoder.Get()), c.out, ("bps " + std::to_string(c.bps)).c_str());
        // Holds for width 0 too: the host's samples are 64-bit floats, and going down to 32-bit
        // floats is still a conversion.
        EXPECT_TRUE(Instance(encoder.Get()).Converts()) << "bps " << c.bps;
        EXPECT_EQ(Instance(encoder.Get()).OutputFormat()->nChannels, 2);
        EXPECT_EQ(Instance(encoder.Get()).OutputFormat()->nSamplesPerSec, 44100u);
    }
}

TEST(Open, MonoAt48kTo24Bit) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(24));
    const WAVEFORMATEX host = zup::test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 1, 48000, 64);
    ASSERT_EQ(encoder->Open(L"x", &host), S_OK);
    ExpectOutput(Instance(encoder.Get()), {1, 24, 3, 144000}, "mono 48 kHz");
}

// Whatever the preset's width: no conversion reads 64-bit integers, so such samples pass through as
// the doubles every host block holds.
TEST(Open, SixtyFourBitPcmPassesThroughRelabelledAsFloat) {
    // One integer width and the float one, to show that the preset has no say once the host labels
    // its samples 64-bit PCM.
    for (int bps : {16, 0}) {
        ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(bps));
        const WAVEFORMATEX host = zup::test::WaveFormat(WAVE_FORMAT_PCM, 2, 44100, 64);
        ASSERT_EQ(encoder->Open(L"x", &host), S_OK);
        // The tag changes from 1 to 3 while the sizes stay the host's: 2 * 8 = 16 bytes a block,
        // 16 * 44100 = 705600 a second.
        ExpectOutput(Instance(encoder.Get()), {3, 64, 16, 705600}, "64-bit PCM");
        EXPECT_FALSE(Instance(encoder.Get()).Converts()) << "bps " << bps;
    }
}

// Use it only on a record known to be extensible: a plain WAVEFORMATEX ends before the mask and
// the subformat, so reading them through this cast would run past it.
const WAVEFORMATEXTENSIBLE& AsExtensible(const WAVEFORMATEX* f) {
    return *reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
}

// One and two channels keep the plain record; more go out as WAVE_FORMAT_EXTENSIBLE with the
// speakers of their count (none named past 8), the samples of the preset's width.
TEST(Open, MoreThanTwoChannelsGoOutExtensible) {
    struct Case {
        WORD channels;
        DWORD mask;  // 0 with a plain record
    };
    // Each nonzero mask has one bit per channel. For 6 channels, 0x60F is the four low bits (front
    // left, front right, centre, low frequency) plus the two side speakers, 0x200 and 0x400.
    const Case cases[] = {{1, 0}, {2, 0}, {3, 0x7}, {4, 0x33}, {5, 0x607}, {6, 0x60F}, {7, 0x70F}, {8, 0x63F}, {10, 0}};
    for (int bps : {16, 24, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.channels << " channels, bps " << bps);
            ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(bps));
            const WAVEFORMATEX host = zup::test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, c.channels, 48000, 64);
            ASSERT_EQ(encoder->Open(L"x", &host), S_OK);
            const WAVEFORMATEX* f = Instance(encoder.Get()).OutputFormat();
            const WORD bits = static_cast<WORD>(bps == 0 ? 32 : bps);
            EXPECT_EQ(f->nChannels, c.channels);
            EXPECT_EQ(f->wBitsPerSample, bits);
            // Dividing first loses nothing, as the widths are whole bytes: 24 bits and 6 channels
            // give 3 * 6 = 18, and the next line then expects 18 * 48000 = 864000.
            EXPECT_EQ(f->nBlockAlign, bits / 8 * c.channels);
            EXPECT_EQ(f->nAvgBytesPerSec, bits / 8u * c.channels * 48000);
            if (c.channels <= 2) {
                EXPECT_EQ(f->wFormatTag, bps == 0 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
                EXPECT_EQ(f->cbSize, 0);
                // Leaves before the cast below, which must not be applied to a plain record.
                continue;
            }
            const WAVEFORMATEXTENSIBLE& x = AsExtensible(f);
            EXPECT_EQ(f->wFormatTag, WAVE_FORMAT_EXTENSIBLE);
            // The bytes that follow the WAVEFORMATEX part: 40 for the whole extensible record less
            // 18.
            EXPECT_EQ(f->cbSize, 22);
            EXPECT_EQ(x.Samples.wValidBitsPerSample, bits);
            EXPECT_EQ(x.dwChannelMask, c.mask);
            EXPECT_TRUE(IsEqualGUID(x.SubFormat, bps == 0 ? kSubtypeFloat : kSubtypePcm));
        }
    }
}

// A host that names its speakers keeps them, when it names one per channel; otherwise the count's
// default goes out.
TEST(Open, TheHostsOwnSpeakersAreKept) {
    struct Case {
        const char* what;
        DWORD hostMask;
        DWORD out;
    };
    // What counts is the number of bits set, compared with six channels: 0x3F has six and is kept,
    // while 0, 0x7 (three) and 0xFF (eight) give way to 0x60F.
    const Case cases[] = {
        {"5.1 with back speakers", 0x3F, 0x3F},
        {"no speakers named", 0, 0x60F},
        {"fewer speakers than channels", 0x7, 0x60F},
        {"more speakers than channels", 0xFF, 0x60F},
    };
    for (const Case& c : cases) {
        WAVEFORMATEXTENSIBLE host = ExtensibleFormat(kSubtypeFloat, 22);
        // Channels, block and byte rate are changed together so that the record stays consistent:
        // six 8-byte samples make a block of 48.
        host.Format.nChannels = 6;
        host.Format.nBlockAlign = 48;
        host.Format.nAvgBytesPerSec = 48 * 44100;
        host.dwChannelMask = c.hostMask;
        ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
        ASSERT_EQ(encoder->Open(L"x", &host.Format), S_OK) << c.what;
        EXPECT_EQ(AsExtensible(Instance(encoder.Get()).OutputFormat()).dwChannelMask, c.out) << c.what;
    }
}

// Samples labelled 64-bit PCM keep their doubles with more channels too, in an extensible record of
// floats.
TEST(Open, SixtyFourBitPcmWithMoreChannelsIsExtensibleFloat) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    // The host's record is a plain one, so the extensible output comes from the channel count and
    // not from the form of the input.
    const WAVEFORMATEX host = zup::test::WaveFormat(WAVE_FORMAT_PCM, 6, 48000, 64);
    ASSERT_EQ(encoder->Open(L"x", &host), S_OK);
    const WAVEFORMATEXTENSIBLE& x = AsExtensible(Instance(encoder.Get()).OutputFormat());
    EXPECT_EQ(x.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(x.Format.wBitsPerSample, 64);
    EXPECT_EQ(x.Format.nBlockAlign, 48);
    EXPECT_EQ(x.Samples.wValidBitsPerSample, 64);
    EXPECT_EQ(x.dwChannelMask, 0x60Fu);
    EXPECT_TRUE(IsEqualGUID(x.SubFormat, kSubtypeFloat));
    EXPECT_FALSE(Instance(encoder.Get()).Converts());
}

TEST(Open, AcceptsExtensibleFormatsWithAFullTail) {
    struct Case {
        GUID sub;
        int bps;
        Expected out;
    };
    // The last two rows both give float, but at different widths: the preset's 0 converts to 32
    // bits, while samples labelled PCM keep their 64 bits although the preset asks for 16.
    const Case cases[] = {
        {kSubtypeFloat, 16, {1, 16, 4, 176400}},
        {kSubtypeFloat, 0, {3, 32, 8, 352800}},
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
    for (const zup::test::NamedFormat& c : zup::test::RefusedFormats()) {
        // Width 16 opens in the tests above, so a refusal here is due to the host's format and not
        // to the preset.
        ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
        EXPECT_EQ(encoder->Open(L"x", &c.record.Format), E_NOTIMPL) << c.what;
    }
}

TEST(Open, NullArgumentsArePointerErrors) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    const WAVEFORMATEX host = zup::test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 64);
    // Each call has one null and one valid argument, so both checks are exercised separately.
    EXPECT_EQ(encoder->Open(nullptr, &host), E_POINTER);
    EXPECT_EQ(encoder->Open(L"x", nullptr), E_POINTER);
}

TEST(Open, ARepeatedOpenReplacesTheFormat) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    const WAVEFORMATEX stereo = zup::test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 64);
    // Differs from the first format in channels and rate, so a value left over from the first Open
    // would show: mono at 16 bits is 2 bytes a block and 2 * 8000 = 16000 a second.
    const WAVEFORMATEX mono = zup::test::WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 64);
    ASSERT_EQ(encoder->Open(L"a", &stereo), S_OK);
    ASSERT_EQ(encoder->Open(L"b", &mono), S_OK);
    ExpectOutput(Instance(encoder.Get()), {1, 16, 2, 16000}, "second Open");
}

TEST(Creation, CopiesTheClampedCurrentPreset) {
    PresetStore store;
    store.AppendBuiltInPresets();
    const int last = store.Count() - 1;
    store.current = last;
    EXPECT_EQ(Instance(MakeEncoder(store).Get()).Preset(), store.At(last));
    // An index past the end falls back to the first preset, not to the nearest valid one, which
    // would be the last.
    store.current = 99;
    EXPECT_EQ(Instance(MakeEncoder(store).Get()).Preset(), store.At(0));
    EXPECT_EQ(store.current, 99) << "creating an instance does not write current back";
}

TEST(Creation, AnEmptyStoreLeavesTheDefaultPreset) {
    const PresetStore empty;
    // Creation succeeds without any preset: MakeEncoder expects S_OK here as well.
    ComPtr<IEncoder> encoder = MakeEncoder(empty);
    EXPECT_EQ(Instance(encoder.Get()).Preset(), EncoderPreset{});
    EXPECT_EQ(Instance(encoder.Get()).Preset().bps, 16);
}

TEST(Creation, LaterEditsOfTheStoreDoNotReachAnExistingInstance) {
    PresetStore store = StoreWith(16, L"mp3");
    ComPtr<IEncoder> encoder = MakeEncoder(store);
    // The edit comes after creation and before the query, so an instance that read the store on
    // demand would answer ogg.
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
        ASSERT_EQ(encoder->GetExtension(out.Receive()), S_OK) << zup::test::Utf8(ext);
        // EXPECT_STREQ tells a null pointer from an empty string, so an empty extension must still
        // come back as a real, terminated string.
        EXPECT_STREQ(out.Get(), ext);
    }
}

TEST(Interfaces, BothTablesShareOneObjectAndOneCount) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    ComPtr<ITagProperties> tags = encoder.As<ITagProperties>(IID_ITagProperties);
    ASSERT_TRUE(tags);
    ComPtr<IUnknown> fromEncoder = encoder.As<IUnknown>(IID_IUnknown);
    ComPtr<IUnknown> fromTags = tags.As<IUnknown>(IID_IUnknown);
    // COM's identity rule: asking for IUnknown through any interface of an object gives the same
    // pointer, which is how callers tell whether two interfaces belong to one object.
    EXPECT_EQ(fromEncoder.Get(), fromTags.Get());
    EXPECT_EQ(fromEncoder.Get(), static_cast<IUnknown*>(encoder.Get()));
    ComPtr<IEncoder> back = tags.As<IEncoder>(IID_IEncoder);
    EXPECT_EQ(back.Get(), encoder.Get());

    // encoder, tags, fromEncoder, fromTags, back: five references on one count.
    EXPECT_EQ(encoder->AddRef(), 6u);
    // Released through the other table on purpose: 5 shows that both work on one count, and it
    // undoes the AddRef above so that the five smart pointers still balance.
    EXPECT_EQ(tags->Release(), 5u);
}

TEST(Interfaces, UnknownIidsAndNullOutPointers) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    // Starts as a non-null value so that the check for null proves the failed query cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(encoder->QueryInterface(IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(encoder->QueryInterface(IID_IEncoderClass, &out), E_NOINTERFACE);
    // IUnknown is supported, so the error can come only from the missing out pointer.
    EXPECT_EQ(encoder->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(Interfaces, TheUnnamedTagSlotsReportNotImplemented) {
    ComPtr<IEncoder> encoder = MakeEncoder(StoreWith(16));
    ComPtr<ITagProperties> tags = encoder.As<ITagProperties>(IID_ITagProperties);
    EXPECT_EQ(tags->GetTagAt(0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(tags->GetTag(0, 0), E_NOTIMPL);
}

}  // namespace
