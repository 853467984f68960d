// The add-in's own tag writer on files that the real encoders wrote (the ones scripts/setup builds,
// and ffmpeg.exe): each container gets its tags and keeps its own fields, and every failure leaves
// the file byte for byte as the encoder wrote it, with nothing left beside it.
#include "tags/NativeTags.h"

#include "RunTestSupport.h"
#include "TestPaths.h"
#include "WavBytes.h"
#include "common/SystemMessage.h"
#include "zup_tagtype.h"

#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/tfilestream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <random>

using namespace zup;

namespace {

using tags::Container;
using tags::NativeTagStatus;
using zup::test::ReadFileBytes;
using zup::test::WriteFileBytes;

// The tests below rely on the order: index 0 is the title and index 1 the artist. The values go
// beyond any single ANSI code page, and the emoji need surrogate pairs in UTF-16. The names are in
// mixed case, so they must be matched without regard to it.
const tags::TagPairs kTags = {{L"Title", L"Gr\u00FC\u00DFe aus K\u00F6ln \u2013 Caf\u00E9"},
                              {L"ARTIST", L"\u591C\u7A7A\u306E\u5408\u5531\u56E3"},
                              {L"album", L"Roadtrip \U0001F319\U0001F697"},
                              {L"Occasion", L"a name with no field of its own"}};

// Twelve seconds of a tone over noise, 44.1 kHz stereo: more than a megabyte in FLAC, so that a
// copy takes more than one write.
std::string Track() {
    // The seed is fixed, and the standard defines the generator's output, so each run draws the
    // same noise.
    std::mt19937 random(11);
    std::string pcm;
    for (int i = 0; i < 44100 * 12; ++i) {
        const double tone = 0.3 * std::sin(2 * 3.14159265358979 * 440 * i / 44100.0);
        for (int ch = 0; ch < 2; ++ch) {
            // The tone reaches 0.3 and the noise 0.25, so a sample stays within 0.55 * 32767,
            // about 18,022, and cannot overflow 16 bits. The inner cast makes the remainder
            // signed: for a draw of 0, subtracting 1000 from an unsigned value would wrap instead
            // of giving -1000.
            const int v = static_cast<int>((tone + (static_cast<int>(random() % 2001) - 1000) / 4000.0) * 32767);
            // The mask keeps the low 16 bits in two's complement, so -1 is stored as FF FF.
            pcm += zup::test::Le16(static_cast<unsigned>(v) & 0xFFFF);
        }
    }
    const std::string format = zup::test::Le16(1) + zup::test::Le16(2) + zup::test::Le32(44100) + zup::test::Le32(44100 * 4) +
                               zup::test::Le16(4) + zup::test::Le16(16);
    return zup::test::RiffWave(zup::test::WavChunk("fmt ", format) + zup::test::WavChunk("data", pcm));
}

// One row drives both the making of a file and its test: Encoded runs the program, and
// EachContainer tags a copy and expects the writer to report the container.
struct Encoding {
    const char* name;      // the file made, by which its tests name it
    // Names the output in the shared folder, and is also the key by which Copy finds it.
    const wchar_t* file;
    const wchar_t* program;  // in ZUP_ENCODERS, or ffmpeg.exe
    const wchar_t* arguments;  // %i the track, %o the file
    Container container;
};

// A new row is encoded and tested with no other change. Its name must stay unique once spaces
// become underscores, because the test's name is made from it.
const Encoding kEncodings[] = {
    {"FLAC", L"track.flac", L"flac.exe", L"--silent -o %o %i", Container::Flac},
    {"Ogg FLAC", L"track.oga", L"flac.exe", L"--silent --ogg -o %o %i", Container::OggFlac},
    {"Ogg Vorbis", L"track.ogg", L"oggenc.exe", L"-Q -o %o %i", Container::OggVorbis},
    {"Opus", L"track.opus", L"opusenc.exe", L"--quiet %i %o", Container::OggOpus},
    {"MP3", L"track.mp3", L"lame.exe", L"--quiet %i %o", Container::Mp3},
    {"Musepack", L"track.mpc", L"mpcenc.exe", L"--silent %i %o", Container::Musepack},
    {"M4A", L"track.m4a", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -c:a aac -b:a 128k %o", Container::Mp4},
    {"WavPack", L"track.wv", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -c:a wavpack %o", Container::WavPack},
};

// Searches from the start again after each replacement, so the new text must not contain the
// placeholder, or the loop would not end.
std::wstring Replaced(std::wstring text, const wchar_t* from, const std::wstring& to) {
    for (std::size_t at; (at = text.find(from)) != std::wstring::npos;) text.replace(at, std::wcslen(from), to);
    return text;
}

// The files the encoders made, once for all tests; each test tags copies of them.
class Encoded {
public:
    // A constructor cannot use the ASSERT_ macros, so failures are gathered as text and SetUp
    // checks them. The loop goes on after a failure, so that one run names every encoder that is
    // missing or broken.
    Encoded() : dir_(L"native") {
        source_ = dir_ / L"track.wav";
        if (!WriteFileBytes(source_, Track())) why_ = "the track cannot be written";
        for (const Encoding& e : kEncodings) {
            // The wrapping in std::wstring compares the text; == on the two pointers would compare
            // addresses.
            const std::wstring program = std::wstring(e.program) == L"ffmpeg.exe" ? zup::test::FfmpegPath() : zup::test::EncoderPath(e.program);
            const std::wstring out = dir_ / e.file;
            const std::wstring line = zup::test::Quoted(program) + L" " +
                                      Replaced(Replaced(e.arguments, L"%i", zup::test::Quoted(source_)), L"%o", zup::test::Quoted(out));
            // The empty program is tested first, so nothing is started without a path. An exit
            // code of 0 is not enough: the output must also hold bytes.
            if (program.empty() || zup::test::RunProgram(line) != 0 || ReadFileBytes(out).empty())
                why_ += std::string(" ") + e.name + " could not be encoded with " + Narrow(program) + ";";
        }
    }
    // Empty when every file is there.
    const std::string& Why() const { return why_; }
    // This also reaches track.wav, the source in the same folder, which the failure cases use as a
    // file of no supported format.
    std::wstring Path(const wchar_t* file) const { return dir_ / file; }
    const std::wstring& Source() const { return source_; }

private:
    zup::test::TempDir dir_;
    std::wstring source_;
    std::string why_;
};

// The files are made on the first call, inside the first test's SetUp, and kept for the whole run.
// A failed encoding is not tried again, so each test of the fixture then fails with the same text.
const Encoded& Files() {
    static Encoded files;
    return files;
}

// A file that TagLib cannot open gives an empty map, so it shows up as missing tags in the
// comparison instead of a call on a null file.
TagLib::PropertyMap PropertiesOf(const std::wstring& path) {
    const TagLib::FileRef file(path.c_str());
    return file.isNull() ? TagLib::PropertyMap() : file.properties();
}

std::string Shown(const TagLib::PropertyMap& p) { return p.toString().to8Bit(true); }

class NativeTags : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test's body from running, so no test works on a file that
    // was never made.
    void SetUp() override { ASSERT_EQ("", Files().Why()) << "scripts/setup builds the encoders into ZUP_ENCODERS"; }

    // A copy of an encoded file in a folder whose name no ANSI code page holds.
    std::wstring Copy(const wchar_t* file, const std::wstring& as = L"") {
        // Without a second name the copy keeps the encoder's; with one, content and extension can
        // be made to disagree. A failed copy is recorded but does not stop the test, as a function
        // that returns a value cannot use ASSERT_.
        const std::wstring path = dir_ / (as.empty() ? file : as.c_str());
        EXPECT_TRUE(zup::test::CopyFileTo(Files().Path(file), path));
        return path;
    }
    static bool LeftBeside(const std::wstring& path) { return zup::test::FileExists(path + tags::kTaggingSuffix); }

    // GoogleTest builds a new fixture object for each test, so no test sees a copy that another
    // one has tagged.
    zup::test::TempDir dir_{zup::test::kNonAnsiFolderName};
};

// The base is already a Test, so only the parameter interface is added; TestWithParam would bring
// in Test a second time.
class EachContainer : public NativeTags, public ::testing::WithParamInterface<Encoding> {};

TEST_P(EachContainer, GetsTheTagsAndKeepsItsOwnFields) {
    const Encoding& e = GetParam();
    const std::wstring path = Copy(e.file);
    // Taken before the tagging, as the record of what the encoder itself wrote. The comparison
    // further down needs these keys to differ from those of kTags, whose values are replaced.
    const TagLib::PropertyMap before = PropertiesOf(path);

    const tags::NativeTagResult result = tags::WriteNativeTags(path, kTags, 0);
    ASSERT_EQ(NativeTagStatus::Written, result.status) << e.name << ": " << Narrow(result.why);
    EXPECT_EQ(e.container, result.container) << e.name;
    EXPECT_FALSE(LeftBeside(path)) << e.name;
    TagLib::PropertyMap after = PropertiesOf(path);
    // PropertyKey turns the pair's name into the key TagLib lists it under. A missing key compares
    // as an empty list, so a lost tag fails here.
    for (const tags::TagPair& t : kTags)
        EXPECT_EQ(TagLib::StringList(TagLib::String(t.value)), after[tags::PropertyKey(t.name)])
            << e.name << ": " << Narrow(t.name) << " in " << Shown(after);
    for (const auto& [key, values] : before)
        EXPECT_EQ(values, after[key]) << e.name << ": the encoder's own " << key.to8Bit(true);

    // Again, with one value changed: it replaces the old one, the others stay.
    ASSERT_EQ(NativeTagStatus::Written, tags::WriteNativeTags(path, {{L"TITLE", L"Another"}}, 0).status) << e.name;
    after = PropertiesOf(path);
    EXPECT_EQ(TagLib::StringList("Another"), after["TITLE"]) << e.name;
    // Only the title was passed the second time, so the artist must come from the first tagging.
    EXPECT_EQ(TagLib::StringList(TagLib::String(kTags[1].value)), after["ARTIST"]) << e.name;
}

INSTANTIATE_TEST_SUITE_P(Encoders, EachContainer, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in such a
                             // name: "Ogg FLAC" becomes Ogg_FLAC.
                             std::string name = info.param.name;
                             for (char& c : name) if (c == ' ') c = '_';
                             return name;
                         });

TEST_F(NativeTags, TheContentDecidesNotTheName) {
    const std::wstring path = Copy(L"track.m4a", L"track.mp3");
    // The host's ID3v2 bit makes the extension matter: a writer that went by the name would take
    // this for an MP3 and answer LeftToHost.
    const tags::NativeTagResult result = tags::WriteNativeTags(path, kTags, tag_type::Id3v2);
    ASSERT_EQ(NativeTagStatus::Written, result.status) << Narrow(result.why);
    EXPECT_EQ(Container::Mp4, result.container) << "MP4 atoms, though the name says MP3 and the host writes ID3v2";
    // The file is opened explicitly as MP4, so the misleading extension plays no part in reading
    // it back. The stream is declared first because the MP4 file uses it and must be destroyed
    // before it.
    TagLib::FileStream stream(path.c_str(), true);
    TagLib::MP4::File mp4(&stream);
    ASSERT_TRUE(mp4.isValid());
    EXPECT_EQ(TagLib::String(kTags[0].value), mp4.tag()->title());
}

struct Untouched {
    const char* what;
    const wchar_t* file;
    tags::TagPairs tags;
    // Bits of tag_type, joined with |, for the tags the host writes itself; 0 means none.
    int hostKinds;
    NativeTagStatus expected;
    // GoogleTest calls this to show the parameter; otherwise it would print the struct's raw
    // bytes.
    friend void PrintTo(const Untouched& c, std::ostream* os) { *os << c.what; }
};

class LeftAlone : public NativeTags, public ::testing::WithParamInterface<Untouched> {};

TEST_P(LeftAlone, TheFileIsAsItWas) {
    const Untouched& c = GetParam();
    const std::wstring path = Copy(c.file);
    // Read before the call, so that even a rewrite with equivalent content would show as a
    // difference.
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(c.expected, tags::WriteNativeTags(path, c.tags, c.hostKinds).status) << c.what;
    EXPECT_EQ(bytes, ReadFileBytes(path)) << c.what;
    EXPECT_FALSE(LeftBeside(path)) << c.what;
}

// EachContainer tags the same MP3, Musepack and WavPack files with host bits of 0, so here the
// bits alone make the difference. The Musepack row adds Id3v1 to show that a further bit does not
// change the answer. A pair with an empty name counts as no tag at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeftAlone,
    ::testing::Values(
        Untouched{"the host writes ID3v2 into the MP3", L"track.mp3", kTags, tag_type::Id3v2, NativeTagStatus::LeftToHost},
        Untouched{"the host writes APEv2 into the Musepack file", L"track.mpc", kTags, tag_type::Ape | tag_type::Id3v1,
                  NativeTagStatus::LeftToHost},
        Untouched{"the host writes APEv2 into the WavPack file", L"track.wv", kTags, tag_type::Ape,
                  NativeTagStatus::LeftToHost},
        Untouched{"no tags", L"track.flac", {}, 0, NativeTagStatus::NoTags},
        Untouched{"only a pair without a name", L"track.flac", {{L"", L"x"}}, 0, NativeTagStatus::NoTags}));

