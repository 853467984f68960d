// Encoding runs of an EncoderInstance made directly from a preset store, with the recording test
// encoder: what reaches the encoder, the two modes, and every way a run can fail.
#include "FakeStream.h"
#include "RunTestSupport.h"
#include "TestPaths.h"
#include "WavBytes.h"
#include "common/ComPtr.h"
#include "common/DebugOutput.h"
#include "encoder/EncoderInstance.h"
#include "encoder/WriteGatherer.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <tuple>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

constexpr wchar_t kCaption[] = L"Run Test Caption";
constexpr ULONG kPatienceMs = 30000;  // guards against hangs; no step comes near it

class RunTest : public testing::Test {
protected:
    void SetUp() override {
        tagLibrary_ = ::LoadLibraryW(BuiltFile(L"zupctrl.dll").c_str());
        ASSERT_NE(tagLibrary_, nullptr) << "zupctrl.dll beside the test";
        context_.createStreamOnFile = reinterpret_cast<CreateStreamOnFileFn>(
            reinterpret_cast<void*>(::GetProcAddress(tagLibrary_, kCreateStreamOnFileName)));
        context_.createStdContent = reinterpret_cast<CreateStdContentFn>(
            reinterpret_cast<void*>(::GetProcAddress(tagLibrary_, kCreateStdContentName)));
        // The add-in's own string table, for the text of the error box.
        strings_ = ::LoadLibraryExW(BuiltFile(L"zup_clienc.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(strings_, nullptr);
        context_.module = strings_;
        context_.productName = kCaption;
        stdinBefore_ = ::GetStdHandle(STD_INPUT_HANDLE);
    }
    void TearDown() override {
        EXPECT_EQ(::GetStdHandle(STD_INPUT_HANDLE), stdinBefore_) << "the process's standard input after the test";
        if (strings_) ::FreeLibrary(strings_);
        if (tagLibrary_) ::FreeLibrary(tagLibrary_);
    }

    static std::string TestEncoder() { return Narrow(BuiltFile(L"zup_test_encoder.exe")); }

    // An opened instance of a one-preset store.
    ComPtr<IEncoder> Make(const std::string& param, int bps = 16, const std::wstring& destination = L"",
                          const std::string& encoder = TestEncoder()) {
        PresetStore store;
        store.Append(EncoderPreset{L"test", Widen(encoder), L"bin", Widen(param), bps, tagtype_});
        ComPtr<IEncoder> e;
        EXPECT_EQ(CreateComObject<EncoderInstance>(IID_IEncoder, e.Receive(), store, context_), S_OK);
        const WAVEFORMATEX format = HostFormat(channels_);
        EXPECT_EQ(e->Open((destination.empty() ? Dest() : destination).c_str(), &format), S_OK);
        return e;
    }
    static EncoderInstance& Instance(const ComPtr<IEncoder>& e) { return *static_cast<EncoderInstance*>(e.Get()); }

    std::wstring Dest() const { return dir_ / L"out put.bin"; }
    std::wstring File(const wchar_t* name) const { return dir_ / name; }
    std::string Q(const wchar_t* name) const { return QuotedAnsi(File(name)); }

    // Waits for the run's encoder to end (through a copy of its handle, since Finish may close the
    // run's own before the encoder is done).
    static void AwaitEncoder(HANDLE copy) {
        ASSERT_NE(copy, nullptr) << "no encoder process to wait for";
        EXPECT_EQ(::WaitForSingleObject(copy, kPatienceMs), WAIT_OBJECT_0) << "the encoder did not end";
        ::CloseHandle(copy);
    }

    TempDir dir_{L"run"};
    int tagtype_ = 0;  // of the presets that Make makes
    WORD channels_ = 2;  // of the tracks that Make opens
    EncoderContext context_;
    HMODULE tagLibrary_ = nullptr;
    HMODULE strings_ = nullptr;
    HANDLE stdinBefore_ = nullptr;
};

// --- what reaches the encoder -------------------------------------------------------------------

struct DeliveryCase {
    bool fileMode;
    int bps;
    WORD channels = 2;
};

std::string Name(const testing::TestParamInfo<DeliveryCase>& info) {
    return std::string(info.param.fileMode ? "File" : "Pipe") + "Bps" + std::to_string(info.param.bps) +
           (info.param.channels == 2 ? "" : std::to_string(info.param.channels) + "Channels");
}

class Delivery : public RunTest, public testing::WithParamInterface<DeliveryCase> {};

TEST_P(Delivery, TheEncoderGetsTheHeaderAndExactlyTheConvertedSamples) {
    const DeliveryCase& c = GetParam();
    channels_ = c.channels;
    // File mode: the encoder copies the temporary file, then writes the destination from it.
    const std::string param = c.fileMode
        ? "--args " + Q(L"args.txt") + " --copy \"%s\" " + Q(L"received.bin") + " --copy \"%s\" \"%d\""
        : "--args " + Q(L"args.txt") + " --read-stdin " + Q(L"received.bin") + " --done " + Q(L"done");
    ComPtr<IEncoder> e = Make(param, c.bps);
    ASSERT_TRUE(WriteFileBytes(Dest(), "an old destination"));

    ASSERT_EQ(e->Start(), S_OK);
    EXPECT_EQ(Instance(e).PipeMode(), c.fileMode ? FALSE : TRUE);
    const std::wstring backup = Instance(e).DestinationBackupPath();
    EXPECT_EQ(backup, Dest() + L"_zup_old");
    EXPECT_EQ(ReadFileBytes(backup), "an old destination") << "the old destination, kept aside by Start";
    EXPECT_FALSE(FileExists(Dest())) << "the destination is free for the encoder";
    EXPECT_EQ(::GetStdHandle(STD_INPUT_HANDLE), stdinBefore_) << "standard input after a successful Start";

    std::vector<double> all;
    for (std::size_t frames : {4101u, 1u, 2048u}) {
        TestBlock block(TestSignal(frames * c.channels, 7.0 + static_cast<double>(all.size())));
        all.insert(all.end(), block.Samples().begin(), block.Samples().end());
        ASSERT_EQ(e->Write(&block, 0), S_OK) << frames << " frames";
    }
    const HANDLE encoder = DuplicateForWaiting(Instance(e).EncoderProcess());
    const std::wstring temp = Instance(e).TempPath();
    ASSERT_EQ(e->Finish(), S_OK);
    EXPECT_FALSE(FileExists(backup)) << "the old destination once the track is encoded";
    if (c.fileMode) {
        EXPECT_FALSE(FileExists(temp)) << "the temporary file after Finish";
        EXPECT_EQ(temp, Dest() + L"_zup_tmp.wav");
    } else {
        AwaitEncoder(encoder);
    }

    const std::string args = ReadFileBytes(File(L"args.txt"));
    EXPECT_NE(args.find(Utf8(c.fileMode ? temp : Instance(e).CommandLine())), std::string::npos)
        << "recorded command line: " << args;

    const WAVEFORMATEX& f = *Instance(e).OutputFormat();
    const std::string data = ExpectedData(all, c.bps);
    const std::string got = ReadFileBytes(File(L"received.bin"));
    // Plain PCM carries the 16-byte record, floats the 18-byte one, more than two channels the
    // extensible one, in both modes.
    const std::size_t fmtSize = c.channels > 2 ? 40 : c.bps == 0 ? 18 : 16;
    const std::size_t headerSize = 28 + fmtSize;
    ASSERT_EQ(got.size(), headerSize + data.size());
    EXPECT_EQ(got.substr(0, 4), "RIFF");
    EXPECT_EQ(got.substr(8, 8), "WAVE" "fmt ");
    EXPECT_EQ(ReadU32(got, 16), fmtSize);
    EXPECT_EQ(got.substr(20, fmtSize), std::string(reinterpret_cast<const char*>(&f), fmtSize)) << "format record";
    EXPECT_EQ(ReadU16(got, 20), c.channels > 2 ? WAVE_FORMAT_EXTENSIBLE : c.bps == 0 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
    EXPECT_EQ(got.substr(20 + fmtSize, 4), "data");
    if (c.fileMode) {
        EXPECT_EQ(ReadU32(got, 4), fmtSize + 20 + data.size()) << "RIFF size";
        EXPECT_EQ(ReadU32(got, 24 + fmtSize), data.size()) << "data size";
        EXPECT_EQ(ReadFileBytes(Dest()), got) << "what the encoder wrote at the destination";
    } else {
        EXPECT_EQ(ReadU32(got, 24 + fmtSize), 0xFFFFFFFFu) << "data size on the pipe: unknown";
        EXPECT_EQ(ReadU32(got, 4), 0xFFFFFFFFu) << "RIFF size on the pipe: unknown";
    }
    EXPECT_TRUE(got.compare(headerSize, std::string::npos, data) == 0) << "sample bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Runs, Delivery,
                         testing::Values(DeliveryCase{false, 16}, DeliveryCase{false, 24}, DeliveryCase{false, 8},
                                         DeliveryCase{false, 32}, DeliveryCase{false, 0}, DeliveryCase{true, 16},
                                         DeliveryCase{true, 24}, DeliveryCase{true, 0}, DeliveryCase{false, 24, 6},
                                         DeliveryCase{true, 16, 8}, DeliveryCase{false, 0, 6}, DeliveryCase{true, 0, 3}),
                         Name);

// The samples are gathered into large writes: whatever the host's blocks, from one frame to the
// whole track, and for a track that ends inside a write, the encoder gets the same bytes.
TEST_F(RunTest, TinyAndHugeBlocksGiveTheEncoderTheSameBytes) {
    // 16-bit stereo, 4 bytes a frame: two and a half writes, and one frame more.
    const std::size_t frames = WriteGatherer::kWriteBytes / 4 * 5 / 2 + 1;
    const std::vector<double> track = TestSignal(frames * 2);
    for (bool fileMode : {false, true}) {
        const std::string param = fileMode ? "--copy \"%s\" \"%d\"" : "--read-stdin \"%d\"";
        std::string first;
        for (std::size_t blockFrames : {frames, std::size_t{1}, std::size_t{4096}, std::size_t{65537}}) {
            SCOPED_TRACE(testing::Message() << (fileMode ? "file mode, " : "pipe mode, ") << blockFrames << " frames a block");
            ComPtr<IEncoder> e = Make(param);
            ASSERT_EQ(e->Start(), S_OK);
            const HANDLE encoder = fileMode ? nullptr : DuplicateForWaiting(Instance(e).EncoderProcess());
            ASSERT_EQ(WriteAll(*e.Get(), track, 2, blockFrames), S_OK);
            ASSERT_EQ(e->Finish(), S_OK);
            if (encoder) AwaitEncoder(encoder);
            const std::string got = ReadFileBytes(Dest());
            if (first.empty()) {
                first = got;
                const std::string data = ExpectedData(track, 16);
                ASSERT_EQ(got.size(), 44 + data.size());
                EXPECT_TRUE(got.compare(44, std::string::npos, data) == 0) << "sample bytes differ";
            } else {
                EXPECT_TRUE(got == first) << "the bytes differ from those of one block";
            }
        }
    }
}

// --- Write ---------------------------------------------------------------------------------------

TEST_F(RunTest, WriteRefusesANullBlockAndPassesOnTheBlocksOwnFailure) {
    ComPtr<IEncoder> e = Make("--read-stdin " + Q(L"received.bin"));
    ASSERT_EQ(e->Start(), S_OK);
    EXPECT_EQ(e->Write(nullptr, 0), E_POINTER);
    for (HRESULT failure : {E_ACCESSDENIED, E_OUTOFMEMORY, static_cast<HRESULT>(0x8004D00E)}) {
        double sample = 0.5;
        TestBlock block = TestBlock::Reporting(failure, &sample, sizeof sample);
        EXPECT_EQ(e->Write(&block, 0), failure);
        EXPECT_EQ(sample, 0.5) << "a block whose GetBuffer failed is left alone";
    }
}

TEST_F(RunTest, EmptyBlocksWriteNothingAndBlockReferencesAreLeftAlone) {
    ComPtr<IEncoder> e = Make("--read-stdin " + Q(L"received.bin"));
    ASSERT_EQ(e->Start(), S_OK);
    double sample = 0.25;
    TestBlock noData = TestBlock::Reporting(S_OK, nullptr, 800);
    TestBlock noBytes = TestBlock::Reporting(S_OK, &sample, 0);
    TestBlock real(TestSignal(6));
    for (TestBlock* b : {&noData, &noBytes, &real}) {
        EXPECT_EQ(e->Write(b, 0), S_OK);
        EXPECT_EQ(b->References(), 1) << "the add-in neither adds nor releases references on a block";
    }
    const HANDLE encoder = DuplicateForWaiting(Instance(e).EncoderProcess());
    ASSERT_EQ(e->Finish(), S_OK);
    AwaitEncoder(encoder);
    EXPECT_EQ(ReadFileBytes(File(L"received.bin")).size(), 44u + 6 * 2) << "the header and one real block";
}

TEST_F(RunTest, WriteWithoutARunFailsAndLeavesTheSamplesAlone) {
    ComPtr<IEncoder> e = Make("\"%s\"");  // file mode, never started
    TestBlock block(TestSignal(8));
    const std::vector<double> before = block.Samples();
    EXPECT_EQ(e->Write(&block, 0), E_FAIL);
    EXPECT_EQ(block.Samples(), before);
}

// A hand-edited preset file may ask for a width that the conversion does not make; no block could
// reach the encoder, so the run must not start and report success for a track it would lose.
TEST_F(RunTest, AWidthTheConversionCannotMakeStartsNothing) {
    for (int bps : {12, 40, -8}) {
        for (bool fileMode : {false, true}) {
            SCOPED_TRACE(testing::Message() << "bps " << bps << (fileMode ? ", file mode" : ", pipe mode"));
            ::DeleteFileW(File(L"args.txt").c_str());
            ASSERT_TRUE(WriteFileBytes(Dest(), "an old destination"));
            ComPtr<IEncoder> e = Make("--args " + Q(L"args.txt") + (fileMode ? " \"%s\" \"%d\"" : " \"%d\""), bps);
            EXPECT_EQ(e->Start(), E_FAIL);
            EXPECT_EQ(Instance(e).EncoderProcess(), nullptr);
            EXPECT_EQ(ReadFileBytes(Dest()), "an old destination") << "refused before the old destination went";
            EXPECT_FALSE(FileExists(Dest() + L"_zup_tmp.wav")) << "temporary file left behind";
            TestBlock block(TestSignal(8));
            EXPECT_EQ(e->Write(&block, 0), E_FAIL);
            EXPECT_FALSE(FileExists(File(L"args.txt"))) << "an encoder was started";
        }
    }
}

// --- the encoder ends early, fails or keeps running -----------------------------------------------

TEST_F(RunTest, AnEncoderThatExitsAtOnceFailsTheRunWithoutAHang) {
    ComPtr<IEncoder> e = Make("--exit 3");
    const HRESULT started = e->Start();
    // The encoder may still be starting up when Start looks; once it has ended, the next write
    // into its pipe fails: at the latest the Write whose samples make a whole write, so that the
    // host stops feeding a run that has failed within a fraction of a second of the track.
    if (started == S_OK) AwaitEncoder(DuplicateForWaiting(Instance(e).EncoderProcess()));
    else EXPECT_EQ(started, E_FAIL);
    std::size_t accepted = 0;
    HRESULT written = S_OK;
    while (written == S_OK && accepted <= WriteGatherer::kWriteBytes) {
        TestBlock block(TestSignal(64 * 2));
        written = e->Write(&block, 0);
        if (written == S_OK) accepted += 64 * 4;
    }
    EXPECT_EQ(written, E_FAIL);
    EXPECT_LT(accepted, WriteGatherer::kWriteBytes) << "sample bytes taken after the encoder had ended";
    EXPECT_EQ(e->Finish(), E_FAIL) << "an encoder that failed, or none at all, encoded no track";
}

TEST_F(RunTest, AFileModeEncoderThatFailsStillHasItsTemporaryFileDeleted) {
    // Reads the temporary file, then fails without writing the destination.
    ComPtr<IEncoder> e = Make("--copy \"%s\" " + Q(L"received.bin") + " --exit 3");
    ASSERT_EQ(e->Start(), S_OK);
    TestBlock block(TestSignal(64));
    ASSERT_EQ(e->Write(&block, 0), S_OK);
    const std::wstring temp = Instance(e).TempPath();
    ASSERT_TRUE(FileExists(temp));
    EXPECT_EQ(e->Finish(), E_FAIL) << "the encoder's exit code";
    EXPECT_EQ(ReadFileBytes(File(L"received.bin")).size(), 44u + 64 * 2) << "the encoder ran on the finished file";
    EXPECT_FALSE(FileExists(temp)) << "the temporary file after a failed encoder";
    EXPECT_FALSE(FileExists(Dest()));
}

// Every byte of the track reaches the encoder, or the run fails: an encoder that stops taking its
// input, however it ends, and however the rest of the run goes, encoded no track.
TEST_F(RunTest, AnEncoderThatStopsTakingItsInputFailsTheRun) {
    struct Case {
        const char* what;
        std::string param;
        std::size_t frames;  // of the one block written
        HRESULT write;
        std::wstring says;
    };
    const std::string got = Q(L"received.bin");
    const Case cases[] = {
        // Ends while the add-in pushes far more than a pipe holds: the pipe takes the first write
        // (the encoder reads the header), the next one fails.
        {"ends mid-track", "--read-stdin-bytes 100 " + got + " --exit 0", 1 << 19, E_FAIL,
         L"the encoder did not take the whole track: the samples after the first " +
             std::to_wstring(WriteGatherer::kWriteBytes) + L" bytes could not be passed on"},
        // Takes a little of a block that the pipe holds whole, ends with the rest unread.
        {"ends with its input unread", "--read-stdin-bytes 100 " + got + " --done \"%d\"", 64, S_OK, L"of its input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DebugOutputCapture report(kAddInReportPrefix);
        ComPtr<IEncoder> e = Make(c.param);
        ASSERT_EQ(e->Start(), S_OK);
        TestBlock block(TestSignal(c.frames * 2));
        HRESULT written = S_OK;
        ASSERT_TRUE(EndsWithin(kPatienceMs, [&] { written = e->Write(&block, 0); })) << "Write still blocked";
        EXPECT_EQ(written, c.write);
        EXPECT_EQ(e->Finish(), E_FAIL) << "a track the encoder did not take whole";
        EXPECT_NE(report.Text().find(c.says), std::wstring::npos) << Narrow(report.Text());
        EXPECT_FALSE(FileExists(Dest())) << "what the failed run wrote";
    }
}

// An encoder that stops reading and stays: the Write that waits on it fails once the bound has run
// out, the encoder is ended there and then, and the run fails with a reason of its own. Also when a
// program the encoder started holds its input open, which ending the encoder alone would not free.
TEST_F(RunTest, AWriteWaitingOnAnEncoderThatStoppedReadingFailsAtTheBound) {
    const EncoderGate gate;
    const std::string holdStill = Narrow(gate.Argument()) + " --done " + Q(L"done");
    const struct {
        const char* what;
        std::string param;
    } cases[] = {
        {"takes none of its input", "--ignore \"%d\" " + holdStill},
        {"takes some of it, then none", "--read-stdin-bytes 100000 \"%d\" " + holdStill},
        {"a program it started holds its input",
         "--spawn-holder \"" + Narrow(gate.Name()) + "\" --read-stdin-bytes 100000 \"%d\" " + holdStill},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(Dest(), "an old destination"));
        const DebugOutputCapture report(kAddInReportPrefix);
        ComPtr<IEncoder> e = Make(c.param);
        Instance(e).UseEncoderEndWait(500);
        ASSERT_EQ(e->Start(), S_OK);
        const HANDLE encoder = DuplicateForWaiting(Instance(e).EncoderProcess());
        HRESULT written = S_OK;
        ASSERT_TRUE(EndsWithin(kPatienceMs, [&] {
            // Blocks of 16 KiB, up to 4 MiB: far more than the pipe holds.
            for (int i = 0; i < 256 && written == S_OK; ++i) {
                TestBlock block(TestSignal(2 * 4096));
                written = e->Write(&block, 0);
            }
        })) << "Write still waits";
        EXPECT_EQ(written, E_FAIL);
        EXPECT_EQ(::WaitForSingleObject(encoder, 0), WAIT_OBJECT_0) << "the encoder still runs after the failed Write";
        ::CloseHandle(encoder);
        EXPECT_EQ(e->Finish(), E_FAIL);
        const std::wstring text = report.Text();
        for (const wchar_t* part : {L"the encoder did not take the whole track: it stopped reading its input for 1 s "
                                    L"after the first ",
                                    L"  exit code: none, the add-in ended the encoder\n",
                                    L"the file that was there before is back in place"}) {
            EXPECT_NE(text.find(part), std::wstring::npos) << "no \"" << Narrow(part) << "\" in:\n" << Narrow(text);
        }
        EXPECT_EQ(ReadFileBytes(Dest()), "an old destination");
    }
    gate.Open();
    WaitForChildProcesses();
    EXPECT_FALSE(FileExists(File(L"done"))) << "an encoder outlived its run";
}

// The end of the track goes to the encoder in Finish; a write there that waits on an encoder that
// stopped reading has the same bound, and fails the run for the same reason.
TEST_F(RunTest, TheLastWriteInFinishWaitsOnAnEncoderThatStoppedReadingOnlyUpToTheBound) {
    const EncoderGate gate;
    // Takes the header and the first write in part, then nothing: the first write fits the pipe
    // then, the rest of the track no longer does.
    ComPtr<IEncoder> e = Make("--read-stdin-bytes 100000 \"%d\" " + Narrow(gate.Argument()));
    Instance(e).UseEncoderEndWait(500);
    const DebugOutputCapture report(kAddInReportPrefix);
    ASSERT_EQ(e->Start(), S_OK);
    const std::vector<double> track = TestSignal((WriteGatherer::kWriteBytes + 120 * 1024) / 4 * 2);
    HRESULT finished = S_OK;
    ASSERT_TRUE(EndsWithin(kPatienceMs, [&] {
        ASSERT_EQ(WriteAll(*e.Get(), track, 2), S_OK) << "the pipe held what the Writes passed on";
        finished = e->Finish();
    })) << "Finish still waits";
    EXPECT_EQ(finished, E_FAIL);
    EXPECT_NE(report.Text().find(L"it stopped reading its input for 1 s after the first "), std::wstring::npos)
        << Narrow(report.Text());
    gate.Open();
    WaitForChildProcesses();
}

// A block the host could not hand over leaves a hole in the track.
TEST_F(RunTest, ABlockWhoseBufferFailedFailsTheRun) {
    ComPtr<IEncoder> e = Make("--read-stdin \"%d\"");
    ASSERT_EQ(e->Start(), S_OK);
    TestBlock good(TestSignal(64));
    ASSERT_EQ(e->Write(&good, 0), S_OK);
    double sample = 0.5;
    TestBlock failing = TestBlock::Reporting(E_ACCESSDENIED, &sample, sizeof sample);
    EXPECT_EQ(e->Write(&failing, 0), E_ACCESSDENIED);
    ASSERT_EQ(e->Write(&good, 0), S_OK);
    EXPECT_EQ(e->Finish(), E_FAIL);
    EXPECT_FALSE(FileExists(Dest()));
}

// The temporary file's stream fails a write part of the way, as on a full disk.
CreateStreamOnFileFn g_realCreateStream = nullptr;
HRESULT STDAPICALLTYPE FullDiskStreamOnFile(LPCWSTR path, DWORD mode, IStream** stream) {
    auto* full = new CountedFakeStream;
    const HRESULT hr = g_realCreateStream(path, mode, full->inner.Receive());
    if (FAILED(hr)) {
        full->Release();
        return hr;
    }
    full->failWriteAbove = 100;  // the header goes through, the first block does not
    *stream = full;
    return S_OK;
}

// The write fails in the Write whose samples make a whole write, or, for the end of the track, in
// Finish; either way the encoder never runs on the file that lacks them.
TEST_F(RunTest, AFileModeWriteThatFailsFailsTheRunWithoutRunningTheEncoder) {
    g_realCreateStream = context_.createStreamOnFile;
    context_.createStreamOnFile = FullDiskStreamOnFile;
    for (const std::size_t frames : {std::size_t{256}, std::size_t{WriteGatherer::kWriteBytes / 4 + 1}}) {
        SCOPED_TRACE(testing::Message() << frames << " frames");
        ASSERT_TRUE(WriteFileBytes(Dest(), "an old destination"));
        ComPtr<IEncoder> e = Make("--args " + Q(L"args.txt") + " --copy \"%s\" \"%d\"");
        ASSERT_EQ(e->Start(), S_OK);
        TestBlock block(TestSignal(frames * 2));
        EXPECT_EQ(e->Write(&block, 0), frames * 4 < WriteGatherer::kWriteBytes ? S_OK : E_FAIL);
        EXPECT_EQ(e->Finish(), E_FAIL);
        EXPECT_FALSE(FileExists(File(L"args.txt"))) << "an encoder was started";
        EXPECT_EQ(ReadFileBytes(Dest()), "an old destination");
        EXPECT_FALSE(FileExists(Dest() + L"_zup_tmp.wav"));
    }
}

// However a started run fails, no encoder is left running, the old destination is back as it was,
// nothing the run made stays, and one report says why, with the command line, how the encoder ended
// and the last lines it wrote.
struct FailureCase {
    const char* what;
    const char* pipeParam;  // $got: a file of the test's; $gate: waits for the test; $done: marks the end
    const char* fileParam;
    bool release;           // the host releases the run instead of finishing it
    std::vector<const wchar_t*> says;
};

const FailureCase kFailures[] = {
    {"exits with 3 after writing the destination and saying why",
     "--read-stdin \"%d\" --stderr \"encoder: excess arg\" --exit 3",
     "--copy \"%s\" \"%d\" --stderr \"encoder: excess arg\" --exit 3", false,
     {L"the encoder exited with code 3.\n", L"  exit code: 3\n", L"standard error:\n    encoder: excess arg\n"}},
    {"writes no file at the destination", "--read-stdin $got --ignore \"%d\"", "--copy \"%s\" $got --ignore \"%d\"",
     false, {L"the encoder wrote no file there", L"  exit code: 0\n", L"wrote nothing on its standard error"}},
    {"leaves the destination empty", "--read-stdin $got --done \"%d\"", "--copy \"%s\" $got --done \"%d\"", false,
     {L"the file the encoder wrote there is empty", L"  exit code: 0\n"}},
    {"still runs at the bound", "--read-stdin \"%d\" --stderr working $gate --done $done",
     "--copy \"%s\" \"%d\" --stderr working $gate --done $done", false,
     {L"the encoder was still running when the add-in had waited 1 s for it to end, and was ended",
      L"  exit code: none, the add-in ended the encoder\n", L"    working\n"}},
    {"is released before Finish", "--read-stdin \"%d\" --done $done", "--copy \"%s\" \"%d\" --done $done", true,
     {L"the host ended the run before it was finished"}},
    {"reads the whole track and writes a file of one frame", "--read-stdin $got --copy $short \"%d\"",
     "--copy \"%s\" $got --copy $short \"%d\"", false,
     {L"the file the encoder wrote is shorter than the track: its WAV headers state 1 frames at 44100 Hz",
      L"  exit code: 0\n"}},
};

std::string FailureName(const testing::TestParamInfo<std::tuple<int, bool>>& info) {
    return std::string(std::get<1>(info.param) ? "File" : "Pipe") + "Case" + std::to_string(std::get<0>(info.param));
}

class FailedRun : public RunTest, public testing::WithParamInterface<std::tuple<int, bool>> {};

std::string Expand(std::string param, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        for (std::size_t at = param.find(key); at != std::string::npos; at = param.find(key, at + value.size())) {
            param.replace(at, key.size(), value);
        }
    }
    return param;
}

TEST_P(FailedRun, PutsTheOldDestinationBackEndsTheEncoderAndSaysWhy) {
    const auto [index, fileMode] = GetParam();
    const FailureCase& c = kFailures[index];
    SCOPED_TRACE(c.what);
    const EncoderGate gate;
    const std::string param =
        Expand(fileMode ? c.fileParam : c.pipeParam,
               {{"$got", Q(L"received.bin")}, {"$gate", Narrow(gate.Argument())}, {"$done", Q(L"done")},
                {"$short", Q(L"short.wav")}});
    ASSERT_TRUE(WriteFileBytes(Dest(), "an old destination"));
    const std::string fmt = zup::test::Le16(1) + zup::test::Le16(2) + zup::test::Le32(44100) +
                            zup::test::Le32(44100 * 4) + zup::test::Le16(4) + zup::test::Le16(16);
    ASSERT_TRUE(WriteFileBytes(File(L"short.wav"), zup::test::RiffWave(zup::test::WavChunk("fmt ", fmt) +
                                                                       zup::test::WavChunk("data", "\1\2\3\4"))));
    const DebugOutputCapture report(kAddInReportPrefix);
    ComPtr<IEncoder> e = Make(param);
    Instance(e).UseEncoderEndWait(500);
    ASSERT_EQ(e->Start(), S_OK);
    const std::wstring line = Instance(e).CommandLine();
    const std::wstring backup = Instance(e).DestinationBackupPath();
    EXPECT_EQ(ReadFileBytes(backup), "an old destination") << "kept aside while the run lasts";
    TestBlock block(TestSignal(64));
    ASSERT_EQ(e->Write(&block, 0), S_OK);
    const HANDLE encoder = DuplicateForWaiting(Instance(e).EncoderProcess());  // pipe mode: running now
    if (c.release) {
        e.Reset();
    } else {
        HRESULT finished = S_OK;
        ASSERT_TRUE(EndsWithin(kPatienceMs, [&] { finished = e->Finish(); })) << "Finish waited past its bound";
        EXPECT_EQ(finished, E_FAIL);
    }
    if (encoder) {
        EXPECT_EQ(::WaitForSingleObject(encoder, 0), WAIT_OBJECT_0) << "the encoder outlived its run";
        ::CloseHandle(encoder);
    }
    // An encoder that had outlived its run would go on now and mark its end.
    gate.Open();
    WaitForChildProcesses();
    EXPECT_FALSE(FileExists(File(L"done"))) << "the encoder outlived its run";
    EXPECT_EQ(ReadFileBytes(Dest()), "an old destination");
    EXPECT_FALSE(FileExists(backup));
    EXPECT_FALSE(FileExists(Dest() + L"_zup_tmp.wav"));

    const std::wstring text = report.Text();
    EXPECT_EQ(text.find(L"zup_clienc: the track was not encoded into \"" + Dest() + L"\": "), 0u) << Narrow(text);
    EXPECT_EQ(text.find(L"zup_clienc:", 1), std::wstring::npos) << "one report: " << Narrow(text);
    std::vector<const wchar_t*> says = c.says;
    says.push_back(L"the file that was there before is back in place");
    for (const wchar_t* part : says) {
        EXPECT_NE(text.find(part), std::wstring::npos) << "no \"" << Narrow(part) << "\" in:\n" << Narrow(text);
    }
    EXPECT_NE(text.find(L"  command line: " + line + L"\n"), std::wstring::npos) << Narrow(text);
}

INSTANTIATE_TEST_SUITE_P(Runs, FailedRun,
                         testing::Combine(testing::Range(0, static_cast<int>(std::size(kFailures))), testing::Bool()),
                         FailureName);

// A command line that names the destination promises a file there; only then is it checked.
TEST_F(RunTest, ADestinationNamedButMissingOrEmptyFailsTheRun) {
    struct Case {
        const char* what;
        std::string param;  // pipe mode
        HRESULT finish;
    };
    const std::string elsewhere = Q(L"received.bin");
    const Case cases[] = {
        {"written", "--read-stdin \"%d\"", S_OK},
        {"named and never written", "--read-stdin " + elsewhere + " --ignore \"%d\"", E_FAIL},
        {"left empty", "--read-stdin " + elsewhere + " --done \"%d\"", E_FAIL},
        {"not named, not written", "--read-stdin " + elsewhere, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IEncoder> e = Make(c.param);
        ASSERT_EQ(e->Start(), S_OK);
        TestBlock block(TestSignal(64));
        ASSERT_EQ(e->Write(&block, 0), S_OK);
        EXPECT_EQ(e->Finish(), c.finish);
    }
}

// The encoder's error output is read as it comes: one that writes far more than a pipe holds, in
// either mode, runs to its end, and the run succeeds. A program it leaves running with the pipe
// does not hold the run either.
TEST_F(RunTest, ATalkativeEncoderIsNeverStoppedByItsErrorOutput) {
    const EncoderGate gate;
    for (bool fileMode : {false, true}) {
        SCOPED_TRACE(fileMode ? "file mode" : "pipe mode");
        StandardErrorToFile errors(File(L"stderr.txt"));
        ::DeleteFileW(Dest().c_str());
        const std::string talk = " --stderr-bytes 1048576 --spawn-holder \"" + Narrow(gate.Name()) + "\"";
        ComPtr<IEncoder> e = Make(fileMode ? "--copy \"%s\" \"%d\"" + talk : "--read-stdin \"%d\"" + talk);
        Instance(e).UseEncoderEndWait(kPatienceMs);
        ASSERT_EQ(e->Start(), S_OK);
        TestBlock block(TestSignal(64));
        ASSERT_EQ(e->Write(&block, 0), S_OK);
        HRESULT finished = E_FAIL;
        ASSERT_TRUE(EndsWithin(2 * kPatienceMs, [&] { finished = e->Finish(); }));
        EXPECT_EQ(finished, S_OK);
        EXPECT_EQ(ReadFileBytes(Dest()).size(), 44u + 64 * 2);
        errors.End();
        EXPECT_EQ(ReadFileBytes(File(L"stderr.txt")).size(), 1048576u) << "passed on to the host's standard error";
    }
    gate.Open();
}

// --- starting fails ---------------------------------------------------------------------------------

TEST_F(RunTest, AMissingEncoderShowsTheErrorBoxWithTheCommandLine) {
    for (bool fileMode : {false, true}) {
        SCOPED_TRACE(fileMode ? "file mode" : "pipe mode");
        const std::string missing = Narrow(dir_ / L"no such encoder.exe");
        ASSERT_TRUE(WriteFileBytes(Dest(), "an old destination"));
        ComPtr<IEncoder> e = Make(fileMode ? "\"%s\" \"%d\"" : "- \"%d\"", 16, L"", missing);
        HRESULT result = S_OK;
        std::wstring temp;
        const DebugOutputCapture report(kAddInReportPrefix);
        MessageBoxWatcher box(kCaption);
        if (fileMode) {
            ASSERT_EQ(e->Start(), S_OK);
            TestBlock block(TestSignal(100));
            ASSERT_EQ(e->Write(&block, 0), S_OK);
            temp = Instance(e).TempPath();
            ASSERT_TRUE(FileExists(temp));
            result = e->Finish();
        } else {
            result = e->Start();
        }
        ASSERT_TRUE(box.Join()) << "no error box captioned " << Narrow(kCaption);
        EXPECT_EQ(result, E_FAIL);
        std::wstring expected(L"Execute " + Instance(e).CommandLine() +
                              L" failed!\nPlease confirm the encoder is available and the parameter is correct.");
        EXPECT_EQ(box.Text(), expected);
        EXPECT_NE(Instance(e).CommandLine().find(Widen(missing)), std::wstring::npos);
        if (fileMode) {
            EXPECT_FALSE(FileExists(temp)) << "the temporary file after a failed encoder start";
        }
        EXPECT_EQ(ReadFileBytes(Dest()), "an old destination") << "a run that could not start replaced it";
        // The system's reason, which the box does not give.
        EXPECT_NE(report.Text().find(L"the encoder could not be started: "), std::wstring::npos) << Narrow(report.Text());
        EXPECT_NE(report.Text().find(L"(error 2)"), std::wstring::npos) << Narrow(report.Text());
        TestBlock late(TestSignal(4));
        EXPECT_EQ(e->Write(&late, 0), E_FAIL) << "Write after the failed run";
    }
}

TEST_F(RunTest, ADestinationInAMissingFolderStartsNothingAndSaysWhy) {
    const std::wstring destination = dir_ / L"missing folder\\out.bin";
    const DebugOutputCapture report(kAddInReportPrefix);
    ComPtr<IEncoder> pipe = Make("--args " + Q(L"args.txt"), 16, destination);
    EXPECT_EQ(pipe->Start(), E_FAIL);
    EXPECT_EQ(Instance(pipe).EncoderProcess(), nullptr);
    EXPECT_FALSE(FileExists(File(L"args.txt"))) << "an encoder was started";
    EXPECT_NE(report.Text().find(L": the destination's folder does not exist.\n"), std::wstring::npos)
        << Narrow(report.Text());

    // File mode already fails on the temporary file beside it, with the tagging library's result.
    ComPtr<IStream> probe;
    const HRESULT expected = context_.createStreamOnFile((destination + L"_zup_tmp.wav").c_str(),
                                                         kStreamCreateReadWrite, probe.Receive());
    ASSERT_TRUE(FAILED(expected));
    ComPtr<IEncoder> file = Make("\"%s\" \"%d\"", 16, destination);
    EXPECT_EQ(file->Start(), expected);
}

TEST_F(RunTest, AFolderAtTheDestinationStartsNothingAndLeavesNoTemporaryFile) {
    for (bool fileMode : {false, true}) {
        SCOPED_TRACE(fileMode ? "file mode" : "pipe mode");
        TempDir dir(L"undeletable");
        const std::wstring destination = dir / L"a folder.bin";
        ASSERT_TRUE(::CreateDirectoryW(destination.c_str(), nullptr));
        const std::string args = QuotedAnsi(dir / L"args.txt");
        const DebugOutputCapture report(kAddInReportPrefix);
        ComPtr<IEncoder> e = Make(fileMode ? "--args " + args + " \"%s\"" : "--args " + args, 16, destination);
        EXPECT_EQ(e->Start(), E_FAIL);
        EXPECT_NE(report.Text().find(L"the destination is a folder"), std::wstring::npos) << Narrow(report.Text());
        EXPECT_TRUE(FileExists(destination + L"\\.")) << "the folder is still there";
        EXPECT_EQ(Instance(e).EncoderProcess(), nullptr);
        EXPECT_FALSE(FileExists(destination + L"_zup_tmp.wav")) << "temporary file left behind";
        TestBlock block(TestSignal(4));
        EXPECT_EQ(e->Write(&block, 0), E_FAIL);
        if (fileMode) {
            EXPECT_EQ(e->Finish(), E_FAIL) << "nothing to encode";
        }
        EXPECT_FALSE(FileExists(dir / L"args.txt")) << "an encoder was started";
    }
}

// The temporary file is made as asked, but the stream handed out can only read it, so the writer
// cannot put its header there.
CreateStreamOnFileFn g_createStream = nullptr;
HRESULT STDAPICALLTYPE ReadOnlyStreamOnFile(LPCWSTR path, DWORD mode, IStream** stream) {
    ComPtr<IStream> created;
    const HRESULT hr = g_createStream(path, mode, created.Receive());
    if (FAILED(hr)) return hr;
    created.Reset();
    return g_createStream(path, STGM_READ | STGM_SHARE_DENY_WRITE, stream);
}

TEST_F(RunTest, AWriteAfterAFailedFileStartFailsAndLeavesTheSamplesAlone) {
    g_createStream = context_.createStreamOnFile;
    context_.createStreamOnFile = ReadOnlyStreamOnFile;
    ComPtr<IEncoder> e = Make("--args " + Q(L"args.txt") + " \"%s\"");
    EXPECT_EQ(e->Start(), E_FAIL) << "the temporary file's header could not be written";
    EXPECT_FALSE(FileExists(Dest() + L"_zup_tmp.wav")) << "a temporary file nothing will encode is left behind";
    TestBlock block(TestSignal(8));
    const std::vector<double> before = block.Samples();
    EXPECT_EQ(e->Write(&block, 0), E_FAIL);
    EXPECT_EQ(block.Samples(), before) << "a Write without a run converted the host's samples";
    EXPECT_EQ(e->Finish(), E_FAIL) << "nothing to encode";
    EXPECT_FALSE(FileExists(File(L"args.txt"))) << "an encoder was started";
}

// The temporary file's stream takes the header and the samples but cannot seek back to patch the
// sizes: a file whose header does not say what it holds is no track to encode.
FakeStream* g_unpatchable = nullptr;
HRESULT STDAPICALLTYPE UnpatchableStreamOnFile(LPCWSTR, DWORD, IStream** stream) {
    g_unpatchable->AddRef();
    *stream = g_unpatchable;
    return S_OK;
}

TEST_F(RunTest, ATemporaryFileThatCannotBeFinishedIsNotEncoded) {
    FakeStream stream;
    stream.failSeeks = true;
    g_unpatchable = &stream;
    context_.createStreamOnFile = UnpatchableStreamOnFile;
    ComPtr<IEncoder> e = Make("--args " + Q(L"args.txt") + " --copy \"%s\" \"%d\"");
    ASSERT_EQ(e->Start(), S_OK);
    TestBlock block(TestSignal(64));
    ASSERT_EQ(e->Write(&block, 0), S_OK);
    EXPECT_EQ(e->Finish(), E_FAIL);
    EXPECT_FALSE(FileExists(File(L"args.txt"))) << "an encoder ran on a file whose sizes are those of Open";
    EXPECT_EQ(stream.References(), 1) << "the writer let the stream go";
}

TEST_F(RunTest, FileModeWithoutTheTaggingLibraryFails) {
    context_.createStreamOnFile = nullptr;
    ComPtr<IEncoder> e = Make("\"%s\" \"%d\"");
    EXPECT_EQ(e->Start(), E_FAIL);
    EXPECT_FALSE(FileExists(Dest() + L"_zup_tmp.wav"));
}

TEST_F(RunTest, FileModeWithoutANegotiatedFormatMakesNoFile) {
    PresetStore store;
    store.Append(EncoderPreset{L"test", Widen(TestEncoder()), L"bin", Widen("--args " + Q(L"args.txt") + " \"%s\""), 16, 0});
    ComPtr<IEncoder> e;
    ASSERT_EQ(CreateComObject<EncoderInstance>(IID_IEncoder, e.Receive(), store, context_), S_OK);
    // Never opened, the temporary path is relative: it would land in the current folder.
    wchar_t before[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(dir_.Path().c_str()));
    const HRESULT started = e->Start();
    ::SetCurrentDirectoryW(before);
    EXPECT_EQ(started, E_FAIL);
    EXPECT_FALSE(FileExists(File(L"_zup_tmp.wav"))) << "a file made without a format to write";
    TestBlock block(TestSignal(8));
    EXPECT_EQ(e->Write(&block, 0), E_FAIL);
    EXPECT_FALSE(FileExists(File(L"args.txt"))) << "an encoder was started";
}

// The platform calls of the pipe set-up, failing one at a time.
enum class Failing { CreatePipe, SetStdHandle, DuplicateHandle };
std::atomic<Failing> g_failing{Failing::CreatePipe};

BOOL WINAPI FailingCreatePipe(PHANDLE r, PHANDLE w, LPSECURITY_ATTRIBUTES sa, DWORD size) {
    if (g_failing == Failing::CreatePipe) {
        ::SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return FALSE;
    }
    return ::CreatePipe(r, w, sa, size);
}
std::atomic<int> g_setStdCalls{0};
BOOL WINAPI FailingSetStdHandle(DWORD which, HANDLE h) {
    // Only the swap fails; putting the old handle back must still work.
    if (g_failing == Failing::SetStdHandle && g_setStdCalls++ == 0) return FALSE;
    return ::SetStdHandle(which, h);
}
BOOL WINAPI FailingDuplicateHandle(HANDLE a, HANDLE b, HANDLE c, LPHANDLE d, DWORD e, BOOL f, DWORD g) {
    if (g_failing == Failing::DuplicateHandle) return FALSE;
    return ::DuplicateHandle(a, b, c, d, e, f, g);
}

TEST_F(RunTest, APipeThatCannotBeSetUpFailsAndLeavesStandardInputAlone) {
    RunPlatform failing;
    failing.createPipe = FailingCreatePipe;
    failing.setStdHandle = FailingSetStdHandle;
    failing.duplicateHandle = FailingDuplicateHandle;
    for (Failing which : {Failing::CreatePipe, Failing::SetStdHandle, Failing::DuplicateHandle}) {
        SCOPED_TRACE(testing::Message() << "failing call " << static_cast<int>(which));
        g_failing = which;
        g_setStdCalls = 0;
        ::DeleteFileW(File(L"args.txt").c_str());
        ComPtr<IEncoder> e = Make("--args " + Q(L"args.txt"));
        Instance(e).UsePlatform(failing);
        EXPECT_EQ(e->Start(), E_FAIL);
        EXPECT_EQ(::GetStdHandle(STD_INPUT_HANDLE), stdinBefore_);
        EXPECT_EQ(Instance(e).EncoderProcess(), nullptr);
        EXPECT_FALSE(FileExists(File(L"args.txt"))) << "an encoder was started";
        TestBlock block(TestSignal(4));
        EXPECT_EQ(e->Write(&block, 0), E_FAIL);
    }
}

// --- what the encoder inherits, and runs side by side -------------------------------------------------

TEST_F(RunTest, TheEncoderInheritsItsPipeEndAndNothingElse) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE other = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);  // some inheritable handle of the host
    ASSERT_NE(other, nullptr);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(other)));
    ComPtr<IEncoder> e = Make(std::string("--probe-handle ") + hex + " " + Q(L"probe.txt") + " --read-stdin " +
                              Q(L"received.bin"));
    ASSERT_EQ(e->Start(), S_OK);
    const HANDLE encoder = DuplicateForWaiting(Instance(e).EncoderProcess());
    ASSERT_EQ(e->Finish(), S_OK);
    AwaitEncoder(encoder);
    ::CloseHandle(other);
    EXPECT_EQ(ReadFileBytes(File(L"probe.txt")), "invalid") << "the encoder inherited a handle not meant for it";
    EXPECT_EQ(ReadFileBytes(File(L"received.bin")).size(), 44u) << "its own standard input works";
}

