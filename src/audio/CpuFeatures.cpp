#include "audio/CpuFeatures.h"

#include <cpuid.h>

namespace zup {

namespace {

constexpr std::uint32_t Bit(int n) { return std::uint32_t{1} << n; }

// CPUID leaf 1, ECX.
constexpr std::uint32_t kSsse3 = Bit(9);
constexpr std::uint32_t kFma = Bit(12);
constexpr std::uint32_t kOsXsave = Bit(27);  // XGETBV may be used
constexpr std::uint32_t kAvx = Bit(28);
// CPUID leaf 7, EBX.
constexpr std::uint32_t kAvx2 = Bit(5);
constexpr std::uint32_t kAvx512F = Bit(16);
constexpr std::uint32_t kAvx512Dq = Bit(17);
constexpr std::uint32_t kAvx512Bw = Bit(30);
constexpr std::uint32_t kAvx512Vl = Bit(31);
// CPUID leaf 7, ECX.
constexpr std::uint32_t kAvx512Vbmi = Bit(1);
// XCR0: the register state the OS saves.
constexpr std::uint64_t kXmmYmmState = 0x6;          // SSE and AVX
constexpr std::uint64_t kAvx512State = 0x6 | 0xE0;   // plus opmask, ZMM_Hi256, Hi16_ZMM

bool All(std::uint64_t word, std::uint64_t bits) { return (word & bits) == bits; }

}  // namespace

CpuFeatures FeaturesFrom(const CpuidWords& w) noexcept {
    CpuFeatures f;
    f.ssse3 = All(w.leaf1Ecx, kSsse3);
    // Without OSXSAVE the XCR0 word is not there to read, and the OS saves no wide state.
    const std::uint64_t xcr0 = All(w.leaf1Ecx, kOsXsave) ? w.xcr0 : 0;
    f.avx = All(w.leaf1Ecx, kAvx) && All(xcr0, kXmmYmmState);
    f.avx512 = f.avx && All(w.leaf1Ecx, kFma) && All(w.leaf7Ebx, kAvx2 | kAvx512F | kAvx512Dq | kAvx512Bw | kAvx512Vl) &&
               All(xcr0, kAvx512State);
    f.avx512vbmi = f.avx512 && All(w.leaf7Ecx, kAvx512Vbmi);
    return f;
}

CpuidWords ReadCpuidWords() noexcept {
    CpuidWords w;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    const unsigned int maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx)) w.leaf1Ecx = ecx;
    if (maxLeaf >= 7 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        w.leaf7Ebx = ebx;
        w.leaf7Ecx = ecx;
    }
    if (All(w.leaf1Ecx, kOsXsave)) {
        // XGETBV by its mnemonic: the intrinsic would need this file built for XSAVE.
        std::uint32_t low = 0, high = 0;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        w.xcr0 = (std::uint64_t{high} << 32) | low;
    }
    return w;
}

const CpuFeatures& CpuFeaturesHere() noexcept {
    static const CpuFeatures features = FeaturesFrom(ReadCpuidWords());
    return features;
}

}  // namespace zup
