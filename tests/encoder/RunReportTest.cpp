// The report of a failed run: the encoder's last lines as a console would have shown them, and the
// facts each kind of failure must name.
#include "encoder/RunReport.h"

#include <gtest/gtest.h>

using namespace zup;

namespace {

// A row's bytes are one whole captured output, and the expected vector is compared as a unit, so
// the order and number of lines count as much as their text.
TEST(LastLines, ShowWhatAConsoleWouldHaveShown) {
    struct Case {
        const char* what;
        std::string bytes;
        // An upper limit, not a demand. With 2, four lines give the last two, "3" and "4"; with 5,
        // shorter outputs come back whole.
        std::size_t count;
        std::vector<std::wstring> expected;
    };
    // A CR directly before LF belongs to the line end, while a lone CR starts the line over:
    // "10%\r50%\r100%\n" leaves only "100%". The literal in the UTF-8 row is split after \x9F
    // because the following "e" would otherwise be read as another hex digit. The "caf\xE9" row is
    // not valid UTF-8, so its result depends on the machine's ANSI code page.
    const Case cases[] = {
        {"plain lines", "one\ntwo\n", 5, {L"one", L"two"}},
        {"CR LF line ends and a last line without one", "one\r\ntwo", 5, {L"one", L"two"}},
        {"a progress display rewritten in place shows its last state", "10%\r50%\r100%\ndone\n", 5,
         {L"100%", L"done"}},
        {"blank lines and trailing blanks are dropped", "\n\nerror: bad  \n\n  \n", 5, {L"error: bad"}},
        {"only the last lines", "1\n2\n3\n4\n", 2, {L"3", L"4"}},
        {"UTF-8 text", "Gr\xC3\xBC\xC3\x9F" "e \xE6\x9B\xB2\n", 5, {L"Gr\u00FC\u00DFe \u66F2"}},
        {"other bytes in the ANSI code page (1252 here)", "caf\xE9\n", 5, {L"caf\u00E9"}},
        {"nothing", "", 5, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LastLines(c.bytes, c.count), c.expected) << c.what;
    }
    // The 1000 characters are cut to the first 300, and the three dots come on top of those, 303
    // in all.
    const std::vector<std::wstring> cut = LastLines(std::string(1000, 'x') + "\n", 5);
    // Stops the test here if the count is wrong, since the next line reads the first element.
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0], std::wstring(300, L'x') + L"...") << "a very long line is cut";
}

