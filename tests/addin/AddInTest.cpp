/*
 * Loads the built add-in as a player would and checks it from outside, first as a mapped module
 * image and then as COM objects. The image tests follow the headers to the export and import
 * tables and read the string resources. The object tests walk one chain: the add-in object yields
 * a class object through GetClass, which yields encoders through CreateInstance, and each step
 * hands out a reference that the caller must release. LoadedAddIn supplies the module and the
 * first links of that chain, except where a test needs the module at a path of its own. The last
 * two tests run short tracks in this program, which has no tagging functions to offer.
 */
#include "HostSide.h"
#include "LoadedAddIn.h"
#include "UiLanguages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

// An HMODULE is the address at which the loader mapped the image, so an offset from the headers is
// simply added to it; no translation through the section table is needed, as it would be for the
// raw file.
const BYTE* Rva(HMODULE m, DWORD rva) { return reinterpret_cast<const BYTE*>(m) + rva; }

// Goes from the DOS header through e_lfanew to the NT headers. The 32-bit layout is fixed here: in
// a 64-bit image the directories lie at another offset, so the tests must be built for the
// add-in's own bitness. The reference points into the mapped image and is good only while the
// module stays loaded.
const IMAGE_DATA_DIRECTORY& Directory(HMODULE m, int which) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(m);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(Rva(m, static_cast<DWORD>(dos->e_lfanew)));
    return nt->OptionalHeader.DataDirectory[which];
}

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char from 0x80 on could give.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST(ModuleFile, ExportsExactlyOneFunctionByNameAtOrdinalOne) {
    LoadedAddIn addIn;
    ASSERT_TRUE(addIn.Module());
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(
        Rva(addIn.Module(), Directory(addIn.Module(), IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress));
    EXPECT_EQ(exports->NumberOfFunctions, 1u);
    // Stops the test here on a mismatch, since entry 0 of both tables is read below.
    ASSERT_EQ(exports->NumberOfNames, 1u);
    const auto* names = reinterpret_cast<const DWORD*>(Rva(addIn.Module(), exports->AddressOfNames));
    const auto* ordinals = reinterpret_cast<const WORD*>(Rva(addIn.Module(), exports->AddressOfNameOrdinals));
    EXPECT_STREQ(reinterpret_cast<const char*>(Rva(addIn.Module(), names[0])), "zupGetSoundAddIn");
    // The ordinal table holds indexes into the function table, without the base. With a single
    // function the index is 0, so the base has to be 1 for the sum to be ordinal 1.
    EXPECT_EQ(exports->Base + ordinals[0], 1u);
    // MAKEINTRESOURCEA puts the number where a name pointer would go, which makes GetProcAddress
    // search by ordinal. Both ways of asking must end at the same address.
    EXPECT_EQ(reinterpret_cast<void*>(::GetProcAddress(addIn.Module(), MAKEINTRESOURCEA(1))),
              reinterpret_cast<void*>(addIn.Export()));
}

TEST(ModuleFile, ImportsOnlySystemLibraries) {
    LoadedAddIn addIn;
    ASSERT_TRUE(addIn.Module());
    // Spelled in lower case because import tables keep whatever case the linker was given; each
    // name goes through Lower before the lookup.
    const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll",   "ole32.dll",    "user32.dll",   "gdi32.dll",
                                          "comdlg32.dll", "shell32.dll", "advapi32.dll", "comctl32.dll", "shlwapi.dll",
                                          "bcrypt.dll"};
    const IMAGE_DATA_DIRECTORY& dir = Directory(addIn.Module(), IMAGE_DIRECTORY_ENTRY_IMPORT);
    const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Rva(addIn.Module(), dir.VirtualAddress));
    int count = 0;
    // The descriptor array carries no count: a zeroed entry ends it, recognised by its Name of 0.
    for (; entry->Name; ++entry, ++count) {
        const std::string name = Lower(reinterpret_cast<const char*>(Rva(addIn.Module(), entry->Name)));
        EXPECT_TRUE(system.count(name)) << "imports " << name;
    }
    // Without this an empty import table would pass, as the loop would have checked nothing.
    EXPECT_GT(count, 0);
}

