// The AVX-512 path (built with -mavx512f -mavx512bw -mavx512vl -mfma): eight doubles per
// operation, and the tail of a block by masked loads and stores instead of one sample at a time.
// The rounding is a fused multiply-add: the clamped sample times the scale plus 1.5 * 2^52 is y
// rounded to an integer, held in the low bits of the double, from which the down-converting moves
// and byte shuffles take the code. That does the conversion instruction's work in fewer steps.
#include "audio/ConvertSamplesKernels.h"
#include "audio/ConvertSamplesPaths.h"

// GCC 12's AVX-512 intrinsics start from deliberately undefined vectors, which its own
// -Wmaybe-uninitialized then reports (fixed in GCC 13).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#if !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512VL__) || !defined(__FMA__)
#error "This file is built with -mavx512f -mavx512bw -mavx512vl -mfma."
#endif

namespace zup {

namespace {

// In [2^52, 2^53) doubles are the integers; 1.5 * 2^52 + y stays there for |y| < 2^51, rounds y to
// the nearest integer, ties to even (the constant is even), and its bit pattern is that of the
// constant, whose low 32 bits are 0, plus the integer: two's complement in the low bits.
constexpr double kRoundingConstant = 6755399441055744.0;

// Eight samples at `x` (those of `load`; the others read as 0), each as a 64-bit lane whose low
// bits are its code. The clamp comes first, on the sample, to the limits divided by the scale (the
// same clamp, the scale being a power of two, and it keeps y in the constant's range); a NaN lane
// is cleared by the zero mask, which leaves the code 0.
template <int Bits>
inline __m512i Round8(const double* x, __mmask8 load) noexcept {
    const __m512d in = _mm512_maskz_loadu_pd(load, x);
    const __mmask8 ordered = _mm512_cmp_pd_mask(in, in, _CMP_ORD_Q);
    const __m512d clamped = _mm512_min_pd(_mm512_max_pd(in, _mm512_set1_pd(LowOf(Bits) / ScaleOf(Bits))),
                                          _mm512_set1_pd(HighOf(Bits) / ScaleOf(Bits)));
    return _mm512_castpd_si512(_mm512_maskz_fmadd_pd(ordered, clamped, _mm512_set1_pd(ScaleOf(Bits)),
                                                     _mm512_set1_pd(kRoundingConstant)));
}

constexpr __mmask16 kAll = 0xFFFF;

inline __mmask16 FirstSamples(std::size_t count) noexcept {
    return static_cast<__mmask16>((1u << count) - 1);
}

// Sixteen samples at `in` as two vectors of eight 64-bit lanes.
template <int Bits>
struct Lanes {
    Lanes(const unsigned char* in, __mmask16 load) noexcept
        : low(Round8<Bits>(reinterpret_cast<const double*>(in), static_cast<__mmask8>(load))),
          high(Round8<Bits>(reinterpret_cast<const double*>(in) + 8, static_cast<__mmask8>(load >> 8))) {}
    __m512i low;
    __m512i high;
};

// Each format: Group stores sixteen samples, Tail the first `count` (a masked store writes nothing
// beyond them).
struct Pcm8 {
    static constexpr int kBits = 8;
    static constexpr std::size_t kGroup = 16;
    static __m128i Pack(const Lanes<kBits>& v) noexcept {
        // The low byte of each lane; the xor adds 128.
        const __m128i codes = _mm_unpacklo_epi64(_mm512_cvtepi64_epi8(v.low), _mm512_cvtepi64_epi8(v.high));
        return _mm_xor_si128(codes, _mm_set1_epi8(static_cast<char>(0x80)));
    }
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Pack(Lanes<kBits>(in, kAll)));
    }
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        _mm_mask_storeu_epi8(out, FirstSamples(count), Pack(Lanes<kBits>(in, FirstSamples(count))));
    }
};

struct Pcm16 {
    static constexpr int kBits = 16;
    static constexpr std::size_t kGroup = 16;
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        const Lanes<kBits> v(in, kAll);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi64_epi16(v.low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm512_cvtepi64_epi16(v.high));
    }
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        const __mmask16 samples = FirstSamples(count);
        const Lanes<kBits> v(in, samples);
        _mm_mask_storeu_epi16(out, static_cast<__mmask8>(samples), _mm512_cvtepi64_epi16(v.low));
        _mm_mask_storeu_epi16(out + 16, static_cast<__mmask8>(samples >> 8), _mm512_cvtepi64_epi16(v.high));
    }
};