TEST_F(NativeTags, AnEarlierTaggingsLeftoverIsReplaced) {
    const std::wstring path = Copy(L"track.ogg");
    // The writer's temporary name is already taken, so creating the copy must cope with an
    // existing file, and the old content must not end up in the result.
    ASSERT_TRUE(WriteFileBytes(path + tags::kTaggingSuffix, "left by a run that died"));
    EXPECT_EQ(NativeTagStatus::Written, tags::WriteNativeTags(path, kTags, 0).status);
    EXPECT_FALSE(LeftBeside(path));
}

// Failures. What breaks the file, or the disk, and how the writer then fares.
BOOL WINAPI DiskFullAtOnce(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
    *written = 0;
    ::SetLastError(ERROR_DISK_FULL);
    // The error is set just before the return because FALSE gives no cause; the expected reason
    // holds the text of ERROR_DISK_FULL.
    return FALSE;
}

// The replaced write function has the plain signature of WriteFile, with no room for state, so the
// count lives here and the test resets it.
int g_writes = 0;
// The first write goes through whole, so the failure comes when a partly written copy already
// exists, which the writer then has to remove.
BOOL WINAPI DiskFullOnTheSecondWrite(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED o) {
    if (++g_writes == 1) return ::WriteFile(file, bytes, count, written, o);
    // A third of the bytes really reach the disk. The comma sets the error and then yields FALSE;
    // if the real write fails, && stops before it and its own error stays.
    return ::WriteFile(file, bytes, count / 3, written, o) && (::SetLastError(ERROR_DISK_FULL), FALSE);
}