// The add-in's string table holds exactly the languages of the tests' table, each with its texts.
TEST(ModuleFile, CarriesTheStringsOfEveryLanguage) {
    LoadedAddIn addIn;
    // String resources are stored in blocks of 16, and block n holds the ids from (n - 1) * 16 on.
    // Id 32000 gives 32000 / 16 + 1 = 2001, and 32001 falls into the same block, so one query
    // covers both strings read below.
    std::vector<LANGID> carried = ResourceLanguages(addIn.Module(), RT_STRING, MAKEINTRESOURCEW(32000 / 16 + 1));
    std::vector<LANGID> expected = TableLanguages();
    // Order does not matter, but a language missing, added or listed twice on one side still makes
    // the vectors differ.
    std::sort(carried.begin(), carried.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(carried, expected);
    for (const UiLanguage& language : kUiLanguages) {
        EXPECT_EQ(StringInLanguage(addIn.Module(), 32000, language.id), language.productName) << language.name;
        EXPECT_EQ(StringInLanguage(addIn.Module(), 32001, language.id), language.executeFailed) << language.name;
    }
}

TEST(AddInObject, ReferenceCountsAndQueryInterface) {
    LoadedAddIn loaded;
    ComPtr<ISoundAddIn> addIn = loaded.AddIn();
    ASSERT_TRUE(addIn);
    // AddRef returns the new count, so 2 proves it was 1 before; the Release after it restores
    // that for the rest of the test.
    EXPECT_EQ(addIn->AddRef(), 2u) << "the export hands out the only reference";
    EXPECT_EQ(addIn->Release(), 1u);

    // COM identifies an object by its IUnknown pointer, so this query has to give the same address
    // however often it is asked.
    ComPtr<IUnknown> unknown = addIn.As<IUnknown>(IID_IUnknown);
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(addIn.Get()));
    EXPECT_TRUE(addIn.As<ISoundAddIn>(IID_ISoundAddIn));

    // Starts as a non-null marker, so that the check for null shows the refused query cleared it
    // rather than left it alone.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(addIn->QueryInterface(IID_IEncoderClass, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(addIn->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

// The identities as the player knows them, parsed from their text rather than taken from the
// shared header, so that a wrong byte there cannot pass on both sides of the interface.
TEST(AddInObject, AnswersTheInterfaceIdentitiesByTheirText) {
    LoadedAddIn loaded;
    ComPtr<ISoundAddIn> addIn = loaded.AddIn();
    ASSERT_TRUE(addIn);
    IID classIid{};
    ComPtr<IUnknown> classObject;
    ASSERT_EQ(addIn->GetClass(0, &classIid, classObject.Receive()), S_OK);
    ComPtr<IEncoderClass> cls = classObject.As<IEncoderClass>(IID_IEncoderClass);
    ASSERT_TRUE(cls);
    ComPtr<IEncoder> encoder;
    ASSERT_EQ(cls->CreateInstance(encoder.Receive()), S_OK);
    struct Case {
        const wchar_t* text;
        const IID& header;
        IUnknown* object;
    };
    // The encoder appears under two interfaces of its own besides IUnknown, since tags are set
    // through the same object that encodes.
    const Case cases[] = {
        {L"{EEC6C534-FEBA-421E-AA5D-10AC66F98784}", IID_ISoundAddIn, addIn.Get()},
        {L"{5954A909-9E02-4650-995E-F7535EE2BD8B}", IID_IEncoderClass, cls.Get()},
        {L"{04B9A359-7FF7-4EE9-9CFB-AEBB3A331DC7}", IID_IEncoder, encoder.Get()},
        {L"{7AD84E00-5FEF-4481-B532-FBBD677E67C2}", IID_ITagProperties, encoder.Get()},
        {L"{00000000-0000-0000-C000-000000000046}", IID_IUnknown, addIn.Get()},
        {L"{00000000-0000-0000-C000-000000000046}", IID_IUnknown, cls.Get()},
        {L"{00000000-0000-0000-C000-000000000046}", IID_IUnknown, encoder.Get()},
    };
    for (const Case& c : cases) {
        IID iid{};
        ASSERT_EQ(::IIDFromString(const_cast<LPOLESTR>(c.text), &iid), S_OK) << Narrow(c.text);
        EXPECT_TRUE(IsEqualIID(iid, c.header)) << "the shared header's value of " << Narrow(c.text);
        void* out = nullptr;
        EXPECT_EQ(c.object->QueryInterface(iid, &out), S_OK) << Narrow(c.text);
        // A successful query added a reference, which is given back here. The cast holds for each
        // interface in the table because COM interfaces begin with the three IUnknown slots.
        if (out) static_cast<IUnknown*>(out)->Release();
    }
    IID encoderClass{};
    ASSERT_EQ(::IIDFromString(const_cast<LPOLESTR>(L"{5954A909-9E02-4650-995E-F7535EE2BD8B}"), &encoderClass), S_OK);
    EXPECT_TRUE(IsEqualIID(classIid, encoderClass)) << "GetClass names the encoder class's interface";
}

TEST(AddInObject, GetClassChecksPointersBeforeTheIndex) {
    LoadedAddIn loaded;
    ComPtr<ISoundAddIn> addIn = loaded.AddIn();
    ASSERT_TRUE(addIn);
    // Markers that a successful call would replace: an interface the add-in does not name here,
    // and an address that is no object. They show afterwards whether a refused call wrote
    // anything.
    IID iid = IID_IStream;
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    // Both arguments are wrong, the index and the null pointer; E_POINTER rather than E_INVALIDARG
    // shows which one is looked at first.
    EXPECT_EQ(addIn->GetClass(1, nullptr, &object), E_POINTER);
    EXPECT_EQ(addIn->GetClass(0, &iid, nullptr), E_POINTER);
    EXPECT_EQ(addIn->GetClass(1, &iid, &object), E_INVALIDARG);
    // The largest index would be -1 as a signed number, and a signed "greater than 0" test would
    // let it through.
    EXPECT_EQ(addIn->GetClass(0xFFFFFFFF, &iid, &object), E_INVALIDARG);
    EXPECT_TRUE(IsEqualIID(iid, IID_IStream)) << "a refused index writes nothing";
    EXPECT_EQ(object, reinterpret_cast<IUnknown*>(1));

    ASSERT_EQ(addIn->GetClass(0, &iid, &object), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, IID_IEncoderClass));
    ComPtr<IUnknown> unknown = ComPtr<IUnknown>::Adopt(object);
    ComPtr<IEncoderClass> cls = unknown.As<IEncoderClass>(iid);
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls.As<IUnknown>(IID_IUnknown).Get(), unknown.Get());
}

