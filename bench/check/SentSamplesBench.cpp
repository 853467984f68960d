// sent_samples_bench.exe [ROUNDS]: what the check of a run's samples costs while it feeds the
// encoder. One minute of audio at 44.1 kHz stereo (8, 16 and 24 bits) handed to SentSamples in blocks
// of 4096 frames as a run does, with the MD5 (BCrypt's, under Wine), beside a count alone (float
// samples, no MD5) and beside memcpy of the same blocks, taking turns round by round. Prints the
// median milliseconds per minute of audio and the MD5's throughput.
#include "audio/SentSamples.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

using namespace zup;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

WAVEFORMATEX Format(WORD bits, WORD tag) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(2 * bits / 8);
    f.nAvgBytesPerSec = 44100 * f.nBlockAlign;
    return f;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? std::max(1, static_cast<int>(std::wcstol(argv[1], nullptr, 10))) : 15;
    constexpr std::size_t kFrames = 44100 * 60;
    constexpr std::size_t kBlockFrames = 4096;
    std::printf("bits | MD5 and count (ms/min) | count alone (ms/min) | memcpy (ms/min) | MD5 MB/s\n");
    for (WORD bits : {WORD{8}, WORD{16}, WORD{24}}) {
        const WAVEFORMATEX pcm = Format(bits, WAVE_FORMAT_PCM);
        const WAVEFORMATEX floats = Format(32, WAVE_FORMAT_IEEE_FLOAT);
        const std::size_t block = kBlockFrames * pcm.nBlockAlign;
        std::vector<char> audio(kFrames * pcm.nBlockAlign);
        for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 2654435761u >> 13);
        std::vector<char> copy(block);
        std::vector<double> md5, count, memcpys;
        unsigned sink = 0;
        for (int r = 0; r < rounds; ++r) {
            auto t = Clock::now();
            SentSamples withMd5(pcm);
            for (std::size_t at = 0; at < audio.size(); at += block)
                withMd5.Add(audio.data() + at, std::min(block, audio.size() - at));
            Md5::Digest digest{};
            sink += withMd5.TakeMd5(digest) ? digest[0] : 0;
            md5.push_back(Ms(t));

            t = Clock::now();
            SentSamples counted(floats);  // no MD5 for floats: the count alone
            for (std::size_t at = 0; at < audio.size(); at += block)
                counted.Add(audio.data() + at, std::min(block, audio.size() - at));
            sink += static_cast<unsigned>(counted.Frames());
            count.push_back(Ms(t));

            t = Clock::now();
            for (std::size_t at = 0; at < audio.size(); at += block) {
                std::memcpy(copy.data(), audio.data() + at, std::min(block, audio.size() - at));
                sink += static_cast<unsigned char>(copy[0]);
            }
            memcpys.push_back(Ms(t));
        }
        const double m = Median(md5);
        std::printf("%4u | %22.2f | %20.3f | %15.2f | %8.0f\n", bits, m, Median(count), Median(memcpys),
                    audio.size() / 1e6 / (m / 1000));
        if (sink == 1) std::printf(" ");
    }
    return 0;
}
