#include "common/HResultError.h"
#include "presets/BuiltInPresets.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

using namespace zup;

namespace {

PresetStore BuiltInStore() {
    PresetStore store;
    store.AppendBuiltInPresets();
    return store;
}

EncoderPreset Named(const wchar_t* name) {
    EncoderPreset p;
    p.name = name;
    return p;
}

// Runs `action` and returns the HRESULT of the HResultError it raised, or S_OK when none.
template <class F>
HRESULT RaisedBy(F action) {
    try {
        action();
    } catch (const HResultError& e) {
        return e.Result();
    }
    return S_OK;
}

TEST(BuiltInPresets, EighteenRowsInTableOrder) {
    const PresetStore store = BuiltInStore();
    ASSERT_EQ(store.Count(), 18);
    const EncoderPreset rows[18] = {
        {L"LAME cbr 128", L"lame.exe", L"mp3", L"--alt-preset cbr 128 - \"%d\"", 16, 5},
        {L"LAME --standard", L"lame.exe", L"mp3", L"--alt-preset standard - \"%d\"", 16, 5},
        {L"LAME --extreme", L"lame.exe", L"mp3", L"--alt-preset extreme - \"%d\"", 16, 5},
        {L"LAME --insane", L"lame.exe", L"mp3", L"--alt-preset insane - \"%d\"", 16, 5},
        {L"MPC --radio", L"mppenc.exe", L"mpc", L"--xlevel --quality 4 - \"%d\"", 16, 4},
        {L"MPC --standard", L"mppenc.exe", L"mpc", L"--xlevel --quality 5 - \"%d\"", 16, 4},
        {L"MPC --xtreme", L"mppenc.exe", L"mpc", L"--xlevel --quality 6 - \"%d\"", 16, 4},
        {L"MPC --insane", L"mppenc.exe", L"mpc", L"--xlevel --quality 7 - \"%d\"", 16, 4},
        {L"FAAC -q 100", L"faac.exe", L"m4a", L"-w -q 100 -c 16000 - -o \"%d\"", 16, 16},
        {L"FAAC -q 150", L"faac.exe", L"m4a", L"-w -q 150 -c 21000 - -o \"%d\"", 16, 16},
        {L"Vorbis -q4", L"oggenc.exe", L"ogg", L"-q4 --ignorelength - -o \"%d\"", 16, 16},
        {L"Vorbis -q5", L"oggenc.exe", L"ogg", L"-q5 --ignorelength - -o \"%d\"", 16, 16},
        {L"Vorbis -q6", L"oggenc.exe", L"ogg", L"-q6 --ignorelength - -o \"%d\"", 16, 16},
        {L"APE (Fast)", L"mac.exe", L"ape", L"\"%s\" \"%d\" -c1000", 16, 4},
        {L"APE (Normal)", L"mac.exe", L"ape", L"\"%s\" \"%d\" -c2000", 16, 4},
        {L"APE (High)", L"mac.exe", L"ape", L"\"%s\" \"%d\" -c3000", 16, 4},
        {L"APE (Extra High)", L"mac.exe", L"ape", L"\"%s\" \"%d\" -c4000", 16, 4},
        {L"FLAC Encoder", L"flac.exe", L"flac", L"- -o \"%d\"", 16, 16},
    };
    for (int i = 0; i < 18; ++i) EXPECT_EQ(store.At(i), rows[i]) << "row " << i + 1;
    for (int i = 0; i < store.Count(); ++i) {
        const EncoderPreset& p = store.At(i);
        EXPECT_EQ(p.bps, 16) << p.name;
        // Only the APE rows run the encoder on a temporary file.
        const bool fileMode = p.param.find(L"%s") != std::wstring::npos;
        EXPECT_EQ(fileMode, i >= 13 && i <= 16) << p.name;
        EXPECT_NE(p.param.find(L"\"%d\""), std::wstring::npos) << p.name << " must quote its destination";
    }
}

TEST(BuiltInPresets, TagTypesByEncoderFamily) {
    const PresetStore store = BuiltInStore();
    for (int i = 0; i < store.Count(); ++i) {
        const EncoderPreset& p = store.At(i);
        const bool ownTags = p.encoder == L"faac.exe" || p.encoder == L"oggenc.exe" || p.encoder == L"flac.exe";
        const int expected = p.encoder == L"lame.exe" ? 5 : ownTags ? tag_type::Native : tag_type::Ape;
        EXPECT_EQ(p.tagtype, expected) << p.name;
    }
}

TEST(PresetStore, ClampedCurrent) {
    struct Case {
        int presets;
        int current;
        int expected;
    };
    const Case cases[] = {
        {18, -1, 0}, {18, 18, 0}, {18, 1000, 0}, {18, 17, 17}, {18, 0, 0}, {0, 0, 0}, {0, 5, 0}, {1, 0, 0},
    };
    for (const Case& c : cases) {
        PresetStore store;
        ASSERT_TRUE(store.Resize(c.presets));
        store.current = c.current;
        EXPECT_EQ(store.ClampedCurrent(), c.expected) << c.presets << " presets, current " << c.current;
        EXPECT_EQ(store.current, c.current) << "ClampedCurrent must not write current back";
    }
}

TEST(PresetStore, AtRefusesEveryIndexOutOfRange) {
    PresetStore store = BuiltInStore();
    for (int index : {-1, 18, 1000, INT_MIN})
        EXPECT_EQ(RaisedBy([&] { store.At(index); }), E_INVALIDARG) << "index " << index;
    EXPECT_EQ(RaisedBy([&] { store.At(17); }), S_OK);
}

TEST(PresetStore, AppendReturnsTheOldCount) {
    PresetStore store;
    EXPECT_EQ(store.Append(Named(L"a")), 0);
    EXPECT_EQ(store.Append(Named(L"b")), 1);
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.At(1).name, L"b");
}

