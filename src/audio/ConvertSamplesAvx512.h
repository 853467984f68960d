// The AVX-512 paths' formats (built with -mavx512f -mavx512dq -mavx512bw -mavx512vl -mfma, and
// -mavx512vbmi for the VBMI path): eight doubles per operation, and the tail of a block by masked
// loads and stores instead of one sample at a time.
// The rounding is a fused multiply-add: the sample times the scale plus 1.5 * 2^52 is y rounded to
// an integer, held in the low bits of the double, from which the down-converting moves, packs and
// byte shuffles take the code. That does the conversion instruction's work in fewer steps.
//
// Samples as a decoder delivers them lie within (-2, 2). At 8, 16 and 32 bits, for samples that
// do, the clamp and the NaN test are left out and the saturating packs clamp the rounded integer
// instead: y is then below 2^32 in magnitude and its integer exact in the low 32 bits of the lane
// (at 32 bits, in the lane less the constant), and saturating it gives the width's limits exactly
// as clamping y would, the limits being integers. A test of the samples' bit patterns tells
// (BelowTwoFirst); samples that are not (from 2 up, an infinity, a NaN) take the clamp. The VBMI
// path's 24 bits take the same way but keep the clamp, leaving out only the NaN test.
//
// At the integer widths every floating-point instruction carries its rounding (to nearest, ties to
// even) and suppresses exceptions, so they neither read nor change MXCSR; a subnormal sample
// rounds to 0 whether or not the caller's mode treats it as zero. The float conversion runs under
// FloatConversionScope.
//
// Included by the file of each path only. Everything here has internal linkage: each path's copy
// is built for its own instruction set, and no copy may stand in for another's at link time.
#pragma once

#include "audio/ConvertSamplesKernels.h"

// GCC 12's AVX-512 intrinsics start from deliberately undefined vectors, which its own
// -Wmaybe-uninitialized and -Wuninitialized then report (fixed in GCC 13).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#if !defined(__AVX512F__) || !defined(__AVX512DQ__) || !defined(__AVX512BW__) || !defined(__AVX512VL__) || \
    !defined(__FMA__)
#error "This file is built with -mavx512f -mavx512dq -mavx512bw -mavx512vl -mfma."
#endif

