// Reading and writing the preset file: a table of small files, the exact bytes of a saved store,
// hostile files, and a save that fails half way.
#include "presets/BuiltInPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetStore.h"

#include "TestPaths.h"
#include "common/Handle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <climits>
#include <string>

using namespace zup;

namespace {

using zup::test::ReadFileBytes;
using zup::test::TempDir;
using zup::test::WriteFileBytes;

std::wstring Fixture(const char* name) {
    return zup::test::ToWindowsPath(std::string(ZUP_PRESET_FIXTURES) + "/" + name);
}

bool HoldsTheBuiltInPresets(const PresetStore& store) {
    if (store.Count() != static_cast<int>(BuiltInPresetCount)) return false;
    for (int i = 0; i < store.Count(); ++i) {
        const BuiltInPreset& row = BuiltInPresets[i];
        if (!(store.At(i) == EncoderPreset{row.name, row.encoder, row.ext, row.param, row.bps, row.tagtype})) return false;
    }
    return true;
}

// "name,encoder,ext,param,bps,tagtype|..." or "built-in".
std::string Describe(const PresetStore& store) {
    if (HoldsTheBuiltInPresets(store)) return "built-in";
    std::string s;
    for (int i = 0; i < store.Count(); ++i) {
        const EncoderPreset& p = store.At(i);
        if (i) s += "|";
        s += zup::test::Utf8(p.name + L"," + p.encoder + L"," + p.ext + L"," + p.param) + "," + std::to_string(p.bps) +
             "," + std::to_string(p.tagtype);
    }
    return s;
}

const std::string kEmpty;
const std::string kNotXml = "presets";
const std::string kOtherRoot = "<other version=\"1\"><preset name=\"x\"/></other>";

struct LoadCase {
    const char* file;
    int current;
    const char* presets;
};

TEST(PresetFileLoad, Fixtures) {
    const LoadCase cases[] = {
        {"written.xml", 1,
         "LAME cbr 128,lame.exe,mp3,--alt-preset cbr 128 - \"%d\",16,5|APE (Fast),mac.exe,ape,\"%s\" \"%d\" -c1000,16,4"},
        {"bom.xml", 1,
         "LAME cbr 128,lame.exe,mp3,--alt-preset cbr 128 - \"%d\",16,5|APE (Fast),mac.exe,ape,\"%s\" \"%d\" -c1000,16,4"},
        {"does-not-exist.xml", 0, "built-in"},
        {"empty.xml", 0, "built-in"},
        {"blank.xml", 0, "built-in"},
        {"binary.xml", 0, "built-in"},
        {"truncated.xml", 0, "built-in"},
        {"end-tag-mismatch.xml", 0, "built-in"},
        {"root-case.xml", 0, "built-in"},
        {"other-root-first.xml", 0, "built-in"},
        {"version-2.xml", 0, "built-in"},
        {"version-missing.xml", 0, "built-in"},
        {"version-1.0.xml", 1, "x,,,,0,0"},
        {"version-blank.xml", 0, "x,,,,0,0"},
        {"no-presets.xml", 4, "built-in"},
        {"current-7.xml", 7, "a,,,,0,0|b,,,,0,0|c,,,,0,0"},
        {"skip-before-first.xml", 0, "a,,,,0,0|b,,,,0,0"},
        {"text-and-comments.xml", 1, "a,,,,0,0|b,,,,0,0"},
        {"missing-attributes.xml", 0, ",,,,0,0"},
        {"numbers.xml", -3, ",,,,0,0|,,,,12,9|,,,,2147483647,-2147483648"},
        {"quoted-param.xml", 0, "q,,,\"%s\" & 'x' <>,0,0"},
        {"forgiving.xml", 1, "LAME,,mp3,,16,0|Vorbis,,ogg,,0,0"},
    };
    for (const LoadCase& c : cases) {
        PresetStore store;
        store.modified = true;
        const std::wstring path = Fixture(c.file);
        store.Load(path);
        EXPECT_EQ(Describe(store), c.presets) << c.file;
        EXPECT_EQ(store.current, c.current) << c.file;
        EXPECT_FALSE(store.modified) << c.file;
        EXPECT_EQ(store.Path(), path) << c.file;
    }
}

TEST(PresetFileLoad, CurrentOutOfRangeIsKeptAndClampedByReaders) {
    PresetStore store;
    store.Load(Fixture("current-7.xml"));
    EXPECT_EQ(store.current, 7);
    EXPECT_EQ(store.ClampedCurrent(), 0);
}

TEST(PresetFileLoad, ReadDecimalReadsLikeAtoiWithinTheIntRange) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},           {"abc", 0},          {"1", 1},          {" 1", 1},
        {"\t\r\n 42x", 42}, {"1.0", 1},          {"-3", -3},        {"+7", 7},
        {"- 1", 0},        {"0x10", 0},         {"007", 7},        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX}, {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << '"' << c.text << '"';
    // Only the given bytes count: a text need not end with a zero byte.
    EXPECT_EQ(ReadDecimal(std::string_view("12345", 2)), 12);
    EXPECT_EQ(ReadDecimal(std::string_view(" -", 1)), 0);
}

