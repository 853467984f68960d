// The SSE2 path: legacy-encoded, for every processor the add-in supports.
#include "audio/ConvertSamplesKernels.h"
#include "audio/ConvertSamplesPaths.h"

#if !defined(__SSE2__)
#error "The sample conversion needs SSE2 (build with -msse2 -mfpmath=sse)."
#endif

namespace zup {

namespace {

// Four int32 (24 significant bits each) packed into the low 12 bytes; the top 4 bytes are 0.
inline __m128i Pack24(__m128i v) noexcept {
    // Per 64-bit half: low sample in bytes 0-2, high sample in bytes 3-5.
    const __m128i lowSample = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i highSample = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                             static_cast<int>(0xFF000000u));
    const __m128i halves = _mm_or_si128(_mm_and_si128(v, lowSample),
                                        _mm_and_si128(_mm_srli_epi64(v, 8), highSample));
    // The upper half's 6 bytes move down to bytes 6-11.
    return _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_srli_si128(halves, 8), 6));
}

struct Pcm24Shifts : OneByOneTail<24> {
    static constexpr int kBits = 24;
    static constexpr std::size_t kGroup = 16;
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        using R = Round128<kBits>;
        const __m128i c0 = Pack24(R::Four(in));
        const __m128i c1 = Pack24(R::Four(in + 32));
        const __m128i c2 = Pack24(R::Four(in + 64));
        const __m128i c3 = Pack24(R::Four(in + 96));
        // Four 12-byte runs make three full 16-byte stores.
        Store16(out, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
        Store16(out + 16, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
        Store16(out + 32, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
    }
};

}  // namespace

int ConvertSamplesSse2(void* samples, std::uint32_t byteCount, int bitsPerSample) {
    return ConvertWith<Pcm8x128<Round128>, Pcm16x128<Round128>, Pcm24Shifts, Pcm32x128<Round128>>(
        samples, byteCount, bitsPerSample);
}

int ConvertSamplesToFloatSse2(void* samples, std::uint32_t byteCount) {
    return ConvertToFloatWith<Float128>(samples, byteCount);
}

}  // namespace zup
