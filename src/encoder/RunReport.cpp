/*
 * Turns the facts of a failed run into text for the debug output. RunReportText joins the clause
 * that Reason picks, the command line, how the encoder ended, what became of the destination and
 * the last lines of the error output, with small helpers to word numbers, codes, lengths and sums.
 * Building the text can throw when memory runs out, so the two Write functions catch that and put
 * out a fixed message instead. A second, shorter report covers tags that could not be written into
 * a file already encoded.
 */
#include "encoder/RunReport.h"

#include "common/DebugOutput.h"
#include "common/SystemMessage.h"
#include "common/TextConversion.h"

#include <cwchar>

namespace zup {

namespace {

constexpr std::size_t kReportLines = 15;
constexpr std::size_t kLineUnits = 300;  // a longer line is cut: the report is for people to read

std::wstring Number(std::uint64_t n) { return std::to_wstring(n); }

// A bound in whole seconds, rounded up: a test's short bound is not "0 s".
std::wstring Seconds(DWORD ms) { return Number((static_cast<std::uint64_t>(ms) + 999) / 1000) + L" s"; }

// The system's text with the code in brackets after it, or the bare code, such as 0x80004005, when
// there is no text for it. Ten characters and the terminator fit the 16 units.
std::wstring ResultReason(HRESULT hr) {
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    const std::wstring text = SystemMessageText(static_cast<DWORD>(hr));
    return text.empty() ? std::wstring(hex) : text + L" (" + hex + L")";
}

// An exit code of 255 reads "255", while 3221225477 lies above 0xFFFF and reads "0xC0000005".
std::wstring ExitCodeText(DWORD code) {
    // Crashes end with an NTSTATUS, which reads better in hexadecimal.
    if (code <= 0xFFFF) return Number(code);
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
    return hex;
}

// Each case words only the fields that belong to its kind of loss: bytesFed, unreadBytes, or
// waitedMs together with bytesFed. Whoever sets the loss must have set those too, or the report
// states their defaults.
std::wstring LossReason(const RunReport& r) {
    switch (r.loss) {
    case InputLoss::WriteFailed:
        return L"the encoder did not take the whole track: the samples after the first " + Number(r.bytesFed) +
               L" bytes could not be passed on";
    case InputLoss::EndedEarly:
        return L"the encoder did not take the whole track: it ended before the end of its input, after " +
               Number(r.bytesFed) + L" bytes of samples";
    case InputLoss::LeftUnread:
        return L"the encoder did not take the whole track: it ended with " + Number(r.unreadBytes) +
               L" bytes of its input unread";
    case InputLoss::StoppedReading:
        return L"the encoder did not take the whole track: it stopped reading its input for " + Seconds(r.waitedMs) +
               L" after the first " + Number(r.bytesFed) + L" bytes of samples, and was ended";
    default: return L"the encoder did not take the whole track";
    }
}

// A length as frames at a rate, and in seconds: "44100 frames at 44100 Hz (1.000 s)".
std::wstring FramesText(std::uint64_t frames, std::uint32_t rate) {
    // The question mark stays when the rate is 0, which also keeps the division from being made.
    // Even 2^64 frames at 1 Hz need only 20 digits, a point and 3 decimals, so 32 units hold any
    // length.
    wchar_t seconds[32] = L"?";
    if (rate) std::swprintf(seconds, 32, L"%.3f", static_cast<double>(frames) / rate);
    return Number(frames) + L" frames at " + Number(rate) + L" Hz (" + seconds + L" s)";
}

std::wstring Md5Text(const std::array<std::uint8_t, 16>& md5) {
    // Two digits for each of 16 bytes and a terminator. Every step writes its own terminator,
    // which the next step overwrites; the last one lands in hex[32] and ends the string. The
    // padding keeps a byte of 10 as "0a", so that positions stay aligned.
    wchar_t hex[33];
    for (std::size_t i = 0; i < md5.size(); ++i) std::swprintf(hex + 2 * i, 3, L"%02x", md5[i]);
    return hex;
}

// Each length is shown at its own rate, so a changed sample rate is visible, and the seconds make
// the two comparable.
std::wstring LengthsText(const EncodedFacts& e) {
    return L"its " + e.format + L" headers state " + FramesText(e.storedFrames, e.storedRate) + L", the add-in sent " +
           FramesText(e.sentFrames, e.sentRate);
}

// Gives a clause without a full stop, since RunReportText puts it after the quoted destination and
// a colon and ends the sentence itself. That is why some cases can say just "there". Cases with a
// cause read either systemError or result, so the field that matches the failure must be filled
// before the report is made.
std::wstring Reason(const RunReport& r) {
    switch (r.failure) {
    case RunFailure::CannotFeed:
        return L"the preset's bps " + std::to_wstring(r.bps) + L" is not one the add-in converts to (0, 8, 16, 24, 32)";
    case RunFailure::NoTaggingLibrary:
        return L"the host offers no CreateStreamOnFile, which the temporary WAV file needs";
    case RunFailure::TempFile: return L"the temporary WAV file could not be made: " + ResultReason(r.result);
    case RunFailure::TempFileIncomplete:
        return L"the temporary WAV file could not be completed: " + ResultReason(r.result);
    case RunFailure::Destination:
        // These two causes get words of their own; any other error is told as a failure to set the
        // old file aside, with the system's reason.
        if (r.systemError == kErrorDestinationIsFolder) return L"the destination is a folder";
        if (r.systemError == ERROR_PATH_NOT_FOUND) return L"the destination's folder does not exist";
        return L"the file at the destination cannot be kept aside: " + SystemErrorReason(r.systemError);
    case RunFailure::Pipe: return L"the pipe to the encoder could not be made: " + SystemErrorReason(r.systemError);
    case RunFailure::Watch:
        return L"the encoder's error output could not be watched: " + SystemErrorReason(r.systemError);
    case RunFailure::CannotStart: return L"the encoder could not be started: " + SystemErrorReason(r.systemError);
    case RunFailure::EndedAtStart: return L"the encoder ended before it took the stream's header";
    case RunFailure::InputLost: return LossReason(r);
    case RunFailure::StillRunning:
        return L"the encoder was still running when the add-in had waited " + Seconds(r.waitedMs) +
               L" for it to end, and was ended";
    case RunFailure::ExitCode: return L"the encoder exited with code " + ExitCodeText(r.exitCode);
    case RunFailure::NoOutput: return L"the encoder wrote no file there";
    case RunFailure::EmptyOutput: return L"the file the encoder wrote there is empty";
    case RunFailure::ShortResult:
        return L"the file the encoder wrote is shorter than the track: " + LengthsText(r.encoded) + L" (" +
               (r.encoded.shortBy ? L"the format may fall short by " + Number(r.encoded.shortBy) + L" frames"
                                  : std::wstring(L"the format states the length exactly")) +
               L")";
    case RunFailure::LongResult:
        return L"the file the encoder wrote is longer than the track and its format's padding of " +
               Number(r.encoded.longBy) + L" frames: " + LengthsText(r.encoded);
    case RunFailure::SamplesDiffer:
        return L"the samples in the file the encoder wrote are not those of the track: the MD5 in its " +
               r.encoded.format + L" header is " + Md5Text(r.encoded.storedMd5) + L", that of the " +
               Number(r.encoded.sentFrames) + L" frames the add-in sent is " + Md5Text(r.encoded.sentMd5);
    case RunFailure::NoSampleSum:
        return L"the file the encoder wrote cannot be checked: its " + r.encoded.format +
               L" header states no MD5 of its samples (all zeros), though the add-in sent " +
               Number(r.encoded.sentFrames) + L" frames";
    case RunFailure::NotFinished: return L"the host ended the run before it was finished";
    default: return L"the run failed";
    }
}

// Back covers two outcomes, told apart by hadOldFile: the old file returned, or there was none and
// the run's own output is gone. After Failed, a backup path means the old file still lies under
// that name, so the text quotes it for the user to find; without one, it was the removal that
// failed.
std::wstring DestinationFate(const RunReport& r) {
    switch (r.restored) {
    case DestinationBackup::Restored::Back:
        return r.hadOldFile ? L"the file that was there before is back in place"
                            : L"nothing the run wrote is left there";
    case DestinationBackup::Restored::Failed:
        if (!r.backup.empty()) {
            return L"the file that was there before could not be put back (" + SystemErrorReason(r.restoreError) +
                   L"): it is \"" + r.backup + L"\"";
        }
        return L"what the run wrote there could not be removed: " + SystemErrorReason(r.restoreError);
    default: return L"the destination was not touched";
    }
}

// What the encoder wrote: UTF-8 when it is, else the ANSI code page that console programs write in.
std::wstring Decode(const std::string& bytes) { return Widen(bytes, Utf8OrAnsiCodePage(bytes)); }

}  // namespace

// Splits the decoded text at line feeds, tidies each line, drops the empty ones and keeps the last
// `count` of the rest. Blank lines therefore take up none of the count, and output of nothing but
// white space gives an empty list.
std::vector<std::wstring> LastLines(const std::string& bytes, std::size_t count) {
    std::wstring text = Decode(bytes);
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    // Runs one step past the end, so that a last line without a line feed is taken too; the size
    // test comes first to keep that step from reading text[i].
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != L'\n') continue;
        std::wstring line = text.substr(start, i - start);
        start = i + 1;
        while (!line.empty() && (line.back() == L'\r' || line.back() == L' ' || line.back() == L'\t')) line.pop_back();
        // A carriage return inside a line marks progress text written over itself, and only the
        // last version is kept: "10%\r50%\r100%" becomes "100%". The trailing ones must be gone by
        // now, or a line ending in "\r\n" would be erased whole.
        const std::size_t rewritten = line.rfind(L'\r');
        if (rewritten != std::wstring::npos) line.erase(0, rewritten + 1);
        // Cut only after the overwritten text is gone, so the limit applies to what is shown: 301
        // units become 300 and three dots.
        if (line.size() > kLineUnits) line = line.substr(0, kLineUnits) + L"...";
        if (!line.empty()) lines.push_back(std::move(line));
    }
    // The oldest lines go: of 20 lines with a count of 15, the first 5 are erased.
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

