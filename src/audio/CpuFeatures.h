// What the processor offers and the operating system saves across a thread switch, read once.
// No Windows headers: the conversion's choice of path builds natively for the benchmark too.
#pragma once

#include <cstdint>

namespace zup {

// The raw words the choice depends on: CPUID leaf 1 ECX, leaf 7 (sub-leaf 0) EBX and ECX, and XCR0.
struct CpuidWords {
    std::uint32_t leaf1Ecx = 0;
    std::uint32_t leaf7Ebx = 0;
    std::uint64_t xcr0 = 0;
    std::uint32_t leaf7Ecx = 0;
};

// An instruction set counts only when the processor has it and, for the wide registers, the
// operating system saves them (XCR0): otherwise a thread switch would corrupt them.
struct CpuFeatures {
    bool ssse3 = false;
    bool avx = false;     // AVX with the YMM state saved
    bool avx512 = false;  // AVX-512 F, DQ, BW and VL (and AVX2, FMA) with the opmask and ZMM state saved
    bool avx512vbmi = false;  // and AVX-512 VBMI
};

CpuFeatures FeaturesFrom(const CpuidWords& words) noexcept;

// Asks this processor (CPUID, and XGETBV when the OS has enabled it).
CpuidWords ReadCpuidWords() noexcept;

// This processor's features, read at the first call.
const CpuFeatures& CpuFeaturesHere() noexcept;

}  // namespace zup
