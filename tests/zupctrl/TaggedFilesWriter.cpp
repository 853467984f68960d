// Writes tagged MP3 files for an independent reader on the Linux side (read_tagged_files.py), and
// checks here that each still decodes to the same samples. Two sets, one per tag type:
//   content_<type>.mp3  an untagged MP3 made by ffmpeg.exe, tagged through zupctrl.dll's content object;
//   encoded_<type>.mp3  a whole run of an encoder instance (ffmpeg.exe in file mode), tags written
//                       by Finish through zupctrl.dll;
//   host_<type>.mp3     the same through the built add-in as the player drives it: zuphost.exe
//                       with the input's LIST/INFO items and --tag pairs as the track's tags.
// manifest.json says which file has which tag type, reference audio and fields.
#include "RunTestSupport.h"
#include "TagLibrary.h"
#include "TestPaths.h"
#include "encoder/EncoderInstance.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

const LONG kTagTypes[] = {0, 1, 4, 5, 8, 9};

// Values outside the ANSI code page, one too long for ID3v1, the usual names in odd cases, two names
// that TagLib knows a field for and one it does not.
const Fields kFields = {{"Title", L"Gr\u00FC\u00DFe \u4E2D\u6587 \U0001F3B5"},
                        {"ARTIST", L"The Band"},
                        {"album", L"An Album Title That Is Far Longer Than Thirty Bytes"},
                        {"Date", L"2003-05-12"},
                        {"track", L"7/12"},
                        {"Genre", L"Hard Rock"},
                        {"comment", L"Recorded live"},
                        {"Mood", L"calm"},
                        {"Lyricist", L"J\u00F6rg \u00C5berg"},
                        {"Occasion", L"\u5927\u6674\u308C \U0001F31E"}};

std::wstring TaggedDir() {
    const char* dir = std::getenv("ZUP_TAGGED_DIR");
    return dir ? ToWindowsPath(dir) : std::wstring();
}

const wchar_t kMp3Options[] = L" -c:a libmp3lame -b:a 128k -id3v2_version 0 -fflags +bitexact -flags:a +bitexact ";

std::wstring Ffmpeg() { return L"\"" + FfmpegPath() + L"\" -nostdin -loglevel error -y "; }

// The samples that ffmpeg.exe decodes from `mp3`, as 16-bit stereo.
std::string Decode(const std::wstring& mp3, const std::wstring& raw) {
    EXPECT_EQ(0, RunProgram(Ffmpeg() + L"-i \"" + mp3 + L"\" -f s16le -ac 2 \"" + raw + L"\""));
    return ReadFileBytes(raw);
}

std::string JsonString(const std::wstring& text) {
    std::string s = "\"";
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != L'"' && c != L'\\') {
            s += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(c));
            s += esc;
        }
    }
    return s + "\"";
}

// One track through an encoder instance whose preset runs ffmpeg.exe on the temporary WAV file.
HRESULT EncodeTrack(const TagLibrary& library, const std::wstring& destination, LONG tagType) {
    EncoderPreset preset;
    preset.name = L"ffmpeg mp3";
    preset.encoder = FfmpegPath();
    preset.ext = L"mp3";
    preset.param = L"-nostdin -loglevel error -y -i \"%s\"" + std::wstring(kMp3Options) + L"\"%d\"";
    preset.bps = 16;
    preset.tagtype = tagType;
    PresetStore store;
    store.Append(preset);
    const EncoderContext context{::GetModuleHandleW(nullptr), L"tag test", library.createStreamOnFile,
                                 library.createStdContent};
    IEncoder* encoder = nullptr;
    HRESULT hr = CreateComObject<EncoderInstance>(IID_IEncoder, &encoder, store, context);
    if (FAILED(hr)) return hr;
    ITagProperties* tags = nullptr;
    encoder->QueryInterface(IID_ITagProperties, reinterpret_cast<void**>(&tags));
    const WAVEFORMATEX format = HostFormat();
    hr = encoder->Open(destination.c_str(), &format);
    if (SUCCEEDED(hr)) hr = encoder->Start();
    for (const auto& [name, value] : kFields) tags->SetTag(name.c_str(), value.c_str());
    for (int b = 0; b < 20 && SUCCEEDED(hr); ++b) {
        std::vector<double> samples(2 * 4410);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double t = (b * 4410 + static_cast<double>(i / 2)) / 44100.0;
            samples[i] = 0.5 * std::sin(2 * 3.14159265358979 * (i % 2 ? 660 : 440) * t);
        }
        TestBlock block(std::move(samples));
        hr = encoder->Write(&block, 0);
    }
    if (SUCCEEDED(hr)) hr = encoder->Finish();
    tags->Release();
    encoder->Release();
    return hr;
}