namespace zup {

namespace {

constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

// In [2^52, 2^53) doubles are the integers; 1.5 * 2^52 + y stays there for |y| < 2^51, rounds y to
// the nearest integer, ties to even (the constant is even), and its bit pattern is that of the
// constant, whose low 32 bits are 0, plus the integer: two's complement in the low bits. Plus an
// even offset, it holds y's integer plus the offset.
constexpr double kRoundingConstant = 6755399441055744.0;

// x * scale + constant, rounded once.
inline __m512i Rounded(__m512d x, double scale, double constant) noexcept {
    return _mm512_castpd_si512(_mm512_fmadd_round_pd(x, _mm512_set1_pd(scale), _mm512_set1_pd(constant), kNearest));
}

// Eight samples at `x` (those of `load`; the others read as 0), each as a 64-bit lane whose low
// bits are its code. The clamp comes first, on the sample, to the limits divided by the scale (the
// same clamp, the scale being a power of two, and it keeps y in the constant's range); a NaN lane
// is cleared by the zero mask, which leaves the code 0.
template <int Bits>
inline __m512i Round8(const double* x, __mmask8 load) noexcept {
    const __m512d in = _mm512_maskz_loadu_pd(load, x);
    const __mmask8 ordered = _mm512_cmp_round_pd_mask(in, in, _CMP_ORD_Q, _MM_FROUND_NO_EXC);
    const __m512d clamped =
        _mm512_min_round_pd(_mm512_max_round_pd(in, _mm512_set1_pd(LowOf(Bits) / ScaleOf(Bits)), _MM_FROUND_NO_EXC),
                            _mm512_set1_pd(HighOf(Bits) / ScaleOf(Bits)), _MM_FROUND_NO_EXC);
    return _mm512_castpd_si512(_mm512_maskz_fmadd_round_pd(ordered, clamped, _mm512_set1_pd(ScaleOf(Bits)),
                                                           _mm512_set1_pd(kRoundingConstant), kNearest));
}

constexpr __mmask16 kAll = 0xFFFF;

// A block from this many samples on (32 KiB, beyond the first-level cache) is converted from its
// first cache line on, the samples before it first, by the tail's masked operations: a 64-byte load
// that spans two lines costs two, and the host's blocks need not start on a line (a 32-bit heap
// promises 8 bytes). A block in the first-level cache loses more to the extra head and tail than
// whole-line loads win for it (measured at 4 KiB).
constexpr std::size_t kLinesFrom = 4096;

// How many of the block's first samples lie before its first cache line: 0 for a block below
// kLinesFrom, or whose samples do not start on 8-byte boundaries.
inline std::size_t BeforeFirstLine(const unsigned char* block, std::size_t count) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    if (count < kLinesFrom || address % 8) return 0;
    return (64 - address % 64) % 64 / 8;
}

// A path's loop (for ConvertWith and ConvertToFloatWith): the samples before the block's first
// cache line by Format::Tail, then group by group.
template <class Format>
struct FromFirstLine {
    static int Convert(unsigned char* block, std::size_t count) noexcept {
        const std::size_t head = BeforeFirstLine(block, count);
        if (head) Format::Tail(block, block, head);
        return ConvertWidth<Format>(block, count, head);
    }
};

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

// Eight samples, loaded once: without the empty statement, which the compiler cannot see through,
// it would load them again for each use beside the multiply-add that overwrites its register.
inline __m512d Load8(const unsigned char* in) noexcept {
    __m512d x = _mm512_loadu_pd(reinterpret_cast<const double*>(in));
    __asm__("" : "+v"(x));
    return x;
}

// Whether the samples whose bit patterns or together to `any` all lie within (-2, 2): bit 62 of a
// double is the top bit of its exponent, set from 2 up and in infinities and NaNs. Doubled, the
// pattern has it as its sign, which the move to a mask takes.
inline bool BelowTwo(__m512i any) noexcept {
    return _mm512_movepi64_mask(_mm512_add_epi64(any, any)) == 0;
}
inline bool BelowTwo(__m512d a, __m512d b) noexcept {
    return BelowTwo(_mm512_or_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
}
inline void OrInto(__m512i& any, __m512d a, __m512d b) noexcept {
    any = _mm512_ternarylogic_epi64(any, _mm512_castpd_si512(a), _mm512_castpd_si512(b), 0xFE);  // any | a | b
}
inline bool BelowTwo(__m512d a, __m512d b, __m512d c, __m512d d) noexcept {
    const __m512i abc = _mm512_ternarylogic_epi64(_mm512_castpd_si512(a), _mm512_castpd_si512(b),
                                                  _mm512_castpd_si512(c), 0xFE);  // a | b | c
    return BelowTwo(_mm512_or_si512(abc, _mm512_castpd_si512(d)));
}

// Thirty-two codes in order from two packs (signed or unsigned saturation to 16 bits) of the low 32
// bits of the lanes of four vectors, a with b and c with d. Each pack puts two vectors' lanes side
// by side in every other word; the permutation picks them in order.
inline __m512i InOrder(__m512i ab, __m512i cd) noexcept {
    const __m512i order = _mm512_set_epi16(62, 60, 54, 52, 46, 44, 38, 36, 58, 56, 50, 48, 42, 40, 34, 32,
                                           30, 28, 22, 20, 14, 12, 6, 4, 26, 24, 18, 16, 10, 8, 2, 0);
    return _mm512_permutex2var_epi16(ab, order, cd);
}

// The loop of a path whose formats convert a group below 2 in one pass. Format::Unchecked(out, in,
// any) converts the group at `in` as if it were below 2 and ors its samples' bit patterns into
// `any`; Format::BelowTwo(out, in) does so only if the group is below 2 and says whether it did;
// Format::Clamped(out, in) converts the group with the clamp. Groups are converted unchecked four
// at a time, a batch, tested once at its end; a batch with a sample not below 2 is converted again,
// with the clamp, from its input, which the batch's own output has not reached: from sample i on,
// kBatch samples' output ends at (i + kBatch) * w/8 bytes, at most the input's start i * 8 from
// kHead on. Before kHead, and after the last whole batch, each group is tested before it is
// stored. The batches run in a loop of their own that calls nothing, so that it keeps its constants
// in registers; being all of one length, they cost no mispredicted loop exits either. A format
// whose kBelowTwoFirst is false is converted group by group, with the clamp (FromFirstLine).
template <class Format>
struct BelowTwoFirst {
    static constexpr std::size_t kBytes = Format::kBits / 8;
    static constexpr std::size_t kGroup = Format::kGroup;
    static constexpr std::size_t kBatch = 4 * kGroup;
    static constexpr std::size_t kHeadSamples = (kBatch * kBytes + 8 - kBytes - 1) / (8 - kBytes);
    static constexpr std::size_t kHead = (kHeadSamples + kGroup - 1) / kGroup * kGroup;
    static_assert(kHead * 8 >= (kHead + kBatch) * kBytes, "a batch from kHead on must not overwrite its own input");

    static void Checked(unsigned char* block, std::size_t i) noexcept {
        if (!Format::BelowTwo(block + i * kBytes, block + i * 8)) Format::Clamped(block + i * kBytes, block + i * 8);
    }

    // Converts batch after batch from sample `i` on, and returns the start of the first batch that
    // was not below 2, or of what is left when no whole batch is.
    [[gnu::noinline]] static std::size_t Batches(unsigned char* block, std::size_t i, std::size_t count) noexcept {
        for (; i + kBatch <= count; i += kBatch) {
            __m512i any = _mm512_setzero_si512();
            Format::Unchecked(block + i * kBytes, block + i * 8, any);
            Format::Unchecked(block + (i + kGroup) * kBytes, block + (i + kGroup) * 8, any);
            Format::Unchecked(block + (i + 2 * kGroup) * kBytes, block + (i + 2 * kGroup) * 8, any);
            Format::Unchecked(block + (i + 3 * kGroup) * kBytes, block + (i + 3 * kGroup) * 8, any);
            if (!BelowTwo(any)) break;
        }
        return i;
    }

    static int Convert(unsigned char* block, std::size_t count) noexcept {
        if constexpr (!Format::kBelowTwoFirst) {
            return FromFirstLine<Format>::Convert(block, count);
        } else {
            return ConvertBelowTwoFirst(block, count);
        }
    }

    static int ConvertBelowTwoFirst(unsigned char* block, std::size_t count) noexcept {
        // From the first cache line on, as FromFirstLine; the overlaps argued above are of
        // samples' places in the block, whatever sample the loops start from.
        std::size_t i = BeforeFirstLine(block, count);
        if (i) Format::Tail(block, block, i);
        for (; i < kHead && i + kGroup <= count; i += kGroup) Checked(block, i);
        for (;;) {
            i = Batches(block, i, count);
            if (i + kBatch > count) break;
            for (const std::size_t end = i + kBatch; i < end; i += kGroup) {
                Format::Clamped(block + i * kBytes, block + i * 8);
            }
        }
        for (; i + kGroup <= count; i += kGroup) Checked(block, i);
        if (i < count) Format::Tail(block + i * kBytes, block + i * 8, count - i);
        return static_cast<int>(count * kBytes);
    }
};

// BelowTwo and Unchecked of a format whose Store(out, a, b[, c, d]) converts a group below 2 from
// its kGroup / 8 vectors of samples.
template <class Format>
struct BelowTwoByStore {
    static bool BelowTwo(unsigned char* out, const unsigned char* in) noexcept {
        if constexpr (Format::kGroup == 32) {
            const __m512d a = Load8(in), b = Load8(in + 64), c = Load8(in + 128), d = Load8(in + 192);
            if (!zup::BelowTwo(a, b, c, d)) return false;
            Format::Store(out, a, b, c, d);
        } else {
            static_assert(Format::kGroup == 16);
            const __m512d a = Load8(in), b = Load8(in + 64);
            if (!zup::BelowTwo(a, b)) return false;
            Format::Store(out, a, b);
        }
        return true;
    }
    static void Unchecked(unsigned char* out, const unsigned char* in, __m512i& any) noexcept {
        if constexpr (Format::kGroup == 32) {
            const __m512d a = Load8(in), b = Load8(in + 64), c = Load8(in + 128), d = Load8(in + 192);
            OrInto(any, a, b);
            OrInto(any, c, d);
            Format::Store(out, a, b, c, d);
        } else {
            const __m512d a = Load8(in), b = Load8(in + 64);
            OrInto(any, a, b);
            Format::Store(out, a, b);
        }
    }
};

// Clamped and Tail of a format whose groups of 32 are clamped as two halves of 16
// (Format::Clamped16), the first half's output ending before the second half's input begins;
// Format::First(out, in, count) converts the first `count` of 16 samples.
template <class Format>
struct ClampedInHalves {
    static constexpr std::size_t kHalfBytes = 16 * Format::kBits / 8;
    [[gnu::noinline]] static void Clamped(unsigned char* out, const unsigned char* in) noexcept {
        Format::Clamped16(out, in);
        Format::Clamped16(out + kHalfBytes, in + 128);
    }
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        if (count >= 16) {
            Format::Clamped16(out, in);
            out += kHalfBytes, in += 128, count -= 16;
        }
        if (count) Format::First(out, in, count);
    }
};

// Each format: BelowTwo and Clamped store kGroup samples, Tail the first `count` (a masked store
// writes nothing beyond them). A group of 32 that is not below 2 is clamped as two halves of 16,
// the first half's output ending before the second half's input begins.
struct Pcm8 : BelowTwoByStore<Pcm8>, ClampedInHalves<Pcm8> {
    static constexpr int kBits = 8;
    static constexpr std::size_t kGroup = 32;
    static constexpr bool kBelowTwoFirst = true;
    static void Store(unsigned char* out, __m512d a, __m512d b, __m512d c, __m512d d) noexcept {
        // Offset by 128 and saturated without sign: 0 to 255 are the codes.
        constexpr double kOffset = kRoundingConstant + 128;
        const __m512i ab =
            _mm512_packus_epi32(Rounded(a, ScaleOf(kBits), kOffset), Rounded(b, ScaleOf(kBits), kOffset));
        const __m512i cd =
            _mm512_packus_epi32(Rounded(c, ScaleOf(kBits), kOffset), Rounded(d, ScaleOf(kBits), kOffset));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvtusepi16_epi8(InOrder(ab, cd)));
    }
    static __m128i Pack(const Lanes<kBits>& v) noexcept {
        // The low byte of each lane; the xor adds 128.
        const __m128i codes = _mm_unpacklo_epi64(_mm512_cvtepi64_epi8(v.low), _mm512_cvtepi64_epi8(v.high));
        return _mm_xor_si128(codes, _mm_set1_epi8(static_cast<char>(0x80)));
    }
    static void Clamped16(unsigned char* out, const unsigned char* in) noexcept {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Pack(Lanes<kBits>(in, kAll)));
    }
    static void First(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        _mm_mask_storeu_epi8(out, FirstSamples(count), Pack(Lanes<kBits>(in, FirstSamples(count))));
    }
};

