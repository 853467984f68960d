#include "audio/ConvertSamples.h"

#include <cstddef>
#include <cstring>

#if !defined(__SSE2__)
#error "The sample conversion needs SSE2 (build with -msse2 -mfpmath=sse)."
#endif
#include <emmintrin.h>

namespace {

// Rounding is done by cvtpd2dq, which follows MXCSR. The host owns the thread and may have changed
// the rounding mode or unmasked exceptions (a NaN would then trap in the comparisons), so each call
// runs with round-to-nearest-even and all exceptions masked, and gives the host its own state back.
// DAZ and FTZ are left alone: they cannot change a result, since a subnormal input rounds to 0
// either way.
class RoundToNearestScope {
public:
    RoundToNearestScope() noexcept : saved_(_mm_getcsr()) {
        changed_ = (saved_ & kControlBits) != kNearestAllMasked;
        if (changed_) _mm_setcsr((saved_ & ~kControlBits) | kNearestAllMasked);
    }
    ~RoundToNearestScope() {
        if (changed_) _mm_setcsr(saved_);
    }
    RoundToNearestScope(const RoundToNearestScope&) = delete;
    RoundToNearestScope& operator=(const RoundToNearestScope&) = delete;

private:
    static constexpr unsigned int kControlBits = 0x7F80;       // rounding control and masks
    static constexpr unsigned int kNearestAllMasked = 0x1F80;  // RC = nearest, all masked
    unsigned int saved_;
    bool changed_ = false;
};

// Scale and clamp limits of one width, as vectors. Clamping y before rounding gives the same result
// as clamping the rounded integer, because the limits are integers; it also keeps every value
// inside cvtpd2dq's range, so infinities and huge magnitudes need no special case.
struct Limits {
    explicit Limits(int bits) noexcept
        : scale(_mm_set1_pd(static_cast<double>(1u << (bits - 1)))),
          low(_mm_set1_pd(-static_cast<double>(1u << (bits - 1)))),
          high(_mm_set1_pd(static_cast<double>((1u << (bits - 1)) - 1))) {}
    __m128d scale;
    __m128d low;
    __m128d high;
};

// A NaN sample becomes 0, silence (the byte 128 at 8 bits): the and with the ordered-compare mask
// clears it before the clamp.
inline __m128i RoundClamp(__m128d x, const Limits& k) noexcept {
    __m128d y = _mm_mul_pd(x, k.scale);
    y = _mm_and_pd(y, _mm_cmpord_pd(y, y));
    y = _mm_min_pd(_mm_max_pd(y, k.low), k.high);
    return _mm_cvtpd_epi32(y);
}

// Two samples at `in` as two int32 in the low half.
inline __m128i Round2(const unsigned char* in, const Limits& k) noexcept {
    return RoundClamp(_mm_loadu_pd(reinterpret_cast<const double*>(in)), k);
}

// Four samples at `in` as four int32.
inline __m128i Round4(const unsigned char* in, const Limits& k) noexcept {
    return _mm_unpacklo_epi64(Round2(in, k), Round2(in + 16, k));
}

// One sample at `in`; the tail of a block goes through the same arithmetic as the vectors.
inline std::int32_t Round1(const unsigned char* in, const Limits& k) noexcept {
    return _mm_cvtsi128_si32(RoundClamp(_mm_load_sd(reinterpret_cast<const double*>(in)), k));
}

inline void Store(unsigned char* out, __m128i v) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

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

// Each format converts groups of kGroup samples with vectors and the rest one at a time. A group's
// loads all come before its stores, and a group's output ends before the next group's input
// starts (the output is narrower), so converting in place never overwrites an unread sample.
struct Pcm8 {
    static constexpr int kBits = 8;
    static constexpr std::size_t kGroup = 16;
    static void Group(unsigned char* out, const unsigned char* in, const Limits& k) noexcept {
        const __m128i a = _mm_packs_epi32(Round4(in, k), Round4(in + 32, k));
        const __m128i b = _mm_packs_epi32(Round4(in + 64, k), Round4(in + 96, k));
        // The values are already in -128..127, so the saturating packs are exact; the xor adds 128.
        Store(out, _mm_xor_si128(_mm_packs_epi16(a, b), _mm_set1_epi8(static_cast<char>(0x80))));
    }
    static void One(unsigned char* out, std::int32_t v) noexcept {
        out[0] = static_cast<unsigned char>(v + 128);
    }
};

struct Pcm16 {
    static constexpr int kBits = 16;
    static constexpr std::size_t kGroup = 8;
    static void Group(unsigned char* out, const unsigned char* in, const Limits& k) noexcept {
        Store(out, _mm_packs_epi32(Round4(in, k), Round4(in + 32, k)));
    }
    static void One(unsigned char* out, std::int32_t v) noexcept {
        out[0] = static_cast<unsigned char>(v);
        out[1] = static_cast<unsigned char>(v >> 8);
    }
};

struct Pcm24 {
    static constexpr int kBits = 24;
    static constexpr std::size_t kGroup = 16;
    static void Group(unsigned char* out, const unsigned char* in, const Limits& k) noexcept {
        const __m128i c0 = Pack24(Round4(in, k));
        const __m128i c1 = Pack24(Round4(in + 32, k));
        const __m128i c2 = Pack24(Round4(in + 64, k));
        const __m128i c3 = Pack24(Round4(in + 96, k));
        // Four 12-byte runs make three full 16-byte stores.
        Store(out, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
        Store(out + 16, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
        Store(out + 32, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
    }
    static void One(unsigned char* out, std::int32_t v) noexcept {
        out[0] = static_cast<unsigned char>(v);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v >> 16);
    }
};

struct Pcm32 {
    static constexpr int kBits = 32;
    static constexpr std::size_t kGroup = 8;
    static void Group(unsigned char* out, const unsigned char* in, const Limits& k) noexcept {
        const __m128i a = Round4(in, k);
        const __m128i b = Round4(in + 32, k);
        Store(out, a);
        Store(out + 16, b);
    }
    static void One(unsigned char* out, std::int32_t v) noexcept {
        out[0] = static_cast<unsigned char>(v);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v >> 16);
        out[3] = static_cast<unsigned char>(v >> 24);
    }
};

template <class Format>
int Convert(unsigned char* block, std::size_t count) noexcept {
    constexpr std::size_t kBytes = Format::kBits / 8;
    const Limits k(Format::kBits);
    std::size_t i = 0;
    for (; i + Format::kGroup <= count; i += Format::kGroup) {
        Format::Group(block + i * kBytes, block + i * 8, k);
    }
    for (; i < count; ++i) Format::One(block + i * kBytes, Round1(block + i * 8, k));
    return static_cast<int>(count * kBytes);
}

}  // namespace

int ConvertSamples(void* samples, std::uint32_t byteCount, int bitsPerSample) {
    if (!samples) return 0;
    auto* block = static_cast<unsigned char*>(samples);
    const std::size_t count = byteCount / 8;  // a trailing partial sample is left alone
    const RoundToNearestScope rounding;
    switch (bitsPerSample) {
    case 8: return Convert<Pcm8>(block, count);
    case 16: return Convert<Pcm16>(block, count);
    case 24: return Convert<Pcm24>(block, count);
    case 32: return Convert<Pcm32>(block, count);
    default: return 0;  // nothing converted, so nothing to hand on
    }
}
