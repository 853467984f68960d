// Conversions between UTF-16 and a code page, through the system, under the process's ANSI code
// page. Built twice, run under code pages 1252 and 936; each case names the code page it expects,
// or runs under both.
#include "common/ComPtr.h"
#include "common/TextConversion.h"

#include "HexBytes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace zup;

namespace {

using zup::test::Hex;

constexpr UINT kAny = 0;

bool Runs(UINT acp) { return acp == kAny || acp == ::GetACP(); }

std::string Units(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) {
        char b[8];
        wsprintfA(b, s.empty() ? "%04X" : " %04X", static_cast<unsigned>(static_cast<unsigned short>(c)));
        s += b;
    }
    return s;
}

TEST(CodePage, TheProcessRunsUnderTheExpectedCodePage) { EXPECT_EQ(::GetACP(), static_cast<UINT>(ZUP_EXPECTED_ACP)); }

TEST(CodePage, NarrowToWideAndBack) {
    const struct {
        UINT acp;
        UINT codePage;
        const char* narrow;
        const wchar_t* wide;
    } cases[] = {
        {1252, CP_ACP, "caf\xE9", L"caf\x00E9"},
        {1252, CP_ACP, "\x80", L"\x20AC"},
        {936, CP_ACP, "\xD6\xD0\xCE\xC4", L"\x4E2D\x6587"},
        {kAny, 936, "\xD6\xD0", L"\x4E2D"},
        {kAny, 1252, "\xE9", L"\x00E9"},
        {kAny, CP_UTF8, "\xE4\xB8\xAD", L"\x4E2D"},
        {kAny, CP_ACP, "plain", L"plain"},
    };
    for (const auto& c : cases) {
        if (!Runs(c.acp)) continue;
        EXPECT_EQ(Units(Widen(c.narrow, c.codePage)), Units(c.wide)) << Hex(c.narrow);
        EXPECT_EQ(Hex(Narrow(c.wide, c.codePage)), Hex(c.narrow)) << Units(c.wide);
    }
}

// Text the code page cannot spell: a character it lacks becomes its default character, and the text
// around it stays; bytes it does not define become a character of the system's choosing.
TEST(CodePage, WhatTheCodePageLacksBecomesItsDefaultCharacter) {
    const struct {
        UINT acp;
        const wchar_t* wide;
        const char* narrow;
    } cases[] = {
        {1252, L"Gr\u00FC\u00DFe \u66F2", "Gr\xFC\xDF" "e ?"},
        {936, L"\u4E2D \uC74C", "\xD6\xD0 ?"},
        {kAny, L"a\U0001F3B5b", "a??b"},  // an emoji, two units, in no ANSI code page
    };
    for (const auto& c : cases) {
        if (!Runs(c.acp)) continue;
        EXPECT_EQ(Hex(Narrow(c.wide)), Hex(c.narrow)) << Units(c.wide);
    }
    // 0x81 begins a character of code page 936 that the end cuts off; code page 1252 has no 0x81.
    EXPECT_EQ(Widen("a\x81").size(), 2u);
    EXPECT_EQ(Widen("a\x81")[0], L'a');
}

TEST(CodePage, WhetherACodePageSpellsAText) {
    const struct {
        UINT acp;
        UINT codePage;
        const wchar_t* text;
        bool spelled;
    } cases[] = {
        {kAny, CP_ACP, L"plain", true},
        {kAny, CP_ACP, L"", true},
        {1252, CP_ACP, L"Gr\u00FC\u00DFe", true},
        {1252, CP_ACP, L"\u66F2", false},
        {1252, CP_ACP, L"\u0100", false},  // A with macron: 1252 would put A in its place
        {936, CP_ACP, L"\u4E2D\u6587", true},
        {936, CP_ACP, L"\uC74C", false},
        {kAny, 936, L"\u4E2D", true},
        {kAny, CP_ACP, L"\U0001F3B5", false},
        {kAny, CP_UTF8, L"\u66F2 \U0001F3B5", true},
        {kAny, CP_UTF8, L"a\xD83D", false},
        {kAny, CP_UTF8, L"\xDC00" L"a", false},
    };
    for (const auto& c : cases) {
        if (!Runs(c.acp)) continue;
        EXPECT_EQ(CodePageSpells(c.text, c.codePage), c.spelled) << Units(c.text) << " in " << c.codePage;
    }
}

