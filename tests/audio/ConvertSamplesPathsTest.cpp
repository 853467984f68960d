// Every conversion path this machine can run against the SSE2 path, byte for byte, at every integer
// width and to floats: whole buffers (what lies before the block, the block, guard bytes after it)
// over every byte count, at unaligned offsets and under the callers' floating-point modes.
#include "HexBytes.h"
#include "audio/ConvertSamplesPaths.h"
#include "audio/ConvertSamples.h"

#include <gtest/gtest.h>

#include <emmintrin.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace zup;

namespace {

// The integer widths, and kFloat for the conversion to floats.
constexpr int kFloat = 0;
constexpr int kKinds[] = {8, 16, 24, 32, kFloat};

int ConvertWith(const ConvertPath& path, unsigned char* block, std::uint32_t byteCount, int kind) {
    return kind == kFloat ? path.toFloat(block, byteCount) : path.convert(block, byteCount, kind);
}
std::string KindName(int kind) { return kind == kFloat ? "float" : std::to_string(kind) + "-bit"; }
std::size_t OutputBytes(int kind) { return kind == kFloat ? 4 : static_cast<std::size_t>(kind) / 8; }
constexpr std::uint32_t kMaxByteCount = 3000;
constexpr std::size_t kGuardBytes = 64;
// Byte misalignments and 8-byte steps that straddle the 16-, 32- and 64-byte boundaries (8 and 40
// past a line leave 7 and 3 samples before the next).
constexpr std::size_t kOffsets[] = {0, 1, 3, 8, 13, 36, 40};

// Every byte count up to kMaxByteCount, then blocks beyond the first-level cache (32 KiB and
// more), which a path may read from their first cache line on: one sample short of 32 KiB, 32 KiB,
// and more with a tail and a partial sample.
std::vector<std::uint32_t> ByteCounts() {
    std::vector<std::uint32_t> counts;
    for (std::uint32_t n = 0; n <= kMaxByteCount; ++n) counts.push_back(n);
    for (std::uint32_t n : {32760u, 32768u, 40000u + 8 * 37 + 5}) counts.push_back(n);
    return counts;
}

std::uint64_t BitsOf(double x) {
    std::uint64_t pattern;
    std::memcpy(&pattern, &x, 8);
    return pattern;
}

// Samples that probe every rule, shuffled so that each block and each tail gets a mix: for every
// width the exact ties and their neighbours near zero and at both limits, the limits themselves,
// ties between neighbouring floats (subnormal ones and at the top of their range too),
// values far out of range, both infinities, quiet and signalling NaNs of both signs, zeros,
// subnormals, then random samples and random bit patterns. Kept as bit patterns: in a 32-bit
// build a double may pass through the x87 stack, which would quieten a signalling NaN.
std::vector<std::uint64_t> ProbePool() {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<std::uint64_t> v;
    const auto add = [&v](double x) { v.push_back(BitsOf(x)); };
    for (int bits : {8, 16, 24, 32}) {
        const double scale = std::ldexp(1.0, bits - 1);
        for (double base : {0.0, scale - 1, -scale}) {
            for (int k = -6; k <= 6; ++k) {
                for (double y : {base + k, base + k + 0.5}) {
                    add(y / scale);
                    add(std::nextafter(y, kInf) / scale);
                    add(std::nextafter(y, -kInf) / scale);
                }
            }
        }
        for (double y : {scale, -scale - 1, 2 * scale, -2 * scale, scale + 0.5, -scale - 0.5}) add(y / scale);
    }
    for (double x : {1.0, -1.0, 2.0, -2.0, 1e10, -1e10, 1e300, -1e300,
                     std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), kInf,
                     -kInf, 0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                     -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                     -std::numeric_limits<double>::min()}) {
        add(x);
    }
    // Floats: ties between neighbours near 1, in the subnormal range and at the top of the range.
    for (int e : {-150, -149, -140, -127, -126, -24, 0, 127}) {
        const double step = std::ldexp(1.0, e < -126 ? -149 : e - 23);
        for (double y : {std::ldexp(1.0, e) + step / 2, std::ldexp(1.0, e) + 1.5 * step, std::ldexp(1.0, e) - step / 2}) {
            add(y);
            add(-y);
        }
    }
    add(std::ldexp(1.0, 128) - std::ldexp(1.0, 103));
    add(1e-40);
    for (std::uint64_t subnormal : {0x000FFFFFFFFFFFFFull, 0x800FFFFFFFFFFFFFull, 0x0000000000000001ull,
                                    0x8000000000000001ull, 0x0008000000000000ull}) {
        v.push_back(subnormal);
    }
    for (std::uint64_t nan : {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FFFFFFFFFFFFFFFull,
                              0xFFFFFFFFFFFFFFFFull, 0x7FF0000000000001ull, 0xFFF0000000000001ull,
                              0x7FF4000000000000ull, 0xFFF7FFFFFFFFFFFFull}) {
        for (int copies = 0; copies < 4; ++copies) v.push_back(nan);
    }
    std::mt19937_64 random(1606);
    std::uniform_real_distribution<double> nominal(-1.2, 1.2);
    for (int i = 0; i < 1500; ++i) add(nominal(random));
    for (int i = 0; i < 1500; ++i) v.push_back(random());
    std::shuffle(v.begin(), v.end(), random);
    return v;
}

