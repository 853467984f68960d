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

namespace {

template <int Bits>
struct Round256 {
    static __m128i Four(const unsigned char* in) noexcept {
        __m256d y = _mm256_mul_pd(_mm256_loadu_pd(reinterpret_cast<const double*>(in)),
                                  _mm256_set1_pd(ScaleOf(Bits)));
        y = _mm256_and_pd(y, _mm256_cmp_pd(y, y, _CMP_ORD_Q));
        y = _mm256_min_pd(_mm256_max_pd(y, _mm256_set1_pd(LowOf(Bits))), _mm256_set1_pd(HighOf(Bits)));
        return _mm256_cvtpd_epi32(y);
    }
};

}  // namespace

int ConvertSamplesAvx(void* samples, std::uint32_t byteCount, int bitsPerSample) {
    return ConvertWith<Pcm8x128<Round256>, Pcm16x128<Round256>, Pcm24Shuffle<Round256>,
                       Pcm32x128<Round256>>(samples, byteCount, bitsPerSample);
}
