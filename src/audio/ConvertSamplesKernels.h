// What the conversion paths (ConvertSamples<ISA>.cpp) share. Each of those files is compiled for
// its own instruction set, and so is everything it includes from here; hence everything here has
// internal linkage: with one shared copy, the linker could keep the one compiled for a newer
// processor and hand it to an older processor's path.
//
// Every path computes, per sample, exactly what the SSE2 path computes: y = x * 2^(w-1) (exact),
// NaN -> 0, clamped to the width's integer range, then rounded to an integer with ties to even (by
// the processor's conversion; the AVX-512 path by a fused multiply-add). Clamping y before rounding
// gives the same result as clamping the rounded integer, because the limits are integers; it also
// keeps every value inside the rounding's range, so infinities and huge magnitudes need no special
// case. (Where the samples allow, the AVX-512 path clamps the rounded integer: see there.) To
// float: NaN -> 0, then the processor's conversion of double to float, rounding to nearest with
// ties to even.
#pragma once

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

namespace zup {

namespace {

constexpr double ScaleOf(int bits) { return static_cast<double>(1u << (bits - 1)); }
constexpr double LowOf(int bits) { return -ScaleOf(bits); }
constexpr double HighOf(int bits) { return ScaleOf(bits) - 1; }

// The conversion rounds as MXCSR says. The host owns the thread and may have changed the rounding
// mode or unmasked exceptions (a NaN would then trap in the comparisons), so each call runs with
// round-to-nearest-even and all exceptions masked, and gives the host its own state back.
// `Controls` are the bits that the call sets: the rounding control and the masks always; for the
// float conversion also flush-to-zero, which would turn a subnormal result into 0, and
// denormals-are-zero. The integer widths leave those two alone: there a subnormal input rounds to 0
// either way.
template <unsigned int Controls>
class MxcsrScope {
public:
    MxcsrScope() noexcept : saved_(_mm_getcsr()) {
        changed_ = (saved_ & Controls) != kNearestAllMasked;
        if (changed_) _mm_setcsr((saved_ & ~Controls) | kNearestAllMasked);
    }
    ~MxcsrScope() {
        if (changed_) _mm_setcsr(saved_);
    }
    MxcsrScope(const MxcsrScope&) = delete;
    MxcsrScope& operator=(const MxcsrScope&) = delete;

private:
    static constexpr unsigned int kNearestAllMasked = 0x1F80;  // RC = nearest, all masked
    unsigned int saved_;
    bool changed_ = false;
};

using RoundToNearestScope = MxcsrScope<0x7F80>;     // rounding control and masks
using FloatConversionScope = MxcsrScope<0xFFC0>;    // and FTZ (bit 15), DAZ (bit 6)

// One sample at `in`, by the same arithmetic as the vectors: the and with the ordered-compare mask
// turns a NaN into 0 before the clamp.
template <int Bits>
inline std::int32_t RoundOne(const unsigned char* in) noexcept {
    __m128d y = _mm_mul_sd(_mm_load_sd(reinterpret_cast<const double*>(in)), _mm_set_sd(ScaleOf(Bits)));
    y = _mm_and_pd(y, _mm_cmpord_sd(y, y));
    y = _mm_min_sd(_mm_max_sd(y, _mm_set_sd(LowOf(Bits))), _mm_set_sd(HighOf(Bits)));
    return _mm_cvtsd_si32(y);
}

// One code in the stored form: w/8 little-endian bytes, offset by 128 at 8 bits.
template <int Bits>
inline void StoreOne(unsigned char* out, std::int32_t v) noexcept {
    const std::uint32_t u = static_cast<std::uint32_t>(Bits == 8 ? v + 128 : v);
    for (int b = 0; b < Bits / 8; ++b) out[b] = static_cast<unsigned char>(u >> (8 * b));
}

// The last samples of a block, fewer than a group, one at a time.
template <int Bits>
struct OneByOneTail {
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        for (std::size_t i = 0; i < count; ++i) StoreOne<Bits>(out + i * (Bits / 8), RoundOne<Bits>(in + i * 8));
    }
};

// Converts samples `from` to `count` in place (those before are done) with whole groups of
// Format::kGroup samples and then the tail. A group's loads all come before its stores, and a
// group's output ends before the next group's input starts (the output is narrower), so no store
// overwrites an unread sample.
template <class Format>
int ConvertWidth(unsigned char* block, std::size_t count, std::size_t from = 0) noexcept {
    constexpr std::size_t kBytes = Format::kBits / 8;
    std::size_t i = from;
    for (; i + Format::kGroup <= count; i += Format::kGroup) {
        Format::Group(block + i * kBytes, block + i * 8);
    }
    if (i < count) Format::Tail(block + i * kBytes, block + i * 8, count - i);
    return static_cast<int>(count * kBytes);
}

template <class Format>
struct GroupByGroup {
    static int Convert(unsigned char* block, std::size_t count) noexcept { return ConvertWidth<Format>(block, count); }
};

// For a path whose instructions carry their own rounding and suppress their exceptions: MXCSR is
// neither read nor changed.
struct OwnRounding {
    OwnRounding() noexcept {}
};

// The contract of ConvertSamples, with one format per width, each block converted by
// Loop<Format>::Convert (ConvertWidth unless the path has a loop of its own) under Scope.
template <class Pcm8, class Pcm16, class Pcm24, class Pcm32, template <class> class Loop = GroupByGroup,
          class Scope = RoundToNearestScope>
int ConvertWith(void* samples, std::uint32_t byteCount, int bitsPerSample) noexcept {
    if (!samples) return 0;
    auto* block = static_cast<unsigned char*>(samples);
    const std::size_t count = byteCount / 8;  // a trailing partial sample is left alone
    const Scope rounding;
    switch (bitsPerSample) {
    case 8: return Loop<Pcm8>::Convert(block, count);
    case 16: return Loop<Pcm16>::Convert(block, count);
    case 24: return Loop<Pcm24>::Convert(block, count);
    case 32: return Loop<Pcm32>::Convert(block, count);
    default: return 0;  // nothing converted, so nothing to hand on
    }
}

// The contract of ConvertSamplesToFloat, with one format whose groups and tail do the work, by
// Loop<Float>::Convert.
template <class Float, template <class> class Loop = GroupByGroup>
int ConvertToFloatWith(void* samples, std::uint32_t byteCount) noexcept {
    if (!samples) return 0;
    const FloatConversionScope mode;
    return Loop<Float>::Convert(static_cast<unsigned char*>(samples), byteCount / 8);
}

// One sample at `in` as a float in the low lane: the and with the ordered-compare mask turns a NaN
// into 0 before the conversion.
inline __m128 FloatOne(const unsigned char* in) noexcept {
    __m128d x = _mm_load_sd(reinterpret_cast<const double*>(in));
    x = _mm_and_pd(x, _mm_cmpord_sd(x, x));
    return _mm_cvtsd_ss(_mm_setzero_ps(), x);
}

struct FloatOneByOneTail {
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        for (std::size_t i = 0; i < count; ++i) _mm_store_ss(reinterpret_cast<float*>(out + i * 4), FloatOne(in + i * 8));
    }
};

