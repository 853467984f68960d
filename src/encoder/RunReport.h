// The one report of a run that failed: why the track was not encoded, the command line, how the
// encoder ended, what became of the destination and the last lines the encoder wrote on its
// standard error; and the report of native tags that could not be written into an encoded track.
// The host has no channel for them, so they go to the debug output, where a debugger, a
// debug-output viewer or the host stand-in finds them.
#pragma once

#include "encoder/DestinationBackup.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zup {

enum class RunFailure {
    None,
    CannotFeed,        // the preset asks for a width the conversion does not make
    NoTaggingLibrary,  // file mode, and the host offers no CreateStreamOnFile
    TempFile,          // the temporary WAV file could not be made (`result`)
    TempFileIncomplete,  // the temporary WAV file could not be given its final sizes (`result`)
    Destination,       // the destination could not be made free (`systemError`)
    Pipe,              // the encoder's input pipe could not be set up (`systemError`)
    Watch,             // the encoder's error output could not be watched (`systemError`)
    CannotStart,       // the encoder could not be started (`systemError`)
    EndedAtStart,      // the encoder ended before it took the stream's header
    InputLost,         // not every byte of the track reached the encoder (`loss`)
    StillRunning,      // the encoder was still running at the bound (`waitedMs`) and was ended
    ExitCode,          // the encoder exited with another code than 0
    NoOutput,          // the destination that the command line names is missing
    EmptyOutput,       // ... or empty
    ShortResult,       // the file's headers state a length short of the track (`encoded`)
    LongResult,        // ... or longer than the track and its format's padding (`encoded`)
    SamplesDiffer,     // a FLAC file's MD5 of its samples is not that of the samples sent (`encoded`)
    NoSampleSum,       // a FLAC file states no MD5 of its samples (all zeros) though samples were sent
    NotFinished,       // the host released the run before Finish
};

enum class InputLoss {
    None,
    WriteFailed,  // a Write could not pass its block on
    EndedEarly,   // the encoder ended before its input did
    LeftUnread,   // the encoder ended with bytes of its input still in the pipe (`unreadBytes`)
    StoppedReading,  // a write waited while the encoder took none of its input for `waitedMs`; the
                     // add-in ended it
};

// What the check of the encoded file found: the length its headers state beside the one sent, each
// in frames at its own rate, and for FLAC the two MD5s of the samples.
struct EncodedFacts {
    std::wstring format;          // the container, as the check named it
    std::uint64_t sentFrames = 0;
    std::uint32_t sentRate = 0;
    std::uint64_t storedFrames = 0;
    std::uint32_t storedRate = 0;
    std::uint32_t shortBy = 0;    // how far the format's length may fall short of the track's
    std::uint32_t longBy = 0;     // ... and pass it
    std::array<std::uint8_t, 16> sentMd5{};
    std::array<std::uint8_t, 16> storedMd5{};
};

struct RunReport {
    RunFailure failure = RunFailure::None;
    std::wstring destination;
    std::wstring commandLine;
    DWORD systemError = ERROR_SUCCESS;
    HRESULT result = S_OK;
    int bps = 0;
    InputLoss loss = InputLoss::None;
    std::uint64_t bytesFed = 0;  // sample bytes that reached the pipe or the file
    std::uint64_t unreadBytes = 0;
    DWORD waitedMs = 0;          // the bound that ran out (StillRunning, StoppedReading)
    bool encoderRan = false;     // a process was started
    bool exited = false;         // it ended on its own, with `exitCode`
    DWORD exitCode = 0;
    bool endedByAddIn = false;   // it was ended by the add-in
    DestinationBackup::Restored restored = DestinationBackup::Restored::Nothing;
    bool hadOldFile = false;
    std::wstring backup;         // where the old file is, when it could not be put back
    DWORD restoreError = ERROR_SUCCESS;
    std::string errorOutput;     // the last bytes of the encoder's standard error
    EncodedFacts encoded;
};

// The report's text, one line per fact, ending with a line end.
std::wstring RunReportText(const RunReport& report);

// The last `count` lines of an encoder's error output as a console would have shown them: a line
// rewritten in place with carriage returns (a progress display) shows its last state, and blank
// lines are dropped. UTF-8 when the bytes are well-formed UTF-8, else the ANSI code page.
std::vector<std::wstring> LastLines(const std::string& bytes, std::size_t count);

// Writes the report through OutputDebugStringW.
void WriteRunReport(const RunReport& report) noexcept;

// The report of a track that was encoded but whose native tags could not be written: the
// destination, the format the add-in found there (empty when none), why the tags could not be
// written (the tag writer's words), and that the file is as the encoder wrote it.
std::wstring NativeTagReportText(const std::wstring& destination, const std::wstring& format,
                                 const std::wstring& why);
// Writes it through OutputDebugStringW.
void WriteNativeTagReport(const std::wstring& destination, const std::wstring& format,
                          const std::wstring& why) noexcept;

}  // namespace zup