// An exact, case-sensitive search. Parts that include their line break or leading blanks therefore
// pin the layout too, not just the words.
bool Has(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

TEST(RunReportText, NamesTheCommandLineHowTheEncoderEndedAndTheDestination) {
    // Destination and command line are the same for all rows; each row adds only what its kind of
    // failure needs.
    RunReport base;
    base.destination = L"D:\\Music\\01.mp3";
    base.commandLine = L"\"lame.exe\" -V 2 - \"D:\\Music\\01.mp3\"";
    struct Case {
        const char* what;
        RunReport report;
        // Fragments that must occur somewhere in the text. Their order in the report is not
        // checked.
        std::vector<std::wstring> says;
        std::vector<std::wstring> saysNot;
    };
    // Works on a copy of the base, so one row's changes can't leak into the next. The parameter is
    // auto because each lambda passed in has its own type.
    auto with = [&](auto change) {
        RunReport r = base;
        change(r);
        return r;
    };
    const Case cases[] = {
        {"an exit code, the old file back, the encoder's last words",
         with([](RunReport& r) {
             // The code is expected twice, in the opening sentence and on its own detail line, and
             // both lines of the error output are expected indented by four blanks.
             r.failure = RunFailure::ExitCode;
             r.encoderRan = r.exited = true;
             r.exitCode = 3;
             // Together with hadOldFile this yields "back in place". The failed start below has
             // the same value without setting hadOldFile, and there the text says that nothing the
             // run wrote is left.
             r.restored = DestinationBackup::Restored::Back;
             r.hadOldFile = true;
             r.errorOutput = "starting\nError: excess arg\n";
         }),
         {L"not encoded into \"D:\\Music\\01.mp3\": the encoder exited with code 3.\n",
          L"  command line: \"lame.exe\" -V 2 - \"D:\\Music\\01.mp3\"\n", L"  exit code: 3\n",
          L"the file that was there before is back in place", L"    starting\n    Error: excess arg\n"},
         {L"ended the encoder"}},
        {"a crash's status in hexadecimal",
         with([](RunReport& r) {
             r.failure = RunFailure::ExitCode;
             r.encoderRan = r.exited = true;
             // A small code such as 3 is printed in decimal, this one in hexadecimal. No error
             // output is set, so the report must say that there was none.
             r.exitCode = 0xC0000005;
         }),
         {L"code 0xC0000005", L"exit code: 0xC0000005\n", L"wrote nothing on its standard error"},
         {}},
        {"a failed start gives the system's reason and no exit code",
         with([](RunReport& r) {
             r.failure = RunFailure::CannotStart;
             // Only "(error 2)" is checked, because the system's wording in front of it depends on
             // the Windows language.
             r.systemError = ERROR_FILE_NOT_FOUND;
             r.restored = DestinationBackup::Restored::Back;
         }),
         {L"the encoder could not be started: ", L"(error 2)", L"nothing the run wrote is left there"},
         {L"exit code", L"standard error"}},
        {"an encoder given up on",
         with([](RunReport& r) {
             r.failure = RunFailure::StillRunning;
             // Ended by the add-in rather than exited, so the report must not show a 0 as if the
             // encoder had returned it.
             r.encoderRan = r.endedByAddIn = true;
             // Milliseconds here, whole seconds in the text: 120000 becomes "120 s".
             r.waitedMs = 120000;
         }),
         {L"still running when the add-in had waited 120 s for it to end, and was ended", L"the add-in ended the encoder"},
         {L"exit code: 0"}},
        {"an encoder that stopped reading, ended at the bound",
         with([](RunReport& r) {
             r.failure = RunFailure::InputLost;
             // Chooses the wording within InputLost: this value goes with waitedMs and bytesFed,
             // LeftUnread with unreadBytes.
             r.loss = InputLoss::StoppedReading;
             r.waitedMs = 120000;
             r.bytesFed = 65536;
             r.encoderRan = r.endedByAddIn = true;
         }),
         {L"not encoded into \"D:\\Music\\01.mp3\": the encoder did not take the whole track: it stopped reading its "
          L"input for 120 s after the first 65536 bytes of samples, and was ended.\n",
          L"  exit code: none, the add-in ended the encoder\n"},
         {L"exit code: 0"}},
        {"input left unread",
         with([](RunReport& r) {
             r.failure = RunFailure::InputLost;
             r.loss = InputLoss::LeftUnread;
             r.unreadBytes = 4052;
             // An exit code of 0 is still reported: the unread input makes this a failure although
             // the encoder itself signalled none.
             r.encoderRan = r.exited = true;
         }),
         {L"ended with 4052 bytes of its input unread", L"exit code: 0\n"},
         {}},
        {"an old file that could not be put back is named",
         with([](RunReport& r) {
             r.failure = RunFailure::NotFinished;
             r.restored = DestinationBackup::Restored::Failed;
             r.restoreError = ERROR_SHARING_VIOLATION;
             // The old file now exists only under this name, so the report has to give it for the
             // user to find it again.
             r.backup = L"D:\\Music\\01.mp3_zup_old";
         }),
         {L"the host ended the run before it was finished", L"could not be put back", L"(error 32)",
          L"it is \"D:\\Music\\01.mp3_zup_old\""},
         {}},
        {"a file at the destination that may not be moved",
         with([](RunReport& r) {
             r.failure = RunFailure::Destination;
             r.systemError = ERROR_SHARING_VIOLATION;
         }),
         {L"the file at the destination cannot be kept aside: ", L"(error 32)"},
         {}},
        {"a file shorter than the track: both lengths, at their own rates",
         with([](RunReport& r) {
             r.failure = RunFailure::ShortResult;
             r.encoderRan = r.exited = true;
             r.encoded.format = L"Ogg Opus";
             // The rates differ, so each length is turned into seconds by its own: 48000 / 48000
             // is 1.000 s, 1323000 / 44100 is 30.000 s.
             r.encoded.storedFrames = 48000;
             r.encoded.storedRate = 48000;
             r.encoded.sentFrames = 1323000;
             r.encoded.sentRate = 44100;
         }),
         {L"the file the encoder wrote is shorter than the track: its Ogg Opus headers state 48000 frames at 48000 Hz "
          L"(1.000 s), the add-in sent 1323000 frames at 44100 Hz (30.000 s) (the format states the length exactly).\n",
          L"  exit code: 0\n"},
         {}},
        {"a file longer than the track and its padding",
         with([](RunReport& r) {
             r.failure = RunFailure::LongResult;
             r.encoded.format = L"MP3";
             r.encoded.storedFrames = 88200;
             r.encoded.storedRate = 44100;
             r.encoded.sentFrames = 44100;
             r.encoded.sentRate = 44100;
             // The padding the format may add, quoted in the message; it is not the excess, which
             // here is 88200 - 44100 = 44100 frames.
             r.encoded.longBy = 1152;
         }),
         {L"longer than the track and its format's padding of 1152 frames: its MP3 headers state 88200 frames at 44100 Hz "
          L"(2.000 s), the add-in sent 44100 frames"},
         {}},
        {"other samples: both MD5s",
         with([](RunReport& r) {
             r.failure = RunFailure::SamplesDiffer;
             r.encoded.format = L"FLAC";
             r.encoded.sentFrames = 1000;
             // The bytes not given are zero. Each byte prints as two lower-case digits with its
             // leading zero, so 0xAB, 0x01 starts "ab01" and the whole has 32 digits.
             r.encoded.storedMd5 = {0xAB, 0x01};
             r.encoded.sentMd5 = {0x00, 0xFF, 0x10};
         }),
         {L"the MD5 in its FLAC header is ab010000000000000000000000000000, that of the 1000 frames the add-in sent is "
          L"00ff1000000000000000000000000000.\n"},
         {}},
        {"a folder at the destination",
         with([](RunReport& r) {
             r.failure = RunFailure::Destination;
             // A folder gets its own sentence in place of a system reason, so no error number may
             // show.
             r.systemError = kErrorDestinationIsFolder;
         }),
         {L"the destination is a folder", L"the destination was not touched"},
         {L"error 336"}},
    };
    for (const Case& c : cases) {
        const std::wstring text = RunReportText(c.report);
        for (const std::wstring& part : c.says) {
            // PrintToString is needed because a narrow test message can't take a wide string as
            // text.
            EXPECT_TRUE(Has(text, part)) << c.what << ": no \"" << testing::PrintToString(part) << "\" in\n"
                                         << testing::PrintToString(text);
        }
        for (const std::wstring& part : c.saysNot) {
            EXPECT_FALSE(Has(text, part)) << c.what << ": \"" << testing::PrintToString(part) << "\" in\n"
                                          << testing::PrintToString(text);
        }
        EXPECT_EQ(text.back(), L'\n') << c.what;
    }
}

// Native tags that could not be written into an encoded track: where, in what format, why, and
// that the file is as the encoder wrote it; the format only when one was found.
TEST(NativeTagReportText, NamesTheFileItsFormatAndWhy) {
    // Compared whole, so the full stop after the reason is pinned too: the caller passes its
    // reason without one.
    EXPECT_EQ(NativeTagReportText(L"D:\\Music\\01.flac", L"FLAC", L"the tagged copy does not read back as written"),
              L"zup_clienc: the tags could not be written into \"D:\\Music\\01.flac\": the tagged copy does not read "
              L"back as written.\n"
              L"  format: FLAC\n"
              L"  the file is as the encoder wrote it: the track's audio, without these tags\n");
    // With an empty format the whole "format:" line goes, rather than standing there without a
    // value.
    const std::wstring none = NativeTagReportText(L"D:\\Music\\01.wav", L"", L"the file is of no format the add-in tags");
    EXPECT_EQ(none.find(L"format:"), std::wstring::npos) << testing::PrintToString(none);
    // Position 0 means that the report begins with this text, prefix included.
    EXPECT_EQ(none.find(L"zup_clienc: the tags could not be written into \"D:\\Music\\01.wav\": the file is of no "), 0u)
        << testing::PrintToString(none);
}

}  // namespace