TEST(AddInObject, EveryObjectHasItsOwnCount) {
    LoadedAddIn loaded;
    ComPtr<ISoundAddIn> addIn = loaded.AddIn();
    IID iid{};
    ComPtr<IUnknown> first, second;
    ASSERT_EQ(addIn->GetClass(0, &iid, first.Receive()), S_OK);
    ASSERT_EQ(addIn->GetClass(0, &iid, second.Receive()), S_OK);
    EXPECT_NE(first.Get(), second.Get()) << "each GetClass makes a new class object";

    // The class interface takes its own reference before `first` lets go; in the other order the
    // object would be destroyed in between.
    ComPtr<IEncoderClass> cls = first.As<IEncoderClass>(IID_IEncoderClass);
    first.Reset();
    addIn.Reset();  // the add-in object goes; the class and its instances stay usable
    ComPtr<IEncoder> encoder;
    ASSERT_EQ(cls->CreateInstance(encoder.Receive()), S_OK);
    cls.Reset();
    TaskMem<wchar_t> ext;
    EXPECT_EQ(encoder->GetExtension(ext.Receive()), S_OK);
    // A count of 2 means that the encoder is held by this test's reference alone, although its
    // class and the add-in object were released before.
    EXPECT_EQ(encoder->AddRef(), 2u);
    EXPECT_EQ(encoder->Release(), 1u);
}

