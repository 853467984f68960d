// SetTag and GetCount through ITagProperties, as the host calls them.
#include "encoder/EncoderInstance.h"
#include "encoder/TagMap.h"
#include "presets/PresetStore.h"

#include "FailingAllocator.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <utility>
#include <vector>

using namespace zup;

namespace {

using Pairs = std::vector<std::pair<std::string, std::wstring>>;

// Owns one reference to the object through each of its two interfaces and gives both back at the
// end. Keep it a local that is never copied, since a copy would release the same references again.
struct Instance {
    Instance() {
        PresetStore store;
        EXPECT_EQ(S_OK, CreateComObject<EncoderInstance>(IID_IEncoder, &encoder, store, EncoderContext{}));
        EXPECT_EQ(S_OK, encoder->QueryInterface(IID_ITagProperties, reinterpret_cast<void**>(&tags)));
    }
    ~Instance() {
        // EXPECT_EQ in the constructor records a failure but doesn't stop, so either pointer may
        // still be null here.
        if (tags) tags->Release();
        if (encoder) encoder->Release();
    }
    // Reads the map behind the interface, because GetTagAt and GetTag only return E_NOTIMPL. The
    // cast holds because the constructor creates an EncoderInstance and nothing else. The strings
    // are copied out, so a result stays as it was when later SetTag calls change the map.
    Pairs Stored() const {
        const TagMap& map = static_cast<EncoderInstance*>(encoder)->Tags();
        Pairs pairs;
        for (std::size_t i = 0; i < map.Count(); ++i) pairs.emplace_back(map.NameAt(i), map.ValueAt(i));
        return pairs;
    }
    ULONG Count() const {
        // A start value that no test stores as a count, so a GetCount that returns S_OK without
        // writing n shows up as a mismatch.
        ULONG n = 12345;
        EXPECT_EQ(S_OK, tags->GetCount(&n));
        return n;
    }
    IEncoder* encoder = nullptr;
    ITagProperties* tags = nullptr;
};

std::string Show(const Pairs& pairs) {
    std::string s = "{";
    for (const auto& [name, value] : pairs) {
        s += " " + name + "=";
        for (wchar_t c : value) s += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return s + " }";
}

// One SetTag call; a null value is written as nullptr in the table.
struct Call {
    const char* name;
    const wchar_t* value;
    HRESULT expected = S_OK;
};

struct SetTagCase {
    const char* what;
    // GoogleTest finds this by argument-dependent lookup and names a case by its description
    // instead of dumping the bytes of the struct.
    friend void PrintTo(const SetTagCase& c, std::ostream* os) { *os << c.what; }
    std::vector<Call> calls;
    Pairs stored;
};

class SetTagTable : public ::testing::TestWithParam<SetTagCase> {};

// The calls of a case run in order on one fresh instance. A wrong result doesn't end the loop, so
// the pairs left behind are still compared and shown.
TEST_P(SetTagTable, LeavesTheExpectedPairs) {
    const SetTagCase& c = GetParam();
    Instance instance;
    for (const Call& call : c.calls) {
        EXPECT_EQ(call.expected, instance.tags->SetTag(call.name, call.value))
            << c.what << ": SetTag(" << (call.name ? call.name : "null") << ")";
    }
    EXPECT_EQ(Show(c.stored), Show(instance.Stored())) << c.what;
    EXPECT_EQ(c.stored.size(), instance.Count()) << c.what << ": GetCount";
}

// The accented names are split literals because a hex escape takes every hex digit that follows:
// "\xE9e" would be read as one escape. That case needs an ANSI code page in which 0xE9 and 0xC9
// are two cases of one letter, as in 1252.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTagTable,
    ::testing::Values(
        SetTagCase{"a second name differing only in case replaces the value and keeps the first spelling",
                   {{"Artist", L"A"}, {"ARTIST", L"B"}},
                   {{"Artist", L"B"}}},
        SetTagCase{"an empty value removes a pair stored in another case",
                   {{"TITLE", L"x"}, {"Title", L""}},
                   {}},
        SetTagCase{"a null value removes as well", {{"TITLE", L"x"}, {"title", nullptr}}, {}},
        SetTagCase{"removing a name that is not stored changes nothing",
                   {{"Title", L"x"}, {"Album", nullptr}, {"Album", L""}},
                   {{"Title", L"x"}}},
        SetTagCase{"removing the first of three keeps the other two in order",
                   {{"Title", L"1"}, {"Artist", L"2"}, {"Album", L"3"}, {"title", L""}},
                   {{"Artist", L"2"}, {"Album", L"3"}}},
        SetTagCase{"replacing keeps the pair's place",
                   {{"Title", L"1"}, {"Artist", L"2"}, {"TITLE", L"one"}},
                   {{"Title", L"one"}, {"Artist", L"2"}}},
        SetTagCase{"a removed name comes back at the end",
                   {{"Title", L"1"}, {"Artist", L"2"}, {"Title", nullptr}, {"Title", L"3"}},
                   {{"Artist", L"2"}, {"Title", L"3"}}},
        SetTagCase{"a null name is refused and changes nothing",
                   {{"Title", L"1"}, {nullptr, L"2", E_POINTER}, {nullptr, nullptr, E_POINTER}},
                   {{"Title", L"1"}}},
        SetTagCase{"names that only share a prefix stay apart",
                   {{"Title", L"1"}, {"Titles", L"2"}, {"Titl", L"3"}},
                   {{"Title", L"1"}, {"Titles", L"2"}, {"Titl", L"3"}}},
        SetTagCase{"an empty name is a name like any other",
                   {{"", L"1"}, {"", L"2"}},
                   {{"", L"2"}}},
        SetTagCase{"accented letters of the code page compare without case",
                   {{"Ann\xE9" "e", L"1"}, {"ANN\xC9" "E", L"2"}},
                   {{"Ann\xE9" "e", L"2"}}},
        SetTagCase{"values outside the code page are kept as given",
                   {{"Title", L"\u4E2D\u6587 \U0001F3B5"}},
                   {{"Title", L"\u4E2D\u6587 \U0001F3B5"}}}));

TEST(GetCount, RefusesANullPointer) {
    Instance instance;
    EXPECT_EQ(E_POINTER, instance.tags->GetCount(nullptr));
}

TEST(UnnamedSlots, ReturnNotImplementedAndTouchNothing) {
    Instance instance;
    ASSERT_EQ(S_OK, instance.tags->SetTag("Title", L"x"));
    EXPECT_EQ(E_NOTIMPL, instance.tags->GetTagAt(0, 0, 0));
    // Values that aren't null either, so a slot that began to use its arguments as pointers would
    // be noticed.
    EXPECT_EQ(E_NOTIMPL, instance.tags->GetTagAt(0, 0x1234, 0x5678));
    EXPECT_EQ(E_NOTIMPL, instance.tags->GetTag(0, 0));
    EXPECT_EQ(E_NOTIMPL, instance.tags->GetTag(0x1234, 0x5678));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Pairs{{"Title", L"x"}}), instance.Stored());
}

