// `zuphost presets` lists what the add-in loads from the preset file beside it, and says why when the
// add-in falls back to its built-in presets. Each file of the table goes to both: the listing's
// current preset must be the one whose extension the loaded add-in reports (`zuphost info`). The
// add-in sits in a folder that the ANSI code page cannot name; the output, redirected to a file, is
// UTF-8 with every path and name whole. Built twice, run under code page 1252 and under 936.
#include "HostRun.h"
#include "TestPaths.h"
#include "common/Handle.h"
#include "presets/BuiltInPresets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zup;

namespace {

using zup::test::AddInFolder;
using zup::test::HostResult;
using zup::test::RunHost;

using zup::test::Utf8;

// The folder is a build-time path, which ToWindowsPath turns into one that the file calls take.
// The bytes are handed on undecoded, so each fixture reaches the add-in in its own encoding.
std::string Fixture(const char* name) {
    return zup::test::ReadFileBytes(zup::test::ToWindowsPath(std::string(ZUP_PRESET_FIXTURES) + "/" + name));
}

// A name that the code page under test holds, one that neither 1252 nor 936 spells whole (Latin,
// CJK and an emoji), and a Chinese name in GB2312 (code page 936).
const wchar_t* const kName = zup::test::kAnsiPresetName;
// The emoji lies above U+FFFF: it takes two wchar_t units here, so the UTF-16 case carries a
// surrogate pair and the UTF-8 cases a four-byte sequence.
const wchar_t kMixed[] = L"Gr\u00FC\u00DFe \u66F2 \U0001F3B5";
const wchar_t kChinese[] = L"\u4E2D\u6587";
// The two characters of kChinese at two bytes each: D6 D0 for U+4E2D, CE C4 for U+6587.
const char kGb2312Name[] = "\xD6\xD0\xCE\xC4";

// The second preset is the current one and its extension differs from the first's, so a reader
// that ignores current yields aaa instead of bbb. The first preset states only a name and an
// extension, which lets the listing show what the other attributes default to. secondName is
// pasted in as it is, neither converted nor escaped: it must already be in the encoding under test
// and hold no quote of its own.
std::string TwoPresets(const std::string& declaration, const std::string& secondName, const std::string& tagtype = "9") {
    return declaration + "<zup_cmdline_encoder version=\"1\" current=\"1\"><preset name=\"first\" ext=\"aaa\"/>" +
           "<preset name=\"" + secondName + "\" encoder=\"enc.exe\" ext=\"bbb\" param=\"-q &#34;%d&#34;\" bps=\"24\" "
           "tagtype=\"" + tagtype + "\"/></zup_cmdline_encoder>";
}

// How the listing counts the built-in presets.
const std::string kBuiltIn = std::to_string(BuiltInPresetCount) + " built-in presets";

// The listing's lines of built-in preset `index` up to its tag kinds, unmarked.
std::string BuiltInLines(std::size_t index) {
    const BuiltInPreset& p = BuiltInPresets[index];
    std::string number = std::to_string(index);
    // Indices are right-aligned to two places, so 0 gives "   0  " with the two leading blanks.
    // The current preset has its mark in those blanks, which is why the "no file" case drops them
    // with substr(2) and puts "* " there.
    if (number.size() < 2) number.insert(0, 2 - number.size(), ' ');
    return "  " + number + "  " + Utf8(p.name) + "\n      encoder " + Utf8(p.encoder) + ", ext " + Utf8(p.ext) +
           ", bps " + std::to_string(p.bps) + ", tagtype " + std::to_string(p.tagtype) + " (";
}

// The declaration inside the text still says UTF-8 after the conversion, so the case passes only
// if the byte-order mark outranks it.
std::string Utf16WithByteOrderMark(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    // Low byte first, as FF FE announces: the emoji's units D83C DFB5 become 3C D8 B5 DF.
    for (wchar_t unit : Widen(utf8, CP_UTF8))
        bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return bytes;
}

// The extension of the preset marked as current in a listing: what a new instance must report.
std::string MarkedExtension(const std::string& listing) {
    // The newline is part of the pattern, so an asterisk within a line is not taken for the mark.
    const std::size_t marked = listing.find("\n* ");
    if (marked == std::string::npos) return "<none marked>";
    // Searching from the mark onwards skips the presets listed above it, whose extensions would
    // otherwise be found first.
    const std::size_t ext = listing.find(", ext ", marked);
    const std::size_t end = listing.find(", bps ", ext);
    // When ", ext " is missing, ext is npos and the search for ", bps " from there fails too. The
    // 6 is the length of ", ext ": ", ext bbb, bps 24" gives "bbb".
    return ext == std::string::npos || end == std::string::npos ? "<no ext>" : listing.substr(ext + 6, end - ext - 6);
}

// The text for a missing label differs from both of MarkedExtension's, so two failed lookups
// cannot compare equal and pass.
std::string InfoExtension(const std::string& info) {
    const std::string label = "current preset's extension: ";
    const std::size_t at = info.find(label);
    if (at == std::string::npos) return "<no extension in: " + info + ">";
    // Either kind of line end stops the value. Without one the count is far too large, and substr
    // cuts it at the end of the text.
    return info.substr(at + label.size(), info.find_first_of("\r\n", at) - at - label.size());
}

// The table's case without a declaration writes its name through Narrow, so under another code
// page it would test different bytes.
TEST(HostPresetList, TheTestRunsUnderTheExpectedCodePage) {
    EXPECT_EQ(::GetACP(), static_cast<UINT>(ZUP_EXPECTED_ACP));
}

// Each case runs two processes on one folder: the first gives the listing's text, the second what
// the loaded add-in really uses. Falling back to the built-in presets still means exit code 0;
// only the text tells of it.
TEST(HostPresetList, ListsWhatTheAddInLoads) {
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const struct {
        const char* name;
        bool write;
        std::string content;
        // Each is sought anywhere in the listing and their order is not checked; a newline at
        // either end ties the text to the start or end of a line.
        std::vector<std::string> lines;  // UTF-8
    } cases[] = {
        {"UTF-8 with its declaration", true, TwoPresets(declared, Utf8(kName)),
         {"2 presets, current 1\n", "   0  first\n      encoder , ext aaa, bps 0, tagtype 0 (none)\n",
          "*  1  " + Utf8(kName) + "\n", "      encoder enc.exe, ext bbb, bps 24, tagtype 9 (ID3v1 + ID3v2)\n",
          "      param   -q &#34;%d&#34;\n"}},
        {"outside the ANSI code page", true, TwoPresets(declared, Utf8(kMixed)), {"*  1  " + Utf8(kMixed) + "\n"}},
        {"UTF-8 without a declaration", true, TwoPresets("", Utf8(kMixed)),
         {"2 presets, current 1\n", "*  1  " + Utf8(kMixed) + "\n"}},
        {"utf-8 in lower case", true, TwoPresets("<?xml version=\"1.0\" encoding=\"utf-8\"?>", Utf8(kMixed)),
         {"*  1  " + Utf8(kMixed) + "\n"}},
        {"GB2312", true, TwoPresets("<?xml version=\"1.0\" encoding=\"GB2312\"?>", kGb2312Name),
         {"*  1  " + Utf8(kChinese) + "\n"}},
        {"the ANSI code page without a declaration", true, TwoPresets("", Narrow(kName)), {"*  1  " + Utf8(kName) + "\n"}},
        {"UTF-16 with a byte-order mark", true, Utf16WithByteOrderMark(TwoPresets(declared, Utf8(kMixed))),
         {"2 presets, current 1\n", "*  1  " + Utf8(kMixed) + "\n"}},
        {"numeric references stay as written", true, TwoPresets(declared, "&#65;&#x42;"), {"*  1  &#65;&#x42;\n"}},
        {"unquoted values and end tags in other letter case", true, Fixture("forgiving.xml"),
         {"2 presets, current 1\n", "   0  LAME\n", "*  1  Vorbis\n"}},
        {"written by the add-in", true, Fixture("written.xml"),
         {"2 presets, current 1\n", "   0  LAME cbr 128\n",
          "      encoder lame.exe, ext mp3, bps 16, tagtype 5 (ID3v1 + APEv2)\n", "*  1  APE (Fast)\n",
          "      encoder mac.exe, ext ape, bps 16, tagtype 4 (APEv2)\n", "      param   \"%s\" \"%d\" -c1000\n"}},
        {"current out of range", true, Fixture("current-7.xml"),
         {"3 presets, current 7 (out of range: preset 0 is used)\n", "*  0  a\n"}},
        {"elements after the first preset", true, Fixture("skip-before-first.xml"), {"2 presets", "*  0  a\n", "   1  b\n"}},
        {"no file", false, "", {": no preset file\n", kBuiltIn, BuiltInLines(BuiltInPresetCount - 1),
                                "\n* " + BuiltInLines(0).substr(2)}},
        {"bits that name no kind", true, TwoPresets(declared, "odd", "18"),
         {"      encoder enc.exe, ext bbb, bps 24, tagtype 18 (native, bits that name no kind)\n"}},
        {"an empty file", true, "", {": the file is empty\n", kBuiltIn}},
        {"an end tag that closes nothing", true, Fixture("end-tag-mismatch.xml"),
         {"not XML that the add-in reads (EndTagMismatch at line 1, column 52: ", kBuiltIn}},
        {"an attribute without its value", true,
         "<zup_cmdline_encoder version=\"1\">\r\n  <preset name=\"" + Utf8(kMixed) + "\" x/>\r\n</zup_cmdline_encoder>",
         {"not XML that the add-in reads (ElementSyntax at line 2, column 28: ", kBuiltIn}},
        {"cut short", true, Fixture("truncated.xml"), {"not XML that the add-in reads (", kBuiltIn}},
        {"wrong version", true, Fixture("version-2.xml"), {"the root element's version is not 1\n", kBuiltIn}},
        {"root in another case", true, Fixture("root-case.xml"),
         {"the root element is not zup_cmdline_encoder\n", kBuiltIn}},
        {"no preset element", true, Fixture("no-presets.xml"), {": no preset element\n", kBuiltIn}},
    };
    for (const auto& c : cases) {
        // A null pointer means no preset file, a pointer to an empty string an empty one; the two
        // cases expect different messages.
        const AddInFolder folder(c.write ? &c.content : nullptr);
        ASSERT_TRUE(folder.Ready()) << c.name;
        const HostResult listing = RunHost(folder, L"presets");
        EXPECT_EQ(listing.exitCode, 0u) << c.name << "\n" << listing.err;
        EXPECT_TRUE(IsWellFormedUtf8(listing.out)) << c.name << ": output is not UTF-8";
        // rfind from position 0 can match only at the very start, so this is a test for a prefix.
        EXPECT_EQ(listing.out.rfind(Utf8(folder.PresetFile()) + ": ", 0), 0u)
            << c.name << ": the path first, whole:\n" << listing.out;
        for (const std::string& line : c.lines)
            EXPECT_NE(listing.out.find(line), std::string::npos) << c.name << ": no \"" << line << "\" in\n" << listing.out;

        const HostResult info = RunHost(folder, L"info");
        EXPECT_EQ(info.exitCode, 0u) << c.name << "\n" << info.err;
        // The added newline lets the pattern "\n* " match even on the first line.
        EXPECT_EQ(MarkedExtension("\n" + listing.out), InfoExtension(info.out))
            << c.name << ": the listing's current preset is not the one the add-in uses";
    }
}

// The file is sound, so only the failed open can make the add-in fall back here.
TEST(HostPresetList, AFileThatCannotBeOpenedIsNamedAsSuch) {
    const std::string content = Fixture("written.xml");
    const AddInFolder folder(&content);
    ASSERT_TRUE(folder.Ready());
    // Held open without sharing, as another program may hold it.
    const FileHandle held(::CreateFileW(folder.PresetFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // The share mode of 0 makes other opens fail while this handle lives. It has to stay open
    // through both runs below, and, declared after folder, it is closed before folder is
    // destroyed.
    ASSERT_TRUE(held);
    const HostResult listing = RunHost(folder, L"presets");
    EXPECT_NE(listing.out.find(": the file cannot be read: "), std::string::npos) << listing.out;
    // Error 32 is the sharing violation that the held handle causes; a missing file would be
    // reported differently.
    EXPECT_NE(listing.out.find(" (error 32); the add-in leaves it as it is, and a save of the settings dialog does not "
                               "replace it\n"),
              std::string::npos)
        << listing.out;
    EXPECT_NE(listing.out.find(kBuiltIn), std::string::npos) << listing.out;
    const HostResult info = RunHost(folder, L"info");
    EXPECT_EQ(info.exitCode, 0u) << "the add-in loads all the same";
    // The current preset in written.xml has the extension ape, so mp3 shows that the add-in took
    // its built-in presets and not the file's.
    EXPECT_EQ(InfoExtension(info.out), "mp3");
}

}  // namespace
