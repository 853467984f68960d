#include "HexBytes.h"
#include "audio/ConvertSamples.h"

#include <gtest/gtest.h>

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace zup;

namespace {

constexpr int kWidths[] = {8, 16, 24, 32};
constexpr double kInf = std::numeric_limits<double>::infinity();

// The code a sample must become, worked out from the double's bits in integer arithmetic: the
// value is m * 2^e exactly, and the discarded bits decide the rounding (more than half rounds
// away, exactly half rounds to the even neighbour). NaN gives 0, the documented choice.
std::int64_t ExactCode(double x, int bits) {
    const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
    const std::int64_t bottom = -(std::int64_t{1} << (bits - 1));
    if (std::isnan(x)) return 0;
    std::uint64_t pattern;
    std::memcpy(&pattern, &x, 8);
    const bool negative = pattern >> 63;
    const int exponent = static_cast<int>((pattern >> 52) & 0x7FF);
    if (exponent == 0x7FF) return negative ? bottom : top;  // infinities
    if (exponent == 0) return 0;                             // zero and subnormals, far below 0.5
    const std::uint64_t mantissa = (pattern & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = exponent - 1075 + (bits - 1);  // the scale 2^(w-1) goes into the exponent

    std::uint64_t magnitude;
    if (shift >= 0) {
        if (shift > 10) return negative ? bottom : top;  // at least 2^63, past every limit
        magnitude = mantissa << shift;
    } else if (shift < -53) {
        magnitude = 0;  // below one half
    } else {
        const int drop = -shift;
        const std::uint64_t kept = mantissa >> drop;
        const std::uint64_t rest = mantissa - (kept << drop);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        magnitude = kept + ((rest > half || (rest == half && (kept & 1))) ? 1 : 0);
    }
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                        : static_cast<std::int64_t>(magnitude);
    return value < bottom ? bottom : value > top ? top : value;
}

// The stored form of a code: w/8 little-endian bytes, 8 bits offset by 128.
std::vector<std::uint8_t> StoredBytes(std::int64_t code, int bits) {
    if (bits == 8) return {static_cast<std::uint8_t>(code + 128)};
    std::vector<std::uint8_t> out;
    for (int b = 0; b < bits / 8; ++b) out.push_back(static_cast<std::uint8_t>(code >> (8 * b)));
    return out;
}

std::int64_t DecodeAt(const std::vector<std::uint8_t>& buffer, std::size_t i, int bits) {
    const int bytes = bits / 8;
    std::int64_t v = 0;
    for (int b = 0; b < bytes; ++b) v |= std::int64_t{buffer[i * bytes + b]} << (8 * b);
    if (bits == 8) return v - 128;
    if (v >> (bits - 1)) v -= std::int64_t{1} << bits;
    return v;
}

std::vector<std::uint8_t> BlockOf(const std::vector<double>& samples) {
    std::vector<std::uint8_t> block(samples.size() * 8);
    if (!samples.empty()) std::memcpy(block.data(), samples.data(), block.size());
    return block;
}

// --- to 32-bit floats ---------------------------------------------------------------------------

// The float a double must become, worked out from its bits in integer arithmetic: 24 significant
// bits for a normal float, fewer below 2^-126 (multiples of 2^-149), nearest with ties to even, an
// infinity past the largest float. NaN gives 0, the documented choice.
std::uint32_t ExactFloatBits(double x) {
    if (std::isnan(x)) return 0;
    std::uint64_t pattern;
    std::memcpy(&pattern, &x, 8);
    const std::uint32_t sign = static_cast<std::uint32_t>(pattern >> 63) << 31;
    const int exponent = static_cast<int>((pattern >> 52) & 0x7FF);
    if (exponent == 0x7FF) return sign | 0x7F800000u;  // infinities
    if (exponent == 0) return sign;                      // zero and double subnormals, far below 2^-150
    const std::uint64_t mantissa = (pattern & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const auto round = [&](int drop) {
        if (drop > 53) return std::uint64_t{0};  // below half the smallest step
        const std::uint64_t kept = mantissa >> drop;
        const std::uint64_t rest = mantissa - (kept << drop);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        return kept + ((rest > half || (rest == half && (kept & 1))) ? 1 : 0);
    };
    int e = exponent - 1023;  // x lies in [2^e, 2^(e+1))
    if (e < -126) {
        // x / 2^-149 rounded: the subnormal's bits; 2^23 of them rounded up are the bits of the
        // smallest normal float.
        return sign | static_cast<std::uint32_t>(round(926 - exponent));
    }
    std::uint64_t kept = round(29);  // 24 of the 53 bits
    if (kept >> 24) {
        kept >>= 1;
        ++e;
    }
    if (e > 127) return sign | 0x7F800000u;
    return sign | static_cast<std::uint32_t>(e + 127) << 23 | static_cast<std::uint32_t>(kept & 0x7FFFFF);
}

using zup::test::Hex;

struct EdgeCase {
    const char* name;
    double x;
    std::vector<std::uint8_t> bytes;
};

void ExpectEdgeCases(int bits, const std::vector<EdgeCase>& cases) {
    for (const EdgeCase& c : cases) {
        auto block = BlockOf({c.x});
        const int result = ConvertSamples(block.data(), 8, bits);
        const std::vector<std::uint8_t> got(block.begin(), block.begin() + bits / 8);
        EXPECT_EQ(result, bits / 8) << bits << "-bit " << c.name;
        EXPECT_EQ(Hex(got.data(), got.size()), Hex(c.bytes.data(), c.bytes.size()))
            << bits << "-bit " << c.name << " (x = " << c.x << ")";
    }
}

TEST(ConvertSamplesEdges, EightBitOffsetBytes) {
    ExpectEdgeCases(8, {
                           {"0.0", 0.0, {128}},
                           {"1.0", 1.0, {255}},
                           {"-1.0", -1.0, {0}},
                           {"0.5", 0.5, {192}},
                           {"-0.5", -0.5, {64}},
                           {"y = 0.5 ties to 0", 0.5 / 128, {128}},
                           {"y = -1.5 ties to -2", -1.5 / 128, {126}},
                           {"+inf", kInf, {255}},
                           {"-inf", -kInf, {0}},
                           {"NaN is silence", std::nan(""), {128}},
                       });
}

TEST(ConvertSamplesEdges, SixteenBit) {
    ExpectEdgeCases(16, {
                            {"0.5", 0.5, StoredBytes(16384, 16)},
                            {"1.0", 1.0, StoredBytes(32767, 16)},
                            {"-1.0", -1.0, StoredBytes(-32768, 16)},
                            {"2.0", 2.0, StoredBytes(32767, 16)},
                            {"y = 0.5", 1.0 / 65536, StoredBytes(0, 16)},
                            {"y = 1.5", 3.0 / 65536, StoredBytes(2, 16)},
                            {"y = 2.5", 5.0 / 65536, StoredBytes(2, 16)},
                            {"y = -0.5", -1.0 / 65536, StoredBytes(0, 16)},
                            {"y = -1.5", -3.0 / 65536, StoredBytes(-2, 16)},
                            {"+inf", kInf, StoredBytes(32767, 16)},
                            {"-inf", -kInf, StoredBytes(-32768, 16)},
                            {"-1e300", -1e300, StoredBytes(-32768, 16)},
                            {"NaN", std::nan(""), StoredBytes(0, 16)},
                        });
}

TEST(ConvertSamplesEdges, TwentyFourBitThreeBytes) {
    ExpectEdgeCases(24, {
                            {"0.5", 0.5, {0x00, 0x00, 0x40}},
                            {"-1.0", -1.0, {0x00, 0x00, 0x80}},
                            {"1.0", 1.0, {0xFF, 0xFF, 0x7F}},
                            {"-1/8388608", -1.0 / 8388608, {0xFF, 0xFF, 0xFF}},
                            {"+inf", kInf, {0xFF, 0xFF, 0x7F}},
                            {"-inf", -kInf, {0x00, 0x00, 0x80}},
                            {"NaN", std::nan(""), {0x00, 0x00, 0x00}},
                        });
}

TEST(ConvertSamplesEdges, ThirtyTwoBit) {
    ExpectEdgeCases(32, {
                            {"0.5", 0.5, StoredBytes(1073741824, 32)},
                            {"1.0", 1.0, StoredBytes(2147483647, 32)},
                            {"-1.0", -1.0, StoredBytes(-2147483648LL, 32)},
                            {"y = 1.5", 1.5 / 2147483648.0, StoredBytes(2, 32)},
                            {"y = 0.5", 0.5 / 2147483648.0, StoredBytes(0, 32)},
                            {"10.0", 10.0, StoredBytes(2147483647, 32)},
                            {"-10.0", -10.0, StoredBytes(-2147483648LL, 32)},
                            {"y = 2^31 - 0.5 ties to 2^31, clamped", (2147483648.0 - 0.5) / 2147483648.0,
                             StoredBytes(2147483647, 32)},
                            {"y = 2^31 - 1.5 ties to even 2^31 - 2", (2147483648.0 - 1.5) / 2147483648.0,
                             StoredBytes(2147483646, 32)},
                            {"+inf", kInf, StoredBytes(2147483647, 32)},
                            {"-inf", -kInf, StoredBytes(-2147483648LL, 32)},
                            {"1e300", 1e300, StoredBytes(2147483647, 32)},
                            {"NaN", std::nan(""), StoredBytes(0, 32)},
                        });
}

// Appends `nominal` doubles spread over a little more than the full scale, then `patterns` doubles of
// random bit patterns (subnormals, infinities and NaNs among them).
void AppendRandomDoubles(std::vector<double>& v, std::mt19937_64& random, int nominal, int patterns) {
    std::uniform_real_distribution<double> spread(-1.25, 1.25);
    for (int i = 0; i < nominal; ++i) v.push_back(spread(random));
    for (int i = 0; i < patterns; ++i) {
        const std::uint64_t pattern = random();
        double x;
        std::memcpy(&x, &pattern, 8);
        v.push_back(x);
    }
}

// Values that probe the rounding rule and the clamp: every tie and its neighbours near zero and
// near both limits, integers and half-integers one ulp off, then random samples and random bit
// patterns (huge, tiny, subnormal, infinite, NaN).
std::vector<double> ProbeValues(int bits) {
    const double scale = std::ldexp(1.0, bits - 1);
    std::vector<double> v;
    const auto around = [&](double y) {
        for (double z : {y, std::nextafter(y, kInf), std::nextafter(y, -kInf)}) v.push_back(z / scale);
    };
    for (int k = -40; k <= 40; ++k) {
        around(k + 0.5);
        around(k);
        around(scale - 1 + k + 0.5);
        around(scale - 1 + k);
        around(-scale + k + 0.5);
        around(-scale + k);
    }
    std::mt19937_64 random(20240517u + bits);
    AppendRandomDoubles(v, random, 60000, 20000);
    for (int i = 0; i < 20000; ++i) {  // exact ties anywhere in range
        const auto k = static_cast<std::int64_t>(random() % (2 * static_cast<std::uint64_t>(scale))) -
                       static_cast<std::int64_t>(scale);
        v.push_back((static_cast<double>(k) + 0.5) / scale);
    }
    return v;
}

TEST(ConvertSamplesRounding, EveryWidthMatchesExactIntegerRounding) {
    for (int bits : kWidths) {
        const std::vector<double> values = ProbeValues(bits);
        auto block = BlockOf(values);
        const int result = ConvertSamples(block.data(), static_cast<std::uint32_t>(block.size()), bits);
        ASSERT_EQ(result, static_cast<int>(values.size() * (bits / 8))) << bits << "-bit";
        int failures = 0;
        for (std::size_t i = 0; i < values.size() && failures < 10; ++i) {
            const std::int64_t expected = ExactCode(values[i], bits);
            const std::int64_t actual = DecodeAt(block, i, bits);
            if (actual != expected) {
                ++failures;
                ADD_FAILURE() << bits << "-bit sample " << i << " x = " << std::hexfloat << values[i]
                              << std::defaultfloat << ": expected " << expected << ", got " << actual;
            }
        }
    }
}

// `samples` at `offset` bytes into a buffer of guard bytes, so that a conversion that writes before
// the block, or beyond the bytes it may write, shows.
struct GuardedBlock {
    static constexpr std::uint8_t kGuard = 0xA5;

    GuardedBlock(const std::vector<double>& samples, std::size_t at)
        : offset(at), bytes(at + samples.size() * 8 + 16, kGuard) {
        if (!samples.empty()) std::memcpy(&bytes[offset], samples.data(), samples.size() * 8);
    }
    void* Data() { return &bytes[offset]; }
    std::vector<std::uint8_t> Out() const { return {bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end()}; }
    // The first byte before the block or past its first `written` bytes that is no longer a guard
    // byte, or npos.
    std::size_t ChangedOutside(std::size_t written) const {
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            const bool inside = b >= offset && b < offset + written;
            if (!inside && bytes[b] != kGuard) return b;
        }
        return std::string::npos;
    }

    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

// Every length from 0 to 70 samples at every misalignment: the vector groups and the one-by-one
// tail must agree, and nothing beyond the block may change.
TEST(ConvertSamplesRounding, LengthsAndAlignmentsGiveTheSameCodes) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> nominal(-1.1, 1.1);
    for (int bits : kWidths) {
        for (std::size_t count = 0; count <= 70; ++count) {
            for (std::size_t offset = 0; offset < 8; ++offset) {
                std::vector<double> samples(count);
                for (double& x : samples) x = nominal(random);
                GuardedBlock block(samples, offset);
                const int result = ConvertSamples(block.Data(), static_cast<std::uint32_t>(count * 8 + 3), bits);
                const std::string where =
                    std::to_string(bits) + "-bit, " + std::to_string(count) + " samples at offset " + std::to_string(offset);
                ASSERT_EQ(result, static_cast<int>(count * (bits / 8))) << where;
                const std::vector<std::uint8_t> out = block.Out();
                for (std::size_t i = 0; i < count; ++i) {
                    ASSERT_EQ(DecodeAt(out, i, bits), ExactCode(samples[i], bits)) << where << ", sample " << i;
                }
                ASSERT_EQ(block.ChangedOutside(count * 8), std::string::npos)
                    << where << ": a byte outside the block changed";
            }
        }
    }
}

TEST(ConvertSamplesBlock, CountsAndUntouchedBytes) {
    struct Case {
        std::uint32_t byteCount;
        int samples;
    };
    for (int bits : kWidths) {
        for (const Case c : {Case{0, 0}, Case{7, 0}, Case{20, 2}, Case{4096, 512}, Case{4095, 511}}) {
            std::vector<std::uint8_t> block(c.byteCount + 8);
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 37 + 1);
            const auto before = block;
            const int result = ConvertSamples(block.data(), c.byteCount, bits);
            EXPECT_EQ(result, c.samples * (bits / 8)) << bits << "-bit, byteCount " << c.byteCount;
            for (std::size_t i = static_cast<std::size_t>(c.samples) * 8; i < block.size(); ++i) {
                ASSERT_EQ(block[i], before[i]) << bits << "-bit, byteCount " << c.byteCount
                                               << ": byte " << i << " past the last whole sample changed";
            }
        }
    }
}

TEST(ConvertSamplesBlock, OtherWidthsChangeNothingAndReturnZero) {
    const std::vector<double> samples = {0.25, -0.5, 1.0, -1.0};
    for (int bits : {0, 1, 4, 7, 12, 15, 17, 31, 33, 40, 48, 64, -8, -16}) {
        auto block = BlockOf(samples);
        const auto before = block;
        EXPECT_EQ(ConvertSamples(block.data(), static_cast<std::uint32_t>(block.size()), bits), 0)
            << "width " << bits;
        EXPECT_EQ(block, before) << "width " << bits << " changed the block";
    }
    EXPECT_EQ(ConvertSamples(nullptr, 4096, 16), 0);
}

// The host may leave another rounding mode or unmasked exceptions on its thread: the results must
// not change (a NaN must not trap), and the host's state must come back as it was.
TEST(ConvertSamplesRounding, IgnoresAndRestoresTheCallersFloatingPointMode) {
    const unsigned int original = _mm_getcsr();
    const std::vector<double> values = {0.5 / 32768, 1.5 / 32768, 2.5 / 32768, -0.5 / 32768,
                                        -1.5 / 32768, std::nan(""), kInf, -kInf, 0.3, -0.7,
                                        0.1, 0.2, 0.6, 0.9, 0.45, -0.45, 1e300, -1e300};
    for (unsigned int roundingBits : {0x2000u, 0x4000u, 0x6000u}) {  // down, up, toward zero
        for (int bits : kWidths) {
            const unsigned int callers = (original & ~0x7F80u) | roundingBits;  // all exceptions unmasked
            auto block = BlockOf(values);
            _mm_setcsr(callers);
            const int result = ConvertSamples(block.data(), static_cast<std::uint32_t>(block.size()), bits);
            const unsigned int after = _mm_getcsr();
            _mm_setcsr(original);
            EXPECT_EQ(after, callers) << "MXCSR not restored, " << bits << "-bit";
            ASSERT_EQ(result, static_cast<int>(values.size() * (bits / 8)));
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(DecodeAt(block, i, bits), ExactCode(values[i], bits))
                    << bits << "-bit, rounding bits " << std::hex << roundingBits << std::dec
                    << ", x = " << values[i];
            }
        }
    }
}

