// Input throughput of the sample conversion: every path this processor runs, beside a read-only pass
// over the same block (the ceiling of a conversion in place, which must read every byte), memcpy of
// it and (in the native build) libswresample's conversion of doubles, per width (and to 32-bit
// floats) and block size, in three states of the processor:
//   clean     no 256- or 512-bit instruction for the last 20 ms; each contender's passes then run
//             one after another, with nothing wide in between (in three runs, taken in turn);
//   after256  a 256-bit instruction and vzeroupper just before each pass, as when a host's decoder
//             has just run (in 32-bit processes legacy-encoded SSE runs slower for a while then);
//   dirty     a 256-bit instruction without vzeroupper just before each pass: upper register
//             halves left in use, as code that forgets vzeroupper leaves them.
// The same source builds natively (x86-64) and for the add-in's i686 target (run under Wine, with
// the add-in's own audio library); bench/audio/run runs both side by side and makes the tables:
//   audio_bench [REPEATS]                  one round: a "rate" line per measurement
//   audio_bench --turns [REPEATS]          rounds, a measurement per line on standard input
//   audio_bench --as NAME ...              names its build NAME in its lines (an earlier revision's)
//   audio_bench --offset BYTES ...         starts every block BYTES (0, 8, ..., 56) past a cache
//                                          line instead of at one
//   audio_bench --report I686 NATIVE [BEFORE]
//                                          the tables from rounds of both builds, and the table
//                                          before and after from the rounds of an earlier i686 build
//
// Each block starts at the same place in a cache line, chosen, never where the heap happens to
// put it: plain 64-byte loads over a block 8 bytes past a line, each spanning two lines, read it at
// little more than half the speed of the same loads over a block on a line at 4 KiB, while the
// conversion slows far less, so their ratio would follow the allocator.
//
// Every contender gets the same block fresh before each timed pass (the conversion is in place, so
// its input must be laid down again, by a plain SSE2 copy that changes no state); only the pass is
// timed, by the time-stamp counter. Outside the clean state the contenders take turns pass by pass,
// so that a disturbance on the shared machine hits them all. Small blocks are timed several at a
// time, still within the first-level cache.

#include "audio/ConvertSamplesPaths.h"
#include "audio/CpuFeatures.h"

#if defined(ZUP_BENCH_SWRESAMPLE)
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}
#endif

#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zup;

namespace {

// The integer widths, and kFloat for the conversion to 32-bit floats.
constexpr int kFloat = 0;
constexpr int kWidths[] = {8, 16, 24, 32, kFloat};
std::string WidthText(int bits) { return bits == kFloat ? "float" : std::to_string(bits); }
constexpr std::size_t kBlockSizes[] = {4 << 10, 64 << 10, 16 << 20};
enum class State { kClean, kAfter256, kDirty };
constexpr State kStates[] = {State::kClean, State::kAfter256, State::kDirty};
const char* NameOf(State state) {
    return state == State::kClean ? "clean" : state == State::kAfter256 ? "after256" : "dirty";
}

#if defined(__x86_64__)
const char* const kBuild = "x86-64";
#else
const char* const kBuild = "i686";
#endif
// The name of a build of an earlier revision of the conversion in the rounds and the report.
const char* const kBefore = "before";
const char* build = kBuild;  // as this process names itself

// Where each block starts: this many bytes past a cache line (--offset).
std::size_t blockOffset = 0;

// `count` blocks of `bytes` each, every one `blockOffset` bytes past a cache line, a line apart.
class Blocks {
public:
    Blocks(std::size_t count, std::size_t bytes)
        : stride_((bytes + 2 * kLine - 1) / kLine * kLine), storage_(count * stride_ + 2 * kLine), count_(count) {}
    std::size_t size() const { return count_; }
    unsigned char* operator[](std::size_t b) {
        const auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
        return reinterpret_cast<unsigned char*>((base + kLine - 1) / kLine * kLine + b * stride_ + blockOffset);
    }

private:
    static constexpr std::size_t kLine = 64;
    std::size_t stride_;
    std::vector<unsigned char> storage_;
    std::size_t count_;
};

// Blocks of up to 16 KiB are timed eight at a time (32 KiB at most, within the first-level cache).
std::size_t BatchFor(std::size_t blockBytes) { return blockBytes <= (16u << 10) ? 8 : 1; }

constexpr int kCleanRuns = 3;

int RepeatsFor(std::size_t blockBytes, int repeats) {
    return blockBytes >= (1u << 20) ? std::max(9, repeats / 5) : repeats;
}

// The assembler takes these whatever the compiler targets; they run only where AVX is there.
void Wide256() { __asm__ volatile("vorps %%ymm7, %%ymm7, %%ymm7" ::: "xmm7"); }
void ZeroUpperHalves() { __asm__ volatile("vzeroupper"); }

// Lays the block down again with legacy SSE2 only, so the copy changes no state of the processor.
void Refresh(double* to, const double* from, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes / 8; i += 2) _mm_storeu_pd(to + i, _mm_loadu_pd(from + i));
}