TEST(EncoderClassObject, Slots) {
    LoadedAddIn loaded;
    ComPtr<IEncoderClass> cls = loaded.Class();
    ASSERT_TRUE(cls);
    LPWSTR text = nullptr;
    ASSERT_EQ(cls->GetSecondText(&text), S_OK);
    EXPECT_EQ(TakeTaskMemString(text), L"");
    EXPECT_EQ(cls->GetFlags(), 0);

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(cls->QueryInterface(IID_ISoundAddIn, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cls->AddRef(), 2u);
    EXPECT_EQ(cls->Release(), 1u);

    ComPtr<IEncoder> encoder;
    ASSERT_EQ(cls->CreateInstance(encoder.Receive()), S_OK);
    EXPECT_TRUE(encoder.As<ITagProperties>(IID_ITagProperties));
    EXPECT_EQ(encoder->AddRef(), 2u) << "CreateInstance hands out the only reference";
    encoder->Release();
}

// What the player sees of the format negotiation, through the loaded module.
TEST(EncoderClassObject, OpenAcceptsOnlyWhatItCanEncode) {
    LoadedAddIn loaded;
    ComPtr<IEncoderClass> cls = loaded.Class();
    ASSERT_TRUE(cls);
    using zup::test::ExtensibleFormat;
    // The four formats are named locals because the cases below keep only pointers to them.
    const WAVEFORMATEXTENSIBLE floatTail = ExtensibleFormat(zup::test::kSubtypeFloat, 22);
    const WAVEFORMATEXTENSIBLE pcmTail = ExtensibleFormat(zup::test::kSubtypePcm, 22);
    const WAVEFORMATEX float64 = zup::test::HostFormat();
    const WAVEFORMATEX pcm64 = zup::test::WaveFormat(WAVE_FORMAT_PCM, 2, 44100, 64);
    struct Case {
        const char* what;
        const wchar_t* path;
        const WAVEFORMATEX* format;
        HRESULT expected;
    };
    const Case cases[] = {
        {"64-bit float", L"C:\\out.mp3", &float64, S_OK},
        {"64-bit PCM", L"C:\\out.mp3", &pcm64, S_OK},
        {"extensible float", L"C:\\out.mp3", &floatTail.Format, S_OK},
        {"extensible PCM", L"C:\\out.mp3", &pcmTail.Format, S_OK},
        {"no path", nullptr, &float64, E_POINTER},
        {"no format", L"C:\\out.mp3", nullptr, E_POINTER},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Must stay alive and unchanged while `all` is used, since the added cases point into its
    // records.
    const std::vector<zup::test::NamedFormat> refused = zup::test::RefusedFormats();
    for (const zup::test::NamedFormat& r : refused) all.push_back({r.what, L"C:\\out.mp3", &r.record.Format, E_NOTIMPL});
    for (const Case& c : all) {
        // A new encoder for each case, so that an Open that succeeded earlier cannot influence the
        // next result.
        ComPtr<IEncoder> encoder;
        ASSERT_EQ(cls->CreateInstance(encoder.Receive()), S_OK);
        EXPECT_EQ(encoder->Open(c.path, c.format), c.expected) << c.what;
    }
}

TEST(EncoderClassObject, InstancesStartWithTheBuiltInCurrentPreset) {
    LoadedAddIn loaded;  // no preset file beside it
    ComPtr<IEncoderClass> cls = loaded.Class();
    ComPtr<IEncoder> encoder;
    ASSERT_EQ(cls->CreateInstance(encoder.Receive()), S_OK);
    LPWSTR ext = nullptr;
    ASSERT_EQ(encoder->GetExtension(&ext), S_OK);
    EXPECT_EQ(TakeTaskMemString(ext), L"mp3") << "preset 0 is LAME cbr 128";
}

// Makes a folder the current one for a while.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) {
        wchar_t saved[MAX_PATH];
        const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, saved);
        // GetCurrentDirectoryW returns 0 on failure and the size it needs when the buffer is too
        // small. Either leaves saved_ empty: with MAX_PATH at 260, a result of 300 assigns 0
        // characters. The destructor then changes nothing.
        saved_.assign(saved, n < MAX_PATH ? n : 0);
        ::SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolder() {
        if (!saved_.empty()) ::SetCurrentDirectoryW(saved_.c_str());
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring saved_;
};

// A file that must outlive everything made after it: checked when it goes.
class KeptFile {
public:
    explicit KeptFile(std::wstring path) : path_(std::move(path)) {
        // EXPECT rather than ASSERT, as a fatal assertion returns a value-less statement that
        // constructors and destructors do not accept.
        EXPECT_TRUE(zup::test::WriteFileBytes(path_, "keep"));
    }
    ~KeptFile() {
        EXPECT_TRUE(zup::test::FileExists(path_)) << "a removed folder took " << Narrow(path_) << " along";
    }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

private:
    std::wstring path_;
};

// A module path longer than MAX_PATH must not be cut short: from the last "." of what is left
// (here the one of "a.b") the preset file would land in another folder, whose file of that name the
// add-in would read and, after an edit, overwrite.
TEST(EncoderClassObject, ALongModulePathNeverNamesAPresetFileElsewhere) {
    // Removing the deep folder at the end must stay inside it, away from the current folder.
    zup::test::TempDir here(L"cwd");
    // Declared after `here`, so the old folder is current again before `here` is removed; Windows
    // does not delete a folder that is a process's current one.
    const CurrentFolder current(here.Path());
    // Locals are destroyed in reverse order: `root` goes first, then `keep` looks for its file,
    // and only then does `here` remove it.
    const KeptFile keep(here / L"keep.txt");
    zup::test::TempDir root(L"longpath");
    std::wstring dir = root / L"a.b";
    ASSERT_TRUE(::CreateDirectoryW(dir.c_str(), nullptr));
    // Each round adds 31 characters, a backslash and 30 letters, until the folder alone has at
    // least 300. The cut at MAX_PATH - 1 therefore falls among the d's, before the dot of the
    // DLL's name.
    while (dir.size() < MAX_PATH + 40) {
        dir += L"\\" + std::wstring(30, L'd');
        ASSERT_TRUE(::CreateDirectoryW(dir.c_str(), nullptr));
    }
    const std::wstring dll = dir + L"\\zup_clienc.dll";
    // What a MAX_PATH buffer can hold beside its terminating zero: 259 characters.
    const std::wstring cut = dll.substr(0, MAX_PATH - 1);
    const std::wstring elsewhere = cut.substr(0, cut.rfind(L'.')) + L".xml";
    // Confirms that the last dot left after the cut is the one of "a.b"; otherwise the preset file
    // would be planted where a shortened path does not lead, and the test would prove nothing.
    ASSERT_EQ(elsewhere, root / L"a.xml");
    ASSERT_TRUE(zup::test::WriteFileBytes(elsewhere, OnePresetFile(L"enc.exe", "- \"%d\"", 16, 0)));
    ASSERT_TRUE(zup::test::CopyFileTo(zup::test::BuiltFile(L"zup_clienc.dll"), dll));

    HMODULE module = ::LoadLibraryW(dll.c_str());
    ASSERT_NE(module, nullptr) << ::GetLastError();
    {
        // This block closes before FreeLibrary so that the ComPtrs in it release their objects
        // while the module's code is still mapped.
        const auto get = reinterpret_cast<ZupGetSoundAddInFn>(
            reinterpret_cast<void*>(::GetProcAddress(module, kZupGetSoundAddInName)));
        ASSERT_NE(get, nullptr);
        ComPtr<ISoundAddIn> addIn;
        ASSERT_EQ(get(addIn.Receive()), S_OK);
        IID iid{};
        ComPtr<IUnknown> object;
        ASSERT_EQ(addIn->GetClass(0, &iid, object.Receive()), S_OK);
        ComPtr<IEncoderClass> cls = object.As<IEncoderClass>(iid);
        ComPtr<IEncoder> encoder;
        ASSERT_EQ(cls->CreateInstance(encoder.Receive()), S_OK);
        LPWSTR ext = nullptr;
        ASSERT_EQ(encoder->GetExtension(&ext), S_OK);
        EXPECT_EQ(TakeTaskMemString(ext), L"mp3") << "the preset file of another folder was read";
    }
    ::FreeLibrary(module);
}

}  // namespace