std::wstring RunReportText(const RunReport& r) {
    std::wstring text = kAddInReportPrefix;
    text += L"the track was not encoded into \"" + r.destination + L"\": " + Reason(r) + L".\n";
    text += L"  command line: " + r.commandLine + L"\n";
    // An encoder that exited shows its code even if endedByAddIn is set as well. With neither set,
    // as when it was never started, the line is left out.
    if (r.exited) text += L"  exit code: " + ExitCodeText(r.exitCode) + L"\n";
    else if (r.endedByAddIn) text += L"  exit code: none, the add-in ended the encoder\n";
    text += L"  destination: " + DestinationFate(r) + L"\n";
    // Without this test, a run that failed before its encoder started would claim that the encoder
    // wrote nothing.
    if (r.encoderRan) {
        const std::vector<std::wstring> lines = LastLines(r.errorOutput, kReportLines);
        if (lines.empty()) {
            text += L"  the encoder wrote nothing on its standard error\n";
        } else {
            text += L"  the encoder's last lines on its standard error:\n";
            for (const std::wstring& line : lines) text += L"    " + line + L"\n";
        }
    }
    return text;
}

void WriteRunReport(const RunReport& report) noexcept {
    // The text is built inside the try because an exception leaving a noexcept function would end
    // the whole process.
    try {
        ::OutputDebugStringW(RunReportText(report).c_str());
    } catch (...) {  // one literal, kAddInReportPrefix written out: there is no memory to join them
        ::OutputDebugStringW(L"zup_clienc: a track was not encoded (no memory for the report).\n");
    }
}

// Unlike a run report, this one tells of a file that stays in place, so it says that the audio is
// there and only the tags are missing. An empty `format` leaves its line out.
std::wstring NativeTagReportText(const std::wstring& destination, const std::wstring& format,
                                 const std::wstring& why) {
    std::wstring text = kAddInReportPrefix;
    text += L"the tags could not be written into \"" + destination + L"\": " + why + L".\n";
    if (!format.empty()) text += L"  format: " + format + L"\n";
    text += L"  the file is as the encoder wrote it: the track's audio, without these tags\n";
    return text;
}

void WriteNativeTagReport(const std::wstring& destination, const std::wstring& format,
                          const std::wstring& why) noexcept {
    // As in WriteRunReport, the fallback is a literal that needs no memory of its own.
    try {
        ::OutputDebugStringW(NativeTagReportText(destination, format, why).c_str());
    } catch (...) {
        ::OutputDebugStringW(L"zup_clienc: the tags of a track could not be written (no memory for the report).\n");
    }
}

}  // namespace zup