struct Pcm16 : BelowTwoByStore<Pcm16>, ClampedInHalves<Pcm16> {
    static constexpr int kBits = 16;
    static constexpr std::size_t kGroup = 32;
    static constexpr bool kBelowTwoFirst = true;
    static void Store(unsigned char* out, __m512d a, __m512d b, __m512d c, __m512d d) noexcept {
        const __m512i ab = _mm512_packs_epi32(Rounded(a, ScaleOf(kBits), kRoundingConstant),
                                              Rounded(b, ScaleOf(kBits), kRoundingConstant));
        const __m512i cd = _mm512_packs_epi32(Rounded(c, ScaleOf(kBits), kRoundingConstant),
                                              Rounded(d, ScaleOf(kBits), kRoundingConstant));
        _mm512_storeu_si512(out, InOrder(ab, cd));
    }
    static void Clamped16(unsigned char* out, const unsigned char* in) noexcept {
        const Lanes<kBits> v(in, kAll);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi64_epi16(v.low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm512_cvtepi64_epi16(v.high));
    }
    static void First(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        const __mmask16 samples = FirstSamples(count);
        const Lanes<kBits> v(in, samples);
        _mm_mask_storeu_epi16(out, static_cast<__mmask8>(samples), _mm512_cvtepi64_epi16(v.low));
        _mm_mask_storeu_epi16(out + 16, static_cast<__mmask8>(samples >> 8), _mm512_cvtepi64_epi16(v.high));
    }
};