// Bad input never takes the process down or makes it hang: the store falls back and goes on.
TEST(PresetFileLoad, HostileFilesFallBackToTheBuiltInPresets) {
    TempDir dir;
    std::string nested = "<zup_cmdline_encoder version=\"1\">";
    for (int i = 0; i < 1000000; ++i) nested += "<preset>";
    std::string wide;  // the written file in UTF-16 without its byte-order mark, which says nothing of it
    for (char c : ReadFileBytes((Fixture("written.xml")))) wide += std::string(1, c) + '\0';
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"deeply nested", nested},
        {"30 MB of one byte", std::string(30 << 20, 'x')},
        {"30 MB inside a start tag", "<zup_cmdline_encoder version=\"1\"><preset name=\"" + std::string(30 << 20, 'n')},
        {"UTF-16 without byte-order mark", wide},
        {"zero bytes", std::string(4096, '\0')},
    };
    for (const auto& c : cases) {
        const std::wstring path = dir / L"hostile.xml";
        ASSERT_TRUE(WriteFileBytes(path, c.content)) << c.name;
        PresetStore store;
        store.Load(path);
        EXPECT_EQ(Describe(store), "built-in") << c.name;
        EXPECT_EQ(store.current, 0) << c.name;
    }
}

TEST(PresetFileLoad, AHugeValidFileLoadsWhole) {
    TempDir dir;
    const std::wstring path = dir / L"huge.xml";
    const std::string param(8 << 20, 'p');
    ASSERT_TRUE(WriteFileBytes(path, "<zup_cmdline_encoder version='1'><preset name='big' param='" + param +
                                         "'/></zup_cmdline_encoder>"));
    PresetStore store;
    store.Load(path);
    ASSERT_EQ(store.Count(), 1);
    EXPECT_EQ(store.At(0).param.size(), param.size());
}

// A store of two presets (the written.xml fixture's) with `current` 1, saved.
void FillExample(PresetStore& store, const std::wstring& path) {
    store.Load(path);  // sets the path; the file does not exist yet
    ASSERT_TRUE(store.Resize(0));
    store.Append(EncoderPreset{L"LAME cbr 128", L"lame.exe", L"mp3", L"--alt-preset cbr 128 - \"%d\"", 16, 5});
    store.Append(EncoderPreset{L"APE (Fast)", L"mac.exe", L"ape", L"\"%s\" \"%d\" -c1000", 16, 4});
    store.current = 1;
}

