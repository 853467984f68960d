// The AVX-512 path (built with -mavx512f -mavx512bw -mavx512vl): eight doubles per operation,
// the narrowing by the down-converting moves, and the tail of a block by masked loads and stores
// instead of one sample at a time.
#include "audio/ConvertSamplesKernels.h"
#include "audio/ConvertSamplesPaths.h"

// GCC 12's AVX-512 intrinsics start from deliberately undefined vectors, which its own
// -Wmaybe-uninitialized then reports (fixed in GCC 13).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#if !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512VL__)
#error "This file is built with -mavx512f -mavx512bw -mavx512vl."
#endif

namespace {

// Sixteen samples at `in` (those of `load`; the others read as 0) as sixteen int32. A NaN is
// cleared by the conversion's zero mask. Below the range only 24 bits clamp in floating point:
// every other width takes the conversion's answer for a value below -2^31, -2^31 itself, which
// is the bottom code at 32 bits and saturates to it in the narrowing moves at 8 and 16 bits.
template <int Bits>
inline __m256i Round8(const double* x, __mmask8 load) noexcept {
    const __m512d in = _mm512_maskz_loadu_pd(load, x);
    const __mmask8 ordered = _mm512_cmp_pd_mask(in, in, _CMP_ORD_Q);
    __m512d y = _mm512_mul_pd(in, _mm512_set1_pd(ScaleOf(Bits)));
    return _mm512_maskz_cvtpd_epi32(ordered, _mm512_min_pd(y, _mm512_set1_pd(HighOf(Bits))));
}

template <int Bits>
inline __m512i Round16(const unsigned char* in, __mmask16 load) noexcept {
    const auto* x = reinterpret_cast<const double*>(in);
    const __m256i v0 = Round8<Bits>(x, static_cast<__mmask8>(load));
    const __m256i v1 = Round8<Bits>(x + 8, static_cast<__mmask8>(load >> 8));
    const __m512i v = _mm512_inserti64x4(_mm512_castsi256_si512(v0), v1, 1);
    return Bits == 24 ? _mm512_max_epi32(v, _mm512_set1_epi32(static_cast<int>(LowOf(Bits)))) : v;
}

constexpr __mmask16 kAll = 0xFFFF;

inline __mmask16 FirstSamples(std::size_t count) noexcept {
    return static_cast<__mmask16>((1u << count) - 1);
}

// Each format: Pack turns sixteen int32 into the stored form, Group stores all of it and Tail the
// first `count` samples' bytes (a masked store writes nothing beyond them).
struct Pcm8 {
    static constexpr int kBits = 8;
    static constexpr std::size_t kGroup = 16;
    static __m128i Pack(__m512i v) noexcept {
        // Saturating to -128..127; the xor adds 128.
        return _mm_xor_si128(_mm512_cvtsepi32_epi8(v), _mm_set1_epi8(static_cast<char>(0x80)));
    }
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Pack(Round16<kBits>(in, kAll)));
    }
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        _mm_mask_storeu_epi8(out, FirstSamples(count), Pack(Round16<kBits>(in, FirstSamples(count))));
    }
};

struct Pcm16 {
    static constexpr int kBits = 16;
    static constexpr std::size_t kGroup = 16;
    static __m256i Pack(__m512i v) noexcept { return _mm512_cvtsepi32_epi16(v); }  // saturating
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Pack(Round16<kBits>(in, kAll)));
    }
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        _mm256_mask_storeu_epi16(out, FirstSamples(count), Pack(Round16<kBits>(in, FirstSamples(count))));
    }
};

struct Pcm24 {
    static constexpr int kBits = 24;
    static constexpr std::size_t kGroup = 16;
    // Each 128-bit lane keeps the low three bytes of its four samples in its first 12 bytes; the
    // lanes' 12-byte runs then move together into the first 48 bytes.
    static __m512i Pack(__m512i v) noexcept {
        const __m512i inLane = _mm512_broadcast_i32x4(
            _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15);
        return _mm512_permutexvar_epi32(lanes, _mm512_shuffle_epi8(v, inLane));
    }
    // The 48 bytes as 32 and 16: a masked store would need its mask moved into a mask register
    // for every group (the 32-bit build has too few registers to keep it there), which costs more.
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        const __m512i v = Pack(Round16<kBits>(in, kAll));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm512_extracti32x4_epi32(v, 2));
    }
    // The byte masks stay 32-bit wide: a 64-bit one goes through memory in the 32-bit build.
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        const __m512i v = Pack(Round16<kBits>(in, FirstSamples(count)));
        const unsigned int bytes = static_cast<unsigned int>(3 * count);  // below 48
        const __mmask32 low = bytes >= 32 ? ~__mmask32{0} : (__mmask32{1} << bytes) - 1;
        const __mmask16 high = bytes > 32 ? static_cast<__mmask16>((1u << (bytes - 32)) - 1) : 0;
        _mm256_mask_storeu_epi8(out, low, _mm512_castsi512_si256(v));
        _mm_mask_storeu_epi8(out + 32, high, _mm512_extracti32x4_epi32(v, 2));
    }
};

struct Pcm32 {
    static constexpr int kBits = 32;
    static constexpr std::size_t kGroup = 16;
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        _mm512_storeu_si512(out, Round16<kBits>(in, kAll));
    }
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        _mm512_mask_storeu_epi32(out, FirstSamples(count), Round16<kBits>(in, FirstSamples(count)));
    }
};

}  // namespace

int ConvertSamplesAvx512(void* samples, std::uint32_t byteCount, int bitsPerSample) {
    return ConvertWith<Pcm8, Pcm16, Pcm24, Pcm32>(samples, byteCount, bitsPerSample);
}
