// The AVX path (built with -mavx): VEX-encoded, four doubles per 256-bit operation. In 32-bit
// processes legacy-encoded SSE runs markedly slower for a while after any 256- or 512-bit
// instruction in the process (a decoder's, say); VEX-encoded code does not. Its integer packing
// stays 128-bit: the doubles are the work, and AVX2's wider integer operations would not shorten
// it, so AVX alone is needed.
#include "audio/ConvertSamplesKernels.h"
#include "audio/ConvertSamplesPaths.h"

#include <immintrin.h>

#if !defined(__AVX__)
#error "This file is built with -mavx."
#endif

namespace zup {

namespace {

// Four samples at `in` as four int32. Below the range only 24 bits clamp in floating point: every
// other width takes the conversion's answer for a value below -2^31, -2^31 itself, which is the
// bottom code at 32 bits and which the saturating packs clamp at 8 and 16 bits.
template <int Bits>
struct Round256 {
    static __m128i Four(const unsigned char* in) noexcept {
        __m256d x = _mm256_loadu_pd(reinterpret_cast<const double*>(in));
        x = _mm256_and_pd(x, _mm256_cmp_pd(x, x, _CMP_ORD_Q));  // NaN -> 0
        __m256d y = _mm256_mul_pd(x, _mm256_set1_pd(ScaleOf(Bits)));
        if (Bits == 24) y = _mm256_max_pd(y, _mm256_set1_pd(LowOf(Bits)));
        return _mm256_cvtpd_epi32(_mm256_min_pd(y, _mm256_set1_pd(HighOf(Bits))));
    }
};

// Floats: four doubles per conversion, eight samples per group.
struct Float256 : FloatOneByOneTail {
    static constexpr int kBits = 32;
    static constexpr std::size_t kGroup = 8;
    static __m128 Four(const unsigned char* in) noexcept {
        const __m256d x = _mm256_loadu_pd(reinterpret_cast<const double*>(in));
        return _mm256_cvtpd_ps(_mm256_and_pd(x, _mm256_cmp_pd(x, x, _CMP_ORD_Q)));
    }
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        const __m128 a = Four(in);
        const __m128 b = Four(in + 32);
        _mm_storeu_ps(reinterpret_cast<float*>(out), a);
        _mm_storeu_ps(reinterpret_cast<float*>(out + 16), b);
    }
};

}  // namespace

int ConvertSamplesAvx(void* samples, std::uint32_t byteCount, int bitsPerSample) {
    return ConvertWith<Pcm8x128<Round256>, Pcm16x128<Round256>, Pcm24Shuffle<Round256>,
                       Pcm32x128<Round256>>(samples, byteCount, bitsPerSample);
}

int ConvertSamplesToFloatAvx(void* samples, std::uint32_t byteCount) {
    return ConvertToFloatWith<Float256>(samples, byteCount);
}

}  // namespace zup