TEST_F(RunTest, RunsOnSeveralThreadsEachReachTheirEndOfInput) {
    constexpr int kThreads = 4, kRuns = 3;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRuns; ++r) {
                const std::wstring name = L"received_" + std::to_wstring(t) + L"_" + std::to_wstring(r);
                ComPtr<IEncoder> e = Make("--read-stdin " + QuotedAnsi(File(name.c_str())), 16,
                                          File((name + L".out").c_str()));
                if (e->Start() != S_OK) {
                    ++failures;
                    continue;
                }
                TestBlock block(TestSignal(20000, 7.0 + t * 100 + r));
                if (e->Write(&block, 0) != S_OK) ++failures;
                const HANDLE encoder = DuplicateForWaiting(Instance(e).EncoderProcess());
                if (e->Finish() != S_OK) ++failures;
                // An encoder that inherited another run's write end would never see its input end.
                if (::WaitForSingleObject(encoder, kPatienceMs) != WAIT_OBJECT_0) ++failures;
                ::CloseHandle(encoder);
                const std::string got = ReadFileBytes(File(name.c_str()));
                if (got.size() < 44 || got.substr(44) != ExpectedPcm(TestSignal(20000, 7.0 + t * 100 + r), 16)) ++failures;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 0);
}

// --- paths ----------------------------------------------------------------------------------------------

