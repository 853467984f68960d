// Input throughput of ConvertSamples per width and block size, beside the memory limit (memcpy of
// the same block), a plain per-sample loop and libswresample's double-to-integer conversion.
// Ends with a table of GB/s and of the ratio to libswresample.
//
// Every contender gets the same block fresh before each timed pass (the conversion is in place, so
// its input must be laid down again); only the pass itself is timed. Small blocks are timed in
// batches so that the clock's own cost stays small beside the work.

#include "audio/ConvertSamples.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidths[] = {8, 16, 24, 32};
constexpr std::size_t kBlockSizes[] = {4 << 10, 64 << 10, 16 << 20};

// Blocks of up to 16 KiB are timed four at a time, still within the first-level cache.
std::size_t BatchFor(std::size_t blockBytes) { return blockBytes <= (16u << 10) ? 4 : 1; }

// Samples as a decoder delivers them, with a few beyond full scale so that the clamp works too.
const std::vector<double>& Source(std::size_t count) {
    static std::map<std::size_t, std::vector<double>> cache;
    auto& v = cache[count];
    if (v.empty()) {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> dist(-1.05, 1.05);
        v.resize(count);
        for (double& x : v) x = dist(random);
    }
    return v;
}

// The straightforward per-sample conversion: nearbyint, clamp, store.
template <int Bits>
void ReferenceLoop(void* samples, std::uint32_t byteCount) {
    auto* block = static_cast<unsigned char*>(samples);
    const double scale = std::ldexp(1.0, Bits - 1);
    const double low = -scale, high = scale - 1;
    const std::size_t count = byteCount / 8;
    for (std::size_t i = 0; i < count; ++i) {
        double x;
        std::memcpy(&x, block + i * 8, 8);
        const double y = std::min(std::max(std::nearbyint(x * scale), low), high);
        const auto v = static_cast<std::int32_t>(y);
        if (Bits == 8) {
            block[i] = static_cast<unsigned char>(v + 128);
        } else {
            for (int b = 0; b < Bits / 8; ++b) {
                block[i * (Bits / 8) + b] = static_cast<unsigned char>(v >> (8 * b));
            }
        }
    }
}

void Reference(void* samples, std::uint32_t byteCount, int bits) {
    switch (bits) {
    case 8: ReferenceLoop<8>(samples, byteCount); break;
    case 16: ReferenceLoop<16>(samples, byteCount); break;
    case 24: ReferenceLoop<24>(samples, byteCount); break;
    case 32: ReferenceLoop<32>(samples, byteCount); break;
    }
}

// libswresample has no packed 24-bit format; 24 bits are measured against its 32-bit output.
AVSampleFormat SwrFormatFor(int bits) {
    switch (bits) {
    case 8: return AV_SAMPLE_FMT_U8;
    case 16: return AV_SAMPLE_FMT_S16;
    default: return AV_SAMPLE_FMT_S32;
    }
}

struct Buffers {
    Buffers(std::size_t blockBytes, std::size_t batch)
        : blockBytes(blockBytes), work(batch), out(batch) {
        for (auto& w : work) w.resize(blockBytes / 8);
        for (auto& o : out) o.resize(blockBytes);
    }
    void Refresh() {
        const auto& src = Source(blockBytes / 8);
        for (auto& w : work) std::memcpy(w.data(), src.data(), blockBytes);
    }
    std::size_t blockBytes;
    std::vector<std::vector<double>> work;
    std::vector<std::vector<unsigned char>> out;
};

template <class Pass>
void Measure(benchmark::State& state, std::size_t blockBytes, Pass pass) {
    Buffers buffers(blockBytes, BatchFor(blockBytes));
    for (auto _ : state) {
        buffers.Refresh();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t b = 0; b < buffers.work.size(); ++b) {
            pass(buffers.work[b].data(), buffers.out[b].data());
        }
        benchmark::ClobberMemory();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffers.work.size() *
                                                      blockBytes));
}

void BM_Memcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    Measure(state, bytes, [&](double* in, unsigned char* out) { std::memcpy(out, in, bytes); });
}

void BM_ConvertSamples(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(1));
    const int bits = static_cast<int>(state.range(0));
    Measure(state, bytes, [&](double* in, unsigned char*) {
        benchmark::DoNotOptimize(ConvertSamples(in, static_cast<std::uint32_t>(bytes), bits));
    });
}

void BM_Reference(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(1));
    const int bits = static_cast<int>(state.range(0));
    Measure(state, bytes, [&](double* in, unsigned char*) {
        Reference(in, static_cast<std::uint32_t>(bytes), bits);
    });
}

void BM_Swresample(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(1));
    const int bits = static_cast<int>(state.range(0));
    const int count = static_cast<int>(bytes / 8);
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr, &mono, SwrFormatFor(bits), 44100, &mono, AV_SAMPLE_FMT_DBL,
                            44100, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        state.SkipWithError("libswresample would not initialise");
        swr_free(&swr);
        return;
    }
    int converted = count;
    Measure(state, bytes, [&](double* in, unsigned char* out) {
        const auto* inPlanes = reinterpret_cast<const std::uint8_t*>(in);
        std::uint8_t* outPlanes = out;
        const int n = swr_convert(swr, &outPlanes, count, &inPlanes, count);
        if (n != count) converted = n;
    });
    swr_free(&swr);
    if (converted != count) state.SkipWithError("libswresample held samples back");
}

void Register() {
    for (std::size_t size : kBlockSizes) {
        benchmark::RegisterBenchmark("memcpy", BM_Memcpy)->Arg(size)->UseManualTime();
    }
    for (int bits : kWidths) {
        for (std::size_t size : kBlockSizes) {
            const auto args = std::vector<std::int64_t>{bits, static_cast<std::int64_t>(size)};
            benchmark::RegisterBenchmark("ConvertSamples", BM_ConvertSamples)->Args(args)->UseManualTime();
            benchmark::RegisterBenchmark("reference", BM_Reference)->Args(args)->UseManualTime();
            benchmark::RegisterBenchmark("swresample", BM_Swresample)->Args(args)->UseManualTime();
        }
    }
}

// Keeps the console output and remembers each run's throughput for the table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value / 1e9;
        }
    }

    void PrintTable() const {
        std::printf("\nInput throughput in GB/s (ratio to libswresample in brackets)\n\n");
        std::printf("| width | block | memcpy | ConvertSamples | reference loop | libswresample |"
                    " ConvertSamples / memcpy |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (int bits : kWidths) {
            for (std::size_t size : kBlockSizes) {
                const std::string args = std::to_string(bits) + "/" + std::to_string(size);
                const double mem = Rate("memcpy/" + std::to_string(size));
                const double ours = Rate("ConvertSamples/" + args);
                const double ref = Rate("reference/" + args);
                const double swr = Rate("swresample/" + args);
                std::printf("| %d%s | %s | %.1f | %.1f (%.2fx) | %.1f (%.2fx) | %.1f | %.0f %% |\n",
                            bits, bits == 24 ? "*" : "", SizeText(size).c_str(), mem, ours,
                            ours / swr, ref, ref / swr, swr, 100.0 * ours / mem);
            }
        }
        std::printf("\n* libswresample has no packed 24-bit format: compared with its 32-bit output.\n");
    }

private:
    double Rate(const std::string& name) const {
        const auto it = rates_.find(name + "/manual_time");
        return it == rates_.end() ? NAN : it->second;
    }
    static std::string SizeText(std::size_t size) {
        return size >= (1u << 20) ? std::to_string(size >> 20) + " MiB"
                                  : std::to_string(size >> 10) + " KiB";
    }
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Register();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