// A disk that takes half of a write and says nothing of the rest, as a full one may.
BOOL WINAPI ShortWrite(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED o) {
    // The call succeeds and sets no error, so only comparing the written count with the requested
    // one shows the loss. The case still expects the reason to be a full disk.
    return ::WriteFile(file, bytes, count / 2, written, o);
}

// A disk that garbles what it is given and says it wrote it.
BOOL WINAPI WritesZeros(HANDLE file, LPCVOID, DWORD count, LPDWORD written, LPOVERLAPPED o) {
    // As many zeros as were asked for, so success, count and file size all look right; only
    // reading the copy back and comparing its content finds this.
    const std::string zeros(count, '\0');
    return ::WriteFile(file, zeros.data(), count, written, o);
}

// The replacement is the last step, so the finished copy exists when this refuses; the writer must
// delete it and leave the original alone.
BOOL WINAPI ReplaceRefused(LPCWSTR, LPCWSTR, DWORD) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// One way to fail: cut the file, hold it open, or swap a system call. The fields left at 0 or {}
// keep that part normal, so each row breaks a single thing.
struct Breakage {
    const char* what;
    const wchar_t* file;
    std::size_t keep;     // the file is cut to this many bytes; 0 keeps it whole
    DWORD holderAccess;   // another handle on the file, with no write sharing; 0 for none
    std::wstring says;    // the reason the writer gives, whole
    tags::NativeTagPlatform platform;
    friend void PrintTo(const Breakage& c, std::ostream* os) { *os << c.what; }
};