// Samples as a decoder delivers them, all within (-2, 2), where a path may take a shorter way than
// the clamp: for every width the ties and their neighbours at zero, at both limits and beyond
// them, values just below 2, zeros and subnormals, then random samples; and among them outliers
// (2 itself, an infinity, a NaN, a huge value) at gaps from 7 to 1000 samples, so that runs with
// none, one and several meet every position of a path's groups and of its longer stretches.
std::vector<std::uint64_t> BelowTwoPool() {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<std::uint64_t> v;
    const auto add = [&v](double x) {
        if (std::fabs(x) < 2) v.push_back(BitsOf(x));
    };
    for (int bits : {8, 16, 24, 32}) {
        const double scale = std::ldexp(1.0, bits - 1);
        for (double base : {0.0, scale - 1, -scale, 1.5 * scale, -1.5 * scale, 2 * scale - 1}) {
            for (int k = -6; k <= 6; ++k) {
                for (double y : {base + k, base + k + 0.5}) {
                    add(y / scale);
                    add(std::nextafter(y, kInf) / scale);
                    add(std::nextafter(y, -kInf) / scale);
                }
            }
        }
    }
    for (double x : {std::nextafter(2.0, 0.0), -std::nextafter(2.0, 0.0), 1.0, -1.0, 0.0, -0.0,
                     std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                     std::numeric_limits<double>::min(), -std::numeric_limits<double>::min()}) {
        add(x);
    }
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> nominal(-1.99, 1.99);
    while (v.size() < 3600) add(nominal(random));
    std::shuffle(v.begin(), v.end(), random);
    const std::uint64_t outliers[] = {BitsOf(2.0), BitsOf(-2.0), BitsOf(kInf), BitsOf(-kInf), BitsOf(1e300),
                                      BitsOf(-1e300), 0x7FF8000000000000ull, 0xFFF0000000000001ull};
    const std::size_t gaps[] = {97, 13, 300, 41, 520, 7, 700, 160, 1000};
    std::size_t at = 0;
    for (std::size_t i = 0; at < v.size(); at += gaps[i % std::size(gaps)], ++i) {
        v[at] = outliers[i % std::size(outliers)];
    }
    return v;
}

struct CallersMode {
    const char* name;
    unsigned int mxcsr;
};

// The callers' modes, each with every exception unmasked but the last: a NaN must not trap.
constexpr CallersMode kModes[] = {
    {"nearest, all masked", 0x1F80},
    {"down, unmasked", 0x2000},
    {"up, unmasked", 0x4000},
    {"toward zero, unmasked", 0x6000},
    {"toward zero, masked, DAZ and FTZ", 0x7F80 | 0x0040 | 0x8000},
};

// A buffer of offset + byteCount + guard bytes, 64-byte aligned: filler, then the samples from
// the pool at `first` (as many whole and partial doubles as the byte count takes, round the pool
// again where it ends), then filler.
class Buffer {
public:
    Buffer(const std::vector<std::uint64_t>& pool, std::size_t first, std::size_t offset, std::uint32_t byteCount)
        : storage_(offset + byteCount + kGuardBytes + 64), offset_(offset), byteCount_(byteCount) {
        const auto misalign = reinterpret_cast<std::uintptr_t>(storage_.data()) % 64;
        start_ = misalign ? 64 - misalign : 0;
        for (std::size_t i = 0; i < size(); ++i) bytes()[i] = static_cast<unsigned char>(0xA5 ^ (i * 29));
        const auto* from = reinterpret_cast<const unsigned char*>(pool.data());
        for (std::size_t done = 0; done < byteCount;) {
            const std::size_t at = (first * 8 + done) % (pool.size() * 8);
            const std::size_t n = std::min<std::size_t>(byteCount - done, pool.size() * 8 - at);
            std::memcpy(block() + done, from + at, n);
            done += n;
        }
    }
    unsigned char* bytes() { return storage_.data() + start_; }
    const unsigned char* bytes() const { return storage_.data() + start_; }
    unsigned char* block() { return bytes() + offset_; }
    std::size_t size() const { return offset_ + byteCount_ + kGuardBytes; }

private:
    std::vector<unsigned char> storage_;
    std::size_t start_ = 0;
    std::size_t offset_;
    std::uint32_t byteCount_;
};

using zup::test::Hex;

class ConvertPathTest : public testing::TestWithParam<std::size_t> {
protected:
    const ConvertPath& path() const { return kConvertPaths[GetParam()]; }
};

