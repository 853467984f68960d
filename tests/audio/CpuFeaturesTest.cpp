// Which instruction sets count: the processor's CPUID bits, and for the wide registers the state
// the operating system saves (XCR0), which may be missing even where the processor has them.
#include "audio/CpuFeatures.h"

#include <gtest/gtest.h>

using namespace zup;

namespace {

// These bits sit in the ECX word of CPUID leaf 1; the constants below, up to kVl, belong to EBX of
// leaf 7. In another word the same bit means another feature, so each constant may go only into
// its own slot of CpuidWords.
constexpr std::uint32_t kSsse3 = 1u << 9, kFma = 1u << 12, kOsXsave = 1u << 27, kAvx = 1u << 28;
constexpr std::uint32_t kAvx2 = 1u << 5, kF = 1u << 16, kDq = 1u << 17, kBw = 1u << 30, kVl = 1u << 31;
constexpr std::uint32_t kAvx512All = kAvx2 | kF | kDq | kBw | kVl;
constexpr std::uint32_t kVbmi = 1u << 1;  // leaf 7 ECX
// XCR0 masks: 0x7 is x87, SSE and the upper YMM halves (bits 0 to 2); 0xE7 adds bits 5 to 7, the
// opmask registers and both parts of the ZMM state.
constexpr std::uint64_t kYmm = 0x7, kZmm = 0xE7;

TEST(CpuFeatures, WideRegistersCountOnlyWhereTheSystemSavesThem) {
    struct Case {
        const char* name;
        CpuidWords words;
        bool ssse3, avx, avx512, avx512vbmi;
    };
    // The initialisers run leaf 1 ECX, leaf 7 EBX, XCR0, leaf 7 ECX; rows with three leave the
    // last at zero, so no VBMI. Negative rows take conditions away from a complete set: 0x3 lacks
    // bit 2 (YMM), 0xC7 lacks bit 5 (opmask). Without OSXSAVE even a full XCR0 value must not
    // count.
    const Case cases[] = {
        {"nothing", {0, 0, 0}, false, false, false, false},
        {"SSSE3 alone", {kSsse3, 0, 0}, true, false, false, false},
        {"AVX without OSXSAVE", {kSsse3 | kAvx, kAvx512All, kZmm}, true, false, false, false},
        {"AVX, YMM state not saved", {kSsse3 | kAvx | kOsXsave, 0, 0x3}, true, false, false, false},
        {"AVX with YMM state", {kSsse3 | kAvx | kOsXsave, 0, kYmm}, true, true, false, false},
        {"AVX-512, only YMM state saved", {kSsse3 | kFma | kAvx | kOsXsave, kAvx512All, kYmm}, true, true, false, false},
        {"AVX-512 state saved but opmask missing", {kSsse3 | kFma | kAvx | kOsXsave, kAvx512All, 0xC7}, true, true, false, false},
        {"AVX-512 F without BW", {kSsse3 | kFma | kAvx | kOsXsave, kAvx2 | kF | kDq | kVl, kZmm}, true, true, false, false},
        {"AVX-512 F and BW without VL", {kSsse3 | kFma | kAvx | kOsXsave, kAvx2 | kF | kDq | kBw, kZmm}, true, true, false, false},
        {"AVX-512 F, BW and VL without DQ", {kSsse3 | kFma | kAvx | kOsXsave, kAvx2 | kF | kBw | kVl, kZmm}, true, true, false, false},
        {"AVX-512 without FMA", {kSsse3 | kAvx | kOsXsave, kAvx512All, kZmm}, true, true, false, false},
        {"AVX-512 F, DQ, BW, VL, FMA, all state", {kSsse3 | kFma | kAvx | kOsXsave, kAvx512All, kZmm}, true, true, true, false},
        {"AVX-512 with VBMI", {kSsse3 | kFma | kAvx | kOsXsave, kAvx512All, kZmm, kVbmi}, true, true, true, true},
        {"VBMI without AVX-512 BW", {kSsse3 | kFma | kAvx | kOsXsave, kAvx2 | kF | kDq | kVl, kZmm, kVbmi}, true, true, false, false},
        {"VBMI, only YMM state saved", {kSsse3 | kFma | kAvx | kOsXsave, kAvx512All, kYmm, kVbmi}, true, true, false, false},
        {"AVX-512 bits without AVX", {kSsse3 | kFma | kOsXsave, kAvx512All, kZmm}, true, false, false, false},
    };
    for (const Case& c : cases) {
        // FeaturesFrom is given nothing but the words, so a row can describe a processor other
        // than the one running the test.
        const CpuFeatures f = FeaturesFrom(c.words);
        EXPECT_EQ(f.ssse3, c.ssse3) << c.name;
        EXPECT_EQ(f.avx, c.avx) << c.name;
        EXPECT_EQ(f.avx512, c.avx512) << c.name;
        EXPECT_EQ(f.avx512vbmi, c.avx512vbmi) << c.name;
    }
}

// The processor the tests run on has SSE2, and its reading agrees with the decoding of its words.
TEST(CpuFeatures, ThisProcessorIsReadConsistently) {
    const CpuidWords words = ReadCpuidWords();
    const CpuFeatures decoded = FeaturesFrom(words);
    // No fixed values are expected here, since they differ by machine; the test only ties
    // CpuFeaturesHere to the decoding that the table above checks.
    EXPECT_EQ(CpuFeaturesHere().ssse3, decoded.ssse3);
    EXPECT_EQ(CpuFeaturesHere().avx, decoded.avx);
    EXPECT_EQ(CpuFeaturesHere().avx512, decoded.avx512);
    EXPECT_EQ(CpuFeaturesHere().avx512vbmi, decoded.avx512vbmi);
    EXPECT_NE(words.leaf1Ecx, 0u) << "CPUID leaf 1 gave nothing";
}

}  // namespace
