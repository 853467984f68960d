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

using zup_test::Hex;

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
    std::uniform_real_distribution<double> nominal(-1.25, 1.25);
    for (int i = 0; i < 60000; ++i) v.push_back(nominal(random));
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t pattern = random();
        double x;
        std::memcpy(&x, &pattern, 8);
        v.push_back(x);
    }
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
                std::vector<std::uint8_t> buffer(offset + count * 8 + 16, 0xA5);
                if (count) std::memcpy(&buffer[offset], samples.data(), count * 8);
                const int result = ConvertSamples(&buffer[offset],
                                                  static_cast<std::uint32_t>(count * 8 + 3), bits);
                ASSERT_EQ(result, static_cast<int>(count * (bits / 8)))
                    << bits << "-bit, " << count << " samples at offset " << offset;
                const std::vector<std::uint8_t> out(buffer.begin() + offset, buffer.end());
                for (std::size_t i = 0; i < count; ++i) {
                    ASSERT_EQ(DecodeAt(out, i, bits), ExactCode(samples[i], bits))
                        << bits << "-bit, " << count << " samples at offset " << offset << ", sample " << i;
                }
                for (std::size_t b = offset + count * 8; b < buffer.size(); ++b) {
                    ASSERT_EQ(buffer[b], 0xA5) << bits << "-bit, " << count << " samples at offset "
                                               << offset << ": byte " << b << " beyond the block changed";
                }
                for (std::size_t b = 0; b < offset; ++b) ASSERT_EQ(buffer[b], 0xA5) << "byte before the block";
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

}  // namespace