TEST(SetTag, VeryLongValuesAreStoredWhole) {
    Instance instance;
    const std::wstring value(1 << 20, L'\u00E9');
    const std::string name(4000, 'n');
    ASSERT_EQ(S_OK, instance.tags->SetTag(name.c_str(), value.c_str()));
    // Must stop the test on failure, because the next lines index the first pair.
    ASSERT_EQ(1u, instance.Count());
    EXPECT_EQ(value.size(), instance.Stored()[0].second.size());
    EXPECT_EQ(name, instance.Stored()[0].first);
}

// Every allocation that storing a pair makes is failed in turn: each failure must be reported as
// E_OUTOFMEMORY and leave the map exactly as it was.
TEST(SetTag, AnAllocationFailureLeavesTheMapAsItWas) {
    struct Step {
        const char* name;
        const wchar_t* value;
    };
    // The values are long so that storing them has to allocate. "TITLE" takes the replacing path
    // and the other three the adding path.
    const Step steps[] = {{"Title", L"a long enough value to need its own buffer"},
                          {"Artist", L"another value that needs a buffer of its own"},
                          {"TITLE", L"a replacement value, also longer than a small string"},
                          {"Album", L"one more pair so that the arrays have to grow again"}};
    Instance instance;
    for (const Step& step : steps) {
        // If a step makes three allocations, failAt 0, 1 and 2 each break one of them, and the
        // round with 3 meets no failure, stores the pair and ends the loop. The next step starts
        // from that map.
        for (int failAt = 0;; ++failAt) {
            // Taken before failures are armed, since copying the pairs allocates too.
            const Pairs before = instance.Stored();
            zup::test::FailAllocation(failAt);
            const HRESULT hr = instance.tags->SetTag(step.name, step.value);
            // Disarmed before anything is checked: the expectations, Show and Stored allocate
            // memory of their own.
            const bool failed = zup::test::StopFailingAllocations();
            if (!failed) {
                EXPECT_EQ(S_OK, hr) << step.name;
                break;
            }
            EXPECT_EQ(E_OUTOFMEMORY, hr) << step.name << ", allocation " << failAt;
            EXPECT_EQ(Show(before), Show(instance.Stored())) << step.name << ", allocation " << failAt;
            EXPECT_EQ(before.size(), instance.Count());
            // Ends the test if the failures never stop, as the loop has no other bound.
            ASSERT_LT(failAt, 20) << "storing a pair should take only a few allocations";
        }
    }
    EXPECT_EQ((Pairs{{"Title", L"a replacement value, also longer than a small string"},
                     {"Artist", L"another value that needs a buffer of its own"},
                     {"Album", L"one more pair so that the arrays have to grow again"}}),
              instance.Stored());
}

}  // namespace