std::uint32_t FloatBitsAt(const std::vector<std::uint8_t>& buffer, std::size_t i) {
    std::uint32_t bits;
    std::memcpy(&bits, &buffer[i * 4], 4);
    return bits;
}

std::string FloatHex(std::uint32_t bits) { return Hex(&bits, 4); }

TEST(ConvertSamplesToFloat, Edges) {
    const auto p2 = [](int e) { return std::ldexp(1.0, e); };
    struct Case {
        const char* name;
        double x;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"0.5", 0.5, 0x3F000000},
        {"1.0", 1.0, 0x3F800000},
        {"-1.0", -1.0, 0xBF800000},
        {"0.1 rounds to nearest", 0.1, 0x3DCCCCCD},
        {"2.0 is not clamped", 2.0, 0x40000000},
        {"1 + 2^-24 ties to even 1.0", 1 + p2(-24), 0x3F800000},
        {"1 + 3 * 2^-24 ties to even 1 + 2^-22", 1 + 3 * p2(-24), 0x3F800002},
        {"just above the tie rounds up", 1 + p2(-24) + p2(-52), 0x3F800001},
        {"the largest float", std::ldexp(0xFFFFFF, 104), 0x7F7FFFFF},
        {"just below the tie above it", p2(128) - p2(103) - p2(75), 0x7F7FFFFF},
        {"the tie above it overflows to infinity", p2(128) - p2(103), 0x7F800000},
        {"1e300", 1e300, 0x7F800000},
        {"-1e300", -1e300, 0xFF800000},
        {"+inf", kInf, 0x7F800000},
        {"-inf", -kInf, 0xFF800000},
        {"the smallest subnormal", p2(-149), 0x00000001},
        {"half of it ties to even 0", p2(-150), 0x00000000},
        {"one and a half of it ties to even 2", 3 * p2(-150), 0x00000002},
        {"just above half of it", p2(-150) + p2(-200), 0x00000001},
        {"1e-40 stays subnormal", 1e-40, 0x000116C2},
        {"-1e-40", -1e-40, 0x800116C2},
        {"the tie below 2^-126 rounds up to it", p2(-126) - p2(-150), 0x00800000},
        {"a double subnormal", std::numeric_limits<double>::denorm_min(), 0x00000000},
        {"a negative double subnormal", -std::numeric_limits<double>::denorm_min(), 0x80000000},
        {"-0.0", -0.0, 0x80000000},
        {"NaN is silence", std::nan(""), 0x00000000},
        {"-NaN is silence", -std::nan(""), 0x00000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatHex(ExactFloatBits(c.x)), FloatHex(c.bits)) << "the test's own rule, " << c.name;
        auto block = BlockOf({c.x});
        EXPECT_EQ(ConvertSamplesToFloat(block.data(), 8), 4) << c.name;
        EXPECT_EQ(FloatHex(FloatBitsAt(block, 0)), FloatHex(c.bits)) << c.name << " (x = " << std::hexfloat << c.x << ")";
    }
}