TEST_F(RunTest, ADestinationOutsideTheAnsiCodePageKeepsItsName) {
    const std::wstring destination = dir_ / L"Zo\u00eb \u4e2d\u6587 track.bin";
    for (bool fileMode : {false, true}) {
        SCOPED_TRACE(fileMode ? "file mode" : "pipe mode");
        ::DeleteFileW(destination.c_str());
        ComPtr<IEncoder> e = Make(fileMode ? "--args " + Q(L"args.txt") + " --copy \"%s\" \"%d\""
                                           : "--args " + Q(L"args.txt") + " --read-stdin \"%d\"",
                                  16, destination);
        ASSERT_EQ(e->Start(), S_OK);
        TestBlock block(TestSignal(10));
        ASSERT_EQ(e->Write(&block, 0), S_OK);
        const HANDLE encoder = DuplicateForWaiting(Instance(e).EncoderProcess());
        ASSERT_EQ(e->Finish(), S_OK);
        if (!fileMode) AwaitEncoder(encoder);
        EXPECT_NE(ReadFileBytes(File(L"args.txt")).find(Utf8(destination)), std::string::npos);
        EXPECT_EQ(ReadFileBytes(destination).size(), 44u + 20) << "what the encoder wrote there";
        EXPECT_FALSE(FileExists(destination + L"_zup_tmp.wav"));
    }
}

}  // namespace
