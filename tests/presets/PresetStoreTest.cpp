#include "common/CAtlException.h"
#include "presets/BuiltInPresets.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

PresetStore BuiltInStore() {
    PresetStore store;
    store.AppendBuiltInPresets();
    return store;
}

EncoderPreset Named(const char* name) {
    EncoderPreset p;
    p.name = name;
    return p;
}

// Runs `action` and returns the HRESULT of the CAtlException it raised, or S_OK when none.
template <class F>
HRESULT RaisedBy(F action) {
    try {
        action();
    } catch (const CAtlException& e) {
        return e.Result();
    }
    return S_OK;
}

TEST(BuiltInPresets, EighteenRowsInTableOrder) {
    const PresetStore store = BuiltInStore();
    ASSERT_EQ(store.Count(), 18);
    const EncoderPreset rows[18] = {
        {"LAME cbr 128", "lame.exe", "mp3", "--alt-preset cbr 128 - \"%d\"", 16, 5},
        {"LAME --standard", "lame.exe", "mp3", "--alt-preset standard - \"%d\"", 16, 5},
        {"LAME --extreme", "lame.exe", "mp3", "--alt-preset extreme - \"%d\"", 16, 5},
        {"LAME --insane", "lame.exe", "mp3", "--alt-preset insane - \"%d\"", 16, 5},
        {"MPC --radio", "mppenc.exe", "mpc", "--xlevel --quality 4 - \"%d\"", 16, 4},
        {"MPC --standard", "mppenc.exe", "mpc", "--xlevel --quality 5 - \"%d\"", 16, 4},
        {"MPC --xtreme", "mppenc.exe", "mpc", "--xlevel --quality 6 - \"%d\"", 16, 4},
        {"MPC --insane", "mppenc.exe", "mpc", "--xlevel --quality 7 - \"%d\"", 16, 4},
        {"FAAC -q 100", "faac.exe", "m4a", "-w -q 100 -c 16000 - -o \"%d\"", 16, 0},
        {"FAAC -q 150", "faac.exe", "m4a", "-w -q 150 -c 21000 - -o \"%d\"", 16, 0},
        {"Vorbis -q4", "oggenc.exe", "ogg", "-q4 --ignorelength - -o \"%d\"", 16, 0},
        {"Vorbis -q5", "oggenc.exe", "ogg", "-q5 --ignorelength - -o \"%d\"", 16, 0},
        {"Vorbis -q6", "oggenc.exe", "ogg", "-q6 --ignorelength - -o \"%d\"", 16, 0},
        {"APE (Fast)", "mac.exe", "ape", "\"%s\" \"%d\" -c1000", 16, 4},
        {"APE (Normal)", "mac.exe", "ape", "\"%s\" \"%d\" -c2000", 16, 4},
        {"APE (High)", "mac.exe", "ape", "\"%s\" \"%d\" -c3000", 16, 4},
        {"APE (Extra High)", "mac.exe", "ape", "\"%s\" \"%d\" -c4000", 16, 4},
        {"FLAC Encoder", "flac.exe", "flac", "- -o \"%d\"", 16, 4},
    };
    for (int i = 0; i < 18; ++i) EXPECT_EQ(store.At(i), rows[i]) << "row " << i + 1;
    for (int i = 0; i < store.Count(); ++i) {
        const EncoderPreset& p = store.At(i);
        EXPECT_EQ(p.bps, 16) << p.name;
        // Only the APE rows run the encoder on a temporary file.
        const bool fileMode = p.param.find("%s") != std::string::npos;
        EXPECT_EQ(fileMode, i >= 13 && i <= 16) << p.name;
        EXPECT_NE(p.param.find("\"%d\""), std::string::npos) << p.name << " must quote its destination";
    }
}

TEST(BuiltInPresets, TagTypesByEncoderFamily) {
    const PresetStore store = BuiltInStore();
    for (int i = 0; i < store.Count(); ++i) {
        const EncoderPreset& p = store.At(i);
        const int expected = p.encoder == "lame.exe" ? 5 : (p.encoder == "faac.exe" || p.encoder == "oggenc.exe") ? 0 : 4;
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
    EXPECT_EQ(store.Append(Named("a")), 0);
    EXPECT_EQ(store.Append(Named("b")), 1);
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.At(1).name, "b");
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
    EXPECT_EQ(store.At(0).name, "LAME --extreme");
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
    EXPECT_EQ(store.At(1).name, "LAME --standard");

    ASSERT_TRUE(store.Resize(0));
    EXPECT_EQ(store.Count(), 0);
    EXPECT_FALSE(store.Resize(-1));
    EXPECT_EQ(store.Count(), 0);
}

TEST(PresetStore, OperationsLeaveCurrentAndModifiedAlone) {
    PresetStore store = BuiltInStore();
    store.current = 7;
    store.modified = true;
    store.Append(Named("x"));
    store.Resize(25);
    store.RemoveAt(0, 3);
    store.At(0).name = "changed";
    EXPECT_EQ(store.current, 7);
    EXPECT_TRUE(store.modified);
}

TEST(PresetStore, KeepsWidthsOutsideTheOfferedList) {
    PresetStore store;
    EncoderPreset odd = Named("odd");
    odd.bps = 12;
    odd.tagtype = 77;
    store.Append(odd);
    EXPECT_EQ(store.At(0).bps, 12);
    EXPECT_EQ(store.At(0).tagtype, 77);
}

}  // namespace