std::uint64_t Ticks() {
    _mm_lfence();
    const std::uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
}

void SpinFor(std::chrono::milliseconds span) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < span) {
    }
}

// Time-stamp counter ticks per second, measured against the steady clock.
double TicksPerSecond() {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t t0 = Ticks();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(100)) {
    }
    const std::uint64_t t1 = Ticks();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(t1 - t0) / seconds;
}

// Samples as a decoder delivers them, with a few beyond full scale so that the clamp works too.
std::vector<double> Source(std::size_t count) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> dist(-1.05, 1.05);
    std::vector<double> v(count);
    for (double& x : v) x = dist(random);
    return v;
}

// One timed pass over `bytes` of doubles at `in`; `out` is a second buffer for those that need one.
using Pass = void (*)(double* in, unsigned char* out, std::size_t bytes, int bits);

// Each contender costs one call through a pointer: a conversion path its own, the others `pass`.
struct Contender {
    std::string name;
    Pass pass;
    int (*convert)(void* samples, std::uint32_t byteCount, int bitsPerSample) = nullptr;
    int (*toFloat)(void* samples, std::uint32_t byteCount) = nullptr;
};

#if defined(ZUP_BENCH_SWRESAMPLE)
// libswresample has no packed 24-bit format; 24 bits are measured against its 32-bit output.
AVSampleFormat SwrFormatFor(int bits) {
    switch (bits) {
    case 8: return AV_SAMPLE_FMT_U8;
    case 16: return AV_SAMPLE_FMT_S16;
    case kFloat: return AV_SAMPLE_FMT_FLT;
    default: return AV_SAMPLE_FMT_S32;
    }
}

// One converter per width, made once.
class Swresample {
public:
    ~Swresample() {
        for (auto& entry : contexts_) swr_free(&entry.second);
    }
    void Convert(double* in, unsigned char* out, std::size_t bytes, int bits) {
        SwrContext*& swr = contexts_[bits];
        if (!swr) {
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            if (swr_alloc_set_opts2(&swr, &mono, SwrFormatFor(bits), 44100, &mono, AV_SAMPLE_FMT_DBL,
                                    44100, 0, nullptr) < 0 ||
                swr_init(swr) < 0) {
                std::fprintf(stderr, "libswresample would not initialise\n");
                std::exit(1);
            }
        }
        const int count = static_cast<int>(bytes / 8);
        const auto* inPlanes = reinterpret_cast<const std::uint8_t*>(in);
        std::uint8_t* outPlanes = out;
        if (swr_convert(swr, &outPlanes, count, &inPlanes, count) != count) {
            std::fprintf(stderr, "libswresample held samples back\n");
            std::exit(1);
        }
    }

private:
    std::map<int, SwrContext*> contexts_;
};
#endif

// The read-only pass: every byte of the block loaded once with the widest loads there are, four
// loads in flight, folded into a value that is kept, and nothing stored. Its loads start on cache
// lines: over a block that does not, the bytes before the first line and after the last whole one
// are taken by masked loads, since a load that spans two lines costs two.
std::uint32_t readOnlyFold;