TEST(PresetStore, RemoveAtMovesLaterPresetsDownAndKeepsCurrent) {
    PresetStore store = BuiltInStore();
    store.current = 17;
    store.RemoveAt(17, 1);
    EXPECT_EQ(store.Count(), 17);
    EXPECT_EQ(store.current, 17) << "removing presets does not adjust current";
    EXPECT_EQ(store.ClampedCurrent(), 0);

    store.RemoveAt(0, 2);
    ASSERT_EQ(store.Count(), 15);
    EXPECT_EQ(store.At(0).name, L"LAME --extreme");
}

TEST(PresetStore, RemoveAtRefusesRangesPastTheEndAndRemovesNothing) {
    struct Case {
        int index;
        int n;
    };
    for (const Case c : {Case{17, 2}, Case{18, 1}, Case{-1, 1}, Case{0, 19}, Case{1, -1}}) {
        PresetStore store = BuiltInStore();
        EXPECT_EQ(RaisedBy([&] { store.RemoveAt(c.index, c.n); }), E_INVALIDARG) << c.index << ", " << c.n;
        EXPECT_EQ(store.Count(), 18);
    }
}

TEST(PresetStore, ResizeGrowsWithDefaultPresetsAndShrinksFromTheEnd) {
    PresetStore store = BuiltInStore();
    ASSERT_TRUE(store.Resize(19));
    EXPECT_EQ(store.At(18), EncoderPreset{});
    EXPECT_EQ(store.At(18).bps, 16);
    EXPECT_EQ(store.At(18).tagtype, 0);

    ASSERT_TRUE(store.Resize(2));
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.At(1).name, L"LAME --standard");

    ASSERT_TRUE(store.Resize(0));
    EXPECT_EQ(store.Count(), 0);
    EXPECT_FALSE(store.Resize(-1));
    EXPECT_EQ(store.Count(), 0);
}

TEST(PresetStore, OperationsLeaveCurrentAndModifiedAlone) {
    PresetStore store = BuiltInStore();
    store.current = 7;
    store.modified = true;
    store.Append(Named(L"x"));
    store.Resize(25);
    store.RemoveAt(0, 3);
    store.At(0).name = L"changed";
    EXPECT_EQ(store.current, 7);
    EXPECT_TRUE(store.modified);
}

TEST(PresetStore, KeepsWidthsOutsideTheOfferedList) {
    PresetStore store;
    EncoderPreset odd = Named(L"odd");
    odd.bps = 12;
    odd.tagtype = 77;
    store.Append(odd);
    EXPECT_EQ(store.At(0).bps, 12);
    EXPECT_EQ(store.At(0).tagtype, 77);
}

}  // namespace