// Floats with 128-bit operations (the SSE2 and SSSE3 paths): two doubles per conversion, eight
// samples per group.
struct Float128 : FloatOneByOneTail {
    static constexpr int kBits = 32;
    static constexpr std::size_t kGroup = 8;
    static __m128 Two(const unsigned char* in) noexcept {
        const __m128d x = _mm_loadu_pd(reinterpret_cast<const double*>(in));
        return _mm_cvtpd_ps(_mm_and_pd(x, _mm_cmpord_pd(x, x)));  // two floats in the low half
    }
    static __m128 Four(const unsigned char* in) noexcept { return _mm_movelh_ps(Two(in), Two(in + 16)); }
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        const __m128 a = Four(in);
        const __m128 b = Four(in + 32);
        _mm_storeu_ps(reinterpret_cast<float*>(out), a);
        _mm_storeu_ps(reinterpret_cast<float*>(out + 16), b);
    }
};

// Two or four samples at `in` as int32, with 128-bit operations (the SSE2 and SSSE3 paths).
template <int Bits>
struct Round128 {
    static __m128i Two(const unsigned char* in) noexcept {
        __m128d y = _mm_mul_pd(_mm_loadu_pd(reinterpret_cast<const double*>(in)), _mm_set1_pd(ScaleOf(Bits)));
        y = _mm_and_pd(y, _mm_cmpord_pd(y, y));
        y = _mm_min_pd(_mm_max_pd(y, _mm_set1_pd(LowOf(Bits))), _mm_set1_pd(HighOf(Bits)));
        return _mm_cvtpd_epi32(y);  // two int32 in the low half
    }
    static __m128i Four(const unsigned char* in) noexcept {
        return _mm_unpacklo_epi64(Two(in), Two(in + 16));
    }
};

