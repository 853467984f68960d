// Whole runs through the built add-in with ffmpeg.exe as the encoder, in pipe mode and in file
// mode; each result is decoded again by ffmpeg and compared sample for sample with what the
// conversion rules give. The preset comes from a preset file beside a copy of the add-in.
#include "LoadedAddIn.h"
#include "RunTestSupport.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zup;
using namespace zup::test;

namespace {

constexpr wchar_t kPipeParam[] = L"-hide_banner -loglevel error -y -f wav -i - -c:a %ls \"%%d\"";
constexpr wchar_t kFileParam[] = L"-hide_banner -loglevel error -y -i \"%%s\" -c:a %ls \"%%d\"";

struct Codec {
    int bps;
    const char* ext;
    const wchar_t* encode;  // ffmpeg's codec for the file
    const wchar_t* raw;     // the raw form to decode into for the comparison
};

struct FfmpegCase {
    bool fileMode;
    Codec codec;
};

std::string Name(const testing::TestParamInfo<FfmpegCase>& info) {
    return std::string(info.param.fileMode ? "File" : "Pipe") + "Bps" + std::to_string(info.param.codec.bps);
}

std::wstring Format(const wchar_t* pattern, const wchar_t* value) {
    wchar_t text[512];
    std::swprintf(text, 512, pattern, value);
    return text;
}

// A stereo signal of one second and a little: two sines, the values where rounding and clamping
// matter, and for PCM also beyond full scale.
std::vector<double> Signal(bool pcm) {
    std::vector<double> s;
    const double edges[] = {1.0, -1.0, 0.5, -0.5, 1.5 / 32768, 0.5 / 32768, -0.5 / 8388608, 1.5 / 8388608};
    for (double e : edges) s.push_back(e);
    if (pcm) s.insert(s.end(), {2.0, -2.0, 1e300, -1e300});
    for (int i = 0; s.size() < 2 * 45000; ++i) {
        s.push_back(0.7 * std::sin(2 * 3.14159265358979 * 440 * i / 44100.0));
        s.push_back(0.4 * std::sin(2 * 3.14159265358979 * 660 * i / 44100.0 + 1));
    }
    if (s.size() % 2) s.push_back(0);
    return s;
}

class FfmpegRun : public testing::TestWithParam<FfmpegCase> {};

TEST_P(FfmpegRun, TheDecodedResultHasExactlyTheConvertedSamples) {
    const std::wstring ffmpeg = FfmpegPath();
    if (ffmpeg.empty()) GTEST_SKIP() << "ZUP_FFMPEG is not set";
    const FfmpegCase& c = GetParam();
    LoadedAddIn addIn({{"ffmpeg", ffmpeg, c.codec.ext, Format(c.fileMode ? kFileParam : kPipeParam, c.codec.encode),
                      c.codec.bps}});
    ASSERT_TRUE(addIn.Loaded());
    ASSERT_EQ(addIn.CurrentExtension(), Widen(c.codec.ext)) << "the preset file beside the add-in was not read";
    const std::wstring destination = addIn.File(L"Out Folder \u00e9") + L"\\track 01." + Widen(c.codec.ext);
    ASSERT_TRUE(::CreateDirectoryW(addIn.File(L"Out Folder \u00e9").c_str(), nullptr));

    ComPtr<IEncoder> e = addIn.Open(destination);
    ASSERT_TRUE(e) << "the preset file was not read, or Open failed";
    const std::vector<double> signal = Signal(c.codec.bps != 0);
    ASSERT_EQ(e->Start(), S_OK);
    ASSERT_EQ(WriteAll(*e.Get(), signal, 2), S_OK);
    ASSERT_EQ(e->Finish(), S_OK);
    e.Reset();
    WaitForChildProcesses();  // in pipe mode ffmpeg may still be finishing the file
    EXPECT_FALSE(FileExists(destination + L"_zup_tmp.wav"));

    const std::wstring raw = addIn.File(L"decoded.raw");
    const std::wstring decode = L"\"" + ffmpeg + L"\" -hide_banner -loglevel error -y -i \"" + destination +
                                L"\" -c:a pcm_" + c.codec.raw + L" -f " + c.codec.raw + L" \"" + raw + L"\"";
    ASSERT_EQ(RunProgram(decode), 0) << Narrow(decode);
    const std::string expected = ExpectedData(signal, c.codec.bps);
    const std::string got = ReadFileBytes(raw);
    ASSERT_EQ(got.size(), expected.size());
    const std::size_t width = c.codec.bps == 0 ? 4 : c.codec.bps / 8;
    for (std::size_t i = 0; i < got.size(); i += width) {
        ASSERT_EQ(got.substr(i, width), expected.substr(i, width)) << "sample " << i / width << " of " << got.size() / width;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, FfmpegRun,
    testing::Values(FfmpegCase{false, {16, "flac", L"flac", L"s16le"}}, FfmpegCase{true, {16, "flac", L"flac", L"s16le"}},
                    FfmpegCase{false, {24, "flac", L"flac", L"s24le"}}, FfmpegCase{true, {24, "flac", L"flac", L"s24le"}},
                    FfmpegCase{false, {0, "wav", L"pcm_f32le", L"f32le"}},
                    FfmpegCase{true, {0, "wav", L"pcm_f32le", L"f32le"}}),
    Name);

// An encoder that rejects an option prints its error and exits with a failure code: zuphost must
// report a failed encode, not a track that is not there. The same preset without the bad option is
// the control.
TEST(FfmpegThroughZuphost, ARejectedOptionInFileModeFailsTheEncode) {
    const std::wstring ffmpeg = FfmpegPath();
    if (ffmpeg.empty()) GTEST_SKIP() << "ZUP_FFMPEG is not set";
    TempDir dir(L"rejected");
    const std::wstring input = dir / L"in.wav";
    ASSERT_EQ(RunProgram(L"\"" + ffmpeg + L"\" -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=2 "
                         L"-ac 2 -c:a pcm_s16le \"" + input + L"\""), 0);
    struct Case {
        const wchar_t* options;
        int exitCode;
    };
    for (const Case& c : {Case{L"--no-such-switch", 1}, Case{L"", 0}}) {
        SCOPED_TRACE(Narrow(c.options));
        LoadedAddIn addIn({{"flac", ffmpeg, "flac",
                          std::wstring(L"-hide_banner -loglevel error -y ") + c.options + L" -i \"%s\" -c:a flac \"%d\"",
                          16}});
        ASSERT_TRUE(addIn.Loaded());
        const std::wstring output = addIn.File(L"out.flac");
        const std::wstring said = addIn.File(L"said.txt");
        const int code = RunProgram(L"\"" + BuiltFile(L"zuphost.exe") + L"\" --addin \"" +
                                    addIn.File(L"zup_clienc.dll") + L"\" encode --no-progress \"" + input + L"\" \"" +
                                    output + L"\"", said);
        const std::string message = ReadFileBytes(said);
        EXPECT_EQ(code, c.exitCode) << "said: " << message;
        const bool failed = c.exitCode != 0;
        EXPECT_EQ(message.find("the track was not encoded into") != std::string::npos, failed) << message;
        // The add-in's report, with ffmpeg's own words.
        EXPECT_EQ(message.find("  exit code: 1\n") != std::string::npos, failed) << message;
        EXPECT_EQ(message.find("    Unrecognized option '-no-such-switch'.") != std::string::npos, failed) << message;
        EXPECT_EQ(message.rfind("encoded ", 0) == 0 || message.find("\nencoded ") != std::string::npos, !failed)
            << message;
        EXPECT_FALSE(FileExists(output + L"_zup_tmp.wav"));
    }
}

// The error box of a missing encoder, with the add-in's own product name and message.
TEST(MissingEncoder, TheErrorBoxNamesTheCommandLineAndTheRunFails) {
    for (bool fileMode : {false, true}) {
        SCOPED_TRACE(fileMode ? "file mode" : "pipe mode");
        TempDir where(L"missing");
        const std::wstring program = where / L"not here\\enc.exe";
        LoadedAddIn addIn({{"missing", program, "bin", fileMode ? L"\"%s\" \"%d\"" : L"- \"%d\"", 16}});
        ASSERT_TRUE(addIn.Loaded());
        ASSERT_EQ(addIn.CurrentExtension(), L"bin") << "the preset file beside the add-in was not read";
        const std::wstring destination = addIn.File(L"out.bin");
        ComPtr<IEncoder> e = addIn.Open(destination);
        ASSERT_TRUE(e);

        wchar_t caption[256] = {}, message[512] = {};
        ASSERT_GT(::LoadStringW(addIn.Module(), 32000, caption, 256), 0);
        ASSERT_GT(::LoadStringW(addIn.Module(), 32001, message, 512), 0);
        std::wstring expected = message;
        const std::wstring line = L"\"" + program + L"\" " + (fileMode ? L"\"" + destination + L"_zup_tmp.wav\" \"" +
                                  destination + L"\"" : L"- \"" + destination + L"\"");
        expected.replace(expected.find(L"%s"), 2, line);

        MessageBoxWatcher box(caption);
        HRESULT result = S_OK;
        if (fileMode) {
            ASSERT_EQ(e->Start(), S_OK);
            ASSERT_EQ(WriteAll(*e.Get(), std::vector<double>(200, 0.25), 2), S_OK);
            result = e->Finish();
        } else {
            result = e->Start();
        }
        ASSERT_TRUE(box.Join()) << "no error box captioned " << Narrow(caption);
        EXPECT_EQ(box.Text(), expected);
        EXPECT_EQ(result, E_FAIL);
        EXPECT_FALSE(FileExists(destination + L"_zup_tmp.wav"));
    }
}

}  // namespace