// The add-in's folder for zuphost.exe: the host stand-in, the tagging library and the add-in.
bool LayOutHost(const std::wstring& dir) {
    for (const wchar_t* file : {L"zuphost.exe", L"zupctrl.dll", L"zup_clienc.dll"})
        if (!CopyFileTo(BuiltFile(file), dir + L"\\" + file)) return false;
    return true;
}

std::string XmlText(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

// One run through zuphost.exe, with the preset file beside the add-in naming ffmpeg.exe on the
// temporary WAV file and `tagType`. The INFO items of `wav` come first; `tags` go on the command line.
int EncodeThroughHost(const std::wstring& dir, const std::wstring& wav, const std::wstring& destination, LONG tagType,
                      const Fields& tags) {
    const std::string param = "-nostdin -loglevel error -y -i \"%s\"" + Narrow(kMp3Options) + "\"%d\"";
    const std::string presets = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
                                "<zup_cmdline_encoder version=\"1\" current=\"0\">\r\n"
                                "\t<preset name=\"mp3\" encoder=\"" + XmlText(Narrow(FfmpegPath(), CP_UTF8)) +
                                "\" ext=\"mp3\" param=\"" + XmlText(param) + "\" bps=\"16\" tagtype=\"" +
                                std::to_string(tagType) + "\"/>\r\n</zup_cmdline_encoder>\r\n";
    if (!WriteFileBytes(dir + L"\\zup_clienc.xml", presets)) return -1;
    std::wstring line = L"\"" + dir + L"\\zuphost.exe\" encode --no-progress \"" + wav + L"\" \"" + destination + L"\"";
    for (const auto& [name, value] : tags) line += L" --tag \"" + Widen(name) + L"=" + value + L"\"";
    return RunProgram(line);
}

class TaggedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = TaggedDir();
        ASSERT_FALSE(dir_.empty()) << "ZUP_TAGGED_DIR names the folder for the tagged files";
        ASSERT_FALSE(FfmpegPath().empty()) << "ZUP_FFMPEG names ffmpeg.exe";
        ASSERT_TRUE(library_.Loaded());
        ::CreateDirectoryW(dir_.c_str(), nullptr);
    }
    std::wstring File(const std::wstring& name) const { return dir_ + L"\\" + name; }

    std::wstring dir_;
    TagLibrary library_;
    TempDir scratch_{L"tagged"};
};