// Members not set here keep their defaults. The move falls back to the real MoveFileExW, so a case
// about writing changes the write alone.
tags::NativeTagPlatform Platform(tags::WriteFileFn write, BOOL(WINAPI* move)(LPCWSTR, LPCWSTR, DWORD) = ::MoveFileExW) {
    tags::NativeTagPlatform p;
    p.writeFile = write;
    p.moveFileEx = move;
    return p;
}

const wchar_t kNoFormat[] =
    L"the file is of no format the add-in tags (FLAC, Ogg, MP4, MP3, Musepack, Monkey's Audio, WavPack)";

class Failures : public NativeTags, public ::testing::WithParamInterface<Breakage> {};

// The order matters: the cut comes first, then the reference bytes are read, then the file is
// locked. Whatever breaks, the writer must report Failed, give the exact reason, and leave neither
// a changed file nor a copy.
TEST_P(Failures, LeaveTheFileAsTheEncoderWroteIt) {
    const Breakage& c = GetParam();
    const std::wstring path = Copy(c.file);
    if (c.keep) {
        ASSERT_TRUE(WriteFileBytes(path, ReadFileBytes(path).substr(0, c.keep)));
    }
    const std::string bytes = ReadFileBytes(path);
    FileHandle holder;
    // Others may still read but not write, so the writer can look at the content and fails when it
    // asks for write access, with a sharing violation.
    if (c.holderAccess) {
        holder.Attach(::CreateFileW(path.c_str(), c.holderAccess, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder) << c.what;
    }
    // Without the reset, a repeated run would start with a count above 0, and the very first write
    // would already fail.
    g_writes = 0;
    const tags::NativeTagResult result = tags::WriteNativeTags(path, kTags, 0, c.platform);
    EXPECT_EQ(NativeTagStatus::Failed, result.status) << c.what;
    // The whole text is compared, so a failure at the wrong stage does not pass for the intended
    // one.
    EXPECT_EQ(Narrow(c.says), Narrow(result.why)) << c.what;
    // A handle with write access can make another open fail, so it goes before the file is read
    // again.
    holder.Close();
    EXPECT_EQ(bytes, ReadFileBytes(path)) << c.what;
    EXPECT_FALSE(LeftBeside(path)) << c.what;
}

// The cuts leave the signature but not the headers. FLAC's 30 bytes are the marker, the block
// header and 22 of STREAMINFO's 34 bytes. The MP3 keeps 3 bytes, less than one 4-byte frame
// header, so it is not even recognised and gets the same reason as the WAV.
INSTANTIATE_TEST_SUITE_P(
    TheFile, Failures,
    ::testing::Values(
        Breakage{"FLAC cut inside its stream information", L"track.flac", 30, 0,
                 L"the file begins as FLAC but does not read as it", {}},
        Breakage{"Ogg Vorbis cut inside its header pages", L"track.ogg", 200, 0,
                 L"the file begins as Ogg Vorbis but does not read as it", {}},
        Breakage{"Opus cut inside its tags page", L"track.opus", 60, 0,
                 L"the file begins as Ogg Opus but does not read as it", {}},
        Breakage{"M4A cut before its movie box", L"track.m4a", 40, 0, L"the file begins as MP4 but does not read as it",
                 {}},
        Breakage{"MP3 cut inside its first frame", L"track.mp3", 3, 0, kNoFormat, {}},
        Breakage{"a WAV file", L"track.wav", 0, 0, kNoFormat, {}},
        Breakage{"held by a reader that lets nobody write", L"track.flac", 0, GENERIC_READ,
                 L"the file cannot be opened for writing: " + SystemErrorReason(ERROR_SHARING_VIOLATION), {}},
        Breakage{"held by a writer", L"track.m4a", 0, GENERIC_READ | GENERIC_WRITE,
                 L"the file cannot be opened for writing: " + SystemErrorReason(ERROR_SHARING_VIOLATION), {}}));

// The write failures use the FLAC because its size takes more than one write, which the
// second-write case depends on. The two kinds of full disk and the short write must all give the
// same reason.
INSTANTIATE_TEST_SUITE_P(
    TheDisk, Failures,
    ::testing::Values(Breakage{"the disk is full at once", L"track.flac", 0, 0,
                               L"the tagged copy cannot be written: " + SystemErrorReason(ERROR_DISK_FULL),
                               Platform(DiskFullAtOnce)},
                      Breakage{"the disk fills up on the way", L"track.flac", 0, 0,
                               L"the tagged copy cannot be written: " + SystemErrorReason(ERROR_DISK_FULL),
                               Platform(DiskFullOnTheSecondWrite)},
                      Breakage{"the disk takes part of a write without a word", L"track.flac", 0, 0,
                               L"the tagged copy cannot be written: " + SystemErrorReason(ERROR_DISK_FULL),
                               Platform(ShortWrite)},
                      Breakage{"the disk garbles the copy", L"track.flac", 0, 0,
                               L"the tagged copy does not read back as written", Platform(WritesZeros)},
                      Breakage{"the tagged file may not replace it", L"track.opus", 0, 0,
                               L"the tagged copy cannot replace the file: " + SystemErrorReason(ERROR_ACCESS_DENIED),
                               Platform(::WriteFile, ReplaceRefused)}));

// An empty file has no content to recognise, and a missing one cannot be opened; both are reported
// as Failed rather than as NoTags.
TEST_F(NativeTags, AnEmptyOrMissingFileIsAFailure) {
    const std::wstring empty = dir_ / L"empty.flac";
    ASSERT_TRUE(WriteFileBytes(empty, ""));
    EXPECT_EQ(NativeTagStatus::Failed, tags::WriteNativeTags(empty, kTags, 0).status);
    EXPECT_EQ(NativeTagStatus::Failed, tags::WriteNativeTags(dir_ / L"missing.flac", kTags, 0).status);
    // An open that creates what it does not find would leave an empty file here.
    EXPECT_FALSE(zup::test::FileExists(dir_ / L"missing.flac"));
    EXPECT_FALSE(LeftBeside(empty));
}

}  // namespace