TEST(PresetFileSave, WritesExactlyTheDocumentedLayout) {
    TempDir dir;
    const std::wstring path = dir / L"zup_clienc.xml";
    PresetStore store;
    FillExample(store, path);
    store.modified = true;
    store.Save();
    EXPECT_FALSE(store.modified);
    const std::string expected = ReadFileBytes((Fixture("written.xml")));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST(PresetFileSave, EveryPresetWithItsAttributesInOrder) {
    TempDir dir;
    const std::wstring path = dir / L"zup_clienc.xml";
    PresetStore store;
    store.Load(path);
    store.current = -1;
    store.Save();
    xml::XmlDocument d;
    ASSERT_TRUE(d.LoadFromFile(path.c_str())) << xml::XmlErrorName(d.Error());
    const xml::XmlElement* root = d.FirstElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetAttribute("current"), "-1");
    int presets = 0;
    for (const xml::XmlElement* e = root->FirstElementNamed("preset"); e; e = e->NextElement(), ++presets) {
        std::string names;
        for (const xml::XmlAttribute* a = e->Attributes().First(); a; a = e->Attributes().Next(*a)) names += a->Name() + " ";
        EXPECT_EQ(names, "name encoder ext param bps tagtype ") << "preset " << presets;
        EXPECT_EQ(e->Value(), "preset");
    }
    EXPECT_EQ(presets, static_cast<int>(BuiltInPresetCount));
    EXPECT_NE(ReadFileBytes(path).find("\tcurrent=\"-1\">\r\n"), std::string::npos);
}

TEST(PresetFileSave, SavedStoreReadsBackTheSame) {
    TempDir dir;
    const std::wstring path = dir / L"zup_clienc.xml";
    PresetStore saved;
    saved.Load(path);
    saved.At(3).param = L"<in> & 'out' \"%d\"";
    saved.At(4).bps = 0;
    saved.At(5).bps = 12;
    saved.At(6).tagtype = 9;
    // Every control byte, as an edit field may hold them: none of them may end a value early.
    for (wchar_t c = 1; c < 0x20; ++c) saved.At(7).name += c;
    saved.current = 17;
    saved.Save();
    PresetStore loaded;
    loaded.Load(path);
    ASSERT_EQ(loaded.Count(), saved.Count());
    for (int i = 0; i < saved.Count(); ++i) EXPECT_TRUE(loaded.At(i) == saved.At(i)) << "preset " << i;
    EXPECT_EQ(loaded.current, 17);
}

// Seams for the write step.
bool HalfThenFail(HANDLE file, const char* bytes, DWORD count) {
    xml::WriteWholeFile(file, bytes, count / 2);
    return false;
}

TEST(PresetFileSave, AWriteThatFailsHalfWayKeepsTheOldFile) {
    TempDir dir;
    const std::wstring path = dir / L"zup_clienc.xml";
    const std::string old = ReadFileBytes((Fixture("written.xml")));
    ASSERT_TRUE(WriteFileBytes(path, old));
    PresetStore store;
    store.Load(path);
    ASSERT_EQ(store.Count(), 2);
    store.At(0).name = L"changed";
    EXPECT_EQ(WritePresetFile(store, path.c_str(), HalfThenFail), PresetFileWrite::Failed);
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_FALSE(zup::test::FileExists(path + L".tmp"));

    // The same store written properly replaces the file, and the next start sees the change.
    EXPECT_EQ(WritePresetFile(store, path.c_str()), PresetFileWrite::Written);
    PresetStore next;
    next.Load(path);
    EXPECT_EQ(next.At(0).name, L"changed");
}

// The user made the file read-only: the save fails as any failed save does, and the file stays as it
// was, read-only still. (The program runs as a user other than root, whom Wine holds to the
// attribute as Windows holds everyone.)
TEST(PresetFileSave, AReadOnlyFileIsNotReplaced) {
    TempDir dir;
    const std::wstring path = dir / L"zup_clienc.xml";
    const std::string old = ReadFileBytes(Fixture("written.xml"));
    ASSERT_TRUE(WriteFileBytes(path, old));
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    PresetStore store;
    store.Load(path);
    store.At(0).name = L"changed";
    store.modified = true;
    ::SetLastError(0);
    EXPECT_EQ(store.Save(), PresetFileWrite::Failed);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(store.modified) << "as after any failed write";
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_TRUE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(zup::test::FileExists(path + L".tmp"));

    // Writable again, the same store saves.
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(WritePresetFile(store, path.c_str()), PresetFileWrite::Written);
}