namespace {

// This program loads no tagging library and exports no tagging functions: the add-in finds neither
// and refuses what needs them, as stated results rather than failures of its own.
TEST(HostWithoutTaggingLibrary, FileModeCannotStart) {
    zup::test::TempDir out;
    LoadedAddIn loaded(OnePresetFile(zup::test::BuiltFile(L"zup_test_encoder.exe"), "--copy \"%s\" \"%d\"", 16, 0));
    ComPtr<IEncoderClass> cls = loaded.Class();
    ASSERT_TRUE(cls);
    const RunResults r = RunShortTrack(*cls.Get(), out / L"track.raw");
    EXPECT_EQ(r.start, E_FAIL);
    // The temporary WAV is named after the output file; a start that fails must not leave it
    // behind.
    EXPECT_FALSE(zup::test::FileExists(out / L"track.raw_zup_tmp.wav"));
}

TEST(HostWithoutTaggingLibrary, TagsAreNotWrittenAndFinishSaysSo) {
    zup::test::TempDir out;
    LoadedAddIn loaded(OnePresetFile(zup::test::BuiltFile(L"zup_test_encoder.exe"), "--read-stdin \"%d\"", 16, 4));
    ComPtr<IEncoderClass> cls = loaded.Class();
    ASSERT_TRUE(cls);
    const RunResults r = RunShortTrack(*cls.Get(), out / L"track.raw", "Title", L"x");
    EXPECT_EQ(r.start, S_OK);
    // S_FALSE is a success code, so a caller testing with SUCCEEDED sees a finished track; only a
    // comparison with S_OK reveals the missing tags.
    EXPECT_EQ(r.finish, S_FALSE) << "tags were wanted and could not be written";
}

}  // namespace
