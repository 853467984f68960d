// `zuphost encode`: one track from a WAV file through the add-in, as the player encodes it.
#pragma once

#include "WavInfoTags.h"

#include "zup_addin.h"

#include <cstddef>
#include <string>

namespace zup::host {

// What the player hands the add-in per Write unless told otherwise (--block-frames): about a tenth of
// a second at 44.1 kHz, the order of size in which a player's decoder hands audio on; and the most
// zuphost takes.
inline constexpr std::size_t kDefaultBlockFrames = 4096;
inline constexpr std::size_t kMaxBlockFrames = 1 << 20;

struct EncodeOptions {
    std::wstring input;
    std::wstring output;   // without an extension, the add-in's GetExtension is appended
    bool progress = true;  // on long inputs, a percentage on standard error
    std::size_t blockFrames = kDefaultBlockFrames;  // frames per block handed to Write
    TrackTags tags;        // --tag NAME=VALUE, in command-line order
};

// Exit codes shared by the commands. `encode` fails with kAddInFailed also when the add-in reports
// that the track was not encoded, and ends with kTagsNotWritten for a track whose audio is complete but whose
// tags could not be written.
enum ExitCode { kOk = 0, kAddInFailed = 1, kUsageError = 2, kTagsNotWritten = 3 };

// Reads the WAV file first (a bad file is a usage error), then drives Open, Start, Write per block
// and Finish on a new instance of `cls`, reporting every failing HRESULT in words. Only a track the
// add-in reports as encoded, tags included, gets the "encoded ... into" line and kOk.
int EncodeFile(IEncoderClass& cls, const EncodeOptions& options);

// Whether the WAV file can be read; `error` says why not. Run before the add-in is loaded.
bool CheckInput(const std::wstring& path, std::wstring& error);

// OUTPUT with ".EXT" appended when its file name has no extension and EXT is not empty.
std::wstring DestinationFor(const std::wstring& output, const std::wstring& extension);

}  // namespace zup::host
