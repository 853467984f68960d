// Hosts encode several tracks at once, each on its own thread with its own encoder instance. The
// runs must not disturb each other: no encoder may inherit another run's pipe end, the host's
// standard input must be the same afterwards, and nothing may leak.
#include "EncodeHarness.h"
#include "ProcessProbe.h"
#include "RunTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace zup;

namespace zup::test {
namespace {

constexpr int kTracks = 4;
constexpr std::size_t kStreamingHeader = 44;

struct Track {
    int preset;
    std::vector<double> signal;
    std::wstring destination;
    ComPtr<IEncoder> encoder;
    HRESULT result = E_UNEXPECTED;
};

// Runs every track's encode on a thread of its own, all released at the same moment.
void EncodeAtOnce(std::vector<Track>& tracks) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (Track& t : tracks) {
        threads.emplace_back([&t, &ready, n = static_cast<int>(tracks.size())] {
            ++ready;
            while (ready.load() < n) std::this_thread::yield();
            t.result = EncodeTrack(*t.encoder.Get(), t.destination, t.signal, 2, 44100);
        });
    }
    for (std::thread& th : threads) th.join();
}

// Chooses each track's preset in the dialog and creates its instance, which copies that preset.
void CreateEncoders(EncodeHarness& harness, std::vector<Track>& tracks) {
    for (Track& t : tracks) {
        ASSERT_TRUE(harness.ChooseCurrentPreset(t.preset)) << "preset " << t.preset;
        ASSERT_EQ(harness.Class()->CreateInstance(t.encoder.Receive()), S_OK);
    }
}

std::vector<Track> MakeTracks(const EncodeHarness& harness, const wchar_t* ext, std::size_t frames) {
    std::vector<Track> tracks;
    for (int i = 0; i < kTracks; ++i) {
        Track t;
        t.preset = i;
        t.signal = TestSignal(2 * frames, 220.0 * (i + 1), 0.2 + 0.15 * i);
        t.destination = harness.File(L"track " + std::to_wstring(i) + L"." + ext);
        tracks.push_back(std::move(t));
    }
    return tracks;
}

// Open handles that `rounds` rounds of `run` leave behind. A leak adds a handle a round at least.
// What the runtime makes once for the whole process does not grow with the rounds, but it may be
// made in any of them, since it hangs on timing: seen under load, Wine's debug-output mutex (the
// threads library's thread-exit code reports a busy spin lock through OutputDebugString) and an
// unnamed event beside it, once, after the warm-up.
template <class Run>
long HandlesLeftBy(int rounds, Run run) {
    const std::size_t before = OpenHandleCount();
    for (int round = 0; round < rounds && !::testing::Test::HasFatalFailure(); ++round) run();
    return static_cast<long>(OpenHandleCount()) - static_cast<long>(before);
}
constexpr int kLeakRounds = 4;

class ParallelEncodes : public ::testing::Test {
protected:
    const std::wstring encoder_ = BuiltFile(L"zup_test_encoder.exe");
    const std::wstring pipe_ = L"--read-stdin \"%d\"";
    const std::wstring file_ = L"--copy \"%s\" \"%d\"";
};

TEST_F(ParallelEncodes, FourTracksWithTheTestEncoderEachGetExactlyTheirOwnSamples) {
    const int bps[kTracks] = {16, 24, 8, 0};
    EncodeHarness harness({{"pipe 16", encoder_, "raw", pipe_, bps[0]},
                           {"pipe 24", encoder_, "raw", pipe_, bps[1]},
                           {"file 8", encoder_, "raw", file_, bps[2]},
                           {"pipe float", encoder_, "raw", pipe_, bps[3]}});
    ASSERT_TRUE(harness.Loaded());
    std::vector<Track> tracks = MakeTracks(harness, L"raw", 2 * 44100);
    ASSERT_NO_FATAL_FAILURE(CreateEncoders(harness, tracks));

    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    EncodeAtOnce(tracks);
    EXPECT_EQ(::GetStdHandle(STD_INPUT_HANDLE), input) << "the host's standard input must be put back";
    WaitForChildProcesses();

    for (int i = 0; i < kTracks; ++i) {
        const Track& t = tracks[static_cast<std::size_t>(i)];
        EXPECT_EQ(t.result, S_OK) << "track " << i;
        const std::string out = ReadFileBytes(t.destination);
        // PCM carries a 44-byte header before the samples, in either mode; floats 2 bytes more.
        const std::size_t header = kStreamingHeader + (bps[i] == 0 ? 2 : 0);
        ASSERT_GE(out.size(), header) << "track " << i;
        EXPECT_TRUE(out.substr(header) == ExpectedData(t.signal, bps[i]))
            << "track " << i << ": " << out.size() - header << " data bytes, expected "
            << ExpectedData(t.signal, bps[i]).size();
    }
}

TEST_F(ParallelEncodes, NothingLeaksOnceTheInstancesAreReleased) {
    EncodeHarness harness({{"pipe 16", encoder_, "raw", pipe_, 16},
                           {"pipe 24", encoder_, "raw", pipe_, 24},
                           {"file 16", encoder_, "raw", file_, 16},
                           {"pipe float", encoder_, "raw", pipe_, 0}});
    ASSERT_TRUE(harness.Loaded());
    {
        // One run of each mode first, so that whatever the process sets up once is there already.
        std::vector<Track> warmUp = MakeTracks(harness, L"warm", 4096);
        ASSERT_NO_FATAL_FAILURE(CreateEncoders(harness, warmUp));
        EncodeAtOnce(warmUp);
        WaitForChildProcesses();
    }
    const long left = HandlesLeftBy(kLeakRounds, [&] {
        {
            std::vector<Track> tracks = MakeTracks(harness, L"raw", 44100);
            ASSERT_NO_FATAL_FAILURE(CreateEncoders(harness, tracks));
            EncodeAtOnce(tracks);
            for (const Track& t : tracks) EXPECT_EQ(t.result, S_OK);
        }
        WaitForChildProcesses();
    });
    EXPECT_LT(left, kLeakRounds) << "open handles left by " << kLeakRounds << " rounds of four released runs";
}

TEST_F(ParallelEncodes, AnEncoderThatDiesAffectsOnlyItsOwnTrack) {
    EncodeHarness harness({{"pipe 16", encoder_, "raw", pipe_, 16},
                           {"dies", encoder_, "raw", L"--read-stdin-bytes 1000 \"%d\"", 16},
                           {"file 16", encoder_, "raw", file_, 16},
                           {"pipe 24", encoder_, "raw", pipe_, 24}});
    ASSERT_TRUE(harness.Loaded());
    const int bps[kTracks] = {16, 16, 16, 24};
    // Long enough that the dying encoder's pipe fills up behind it.
    std::vector<Track> tracks = MakeTracks(harness, L"raw", 4 * 44100);
    ASSERT_NO_FATAL_FAILURE(CreateEncoders(harness, tracks));
    EncodeAtOnce(tracks);
    WaitForChildProcesses();

    EXPECT_EQ(tracks[1].result, E_FAIL) << "the track whose encoder died";
    for (int i : {0, 2, 3}) {
        const Track& t = tracks[static_cast<std::size_t>(i)];
        EXPECT_EQ(t.result, S_OK) << "track " << i;
        const std::string out = ReadFileBytes(t.destination);
        EXPECT_TRUE(out.size() >= kStreamingHeader && out.substr(kStreamingHeader) == ExpectedData(t.signal, bps[i]))
            << "track " << i << " must be complete";
    }
}

TEST_F(ParallelEncodes, AWriteWaitingOnAFullPipeHoldsUpNoOtherRun) {
    // The held encoder reads nothing until the test sets its event, so its run's Write waits on a
    // full pipe for as long as the other runs take, however slow the machine.
    const EncoderGate gate;
    EncodeHarness harness({{"held reader", encoder_, "raw", gate.Argument() + L" " + pipe_, 16},
                           {"pipe 16", encoder_, "raw", pipe_, 16},
                           {"file 16", encoder_, "raw", file_, 16}});
    ASSERT_TRUE(harness.Loaded());
    std::vector<Track> tracks = MakeTracks(harness, L"raw", 4 * 44100);  // far more than a pipe holds
    tracks.resize(3);
    ASSERT_NO_FATAL_FAILURE(CreateEncoders(harness, tracks));

    Track& held = tracks[0];
    const WAVEFORMATEX format = HostFormat(2, 44100);
    ASSERT_EQ(held.encoder->Open(held.destination.c_str(), &format), S_OK);
    ASSERT_EQ(held.encoder->Start(), S_OK);
    std::future<HRESULT> heldRun = std::async(std::launch::async, [&held] {
        const HRESULT written = WriteAll(*held.encoder.Get(), held.signal, 2);
        return SUCCEEDED(written) ? held.encoder->Finish() : written;
    });
    std::future<void> others = std::async(std::launch::async, [&tracks] {
        for (std::size_t i : {1u, 2u}) {
            Track& t = tracks[i];
            t.result = EncodeTrack(*t.encoder.Get(), t.destination, t.signal, 2, 44100);
        }
    });
    // Runs held up behind the full pipe would wait until the event is set: the bound only turns
    // that fault into a failure instead of a hang, and is far beyond what the runs need.
    const bool othersEnded = others.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    EXPECT_TRUE(othersEnded) << "the other runs waited for the held encoder";
    const bool heldStillWriting = heldRun.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    EXPECT_TRUE(heldStillWriting) << "the held run's Write must still wait on its full pipe";
    gate.Open();
    held.result = heldRun.get();
    others.get();
    WaitForChildProcesses();

    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        EXPECT_EQ(t.result, S_OK) << "track " << i;
        const std::string out = ReadFileBytes(t.destination);
        EXPECT_TRUE(out.size() >= kStreamingHeader && out.substr(kStreamingHeader) == ExpectedData(t.signal, 16))
            << "track " << i << " must be complete";
    }
}

