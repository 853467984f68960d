// The AVX-512 path for processors with VBMI as well. One byte permutation packs 24 bits straight
// from the two vectors of 64-bit lanes, one table where the other path's shuffles and permutation
// need two; the register that frees lets 24 bits take the way below 2 as the other widths do. The
// other formats are those of the AVX-512 path.
#include "audio/ConvertSamplesAvx512.h"
#include "audio/ConvertSamplesPaths.h"

#if !defined(__AVX512VBMI__)
#error "This file is built with -mavx512vbmi as well."
#endif

namespace zup {

namespace {

// Below 2 the clamp stays (the packs here do not saturate) but the NaN test goes. The eight vector
// registers of the 32-bit build hold the scale, the constant, the clamp's two limits, the table,
// the tested pattern and the two vectors of a half group.
struct Pcm24Vbmi : ClampedInHalves<Pcm24Vbmi> {
    static constexpr int kBits = 24;
    static constexpr std::size_t kGroup = 32;
    static constexpr bool kBelowTwoFirst = true;
    // Byte k of the result is byte k % 3 of lane k / 3, lanes 8-15 being those of the second vector
    // (index 64 and up).
    static __m512i Pack(__m512i low, __m512i high) noexcept {
        const __m512i bytes = _mm512_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                              122, 121, 120, 114, 113, 112, 106, 105, 104, 98, 97, 96, 90, 89, 88, 82,
                                              81, 80, 74, 73, 72, 66, 65, 64, 58, 57, 56, 50, 49, 48, 42, 41,  //
                                              40, 34, 33, 32, 26, 25, 24, 18, 17, 16, 10, 9, 8, 2, 1, 0);
        return _mm512_permutex2var_epi8(low, bytes, high);
    }
    // Round8's clamp and rounding, for samples that are no NaN.
    static __m512i Rounded8(__m512d x) noexcept {
        const __m512d clamped =
            _mm512_min_round_pd(_mm512_max_round_pd(x, _mm512_set1_pd(LowOf(kBits) / ScaleOf(kBits)), _MM_FROUND_NO_EXC),
                                _mm512_set1_pd(HighOf(kBits) / ScaleOf(kBits)), _MM_FROUND_NO_EXC);
        return Rounded(clamped, ScaleOf(kBits), kRoundingConstant);
    }
    // Sixteen samples' 48 bytes, their patterns ored into `any`.
    static __m512i Half(const unsigned char* in, __m512i& any) noexcept {
        const __m512d a = Load8(in), b = Load8(in + 64);
        OrInto(any, a, b);
        return Pack(Rounded8(a), Rounded8(b));
    }
    // The first half goes out as a whole vector, one store instead of two: the 16 bytes past its 48
    // are where the second half's go, stored after. Neither reaches input not yet loaded.
    static void Unchecked(unsigned char* out, const unsigned char* in, __m512i& any) noexcept {
        _mm512_storeu_si512(out, Half(in, any));
        Pcm24::Store(out + 48, Half(in + 128, any));
    }
    // Tested whole before anything is stored: at the block's start the output overlaps the input.
    static bool BelowTwo(unsigned char* out, const unsigned char* in) noexcept {
        if (!zup::BelowTwo(Load8(in), Load8(in + 64), Load8(in + 128), Load8(in + 192))) return false;
        __m512i any = _mm512_setzero_si512();
        Unchecked(out, in, any);
        return true;
    }
    static void Clamped16(unsigned char* out, const unsigned char* in) noexcept {
        const Lanes<kBits> v(in, kAll);
        Pcm24::Store(out, Pack(v.low, v.high));
    }
    static void First(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        const Lanes<kBits> v(in, FirstSamples(count));
        Pcm24::StoreFirst(out, Pack(v.low, v.high), count);
    }
};

}  // namespace

int ConvertSamplesAvx512Vbmi(void* samples, std::uint32_t byteCount, int bitsPerSample) {
    return ConvertWith<Pcm8, Pcm16, Pcm24Vbmi, Pcm32, BelowTwoFirst, OwnRounding>(samples, byteCount, bitsPerSample);
}

int ConvertSamplesToFloatAvx512Vbmi(void* samples, std::uint32_t byteCount) {
    return ConvertToFloatWith<Float512, FromFirstLine>(samples, byteCount);
}

}  // namespace zup
