// How a preset becomes a command line: quoting of the program and the two placeholders.
#include "encoder/CommandLine.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

using namespace zup;

namespace {

// One preset and the exact line it must turn into. fileMode is stated by hand and not worked out
// from param, so a case can pair a %s with pipe mode and show that it stays. what names the case
// in a failure message.
struct LineCase {
    const char* what;
    const wchar_t* program;
    const wchar_t* param;
    const wchar_t* destination;
    bool fileMode;
    const wchar_t* expected;
};

class CommandLineCases : public testing::TestWithParam<LineCase> {};

// Whole lines are compared, so a doubled or missing space between program and parameters fails as
// surely as a wrong path.
TEST_P(CommandLineCases, BuildsTheLine) {
    const LineCase& c = GetParam();
    // File mode passes the temporary path, so x.ape gives x.ape_zup_tmp.wav. Pipe mode passes an
    // empty one, and the line must then keep a %s as it stands instead of replacing it with
    // nothing.
    const std::wstring temp = c.fileMode ? TempPathFor(c.destination) : std::wstring();
    EXPECT_EQ(BuildCommandLine(c.program, c.param, c.destination, temp), std::wstring(c.expected)) << c.what;
}

// Inserted text must not be searched again. For C:\a%db.mp3, putting in %s first and then
// replacing %d over the whole line would spoil the temporary path; the opposite order spoils
// C:\a%sb.mp3. The two mirrored cases rule out both orders. With the destination %d, a search that
// restarts at the front would never end.
INSTANTIATE_TEST_SUITE_P(
    Presets, CommandLineCases,
    testing::Values(
        LineCase{"pipe mode: the program is quoted and followed by one space", L"lame.exe",
                 L"--alt-preset standard - \"%d\"", L"D:\\Music\\01 Intro.mp3", false,
                 L"\"lame.exe\" --alt-preset standard - \"D:\\Music\\01 Intro.mp3\""},
        LineCase{"file mode: %s is the destination with _zup_tmp.wav", L"mac.exe", L"\"%s\" \"%d\" -c2000",
                 L"D:\\Music\\01 Intro.ape", true,
                 L"\"mac.exe\" \"D:\\Music\\01 Intro.ape_zup_tmp.wav\" \"D:\\Music\\01 Intro.ape\" -c2000"},
        LineCase{"an already quoted program with its own space is inserted unchanged", L"\"C:\\enc\\lame.exe\" ",
                 L"- \"%d\"", L"x.mp3", false, L"\"C:\\enc\\lame.exe\" - \"x.mp3\""},
        LineCase{"an already quoted program ending in a tab gets no space", L"\"C:\\enc\\lame.exe\"\t", L"- \"%d\"",
                 L"x.mp3", false, L"\"C:\\enc\\lame.exe\"\t- \"x.mp3\""},
        LineCase{"an already quoted program without a space gets one before the parameters",
                 L"\"C:\\Program Files\\lame\\lame.exe\"", L"-V 2 - \"%d\"", L"x.mp3", false,
                 L"\"C:\\Program Files\\lame\\lame.exe\" -V 2 - \"x.mp3\""},
        LineCase{"a quoted program followed by options of the user's gets one space after them",
                 L"\"C:\\enc\\lame.exe\" --quiet", L"- \"%d\"", L"x.mp3", false,
                 L"\"C:\\enc\\lame.exe\" --quiet - \"x.mp3\""},
        LineCase{"an empty program leaves the parameters alone", L"", L"-q 5 - \"%d\"", L"x.ogg", false,
                 L"-q 5 - \"x.ogg\""},
        LineCase{"a capital %S is no placeholder and stays", L"enc.exe", L"%S \"%d\"", L"x.mp3", false,
                 L"\"enc.exe\" %S \"x.mp3\""},
        LineCase{"in pipe mode a %s, were it there, would not be replaced", L"enc.exe", L"%s %d", L"x", false,
                 L"\"enc.exe\" %s x"},
        LineCase{"every %d is replaced, also next to each other", L"e", L"%d%d|%d", L"ab", false,
                 L"\"e\" abab|ab"},
        LineCase{"a percent sign before a placeholder stays, and so does a lone one at the end", L"e", L"%%d 100%",
                 L"Q", false, L"\"e\" %Q 100%"},
        LineCase{"a %d inside the inserted temporary path stays as it is", L"e", L"\"%s\" \"%d\"", L"C:\\a%db.mp3",
                 true, L"\"e\" \"C:\\a%db.mp3_zup_tmp.wav\" \"C:\\a%db.mp3\""},
        LineCase{"a %s inside the inserted destination stays as it is", L"e", L"\"%d\" \"%s\"", L"C:\\a%sb.mp3", true,
                 L"\"e\" \"C:\\a%sb.mp3\" \"C:\\a%sb.mp3_zup_tmp.wav\""},
        LineCase{"a destination that is itself a placeholder is put in once", L"e", L"%d %d", L"%d", false,
                 L"\"e\" %d %d"},
        LineCase{"an unquoted program with spaces is quoted whole", L"C:\\Program Files\\enc\\flac.exe",
                 L"-o \"%d\" -", L"y.flac", false, L"\"C:\\Program Files\\enc\\flac.exe\" -o \"y.flac\" -"}));

// Both questions are answered from the parameters alone, before there is a destination or a mode.
TEST(Placeholders, OnlyLowerCaseSAndDNameTheTemporaryFileAndTheDestination) {
    struct Case {
        const wchar_t* param;
        bool fileMode;
        bool namesDestination;
    };
    // The answers are independent: x%sy needs the temporary file and names no destination, while
    // -o %d.mp3 is the reverse. The last row puts each placeholder directly behind a character
    // outside ASCII, where it must still be found.
    const Case cases[] = {
        {L"\"%s\" \"%d\" -c2000", true, true}, {L"--alt-preset standard - \"%d\"", false, true},
        {L"%S \"%D\"", false, false},        {L"%", false, false},
        {L"", false, false},                  {L"x%sy", true, false},
        {L"-o %d.mp3", false, true},          {L"\u66F2%s \u66F2%d", true, true},
    };
    for (const Case& c : cases) {
        // The parameter is converted because the message is a narrow stream, which cannot show the
        // wide text of the last row.
        EXPECT_EQ(UsesTempFile(c.param), c.fileMode) << "param " << zup::test::Utf8(c.param);
        EXPECT_EQ(NamesDestination(c.param), c.namesDestination) << "param " << zup::test::Utf8(c.param);
    }
}

}  // namespace