TEST_F(ParallelEncodes, FourTracksWithTheRealEncoder) {
    const std::wstring ffmpeg = FfmpegPath();
    ASSERT_FALSE(ffmpeg.empty()) << "ZUP_FFMPEG names the encoder";
    const std::wstring quiet = L"-hide_banner -loglevel error -y ";
    EncodeHarness harness({
        {"flac 16", ffmpeg, "flac", quiet + L"-f wav -i - -c:a flac \"%d\"", 16},
        {"flac 24", ffmpeg, "flac", quiet + L"-f wav -i - -c:a flac \"%d\"", 24},
        {"flac 16 from file", ffmpeg, "flac", quiet + L"-i \"%s\" -c:a flac \"%d\"", 16},
        {"float", ffmpeg, "wav", quiet + L"-f wav -i - -c:a pcm_f32le \"%d\"", 0},
    });
    ASSERT_TRUE(harness.Loaded());
    const auto makeTracks = [&](const wchar_t* ext, std::size_t frames) {
        std::vector<Track> made = MakeTracks(harness, ext, frames);
        for (int i = 0; i < kTracks; ++i) made[static_cast<std::size_t>(i)].destination += i == 3 ? L".wav" : L".flac";
        return made;
    };
    {
        // One short run of each preset first, so that whatever the process sets up once is there already.
        std::vector<Track> warmUp = makeTracks(L"warm", 4096);
        ASSERT_NO_FATAL_FAILURE(CreateEncoders(harness, warmUp));
        EncodeAtOnce(warmUp);
    }
    WaitForChildProcesses(120000);

    std::vector<Track> tracks;  // the last round's, decoded below
    const long left = HandlesLeftBy(kLeakRounds, [&] {
        tracks = makeTracks(L"out", 44100);
        ASSERT_NO_FATAL_FAILURE(CreateEncoders(harness, tracks));
        const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        EncodeAtOnce(tracks);
        EXPECT_EQ(::GetStdHandle(STD_INPUT_HANDLE), input);
        for (Track& t : tracks) t.encoder.Reset();
        WaitForChildProcesses(120000);
    });
    EXPECT_LT(left, kLeakRounds) << "open handles left by " << kLeakRounds << " rounds of four released runs";

    struct Decode {
        const wchar_t* format;
        int bps;
    };
    const Decode decode[kTracks] = {{L"s16le", 16}, {L"s24le", 24}, {L"s16le", 16}, {L"f32le", 0}};
    for (int i = 0; i < kTracks; ++i) {
        const Track& t = tracks[static_cast<std::size_t>(i)];
        EXPECT_EQ(t.result, S_OK) << "track " << i;
        const std::wstring raw = t.destination + L".raw";
        ASSERT_EQ(0, RunProgram(Quoted(ffmpeg) + L" " + quiet + L"-i " + Quoted(t.destination) + L" -f " +
                                decode[i].format + L" -c:a pcm_" + decode[i].format + L" " + Quoted(raw)))
            << "decoding track " << i;
        EXPECT_TRUE(ReadFileBytes(raw) == ExpectedData(t.signal, decode[i].bps)) << "track " << i;
    }
}