// The 128-bit integer formats, shared by the SSE2, SSSE3 and AVX paths. Round<Bits>::Four(in)
// gives the four samples at `in` as four int32, clamped, or at 8, 16 and 32 bits possibly -2^31
// for anything below the range.
inline void Store16(unsigned char* out, __m128i v) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

template <template <int> class Round>
struct Pcm8x128 : OneByOneTail<8> {
    static constexpr int kBits = 8;
    static constexpr std::size_t kGroup = 16;
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        using R = Round<kBits>;
        const __m128i a = _mm_packs_epi32(R::Four(in), R::Four(in + 32));
        const __m128i b = _mm_packs_epi32(R::Four(in + 64), R::Four(in + 96));
        // The saturating packs keep -128..127 exact and clamp what lies below (a path may leave
        // that to them); the xor adds 128.
        Store16(out, _mm_xor_si128(_mm_packs_epi16(a, b), _mm_set1_epi8(static_cast<char>(0x80))));
    }
};

template <template <int> class Round>
struct Pcm16x128 : OneByOneTail<16> {
    static constexpr int kBits = 16;
    static constexpr std::size_t kGroup = 8;
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        using R = Round<kBits>;
        Store16(out, _mm_packs_epi32(R::Four(in), R::Four(in + 32)));
    }
};

template <template <int> class Round>
struct Pcm32x128 : OneByOneTail<32> {
    static constexpr int kBits = 32;
    static constexpr std::size_t kGroup = 8;
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        using R = Round<kBits>;
        const __m128i a = R::Four(in);
        const __m128i b = R::Four(in + 32);
        Store16(out, a);
        Store16(out + 16, b);
    }
};

#if defined(__SSSE3__)
// 24 bits with byte shuffles: sixteen samples (four vectors of four int32) make 48 packed bytes,
// three stores of 16. Byte p of store q is packed byte g = 16q + p, byte g % 3 of sample g / 3;
// that sample sits in vector (g / 3) / 4, so each store takes bytes from two of the vectors.
constexpr char Pick24(int store, int vector, int p) {
    const int g = 16 * store + p;
    const int sample = g / 3;
    return sample / 4 == vector ? static_cast<char>((sample % 4) * 4 + g % 3) : static_cast<char>(0x80);
}

template <int Store, int Vector>
inline __m128i Take24(__m128i v) noexcept {
    return _mm_shuffle_epi8(v, _mm_setr_epi8(Pick24(Store, Vector, 0), Pick24(Store, Vector, 1),
                                             Pick24(Store, Vector, 2), Pick24(Store, Vector, 3),
                                             Pick24(Store, Vector, 4), Pick24(Store, Vector, 5),
                                             Pick24(Store, Vector, 6), Pick24(Store, Vector, 7),
                                             Pick24(Store, Vector, 8), Pick24(Store, Vector, 9),
                                             Pick24(Store, Vector, 10), Pick24(Store, Vector, 11),
                                             Pick24(Store, Vector, 12), Pick24(Store, Vector, 13),
                                             Pick24(Store, Vector, 14), Pick24(Store, Vector, 15)));
}

template <template <int> class Round>
struct Pcm24Shuffle : OneByOneTail<24> {
    static constexpr int kBits = 24;
    static constexpr std::size_t kGroup = 16;
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        using R = Round<kBits>;
        const __m128i c0 = R::Four(in);
        const __m128i c1 = R::Four(in + 32);
        const __m128i c2 = R::Four(in + 64);
        const __m128i c3 = R::Four(in + 96);
        Store16(out, _mm_or_si128(Take24<0, 0>(c0), Take24<0, 1>(c1)));
        Store16(out + 16, _mm_or_si128(Take24<1, 1>(c1), Take24<1, 2>(c2)));
        Store16(out + 32, _mm_or_si128(Take24<2, 2>(c2), Take24<2, 3>(c3)));
    }
};
#endif

}  // namespace

}  // namespace zup