__attribute__((target("avx512f"))) void ReadOnlyAvx512(const double* in, std::size_t bytes) {
    const std::size_t count = bytes / 8;
    const std::size_t head = (64 - reinterpret_cast<std::uintptr_t>(in) % 64) % 64 / 8;  // doubles
    __m512i a = _mm512_maskz_loadu_epi64(static_cast<__mmask8>((1u << head) - 1), in);
    __m512i b = _mm512_setzero_si512(), c = b, d = b;
    std::size_t i = head;
    for (; i + 32 <= count; i += 32) {
        a = _mm512_or_si512(a, _mm512_load_si512(in + i));
        b = _mm512_or_si512(b, _mm512_load_si512(in + i + 8));
        c = _mm512_or_si512(c, _mm512_load_si512(in + i + 16));
        d = _mm512_or_si512(d, _mm512_load_si512(in + i + 24));
    }
    for (; i + 8 <= count; i += 8) a = _mm512_or_si512(a, _mm512_load_si512(in + i));
    b = _mm512_or_si512(b, _mm512_maskz_loadu_epi64(static_cast<__mmask8>((1u << (count - i)) - 1), in + i));
    a = _mm512_or_si512(_mm512_or_si512(a, b), _mm512_or_si512(c, d));
    std::uint32_t lanes[16];
    _mm512_storeu_si512(lanes, a);
    readOnlyFold += lanes[0];
}

void ReadOnlySse2(const double* in, std::size_t bytes) {
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    for (std::size_t i = 0; i + 8 <= bytes / 8; i += 8) {
        a = _mm_or_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        b = _mm_or_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 2)));
        c = _mm_or_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4)));
        d = _mm_or_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 6)));
    }
    a = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    readOnlyFold += static_cast<std::uint32_t>(_mm_cvtsi128_si32(a));
}

