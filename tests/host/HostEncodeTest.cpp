// zuphost.exe encode: WAV files of every supported kind reach the encoder as exactly the samples
// they hold, nothing past their data chunk; broken files are refused with a message and exit code 2.
#include "LoadedAddIn.h"
#include "RunTestSupport.h"
#include "TestPaths.h"
#include "WavBytes.h"
#include "zup_tagtype.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace zup;
using namespace zup::test;

namespace {

std::string Fmt(unsigned tag, unsigned channels, unsigned bits, bool extensible = false, unsigned align = 0) {
    std::string f;
    f += Le16(extensible ? 0xFFFE : tag);
    f += Le16(channels);
    f += Le32(44100);
    const unsigned block = align ? align : channels * bits / 8;
    f += Le32(block * 44100);
    f += Le16(block);
    f += Le16(bits);
    if (extensible) {
        f += Le16(22);
        f += Le16(bits);
        f += Le32(3);
        f += Le32(tag) + Le16(0x0000) + Le16(0x0010);
        f += std::string("\x80\x00\x00\xAA\x00\x38\x9B\x71", 8);
    }
    return f;
}

struct Kind {
    const char* name;
    unsigned tag;
    unsigned bits;
    bool extensible;
    // The preset width that gives the file's samples back exactly: their own for PCM, 32-bit floats
    // (of the doubles) for floats.
    int bps() const { return tag == WAVE_FORMAT_PCM ? static_cast<int>(bits) : 0; }
};

// The header before the samples on the pipe: 44 bytes for PCM, 46 for floats.
std::size_t HeaderBytes(int bps) { return bps == 0 ? 46 : 44; }

// Sample values of the kind, as file bytes and as the doubles the host must hand on.
void MakeSamples(const Kind& k, std::size_t count, std::string& bytes, std::vector<double>& doubles) {
    const double scale = std::ldexp(1.0, static_cast<int>(k.bits) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = std::sin(0.01 * static_cast<double>(i)) * 0.99 + (i == 0 ? 0.01 : 0);
        if (k.tag == WAVE_FORMAT_IEEE_FLOAT && k.bits == 32) {
            const float f = static_cast<float>(x);
            bytes.append(reinterpret_cast<const char*>(&f), 4);
            doubles.push_back(f);
        } else if (k.tag == WAVE_FORMAT_IEEE_FLOAT) {
            bytes.append(reinterpret_cast<const char*>(&x), 8);
            doubles.push_back(x);
        } else {
            long long v = i == 1 ? static_cast<long long>(-scale) : std::llround(x * (scale - 1));
            doubles.push_back(static_cast<double>(v) / scale);
            if (k.bits == 8) v += 128;
            for (unsigned b = 0; b < k.bits / 8; ++b) bytes += static_cast<char>(v >> (8 * b) & 0xFF);
        }
    }
}

// zuphost.exe [OPTIONS] encode ARGS with the copy of the add-in beside the test's preset file; what
// it says goes to `said`.
int Encode(const LoadedAddIn& addIn, const std::wstring& args, const std::wstring& said,
           const std::wstring& options = L"") {
    return RunProgram(Quoted(BuiltFile(L"zuphost.exe")) + L" --addin " + Quoted(addIn.File(L"zup_clienc.dll")) +
                          options + L" encode " + args,
                      said);
}

class HostEncode : public testing::TestWithParam<Kind> {};

TEST_P(HostEncode, HandsOnExactlyTheSamplesOfTheDataChunk) {
    const Kind& k = GetParam();
    LoadedAddIn addIn({{"record", BuiltFile(L"zup_test_encoder.exe"), "bin", L"--read-stdin \"%d\"", k.bps()}});
    ASSERT_TRUE(addIn.Loaded());
    ASSERT_EQ(addIn.CurrentExtension(), L"bin") << "the preset file beside the add-in was not read";
    std::string bytes;
    std::vector<double> doubles;
    MakeSamples(k, 2 * 10007, bytes, doubles);  // stereo, not a whole number of blocks
    // A chunk before the format and one after the data, which must not reach the encoder.
    const std::string wav = RiffWave(WavChunk("junk", "odd") + WavChunk("fmt ", Fmt(k.tag, 2, k.bits, k.extensible)) +
                                 WavChunk("data", bytes) + WavChunk("LIST", std::string(64, 'x')));
    const std::wstring input = addIn.File(L"in put.wav");
    ASSERT_TRUE(WriteFileBytes(input, wav));

    const std::wstring output = addIn.File(L"out put");  // no extension: the preset's is appended
    const std::wstring errors = addIn.File(L"stderr.txt");
    const int code = Encode(addIn, Quoted(input) + L" " + Quoted(output), errors);
    ASSERT_EQ(code, 0) << ReadFileBytes(errors);
    WaitForChildProcesses();
    const std::string got = ReadFileBytes(output + L".bin");
    const std::string expected = ExpectedData(doubles, k.bps());
    ASSERT_EQ(got.size(), HeaderBytes(k.bps()) + expected.size()) << "header and samples";
    EXPECT_TRUE(got.compare(HeaderBytes(k.bps()), std::string::npos, expected) == 0) << "sample values differ";
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostEncode,
                         testing::Values(Kind{"Pcm8", 1, 8, false}, Kind{"Pcm16", 1, 16, false},
                                         Kind{"Pcm24", 1, 24, false}, Kind{"Pcm32", 1, 32, false},
                                         Kind{"Float32", 3, 32, false}, Kind{"Float64", 3, 64, false},
                                         Kind{"Pcm24Extensible", 1, 24, true}),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// An RF64 file: its ds64 chunk first, saying how long the data chunk is, whose own size says "see
// ds64" (or `dataSize`, a file may state a small one there).
std::string Rf64Wave(const std::string& fmt, const std::string& data, const std::string& after,
                     std::uint32_t dataSize = 0xFFFFFFFF, std::uint64_t ds64Data = ~0ull) {
    const std::uint64_t stated = ds64Data == ~0ull ? data.size() : ds64Data;
    const std::string ds64 = Le32(0) + Le32(0) + Le32(static_cast<std::uint32_t>(stated)) +
                             Le32(static_cast<std::uint32_t>(stated >> 32)) + Le32(0) + Le32(0) + Le32(0);
    return "RF64" + Le32(0xFFFFFFFF) + "WAVE" + WavChunk("ds64", ds64) + WavChunk("fmt ", fmt) + "data" +
           Le32(dataSize) + data + after;
}

// RF64, the form of WAV files past 4 GiB: the data chunk's length comes from ds64, and what follows
// it does not reach the encoder.
TEST(HostEncodeRf64, ReadsTheDataChunkThatDs64States) {
    LoadedAddIn addIn({{"record", BuiltFile(L"zup_test_encoder.exe"), "bin", L"--read-stdin \"%d\"", 16}});
    ASSERT_TRUE(addIn.Loaded());
    std::string bytes;
    std::vector<double> doubles;
    MakeSamples(Kind{"Pcm16", 1, 16, false}, 2 * 5003, bytes, doubles);
    for (const std::uint32_t dataSize : {0xFFFFFFFFu, static_cast<std::uint32_t>(bytes.size())}) {
        const std::wstring input = addIn.File(L"in.wav");
        ASSERT_TRUE(WriteFileBytes(input, Rf64Wave(Fmt(1, 2, 16), bytes, WavChunk("LIST", std::string(40, 'x')), dataSize)));
        const std::wstring output = addIn.File(L"out.bin");
        const int code = Encode(addIn, Quoted(input) + L" " + Quoted(output), addIn.File(L"said.txt"));
        ASSERT_EQ(code, 0) << ReadFileBytes(addIn.File(L"said.txt"));
        WaitForChildProcesses();
        const std::string got = ReadFileBytes(output);
        ASSERT_EQ(got.size(), 44 + bytes.size()) << "data size " << dataSize;
        EXPECT_TRUE(got.compare(44, std::string::npos, bytes) == 0) << "data size " << dataSize;
    }
}

// --block-frames sets how many frames each Write carries; the samples are the same whatever it is,
// and a size that is no whole number from 1 to 2^20 is a usage error.
TEST(HostEncodeBlocks, OfAnySizeCarryTheSameSamples) {
    LoadedAddIn addIn({{"record", BuiltFile(L"zup_test_encoder.exe"), "bin", L"--read-stdin \"%d\"", 16}});
    ASSERT_TRUE(addIn.Loaded());
    std::string bytes;
    std::vector<double> doubles;
    MakeSamples(Kind{"Pcm16", 1, 16, false}, 2 * 1001, bytes, doubles);
    const std::wstring input = addIn.File(L"in.wav");
    ASSERT_TRUE(WriteFileBytes(input, RiffWave(WavChunk("fmt ", Fmt(1, 2, 16)) + WavChunk("data", bytes))));
    const auto encode = [&](const std::wstring& frames, const std::wstring& output) {
        return Encode(addIn, L"--block-frames " + frames + L" " + Quoted(input) + L" " + Quoted(output),
                      addIn.File(L"said.txt"));
    };
    for (const wchar_t* frames : {L"1", L"7", L"1001", L"1048576"}) {
        const std::wstring output = addIn.File(std::wstring(L"out ") + frames + L".bin");
        ASSERT_EQ(encode(frames, output), 0) << Narrow(frames) << ": " << ReadFileBytes(addIn.File(L"said.txt"));
        WaitForChildProcesses();
        const std::string got = ReadFileBytes(output);
        ASSERT_EQ(got.size(), 44 + bytes.size()) << Narrow(frames);
        EXPECT_TRUE(got.compare(44, std::string::npos, bytes) == 0) << Narrow(frames);
    }
    for (const wchar_t* frames : {L"0", L"-1", L"x", L"12x", L"1048577", L"\"\""}) {
        EXPECT_EQ(encode(frames, addIn.File(L"refused.bin")), 2) << Narrow(frames);
        EXPECT_NE(ReadFileBytes(addIn.File(L"said.txt")).find("--block-frames"), std::string::npos) << Narrow(frames);
        EXPECT_FALSE(FileExists(addIn.File(L"refused.bin"))) << Narrow(frames);
    }
}

// The "encoded ... into" line and exit code 0 only for a track that was encoded, its tags included;
// otherwise why, in words (the add-in's report among them), and an exit code that says what is left.
TEST(HostEncodeReports, HowTheRunEndedInWordsAndExitCode) {
    struct Case {
        const char* what;
        const wchar_t* param;  // pipe mode
        int tagtype;
        int exitCode;
        std::vector<const char*> says;
        std::size_t frames = 10007;  // of the track
    };
    const Case cases[] = {
        {"encoded", L"--read-stdin \"%d\"", 0, 0, {"encoded 10007 frames into"}},
        {"encoded with its tags", L"--read-stdin \"%d\"", 1, 0, {"encoded 10007 frames into"}},
        {"the encoder exits with 3", L"--read-stdin \"%d\" --exit 3", 1, 1,
         {"Finish: E_FAIL (0x80004005): the track was not encoded into ",
          "zup_clienc: the track was not encoded into \"", ": the encoder exited with code 3.\n", "  exit code: 3\n"}},
        {"the encoder writes elsewhere", L"--read-stdin \"%d.elsewhere\" --ignore \"%d\"", 0, 1,
         {"the track was not encoded into ", "the encoder wrote no file there"}},
        // The add-in gathers the samples into large writes: the track fits into one, which goes to
        // the encoder in Finish ...
        {"the encoder stops reading", L"--read-stdin-bytes 100 \"%d.part\" --exit 0", 0, 1,
         {"Finish: E_FAIL (0x80004005): the track was not encoded into ", "the encoder did not take the whole track"}},
        // ... unless it is longer than the pipe and a write hold: then a Write fails.
        {"the encoder stops reading a long track", L"--read-stdin-bytes 100 \"%d.part\" --exit 0", 0, 1,
         {"Write at frame ", "the encoder did not take the whole track"}, 200000},
        // A hand-edited tag type that names no kind of tag the tagging library writes.
        {"the tags cannot be written", L"--read-stdin \"%d\"", 2, 3, {"the tags could not be written"}},
        // The encoder writes the WAV stream it gets: no format that has tags of its own.
        {"the native tags cannot be written", L"--read-stdin \"%d\"", tag_type::Native, 3,
         {"zuphost: Finish: S_FALSE: the tags could not be written into ", "zup_clienc: the tags could not be written into \"",
          "\": the file is of no format the add-in tags (",
          "  the file is as the encoder wrote it: the track's audio, without these tags\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        std::vector<double> doubles;
        MakeSamples(Kind{"Pcm16", 1, 16, false}, 2 * c.frames, bytes, doubles);
        const std::string wav = RiffWave(WavChunk("fmt ", Fmt(1, 2, 16)) + WavChunk("data", bytes));
        LoadedAddIn addIn({{"record", BuiltFile(L"zup_test_encoder.exe"), "bin", c.param, 16, c.tagtype}});
        ASSERT_TRUE(addIn.Loaded());
        const std::wstring input = addIn.File(L"in.wav");
        ASSERT_TRUE(WriteFileBytes(input, wav));
        const std::wstring output = addIn.File(L"out.bin");
        const std::wstring said = addIn.File(L"said.txt");
        const int code = Encode(addIn, Quoted(input) + L" " + Quoted(output) + L" --tag Title=T", said);
        const std::string message = ReadFileBytes(said);
        EXPECT_EQ(code, c.exitCode) << "said: " << message;
        for (const char* part : c.says) {
            EXPECT_NE(message.find(part), std::string::npos) << "expected \"" << part << "\", got: " << message;
        }
        const bool encodedLine = message.rfind("encoded ", 0) == 0 || message.find("\nencoded ") != std::string::npos;
        EXPECT_EQ(encodedLine, c.exitCode == 0) << "the \"encoded\" line for a run that failed: " << message;
        const bool reported = c.exitCode == 1 || (c.exitCode == 3 && (c.tagtype & tag_type::Native));
        EXPECT_EQ(message.find("zup_clienc: ") != std::string::npos, reported)
            << "a report for exactly the runs that failed and the native tags that were not written: " << message;
    }
}

// While the encoder runs its error output shows as it comes; when the run fails, the add-in's report
// repeats its last lines.
TEST(HostEncodeReports, TheEncodersOwnErrorOutputShowsLiveAndInTheReport) {
    LoadedAddIn addIn({{"talks", BuiltFile(L"zup_test_encoder.exe"), "bin",
                        L"--stderr \"encoder: starting\" --read-stdin \"%d\" "
                        L"--stderr \"encoder: cannot write\" --exit 2",
                        16}});
    ASSERT_TRUE(addIn.Loaded());
    std::string bytes;
    std::vector<double> doubles;
    MakeSamples(Kind{"Pcm16", 1, 16, false}, 2 * 1000, bytes, doubles);
    const std::wstring input = addIn.File(L"in.wav");
    ASSERT_TRUE(WriteFileBytes(input, RiffWave(WavChunk("fmt ", Fmt(1, 2, 16)) + WavChunk("data", bytes))));
    const std::wstring said = addIn.File(L"said.txt");
    EXPECT_EQ(Encode(addIn, Quoted(input) + L" " + Quoted(addIn.File(L"out.bin")), said), 1);
    const std::string message = ReadFileBytes(said);
    const std::size_t live = message.find("encoder: starting\nencoder: cannot write\n");
    const std::size_t finish = message.find("zuphost: Finish: ");
    const std::size_t report = message.find("zup_clienc: ");
    ASSERT_NE(live, std::string::npos) << message;
    EXPECT_LT(live, finish) << "the encoder's output shows while it runs: " << message;
    EXPECT_LT(finish, report) << message;
    EXPECT_NE(message.find("standard error:\n    encoder: starting\n    encoder: cannot write\n", report),
              std::string::npos)
        << message;
    EXPECT_FALSE(FileExists(addIn.File(L"out.bin")));
}

// --no-dialogs: the error box of an encoder that cannot be started closes at once; its text and the
// add-in's report go to standard error, and the exit code says the track was not encoded.
TEST(HostNoDialogs, AMissingEncoderEndsTheRunWithoutWaitingForAClick) {
    std::string bytes;
    std::vector<double> doubles;
    MakeSamples(Kind{"Pcm16", 1, 16, false}, 2 * 1000, bytes, doubles);
    for (bool fileMode : {false, true}) {
        SCOPED_TRACE(fileMode ? "file mode" : "pipe mode");
        LoadedAddIn addIn({{"missing", L"no such encoder.exe", "bin", fileMode ? L"\"%s\" \"%d\"" : L"- \"%d\"", 16}});
        ASSERT_TRUE(addIn.Loaded());
        const std::wstring input = addIn.File(L"in.wav");
        ASSERT_TRUE(WriteFileBytes(input, RiffWave(WavChunk("fmt ", Fmt(1, 2, 16)) + WavChunk("data", bytes))));
        const std::wstring output = addIn.File(L"out.bin");
        ASSERT_TRUE(WriteFileBytes(output, "an old file"));
        const std::wstring said = addIn.File(L"said.txt");
        EXPECT_EQ(Encode(addIn, Quoted(input) + L" " + Quoted(output), said, L" --no-dialogs"), 1)
            << "-1 means it still waited: " << ReadFileBytes(said);
        const std::string message = ReadFileBytes(said);
        for (const char* part : {"zuphost: a box was closed unanswered (--no-dialogs): CommandLine Encoder v1.0: "
                                 "Execute \"no such encoder.exe\" ",
                                 "Please confirm the encoder is available",
                                 fileMode ? "zuphost: Finish: E_FAIL" : "zuphost: Start: E_FAIL",
                                 "the encoder could not be started: ", "(error 2)"}) {
            EXPECT_NE(message.find(part), std::string::npos) << "no \"" << part << "\" in: " << message;
        }
        EXPECT_EQ(ReadFileBytes(output), "an old file");
    }
}

TEST(HostEncodeRefuses, BrokenFilesWithAMessageAndExitCode2) {
    std::string pcm;
    for (int i = 0; i < 400; ++i) pcm += static_cast<char>(i);
    const std::string fmt = WavChunk("fmt ", Fmt(1, 2, 16));
    struct Case {
        const char* what;
        std::string file;
        const char* says;
    };
    const Case cases[] = {
        {"not a WAV file", "just some text, long enough to look like a header", "not a WAV"},
        {"an empty file", "", "not a WAV"},
        {"a header and nothing else", std::string("RIFF\x04\0\0\0WAVE", 12), "no fmt"},
        {"a data chunk that declares more than follows", RiffWave(fmt + WavChunk("data", pcm, 4000)), "truncated"},
        {"a chunk that runs past the end", RiffWave(WavChunk("fmt ", Fmt(1, 2, 16), 9000)), "past the end"},
        {"a format that is not PCM or float", RiffWave(WavChunk("fmt ", Fmt(0x55, 2, 16)) + WavChunk("data", pcm)), "not supported"},
        {"12-bit PCM", RiffWave(WavChunk("fmt ", Fmt(1, 2, 12, false, 4)) + WavChunk("data", pcm)), "not supported"},
        {"a block align that does not fit", RiffWave(WavChunk("fmt ", Fmt(1, 2, 16, false, 6)) + WavChunk("data", pcm)), "block align"},
        {"data before the format", RiffWave(WavChunk("data", pcm) + fmt), "before the fmt"},
        {"no data chunk", RiffWave(fmt), "no data"},
        {"a data chunk of part of a frame", RiffWave(fmt + WavChunk("data", pcm.substr(0, 6))), "whole number"},
        {"a format chunk that is too short", RiffWave(WavChunk("fmt ", Fmt(1, 2, 16).substr(0, 14)) + WavChunk("data", pcm)), "too short"},
        {"RF64 without ds64 first", "RF64" + RiffWave(fmt + WavChunk("data", pcm)).substr(4), "ds64"},
        {"RF64 whose ds64 states more data than follows", Rf64Wave(Fmt(1, 2, 16), pcm, "", 0xFFFFFFFF, 1ull << 33), "truncated"},
        {"RF64 data of part of a frame", Rf64Wave(Fmt(1, 2, 16), pcm.substr(0, 6), ""), "whole number"},
    };
    TempDir dir(L"badwav");
    for (const Case& c : cases) {
        const std::wstring input = dir / L"bad.wav";
        ASSERT_TRUE(WriteFileBytes(input, c.file));
        const std::wstring errors = dir / L"stderr.txt";
        const int code = RunProgram(L"\"" + BuiltFile(L"zuphost.exe") + L"\" encode \"" + input + L"\" \"" +
                                    (dir / L"out") + L"\"", errors);
        const std::string message = ReadFileBytes(errors);
        EXPECT_EQ(code, 2) << c.what << "; said: " << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": expected a message with \"" << c.says
                                                            << "\", got: " << message;
        EXPECT_FALSE(FileExists(dir / L"out.bin")) << c.what;
    }
}

TEST(HostNoDialogs, IsRefusedByTheCommandThatIsADialog) {
    LoadedAddIn addIn(std::vector<PresetLine>{});
    const std::wstring said = addIn.File(L"said.txt");
    EXPECT_EQ(RunProgram(Quoted(BuiltFile(L"zuphost.exe")) + L" --addin " + Quoted(addIn.File(L"zup_clienc.dll")) +
                             L" --no-dialogs configure",
                         said),
              2);
    EXPECT_NE(ReadFileBytes(said).find("--no-dialogs"), std::string::npos) << ReadFileBytes(said);
}

}  // namespace