// Ties and their neighbours at every float exponent, the subnormal floats, the edges of the range,
// random samples and random bit patterns.
std::vector<double> FloatProbeValues() {
    std::vector<double> v;
    for (int e = -155; e <= 129; ++e) {
        const double step = std::ldexp(1.0, (e < -126 ? -149 : e - 23));
        for (double base : {std::ldexp(1.0, e), std::ldexp(1.5, e), std::ldexp(1.0, e) + step}) {
            for (double y : {base, base + step / 2, base - step / 2, base + step / 2 + step}) {
                for (double z : {y, std::nextafter(y, kInf), std::nextafter(y, -kInf)}) {
                    v.push_back(z);
                    v.push_back(-z);
                }
            }
        }
    }
    std::mt19937_64 random(4104);
    AppendRandomDoubles(v, random, 40000, 40000);
    return v;
}

// The host may leave any rounding mode, unmasked exceptions, flush-to-zero or denormals-are-zero on
// its thread: the floats stay those of rounding to nearest, subnormals included, and the host gets
// its own state back.
TEST(ConvertSamplesToFloat, MatchesExactRoundingUnderEveryCallersMode) {
    const unsigned int original = _mm_getcsr();
    const std::vector<double> values = FloatProbeValues();
    struct Mode {
        const char* name;
        unsigned int bits;  // of MXCSR's controls, 0xFFC0
    };
    const Mode modes[] = {
        {"nearest, all masked", 0x1F80},
        {"down, unmasked", 0x2000},
        {"up, unmasked", 0x4000},
        {"toward zero, unmasked", 0x6000},
        {"nearest, masked, flush-to-zero", 0x1F80 | 0x8000},
        {"nearest, masked, denormals-are-zero", 0x1F80 | 0x0040},
        {"up, masked, both", 0x5F80 | 0x8040},
    };
    for (const Mode& mode : modes) {
        const unsigned int callers = (original & ~0xFFC0u) | mode.bits;
        auto block = BlockOf(values);
        _mm_setcsr(callers);
        const int result = ConvertSamplesToFloat(block.data(), static_cast<std::uint32_t>(block.size()));
        const unsigned int after = _mm_getcsr();
        _mm_setcsr(original);
        EXPECT_EQ(after, callers) << mode.name << ": MXCSR not restored";
        ASSERT_EQ(result, static_cast<int>(values.size() * 4)) << mode.name;
        int failures = 0;
        for (std::size_t i = 0; i < values.size() && failures < 10; ++i) {
            const std::uint32_t expected = ExactFloatBits(values[i]);
            const std::uint32_t actual = FloatBitsAt(block, i);
            if (actual != expected) {
                ++failures;
                ADD_FAILURE() << mode.name << ", sample " << i << " x = " << std::hexfloat << values[i]
                              << std::defaultfloat << ": expected " << FloatHex(expected) << ", got "
                              << FloatHex(actual);
            }
        }
    }
}