std::vector<Contender> Contenders() {
    std::vector<Contender> all;
    // The blocks' sizes are multiples of 256 bytes: the SSE2 loop leaves nothing over.
    if (CpuFeaturesHere().avx512) {
        all.push_back({"read-only", [](double* in, unsigned char*, std::size_t bytes, int) {
                           ReadOnlyAvx512(in, bytes);
                       }});
    } else {
        all.push_back({"read-only", [](double* in, unsigned char*, std::size_t bytes, int) {
                           ReadOnlySse2(in, bytes);
                       }});
    }
    all.push_back({"memcpy", [](double* in, unsigned char* out, std::size_t bytes, int) {
                       std::memcpy(out, in, bytes);
                   }});
    for (const ConvertPath& path : kConvertPaths) {
        if (!path.supportedHere()) continue;
        all.push_back({path.name, nullptr, path.convert, path.toFloat});
    }
#if defined(ZUP_BENCH_SWRESAMPLE)
    static Swresample swresample;
    all.push_back({"libswresample", [](double* in, unsigned char* out, std::size_t bytes, int bits) {
                       swresample.Convert(in, out, bytes, bits);
                   }});
#endif
    return all;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One timed pass of contender `c` over the batch, in `state`; seconds.
double TimedPass(const Contender& c, State state, Blocks& work, Blocks& out, const std::vector<double>& source,
                 std::size_t blockBytes, int bits, double ticksPerSecond) {
    for (std::size_t b = 0; b < work.size(); ++b) Refresh(reinterpret_cast<double*>(work[b]), source.data(), blockBytes);
    if (state != State::kClean) Wide256();
    if (state == State::kAfter256) ZeroUpperHalves();
    const std::uint64_t start = Ticks();
    if (c.convert) {
        for (std::size_t b = 0; b < work.size(); ++b) {
            const auto bytes = static_cast<std::uint32_t>(blockBytes);
            bits == kFloat ? c.toFloat(work[b], bytes) : c.convert(work[b], bytes, bits);
        }
    } else {
        for (std::size_t b = 0; b < work.size(); ++b) {
            c.pass(reinterpret_cast<double*>(work[b]), out[b], blockBytes, bits);
        }
    }
    const std::uint64_t stop = Ticks();
    if (state == State::kDirty) ZeroUpperHalves();
    return static_cast<double>(stop - start) / ticksPerSecond;
}

// Every contender's median pass over one block size, width and state: one "rate" line each.
void Measure(const std::vector<Contender>& contenders, std::size_t blockBytes, int bits, State state,
             int repeats, double ticksPerSecond) {
    const std::size_t batch = BatchFor(blockBytes);
    const int passes = RepeatsFor(blockBytes, repeats);
    const std::vector<double> source = Source(blockBytes / 8);
    Blocks work(batch, blockBytes);
    Blocks out(batch, blockBytes);
    std::vector<std::vector<double>> seconds(contenders.size());
    const auto pass = [&](std::size_t c) {
        seconds[c].push_back(TimedPass(contenders[c], state, work, out, source, blockBytes, bits, ticksPerSecond));
    };
    if (state == State::kClean) {
        // The contenders take turns by runs of passes, each run after a quiet spell.
        for (int run = 0; run < kCleanRuns; ++run) {
            for (std::size_t c = 0; c < contenders.size(); ++c) {
                SpinFor(std::chrono::milliseconds(20));
                for (int r = run; r < passes; r += kCleanRuns) pass(c);
            }
        }
    } else {
        for (int r = 0; r < passes; ++r) {
            for (std::size_t c = 0; c < contenders.size(); ++c) pass(c);
        }
    }
    for (std::size_t c = 0; c < contenders.size(); ++c) {
        const double rate = static_cast<double>(batch * blockBytes) / Median(seconds[c]) / 1e9;
        std::printf("rate %s %s %d %zu %s %.3f\n", build, contenders[c].name.c_str(), bits, blockBytes,
                    NameOf(state), rate);
    }
}

// Waits for the go-ahead of a turn: a line on standard input. False at its end.
bool NextTurn() {
    std::fflush(stdout);
    char line[64];
    return std::fgets(line, sizeof line, stdin) != nullptr;
}

// Rounds over every block size, width and state: one round alone; or, taking turns with another
// program, round after round, each measurement when a line arrives on standard input and
// answered by "end", until the input ends.
int RunRounds(int repeats, bool turns) {
    const bool avx = CpuFeaturesHere().avx;
    const double ticksPerSecond = TicksPerSecond();
    const std::vector<Contender> contenders = Contenders();
    // Without AVX there is no 256-bit instruction to run: the clean state alone.
    const std::size_t measurements = std::size(kBlockSizes) * std::size(kWidths) * (avx ? std::size(kStates) : 1);
    std::printf("build %s chosen %s measurements %zu\n", build, ChosenConvertPath().name, measurements);
    do {
        for (std::size_t blockBytes : kBlockSizes) {
            for (int bits : kWidths) {
                for (State state : kStates) {
                    if (state != State::kClean && !avx) continue;
                    if (turns && !NextTurn()) return 0;
                    Measure(contenders, blockBytes, bits, state, repeats, ticksPerSecond);
                    if (turns) std::printf("end\n");
                }
            }
        }
    } while (turns);
    return 0;
}

// The report: medians over the rounds in the files, as ratios.
class Report {
public:
    void Read(const char* file) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string tag, build, name, state;
            int bits = 0;
            std::size_t bytes = 0;
            double rate = 0;
            if (words >> tag && tag == "build" && words >> build >> tag >> name) chosen_[build] = name;
            std::istringstream again(line);
            if (again >> tag >> build >> name >> bits >> bytes >> state >> rate && tag == "rate") {
                rates_[Key(build, name, bits, bytes, state)].push_back(rate);
                if (build == "i686" && name != "read-only" && name != "memcpy" && name != "libswresample" &&
                    std::find(paths_.begin(), paths_.end(), name) == paths_.end()) {
                    paths_.push_back(name);
                }
            }
        }
    }

    void Print() const {
        const std::string best = Chosen("i686");
        std::printf("Input throughput in GB/s of the i686 build under Wine, medians over the rounds; ratios\n"
                    "are medians of the ratios round by round. Chosen path: %s (x86-64: %s). States: clean, after256 (a 256-bit\n"
                    "instruction and vzeroupper just before), dirty (a 256-bit instruction without\n"
                    "vzeroupper just before).\n",
                    best.c_str(), Chosen("x86-64").c_str());
        for (State s : kStates) {
            const std::string state = NameOf(s);
            std::printf("\nState: %s\n\n| width | block | read-only | memcpy |", state.c_str());
            for (const std::string& p : paths_) std::printf(" %s |", p.c_str());
            std::printf(" %s / read-only | %s / memcpy | %s / SSE2 | %s / libswresample | i686 / x86-64 (%s) |"
                        " i686 / x86-64 (SSE2) |\n|---|---|--:|--:|",
                        best.c_str(), best.c_str(), best.c_str(), best.c_str(), best.c_str());
            for (std::size_t i = 0; i < paths_.size() + 6; ++i) std::printf("--:|");
            std::printf("\n");
            for (int bits : kWidths) {
                for (std::size_t bytes : kBlockSizes) {
                    std::printf("| %s%s | %s | %.1f | %.1f |", WidthText(bits).c_str(), bits == 24 ? "*" : "",
                                SizeText(bytes).c_str(), Rate("i686", "read-only", bits, bytes, state),
                                Rate("i686", "memcpy", bits, bytes, state));
                    for (const std::string& p : paths_) std::printf(" %.1f |", Rate("i686", p, bits, bytes, state));
                    const Series ours{"i686", best, bits, bytes, state};
                    std::printf(" %.2f× | %.2f× | %.2f× | %.2f× | %.2f× | %.2f× |\n",
                                Ratio(ours, {"i686", "read-only", bits, bytes, state}),
                                Ratio(ours, {"i686", "memcpy", bits, bytes, state}),
                                Ratio(ours, {"i686", "SSE2", bits, bytes, state}),
                                Ratio(ours, {"x86-64", "libswresample", bits, bytes, state}),
                                Ratio(ours, {"x86-64", best, bits, bytes, state}),
                                Ratio({"i686", "SSE2", bits, bytes, state}, {"x86-64", "SSE2", bits, bytes, state}));
                }
            }
        }
        std::printf("\nEach path's speed after a 256-bit instruction, and with the upper halves left dirty,\n"
                    "as a share of its clean speed (i686 under Wine; x86-64 in brackets)\n\n| width | block |");
        for (const std::string& p : paths_) std::printf(" %s after256 | %s dirty |", p.c_str(), p.c_str());
        std::printf("\n|---|---|");
        for (std::size_t i = 0; i < paths_.size(); ++i) std::printf("--:|--:|");
        std::printf("\n");
        for (int bits : kWidths) {
            for (std::size_t bytes : kBlockSizes) {
                std::printf("| %s | %s |", WidthText(bits).c_str(), SizeText(bytes).c_str());
                for (const std::string& p : paths_) {
                    for (const char* state : {"after256", "dirty"}) {
                        std::printf(" %.2f (%.2f) |", Share("i686", p, bits, bytes, state),
                                    Share("x86-64", p, bits, bytes, state));
                    }
                }
                std::printf("\n");
            }
        }
        std::printf("\ni686 / x86-64 per path and state, lowest and median over widths and blocks:\n");
        for (const std::string& p : paths_) {
            std::printf("  %-8s", p.c_str());
            for (State s : kStates) {
                std::vector<double> ratios;
                for (int bits : kWidths) {
                    for (std::size_t bytes : kBlockSizes) {
                        ratios.push_back(Ratio({"i686", p, bits, bytes, NameOf(s)},
                                               {"x86-64", p, bits, bytes, NameOf(s)}));
                    }
                }
                std::printf("  %s %.2f / %.2f", NameOf(s), *std::min_element(ratios.begin(), ratios.end()),
                            Median(ratios));
            }
            std::printf("\n");
        }
        for (const char* peer : {"read-only", "memcpy"}) {
            std::printf("\n%s / %s of the same build, lowest over widths and blocks:\n", best.c_str(), peer);
            for (const char* build : {"i686", "x86-64"}) {
                std::printf("  %-8s", build);
                for (State s : kStates) {
                    double lowest = INFINITY;
                    for (int bits : kWidths) {
                        for (std::size_t bytes : kBlockSizes) {
                            lowest = std::min(lowest, Ratio({build, Chosen(build), bits, bytes, NameOf(s)},
                                                            {build, peer, bits, bytes, NameOf(s)}));
                        }
                    }
                    std::printf("  %s %.2f", NameOf(s), lowest);
                }
                std::printf("\n");
            }
        }
        if (chosen_.count(kBefore)) PrintBeforeAndAfter();
        std::printf("\n* libswresample has no packed 24-bit format: compared with its 32-bit output.\n"
                    "libswresample is the native x86-64 build's (none is built for i686).\n");
    }