TEST_F(ParallelEncodes, AThousandShortEncodesLeaveHandlesAndMemoryFlat) {
    EncodeHarness harness({{"pipe 16", encoder_, "raw", pipe_, 16}});
    ASSERT_TRUE(harness.Loaded());
    const std::vector<double> signal = TestSignal(2 * 1024, 440.0, 0.5);
    const std::wstring destination = harness.File(L"short.raw");
    const auto encodeOnce = [&] {
        ComPtr<IEncoder> encoder;
        ASSERT_EQ(harness.Class()->CreateInstance(encoder.Receive()), S_OK);
        ASSERT_EQ(EncodeTrack(*encoder.Get(), destination, signal, 2, 44100), S_OK);
    };
    for (int i = 0; i < 50; ++i) ASSERT_NO_FATAL_FAILURE(encodeOnce());
    WaitForChildProcesses();
    const std::size_t handles = OpenHandleCount();
    const std::size_t privateBytes = PrivateBytes();

    for (int i = 0; i < 1000; ++i) ASSERT_NO_FATAL_FAILURE(encodeOnce()) << "encode " << i;
    WaitForChildProcesses();
    EXPECT_EQ(OpenHandleCount(), handles) << "open handles after 1,000 more encodes";
    EXPECT_LT(PrivateBytes(), privateBytes + (1u << 20))
        << "private bytes grew from " << privateBytes << " to " << PrivateBytes();
    EXPECT_TRUE(ReadFileBytes(destination).substr(kStreamingHeader) == ExpectedPcm(signal, 16));
}

}  // namespace
}  // namespace zup::test