// 24 bits take the clamp for every group: below 2 they would need nine vector registers (the
// clamp's two limits and the pack's two tables beside the scale, the constant, the tested pattern
// and the two vectors), and the 32-bit build has eight; what it would then move to memory and back
// for every group costs more than the clamp saves.
struct Pcm24 {
    static constexpr int kBits = 24;
    static constexpr std::size_t kGroup = 16;
    static constexpr bool kBelowTwoFirst = false;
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
    static void Store(unsigned char* out, __m512i bytes) noexcept {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm512_extracti32x4_epi32(bytes, 2));
    }
    // The first `count` samples' bytes. The byte masks stay 32-bit wide: a 64-bit one goes through
    // memory in the 32-bit build.
    static void StoreFirst(unsigned char* out, __m512i bytes, std::size_t count) noexcept {
        const unsigned int length = static_cast<unsigned int>(3 * count);  // below 48
        const __mmask32 low = length >= 32 ? ~__mmask32{0} : (__mmask32{1} << length) - 1;
        const __mmask16 high = length > 32 ? static_cast<__mmask16>((1u << (length - 32)) - 1) : 0;
        _mm256_mask_storeu_epi8(out, low, _mm512_castsi512_si256(bytes));
        _mm_mask_storeu_epi8(out + 32, high, _mm512_extracti32x4_epi32(bytes, 2));
    }
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        Store(out, Pack(Lanes<kBits>(in, kAll)));
    }
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        StoreFirst(out, Pack(Lanes<kBits>(in, FirstSamples(count))), count);
    }
};