private:
    // The chosen path of the earlier revision's i686 build and of this one, each against the
    // read-only pass of its own process (the two take turns measurement by measurement).
    void PrintBeforeAndAfter() const {
        const std::string before = Chosen(kBefore);
        const std::string after = Chosen("i686");
        std::printf("\nBefore (%s, an earlier revision's i686 build) and after (%s, this one's), each beside the\n"
                    "read-only pass of its own process; GB/s of input, medians over the rounds:\n",
                    before.c_str(), after.c_str());
        for (State s : kStates) {
            const std::string state = NameOf(s);
            std::printf("\nState: %s\n\n| width | block | read-only | before | after | before / read-only |"
                        " after / read-only | after / before | x86-64: after / read-only |\n"
                        "|---|---|--:|--:|--:|--:|--:|--:|--:|\n",
                        state.c_str());
            for (int bits : kWidths) {
                for (std::size_t bytes : kBlockSizes) {
                    const Series was{kBefore, before, bits, bytes, state};
                    const Series now{"i686", after, bits, bytes, state};
                    std::printf("| %s | %s | %.1f | %.1f | %.1f | %.2f× | %.2f× | %.2f× | %.2f× |\n",
                                WidthText(bits).c_str(), SizeText(bytes).c_str(), Rate("i686", "read-only", bits, bytes, state),
                                Rate(kBefore, before, bits, bytes, state), Rate("i686", after, bits, bytes, state),
                                Ratio(was, {kBefore, "read-only", bits, bytes, state}),
                                Ratio(now, {"i686", "read-only", bits, bytes, state}), Ratio(now, was),
                                Ratio({"x86-64", Chosen("x86-64"), bits, bytes, state},
                                      {"x86-64", "read-only", bits, bytes, state}));
                }
            }
        }
    }

    struct Series {
        std::string build;
        std::string name;
        int bits;
        std::size_t bytes;
        std::string state;
    };
    static std::string Key(const std::string& build, const std::string& name, int bits,
                           std::size_t bytes, const std::string& state) {
        return build + " " + name + " " + std::to_string(bits) + " " + std::to_string(bytes) + " " + state;
    }
    double Rate(const std::string& build, const std::string& name, int bits, std::size_t bytes,
                const std::string& state) const {
        const auto it = rates_.find(Key(build, name, bits, bytes, state));
        return it == rates_.end() ? NAN : Median(it->second);
    }
    double Share(const std::string& build, const std::string& name, int bits, std::size_t bytes,
                 const std::string& state) const {
        return Ratio({build, name, bits, bytes, state}, {build, name, bits, bytes, "clean"});
    }
    // The median of the ratios round by round: the rounds of the two builds are taken in turn, so
    // round i of one build is the nearest in time to round i of the other.
    double Ratio(const Series& a, const Series& b) const {
        const auto ia = rates_.find(Key(a.build, a.name, a.bits, a.bytes, a.state));
        const auto ib = rates_.find(Key(b.build, b.name, b.bits, b.bytes, b.state));
        if (ia == rates_.end() || ib == rates_.end()) return NAN;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ia->second.size() && i < ib->second.size(); ++i) {
            ratios.push_back(ia->second[i] / ib->second[i]);
        }
        return ratios.empty() ? NAN : Median(ratios);
    }
    std::string Chosen(const std::string& build) const {
        const auto it = chosen_.find(build);
        return it == chosen_.end() ? "?" : it->second;
    }
    static std::string SizeText(std::size_t size) {
        return size >= (1u << 20) ? std::to_string(size >> 20) + " MiB" : std::to_string(size >> 10) + " KiB";
    }
    std::map<std::string, std::vector<double>> rates_;
    std::map<std::string, std::string> chosen_;
    std::vector<std::string> paths_;
};

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--report") == 0) {
        Report report;
        for (int i = 2; i < argc; ++i) report.Read(argv[i]);
        report.Print();
        return 0;
    }
    int next = 1;
    if (argc > next + 1 && std::strcmp(argv[next], "--as") == 0) {
        build = argv[next + 1];
        next += 2;
    }
    if (argc > next + 1 && std::strcmp(argv[next], "--offset") == 0) {
        blockOffset = static_cast<std::size_t>(std::atoi(argv[next + 1]));
        next += 2;
        if (blockOffset % 8 || blockOffset >= 64) {
            std::fprintf(stderr, "--offset takes 0, 8, ..., 56\n");
            return 2;
        }
    }
    const bool turns = argc > next && std::strcmp(argv[next], "--turns") == 0;
    const int repeats = argc > next + turns ? std::atoi(argv[next + turns]) : 51;
    if (repeats < 1) {
        std::fprintf(stderr, "usage: audio_bench [--as NAME] [--offset BYTES] [--turns] [REPEATS]"
                             " | audio_bench --report I686 NATIVE [BEFORE]\n");
        return 2;
    }
    return RunRounds(repeats, turns);
}