// Every length from 0 to 70 samples at every misalignment, with a partial sample after the last:
// the vector groups and the tail agree, the count is 4 per whole sample, and nothing beyond the
// output of the whole samples is written past the block.
TEST(ConvertSamplesToFloat, LengthsAlignmentsAndUntouchedBytes) {
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> nominal(-1.1, 1.1);
    for (std::size_t count = 0; count <= 70; ++count) {
        for (std::size_t offset = 0; offset < 8; ++offset) {
            std::vector<double> samples(count);
            for (double& x : samples) x = nominal(random);
            GuardedBlock block(samples, offset);
            const int result = ConvertSamplesToFloat(block.Data(), static_cast<std::uint32_t>(count * 8 + 3));
            const std::string where = std::to_string(count) + " samples at offset " + std::to_string(offset);
            ASSERT_EQ(result, static_cast<int>(count * 4)) << where;
            const std::vector<std::uint8_t> out = block.Out();
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(FloatBitsAt(out, i), ExactFloatBits(samples[i])) << where << ", sample " << i;
            }
            ASSERT_EQ(block.ChangedOutside(count * 8), std::string::npos)
                << where << ": a byte outside the whole samples changed";
        }
    }
    EXPECT_EQ(ConvertSamplesToFloat(nullptr, 4096), 0);
}

}  // namespace