TEST_P(ConvertPathTest, GivesTheBytesOfTheSse2Path) {
    const ConvertPath& reference = kConvertPaths[0];
    if (!path().supportedHere()) {
        GTEST_SKIP() << path().name << " is not supported by this processor and operating system";
    }
    const unsigned int original = _mm_getcsr();
    int failures = 0;
    const struct {
        const char* name;
        std::vector<std::uint64_t> samples;
    } pools[] = {{"probes", ProbePool()}, {"below 2", BelowTwoPool()}};
    const std::vector<std::uint32_t> byteCounts = ByteCounts();
    for (const auto& [poolName, pool] : pools) {
        ASSERT_GT(pool.size() * 8, kMaxByteCount + 8);
        for (const CallersMode& mode : kModes) {
            const unsigned int callers = (original & ~0xFFC0u) | mode.mxcsr;
            for (int kind : kKinds) {
                for (std::uint32_t byteCount : byteCounts) {
                    for (std::size_t offset : kOffsets) {
                        // A different stretch of the pool for each case, so every value reaches the tail.
                        const std::size_t first =
                            (byteCount * 131 + offset * 17 + kind) % (pool.size() - kMaxByteCount / 8 - 1);
                        Buffer expected(pool, first, offset, byteCount);
                        Buffer actual(pool, first, offset, byteCount);
                        _mm_setcsr(callers);
                        const int expectedCount = ConvertWith(reference, expected.block(), byteCount, kind);
                        const int actualCount = ConvertWith(path(), actual.block(), byteCount, kind);
                        const unsigned int after = _mm_getcsr();
                        _mm_setcsr(original);
                        const std::string where = std::string(path().name) + ", " + KindName(kind) + ", " +
                                                  std::to_string(byteCount) + " bytes at offset " +
                                                  std::to_string(offset) + ", " + mode.name + ", " + poolName;
                        // The exception flags (bits 0-5) may gather; the controls must come back as they were.
                        ASSERT_EQ(after & ~0x3Fu, callers & ~0x3Fu) << where << ": the caller's MXCSR was not restored";
                        ASSERT_EQ(actualCount, expectedCount) << where;
                        const unsigned char* e = expected.bytes();
                        const unsigned char* a = actual.bytes();
                        if (std::memcmp(e, a, expected.size()) == 0) continue;
                        const std::size_t at = static_cast<std::size_t>(
                            std::mismatch(e, e + expected.size(), a).first - e);
                        const std::size_t inBlock = at - offset;  // wraps below the block
                        std::string what;
                        if (at < offset) {
                            what = "before the block";
                        } else if (inBlock >= byteCount) {
                            what = "in the guard bytes after the block";
                        } else if (inBlock >= static_cast<std::size_t>(expectedCount)) {
                            what = "past the output, inside the block";
                        } else {
                            const std::size_t sample = inBlock / OutputBytes(kind);
                            what = "sample " + std::to_string(sample) + ", x bits " +
                                   Hex(&pool[(first + sample) % pool.size()], 8);
                        }
                        ADD_FAILURE() << where << ": byte " << at << " differs, " << what << ": SSE2 "
                                      << Hex(e + at, std::min<std::size_t>(8, expected.size() - at)) << ", "
                                      << path().name << " "
                                      << Hex(a + at, std::min<std::size_t>(8, expected.size() - at));
                        if (++failures == 10) return;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, ConvertPathTest, testing::Range<std::size_t>(1, kConvertPathCount),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             std::string name = kConvertPaths[info.param].name;
                             name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
                                        name.end());
                             return name;
                         });

TEST(ConvertPathChoice, TheNewestSupportedPathIsChosenAndUsed) {
    std::size_t newest = 0;
    for (std::size_t i = 0; i < kConvertPathCount; ++i) {
        if (kConvertPaths[i].supportedHere()) newest = i;
    }
    EXPECT_TRUE(kConvertPaths[0].supportedHere()) << "SSE2 runs everywhere";
    EXPECT_STREQ(ChosenConvertPath().name, kConvertPaths[newest].name);
    // ConvertSamples goes through the chosen path: its first call leaves the same bytes.
    const double samples[] = {0.25, -0.5, 1.5 / 32768, std::nan("")};
    double viaExport[4], viaPath[4];
    std::memcpy(viaExport, samples, sizeof samples);
    std::memcpy(viaPath, samples, sizeof samples);
    EXPECT_EQ(ConvertSamples(viaExport, sizeof samples, 24), 12);
    EXPECT_EQ(ChosenConvertPath().convert(viaPath, sizeof samples, 24), 12);
    EXPECT_EQ(std::memcmp(viaExport, viaPath, sizeof samples), 0);
    // And so does ConvertSamplesToFloat.
    std::memcpy(viaExport, samples, sizeof samples);
    std::memcpy(viaPath, samples, sizeof samples);
    EXPECT_EQ(ConvertSamplesToFloat(viaExport, sizeof samples), 16);
    EXPECT_EQ(ChosenConvertPath().toFloat(viaPath, sizeof samples), 16);
    EXPECT_EQ(std::memcmp(viaExport, viaPath, sizeof samples), 0);
}

}  // namespace