TEST_F(TaggedFiles, AreWrittenAndDecodeToTheSameSamples) {
    const std::wstring source = File(L"source.mp3");
    ASSERT_EQ(0, RunProgram(Ffmpeg() + L"-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2" + kMp3Options +
                     L"\"" + source + L"\""));
    const std::string sourceSamples = Decode(source, scratch_ / L"source.raw");
    ASSERT_GT(sourceSamples.size(), 300000u) << "two seconds of stereo samples";

    std::string manifest = "{\"fields\": [";
    for (std::size_t i = 0; i < kFields.size(); ++i)
        manifest += (i ? ", [" : "[") + JsonString(Widen(kFields[i].first)) + ", " + JsonString(kFields[i].second) + "]";
    manifest += "],\n \"files\": [\n";
    bool first = true;
    const auto addToManifest = [&](const std::wstring& name, LONG type, const std::wstring& reference) {
        manifest += std::string(first ? "" : ",\n") + "  {\"file\": " + JsonString(name) +
                    ", \"type\": " + std::to_string(type) + ", \"reference\": " + JsonString(reference) + "}";
        first = false;
    };

    // Through the content object, on the untagged file.
    for (LONG type : kTagTypes) {
        const std::wstring name = L"content_" + std::to_wstring(type) + L".mp3";
        ASSERT_TRUE(CopyFileTo(source, File(name)));
        IStream* stream = nullptr;
        ASSERT_EQ(S_OK, library_.createStreamOnFile(File(name).c_str(), kStreamOpenReadWrite, &stream));
        EXPECT_EQ(type == 0 ? E_INVALIDARG : S_OK, library_.TagStream(stream, type, kFields)) << "type " << type;
        EXPECT_EQ(sourceSamples, Decode(File(name), scratch_ / (name + L".raw")))
            << name << " must decode to the samples of the untagged file";
        addToManifest(name, type, L"source.mp3");
    }

    // Through whole runs; the run with tag type 0 gives the reference audio.
    std::string encodedSamples;
    for (LONG type : kTagTypes) {
        const std::wstring name = L"encoded_" + std::to_wstring(type) + L".mp3";
        EXPECT_EQ(S_OK, EncodeTrack(library_, File(name), type)) << name;
        const std::string samples = Decode(File(name), scratch_ / (name + L".raw"));
        if (type == 0) {
            encodedSamples = samples;
            EXPECT_GT(encodedSamples.size(), 300000u);
        } else {
            EXPECT_EQ(encodedSamples, samples) << name << " must decode to the samples of the untagged run";
        }
        addToManifest(name, type, L"encoded_0.mp3");
    }
    // Through the built add-in: the usual names that a WAV file's INFO chunk carries come from the
    // input, the rest (text outside the ANSI code page among them) from the command line.
    const std::wstring hostDir = scratch_ / L"host";
    ASSERT_TRUE(::CreateDirectoryW(hostDir.c_str(), nullptr) && LayOutHost(hostDir));
    Fields commandLineTags;
    std::wstring metadata;
    for (const auto& [name, value] : kFields) {
        static const char* const kInfoNames[] = {"artist", "date", "track", "genre", "comment"};
        bool inInfo = false;
        for (const char* info : kInfoNames) inInfo = inInfo || ::lstrcmpiA(name.c_str(), info) == 0;
        if (inInfo) metadata += L" -metadata " + Widen(name) + L"=\"" + value + L"\"";
        else commandLineTags.emplace_back(name, value);
    }
    const std::wstring wav = scratch_ / L"tagged input.wav";
    ASSERT_EQ(0, RunProgram(Ffmpeg() + L"-f lavfi -i sine=frequency=330:sample_rate=44100:duration=2 -ac 2 -c:a pcm_s16le" +
                          metadata + L" \"" + wav + L"\""));
    std::string hostSamples;
    for (LONG type : kTagTypes) {
        const std::wstring name = L"host_" + std::to_wstring(type) + L".mp3";
        EXPECT_EQ(0, EncodeThroughHost(hostDir, wav, File(name), type, commandLineTags)) << name;
        const std::string samples = Decode(File(name), scratch_ / (name + L".raw"));
        if (type == 0) {
            hostSamples = samples;
            EXPECT_GT(hostSamples.size(), 300000u);
        } else {
            EXPECT_EQ(hostSamples, samples) << name << " must decode to the samples of the untagged run";
        }
        addToManifest(name, type, L"host_0.mp3");
    }
    manifest += "\n ]}\n";
    ASSERT_TRUE(WriteFileBytes(File(L"manifest.json"), manifest));
}

}  // namespace