struct Pcm32 : BelowTwoByStore<Pcm32> {
    static constexpr int kBits = 32;
    static constexpr std::size_t kGroup = 16;
    static constexpr bool kBelowTwoFirst = true;
    // Below 2, the lane less the constant's pattern is y's integer, which the saturating move clamps.
    static __m256i BelowTwo8(__m512d x) noexcept {
        const __m512i constant = _mm512_castpd_si512(_mm512_set1_pd(kRoundingConstant));
        return _mm512_cvtsepi64_epi32(_mm512_sub_epi64(Rounded(x, ScaleOf(kBits), kRoundingConstant), constant));
    }
    // The two halves joined and stored at once: half the stores, which a block larger than the
    // first-level cache pays for most.
    static void Store(unsigned char* out, __m512d a, __m512d b) noexcept {
        const __m512i codes = _mm512_inserti64x4(_mm512_castsi256_si512(BelowTwo8(a)), BelowTwo8(b), 1);
        _mm512_storeu_si512(out, codes);
    }
    [[gnu::noinline]] static void Clamped(unsigned char* out, const unsigned char* in) noexcept {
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

// Floats: eight doubles per conversion, 32 samples per group, the tail by masks. The fix-up turns a
// NaN (quiet or signalling) into +0 and leaves every other value as it is; it costs less than a
// compare into a mask.
struct Float512 {
    static constexpr int kBits = 32;
    static constexpr std::size_t kGroup = 32;
    static __m256 Eight(__m512d x) noexcept {
        const __m512i nanToZero = _mm512_set1_epi64(0x88);  // token 8 (+0) for classes 0 and 1, the NaNs
        return _mm512_cvtpd_ps(_mm512_fixupimm_pd(x, x, nanToZero, 0));
    }
    static void Store(unsigned char* out, __m256 floats) noexcept {
        _mm256_storeu_ps(reinterpret_cast<float*>(out), floats);
    }
    static void Group(unsigned char* out, const unsigned char* in) noexcept {
        const __m512d a = Load8(in), b = Load8(in + 64), c = Load8(in + 128), d = Load8(in + 192);
        Store(out, Eight(a));
        Store(out + 32, Eight(b));
        Store(out + 64, Eight(c));
        Store(out + 96, Eight(d));
    }
    static void Tail(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
        if (count >= 16) {
            const __m512d a = Load8(in), b = Load8(in + 64);
            Store(out, Eight(a));
            Store(out + 32, Eight(b));
            out += 64, in += 128, count -= 16;
        }
        if (!count) return;
        const __mmask16 samples = FirstSamples(count);
        const __m256 a = Eight(_mm512_maskz_loadu_pd(static_cast<__mmask8>(samples), in));
        const __m256 b = Eight(_mm512_maskz_loadu_pd(static_cast<__mmask8>(samples >> 8), in + 64));
        _mm256_mask_storeu_ps(out, static_cast<__mmask8>(samples), a);
        _mm256_mask_storeu_ps(out + 32, static_cast<__mmask8>(samples >> 8), b);
    }
};

}  // namespace

}  // namespace zup