// One character's bytes as one UTF-16 unit, strictly: what a comparison of tag names folds.
TEST(CodePage, OneCharacterAsOneUnit) {
    const struct {
        UINT acp;
        UINT codePage;
        const char* bytes;
        wchar_t unit;  // 0: not one character of one unit
    } cases[] = {
        {kAny, CP_ACP, "a", L'a'},
        {1252, CP_ACP, "\xE9", L'\x00E9'},
        {936, CP_ACP, "\xD6\xD0", L'\x4E2D'},
        {936, CP_ACP, "\xD6", 0},  // a lead byte alone
        {kAny, 936, "\xA3\xC1", L'\xFF21'},  // a full-width letter
        {kAny, CP_ACP, "ab", 0},
        {kAny, CP_ACP, "", 0},
        {kAny, CP_UTF8, "\xE4\xB8\xAD", L'\x4E2D'},
        {kAny, CP_UTF8, "\xE4\xB8", 0},
        {kAny, CP_UTF8, "\xC0\x80", 0},  // an overlong form
        {kAny, CP_UTF8, "\xF0\x9F\x8E\xB5", 0},  // a surrogate pair's character
    };
    for (const auto& c : cases) {
        if (!Runs(c.acp)) continue;
        wchar_t unit = L'?';
        EXPECT_EQ(WidenCharacter(c.bytes, unit, c.codePage), c.unit != 0) << Hex(c.bytes) << " in " << c.codePage;
        if (c.unit != 0) {
            EXPECT_EQ(Units(std::wstring(1, unit)), Units(std::wstring(1, c.unit))) << Hex(c.bytes);
        }
    }
}

TEST(CodePage, TheTaskMemoryCopyForTheHostHoldsTheWholeText) {
    for (const std::wstring& text : {std::wstring(L"mp3"), std::wstring(), std::wstring(L"\u66F2 \U0001F3B5"),
                                    std::wstring(L"a\0b", 3)}) {
        TaskMem<wchar_t> copy;
        ASSERT_EQ(TaskMemCopy(text, copy.Receive()), S_OK) << Units(text);
        ASSERT_TRUE(copy);
        EXPECT_EQ(std::wstring(copy.Get(), text.size() + 1), text + L'\0') << Units(text);
    }
}

// A code page the system does not know is refused, loudly rather than with an empty text; so empty
// text, which gives empty text without a word, shows that it made no call at all.
TEST(CodePage, AnUnknownCodePageIsRefusedAndEmptyTextMakesNoSystemCall) {
    const UINT unknown = 12345;
    EXPECT_THROW(Widen("x", unknown), std::invalid_argument);
    EXPECT_THROW(Narrow(L"x", unknown), std::invalid_argument);
    EXPECT_EQ(Widen("", unknown), L"");
    EXPECT_EQ(Narrow(L"", unknown), "");
}

// Text that does not say its encoding: UTF-8 when it is well-formed UTF-8, else the ANSI code page.
TEST(CodePage, TextWithoutItsEncodingReadsAsUtf8OnlyWhenItIsUtf8) {
    const struct {
        const char* text;
        UINT codePage;
    } cases[] = {
        {"plain", CP_UTF8},
        {"caf\xC3\xA9", CP_UTF8},
        {"caf\xE9", CP_ACP},
        {"\xD6\xD0\xCE\xC4", CP_ACP},      // Chinese in code page 936
        {"\xE4\xB8\xAD\xE6\x96\x87", CP_UTF8},  // the same in UTF-8
        {"\xC3\xA9\xE9", CP_ACP},           // one byte that is not UTF-8 decides
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8OrAnsiCodePage(c.text), c.codePage) << Hex(c.text);
}


}  // namespace
