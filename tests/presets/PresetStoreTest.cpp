/*
 * Checks the preset store in memory. The built-in rows are first compared with the table file they
 * come from, parsed here separately, and then held to rules that apply to each of them. The
 * remaining tests edit a store and look at its count, its presets and its current and modified
 * fields, which the editing calls leave to the caller. Refused indexes and ranges are observed as
 * the HRESULT of a raised HResultError, while a refused Resize returns false.
 */
#include "common/HResultError.h"
#include "common/TextConversion.h"
#include "presets/BuiltInPresets.h"
#include "presets/PresetStore.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace zup;

namespace {

// A new store starts empty, so this one holds the built-in rows alone, and indexes into it match
// indexes into BuiltInPresets.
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
    // Only HResultError is turned into a result. Any other exception leaves this function and
    // fails the test in GoogleTest.
    try {
        action();
    } catch (const HResultError& e) {
        return e.Result();
    }
    return S_OK;
}

// The built-in presets as their one home states them, read here on their own rather than through
// the table the build makes of them, so that a row the build makes wrong shows.
std::vector<EncoderPreset> TableFileRows() {
    const std::string text = zup::test::ReadFileBytes(Widen(ZUP_BUILTIN_PRESETS_FILE, CP_UTF8));
    std::vector<EncoderPreset> rows;
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a newline still counts: find gives npos, min turns that into the
        // size, and at then passes the end and stops the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Without this, a blank line in a file with CRLF line ends would hold one character and be
        // taken for a row with too few fields.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Starting with one field and adding one per tab keeps empty fields: "a<tab><tab>b" gives
        // "a", "" and "b", so five tabs make the six fields of a row.
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == '\t') fields.emplace_back();
            else fields.back() += c;
        }
        // The ASSERT macros need a function that returns void, so the failure is recorded with
        // EXPECT and the row is skipped before fields it lacks are read.
        EXPECT_EQ(fields.size(), 6u) << line;
        if (fields.size() != 6) continue;
        rows.push_back(EncoderPreset{Widen(fields[0], CP_UTF8), Widen(fields[1], CP_UTF8), Widen(fields[2], CP_UTF8),
                                     Widen(fields[3], CP_UTF8), std::stoi(fields[4]), std::stoi(fields[5])});
    }
    return rows;
}

TEST(BuiltInPresets, TheStoreHoldsEveryRowOfTheTableFileInItsOrder) {
    const std::vector<EncoderPreset> rows = TableFileRows();
    // A table file that could not be read would give no rows, and the comparisons below would then
    // have nothing to compare.
    ASSERT_FALSE(rows.empty()) << ZUP_BUILTIN_PRESETS_FILE;
    EXPECT_EQ(BuiltInPresetCount, rows.size());
    const PresetStore store = BuiltInStore();
    ASSERT_EQ(store.Count(), static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(store.At(static_cast<int>(i)), rows[i]) << "row " << i + 1 << ", " << Narrow(rows[i].name, CP_UTF8);
}

// What every built-in preset must be, whatever it encodes with: a program and an extension, and a
// destination in quotes, which may hold blanks.
TEST(BuiltInPresets, EveryRowNamesAProgramAndAnExtensionAndQuotesItsDestination) {
    const PresetStore store = BuiltInStore();
    for (int i = 0; i < store.Count(); ++i) {
        const EncoderPreset& p = store.At(i);
        const std::string name = Narrow(p.name, CP_UTF8);
        EXPECT_FALSE(p.encoder.empty()) << name;
        EXPECT_FALSE(p.ext.empty()) << name;
        // The quotes are part of the text searched for, so a bare %d does not pass.
        EXPECT_NE(p.param.find(L"\"%d\""), std::wstring::npos) << name << " must quote its destination";
    }
}

TEST(PresetStore, ClampedCurrent) {
    struct Case {
        int presets;
        int current;
        int expected;
    };
    // An index out of range becomes 0, not the nearest valid one: with 18 presets, 17 stays 17 but
    // 18 gives 0. An empty store also gives 0, which At would refuse, so callers have to check
    // Count first.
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
    const int count = store.Count();
    for (int index : {-1, count, 1000, INT_MIN})
        EXPECT_EQ(RaisedBy([&] { store.At(index); }), E_INVALIDARG) << "index " << index;
    // The last valid index raises nothing, which shows that the bound lies exactly at count.
    EXPECT_EQ(RaisedBy([&] { store.At(count - 1); }), S_OK);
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
    const int last = store.Count() - 1;
    // Removing the last preset leaves indexes 0 to last - 1, so current now points one past the
    // end and ClampedCurrent falls back to 0.
    store.current = last;
    store.RemoveAt(last, 1);
    EXPECT_EQ(store.Count(), last);
    EXPECT_EQ(store.current, last) << "removing presets does not adjust current";
    EXPECT_EQ(store.ClampedCurrent(), 0);

    store.RemoveAt(0, 2);
    ASSERT_EQ(store.Count(), last - 2);
    EXPECT_EQ(store.At(0).name, BuiltInPresets[2].name);
}

TEST(PresetStore, RemoveAtRefusesRangesPastTheEndAndRemovesNothing) {
    struct Case {
        int index;
        int n;
    };
    const int count = static_cast<int>(BuiltInPresetCount);
    // The first case starts inside the store and ends past it, and the last has a negative count.
    // Each case gets its own store, so a partial removal shows in the count.
    for (const Case c : {Case{count - 1, 2}, Case{count, 1}, Case{-1, 1}, Case{0, count + 1}, Case{1, -1}}) {
        PresetStore store = BuiltInStore();
        EXPECT_EQ(RaisedBy([&] { store.RemoveAt(c.index, c.n); }), E_INVALIDARG) << c.index << ", " << c.n;
        EXPECT_EQ(store.Count(), count);
    }
}

TEST(PresetStore, ResizeGrowsWithDefaultPresetsAndShrinksFromTheEnd) {
    PresetStore store = BuiltInStore();
    const int count = store.Count();
    ASSERT_TRUE(store.Resize(count + 1));
    EXPECT_EQ(store.At(count), EncoderPreset{});
    EXPECT_EQ(store.At(count).bps, 16);
    EXPECT_EQ(store.At(count).tagtype, 0);

    ASSERT_TRUE(store.Resize(2));
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.At(1).name, BuiltInPresets[1].name);

    ASSERT_TRUE(store.Resize(0));
    EXPECT_EQ(store.Count(), 0);
    // A negative size is reported by the return value, not raised as RemoveAt does, and the store
    // stays as it was.
    EXPECT_FALSE(store.Resize(-1));
    EXPECT_EQ(store.Count(), 0);
}

TEST(PresetStore, OperationsLeaveCurrentAndModifiedAlone) {
    PresetStore store = BuiltInStore();
    store.current = 7;
    store.modified = true;
    store.Append(Named(L"x"));
    store.Resize(25);
    // Index 7 now holds what was at index 10 before the removal: a caller that wants to stay on
    // the same preset has to move current itself.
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
    // The store takes both numbers as they are. It neither rounds nor refuses them.
    store.Append(odd);
    EXPECT_EQ(store.At(0).bps, 12);
    EXPECT_EQ(store.At(0).tagtype, 77);
}

}  // namespace