// Makes the file unreadable to everyone but root: Wine turns a DACL that denies reading into the
// file's mode. Nor can the user then give it back, or delete it; the session's end removes it.
bool DenyReading(const std::wstring& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(D;;FR;;;WD)(A;;FA;;;OW)", SDDL_REVISION_1, &sd,
                                                                nullptr))
        return false;
    const bool set = ::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, sd) != FALSE;
    ::LocalFree(sd);
    return set;
}

// What tells one file from its replacement without reading it: its size and when it was written.
std::string Stamp(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return "none";
    return std::to_string(d.nFileSizeLow) + " bytes, written at " + std::to_string(d.ftLastWriteTime.dwHighDateTime) +
           ":" + std::to_string(d.ftLastWriteTime.dwLowDateTime);
}

// A preset file that is there and could not be read holds the user's presets still: the built-in
// presets stand in for them, and no save replaces the file, also once it could be read again. A
// missing or empty file, or one that was read and is not a preset file, holds none: a save
// replaces it, as it always did.
TEST(PresetFileSave, AFileThatIsThereButCouldNotBeReadIsNeverReplaced) {
    enum class Obstacle { None, HeldWithoutSharing, NotReadable };
    const std::string written = ReadFileBytes(Fixture("written.xml"));
    const struct {
        const char* what;
        const std::string* content;  // null: no file
        Obstacle obstacle;
        PresetFileWrite saved;
        DWORD systemError;
    } cases[] = {
        {"held open by another program that lets nobody read it", &written, Obstacle::HeldWithoutSharing,
         PresetFileWrite::Kept, ERROR_SHARING_VIOLATION},
        {"not readable by the user", &written, Obstacle::NotReadable, PresetFileWrite::Kept, ERROR_ACCESS_DENIED},
        {"missing", nullptr, Obstacle::None, PresetFileWrite::Written, ERROR_FILE_NOT_FOUND},
        {"empty", &kEmpty, Obstacle::None, PresetFileWrite::Written, ERROR_FILE_INVALID},
        {"not XML", &kNotXml, Obstacle::None, PresetFileWrite::Written, 0},
        {"another root element", &kOtherRoot, Obstacle::None, PresetFileWrite::Written, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring path = dir / L"zup_clienc.xml";
        if (c.content) {
            ASSERT_TRUE(WriteFileBytes(path, *c.content));
        }
        FileHandle holder;
        if (c.obstacle == Obstacle::HeldWithoutSharing) {
            holder.Attach(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(holder);
        } else if (c.obstacle == Obstacle::NotReadable) {
            ASSERT_TRUE(DenyReading(path));
        }
        const std::string before = Stamp(path);

        PresetStore store;
        const PresetFileRead read = store.Load(path);
        holder.Close();  // readable again, for a save that would replace it
        EXPECT_EQ(Describe(store), "built-in");
        EXPECT_EQ(read.systemError, c.systemError);
        EXPECT_EQ(store.LoadResult().systemError, c.systemError);
        EXPECT_EQ(KeepsFile(read), c.saved == PresetFileWrite::Kept);

        // The dialog changes a built-in preset; the player unloads the add-in.
        store.At(0).name = L"changed";
        store.modified = true;
        EXPECT_EQ(store.Save(), c.saved);
        EXPECT_FALSE(test::FileExists(path + L".tmp"));
        if (c.saved == PresetFileWrite::Kept) {
            EXPECT_EQ(Stamp(path), before) << "the user's presets";
            if (c.obstacle != Obstacle::NotReadable) {
                EXPECT_EQ(ReadFileBytes(path), written) << "the user's presets";
            }
        } else {
            PresetStore next;
            next.Load(path);
            EXPECT_EQ(next.At(0).name, L"changed");
        }
    }
}

TEST(PresetFileSave, AFileThatCannotBeCreatedIsNotReported) {
    TempDir dir;
    const std::wstring path = dir / L"missing-folder\\zup_clienc.xml";
    PresetStore store;
    store.Load(path);
    store.modified = true;
    store.Save();
    EXPECT_FALSE(store.modified);
    EXPECT_FALSE(zup::test::FileExists(path));
}

}  // namespace
