// The preset file as the loaded add-in sees it: read at attach, left alone at detach while nothing
// changed it. zup_clienc.dll is copied into a fresh folder with the file beside it.
#include "common/ComPtr.h"
#include "zup_addin.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zup_test::ReadFileBytes;
using zup_test::TempDir;
using zup_test::WriteFileBytes;

class AddInBesideFile {
public:
    // Copies the add-in into `dir`; `content` (when not null) becomes zup_clienc.xml beside it.
    AddInBesideFile(const TempDir& dir, const std::string* content) : xml_(dir / L"zup_clienc.xml") {
        const std::wstring dll = dir / L"zup_clienc.dll";
        EXPECT_TRUE(zup_test::CopyFileTo(zup_test::BuiltFile(L"zup_clienc.dll"), dll));
        if (content) {
            EXPECT_TRUE(WriteFileBytes(xml_, *content));
        }
        module_ = ::LoadLibraryW(dll.c_str());
        EXPECT_NE(module_, nullptr) << "LoadLibrary failed: " << ::GetLastError();
    }
    ~AddInBesideFile() { Unload(); }

    void Unload() {
        if (module_) ::FreeLibrary(module_);
        module_ = nullptr;
    }

    // The extension of a new instance: that of the current preset.
    std::wstring CurrentExtension() const {
        auto get = reinterpret_cast<ZupGetSoundAddInFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_, kZupGetSoundAddInName)));
        if (!get) return L"<no export>";
        ComPtr<ISoundAddIn> addIn;
        if (FAILED(get(addIn.Receive()))) return L"<no add-in>";
        IID iid{};
        ComPtr<IUnknown> object;
        if (FAILED(addIn->GetClass(0, &iid, object.Receive()))) return L"<no class>";
        ComPtr<IEncoderClass> cls = object.As<IEncoderClass>(iid);
        ComPtr<IEncoder> encoder;
        if (!cls || FAILED(cls->CreateInstance(encoder.Receive()))) return L"<no instance>";
        TaskMem<wchar_t> ext;
        if (FAILED(encoder->GetExtension(ext.Receive()))) return L"<no extension>";
        return ext.Get();
    }

    const std::wstring& PresetFile() const { return xml_; }

private:
    std::wstring xml_;
    HMODULE module_ = nullptr;
};

const char kTwoPresets[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<zup_cmdline_encoder version=\"1\" current=\"1\">\n"
    "  <preset name=\"MP3\" encoder=\"lame.exe\" ext=\"mp3\" param=\"- &quot;%d&quot;\" bps=\"16\" tagtype=\"5\"/>\n"
    "  <preset name=\"Vorbis\" encoder=\"oggenc.exe\" ext=\"ogg\" param=\"- -o &quot;%d&quot;\" bps=\"16\" tagtype=\"0\"/>\n"
    "</zup_cmdline_encoder>\n";

TEST(PresetFileInTheAddIn, TheFilesCurrentPresetIsUsedAndTheFileKept) {
    TempDir dir(L"presetdll");
    const std::string content = kTwoPresets;
    AddInBesideFile addIn(dir, &content);
    EXPECT_EQ(addIn.CurrentExtension(), L"ogg");
    addIn.Unload();
    EXPECT_EQ(ReadFileBytes(addIn.PresetFile()), content) << "an unmodified store does not rewrite the file";
}

TEST(PresetFileInTheAddIn, OddButAcceptedContentIsReadAndLeftAsItIs) {
    TempDir dir(L"presetdll");
    const std::string content =
        "\xEF\xBB\xBF<!-- hand edited -->\n<zup_cmdline_encoder version=' 1' current=2 extra='x'>\n"
        "<other/> stray text <preset ext=mp3></PRESET>\n<renamed ext='flac' unknown='1'><child/></renamed>"
        "<preset ext=\"wv\" name=\"first\" name=\"second\"/></ZUP_CMDLINE_ENCODER>   trailing bytes \x01\x02";
    AddInBesideFile addIn(dir, &content);
    EXPECT_EQ(addIn.CurrentExtension(), L"wv");
    addIn.Unload();
    EXPECT_EQ(ReadFileBytes(addIn.PresetFile()), content);
}

TEST(PresetFileInTheAddIn, ARejectedFileFallsBackAndIsNotOverwritten) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"binary", std::string("\x00\xFF\x7F<\x80\x1C", 6) + std::string(5000, '\xAB')},
        {"truncated", std::string(kTwoPresets).substr(0, 150)},
        {"deeply nested", "<zup_cmdline_encoder version=\"1\">" + [] {
             std::string s;
             for (int i = 0; i < 300000; ++i) s += "<preset ext='x'>";
             return s;
         }()},
        {"wrong version", "<zup_cmdline_encoder version=\"2\" current=\"1\"><preset ext=\"ogg\"/><preset ext=\"ogg\"/></zup_cmdline_encoder>"},
        {"huge", std::string(20 << 20, ' ') + "x"},
    };
    for (const auto& c : cases) {
        TempDir dir(L"presetdll");
        AddInBesideFile addIn(dir, &c.content);
        EXPECT_EQ(addIn.CurrentExtension(), L"mp3") << c.name << ": built-in preset 0";
        addIn.Unload();
        EXPECT_TRUE(ReadFileBytes(addIn.PresetFile()) == c.content) << c.name << ": the file was changed";
    }
}

TEST(PresetFileInTheAddIn, NoFileIsWrittenWhileNothingChanged) {
    TempDir dir(L"presetdll");
    AddInBesideFile addIn(dir, nullptr);
    EXPECT_EQ(addIn.CurrentExtension(), L"mp3");
    addIn.Unload();
    EXPECT_FALSE(zup_test::FileExists(addIn.PresetFile()));
    EXPECT_FALSE(zup_test::FileExists(addIn.PresetFile() + L".tmp"));
}

}  // namespace
