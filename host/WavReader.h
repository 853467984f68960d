// Reads a WAV file for the host stand-in and hands its samples on as 64-bit floats, the way the
// player's decoder does. Integer PCM of 8, 16, 24 and 32 bits and IEEE float of 32 and 64 bits,
// plain or WAVE_FORMAT_EXTENSIBLE, in RIFF or, past 4 GiB, RF64 files. Every size in the file is
// checked against the file itself: a file that is truncated or whose sizes lie is refused with a
// message, never read past its data.
#pragma once

#include "common/Handle.h"

#include <windows.h>
#include <mmreg.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zup::host {

struct WavInfo {
    WORD channels = 0;
    DWORD sampleRate = 0;
    WORD bitsPerSample = 0;  // of the file's samples
    bool isFloat = false;
    WORD blockAlign = 0;     // bytes per frame in the file
    std::uint64_t dataBytes = 0;
    std::uint64_t dataOffset = 0;

    std::uint64_t Frames() const { return blockAlign ? dataBytes / blockAlign : 0; }
};

class WavReader {
public:
    WavReader() = default;
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // Opens and checks the file; on failure `error` says what is wrong with it.
    bool Open(const std::wstring& path, std::wstring& error);
    const WavInfo& Info() const { return info_; }

    // Reads up to `frames` frames, converted to doubles (full scale is -1.0 to 1.0), into `out`
    // (resized to the samples read). 0 frames at the end of the data; false on a read error.
    bool ReadFrames(std::size_t frames, std::vector<double>& out, std::wstring& error);

private:
    bool ReadExact(void* buffer, DWORD size);
    bool ParseChunks(std::uint64_t fileSize, bool rf64, std::wstring& error);
    bool ParseFormat(const std::vector<std::uint8_t>& fmt, std::wstring& error);

    FileHandle file_;
    WavInfo info_;
    std::uint64_t dataLeft_ = 0;
    std::vector<std::uint8_t> raw_;
};

// Converts `frames` frames of the file's format at `raw` to doubles. Exposed for tests.
void ConvertToDoubles(const WavInfo& info, const std::uint8_t* raw, std::size_t samples, double* out);

}  // namespace zup::host