struct Pcm24 {
    static constexpr int kBits = 24;
    static constexpr std::size_t kGroup = 16;
    // Each 128-bit lane keeps the low three bytes of its two samples in its first three words; the
    // eight lanes' three words then move together into the first 48 bytes.
    static __m512i Pack(const Lanes<kBits>& v) noexcept {
        const __m512i inLane =
            _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 8, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
        // Word k of the result is word k % 3 of lane k / 3, lanes 4-7 being those of the second
        // vector (index 32 and up).
        const __m512i words = _mm512_set_epi16(0, 0, 0, 0, 0, 0, 0, 0, 58, 57, 56, 50, 49, 48, 42, 41,
                                               40, 34, 33, 32, 26, 25, 24, 18, 17, 16, 10, 9, 8, 2, 1, 0);
        return _mm512_permutex2var_epi16(_mm512_shuffle_epi8(v.low, inLane), words,
                                         _mm512_shuffle_epi8(v.high, inLane));
    }
    // The 48 bytes as 32 and 16: a masked store would need its mask moved into a mask register
    // for every group (the 32-bit build has too few registers to keep it there), which costs more.
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        const __m512i bytes = Pack(Lanes<kBits>(in, kAll));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm512_extracti32x4_epi32(bytes, 2));
    }
    // The byte masks stay 32-bit wide: a 64-bit one goes through memory in the 32-bit build.
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        const __m512i bytes = Pack(Lanes<kBits>(in, FirstSamples(count)));
        const unsigned int length = static_cast<unsigned int>(3 * count);  // below 48
        const __mmask32 low = length >= 32 ? ~__mmask32{0} : (__mmask32{1} << length) - 1;
        const __mmask16 high = length > 32 ? static_cast<__mmask16>((1u << (length - 32)) - 1) : 0;
        _mm256_mask_storeu_epi8(out, low, _mm512_castsi512_si256(bytes));
        _mm_mask_storeu_epi8(out + 32, high, _mm512_extracti32x4_epi32(bytes, 2));
    }
};

struct Pcm32 {
    static constexpr int kBits = 32;
    static constexpr std::size_t kGroup = 16;
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        const Lanes<kBits> v(in, kAll);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvtepi64_epi32(v.low));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm512_cvtepi64_epi32(v.high));
    }
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        const __mmask16 samples = FirstSamples(count);
        const Lanes<kBits> v(in, samples);
        _mm256_mask_storeu_epi32(out, static_cast<__mmask8>(samples), _mm512_cvtepi64_epi32(v.low));
        _mm256_mask_storeu_epi32(out + 32, static_cast<__mmask8>(samples >> 8), _mm512_cvtepi64_epi32(v.high));
    }
};

// Floats: eight doubles per conversion, sixteen samples per group, the tail by masks. A NaN lane
// is cleared by the zero mask before the conversion.
struct Float512 {
    static constexpr int kBits = 32;
    static constexpr std::size_t kGroup = 16;
    static __m256 Eight(const unsigned char* in, __mmask8 load) noexcept {
        const __m512d x = _mm512_maskz_loadu_pd(load, reinterpret_cast<const double*>(in));
        return _mm512_cvtpd_ps(_mm512_maskz_mov_pd(_mm512_cmp_pd_mask(x, x, _CMP_ORD_Q), x));
    }
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        const __m256 a = Eight(in, 0xFF);
        const __m256 b = Eight(in + 64, 0xFF);
        _mm256_storeu_ps(reinterpret_cast<float*>(out), a);
        _mm256_storeu_ps(reinterpret_cast<float*>(out + 32), b);
    }
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        const __mmask16 samples = FirstSamples(count);
        const __m256 a = Eight(in, static_cast<__mmask8>(samples));
        const __m256 b = Eight(in + 64, static_cast<__mmask8>(samples >> 8));
        _mm256_mask_storeu_ps(out, static_cast<__mmask8>(samples), a);
        _mm256_mask_storeu_ps(out + 32, static_cast<__mmask8>(samples >> 8), b);
    }
};

}  // namespace

int ConvertSamplesAvx512(void* samples, std::uint32_t byteCount, int bitsPerSample) {
    return ConvertWith<Pcm8, Pcm16, Pcm24, Pcm32>(samples, byteCount, bitsPerSample);
}

int ConvertSamplesToFloatAvx512(void* samples, std::uint32_t byteCount) {
    return ConvertToFloatWith<Float512>(samples, byteCount);
}

}  // namespace zup
