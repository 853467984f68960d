// What goes before the sample bytes of a WAV stream, described once for both ways the samples
// leave the add-in: the stream on an encoder's standard input and the temporary file. Also the
// format records those headers carry.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <array>
#include <cstdint>

namespace zup {

// A WAVEFORMATEX up to its cbSize, and the same without cbSize: the "fmt " chunk of plain PCM and
// the shortest one there is.
inline constexpr std::uint32_t kWaveFormatRecordBytes = 18;
inline constexpr std::uint32_t kPlainFmtChunkBytes = 16;
static_assert(sizeof(WAVEFORMATEX) == kWaveFormatRecordBytes, "WAVEFORMATEX is packed");

// The speakers of `channels` channels when the host names none: for 3 to 8 the layouts that flac
// assigns to those counts (and writes when it decodes), which ffmpeg, oggenc and opusenc take for
// the same speakers; 0, no speakers named, for more. One and two channels go out as plain records,
// which need no mask.
DWORD DefaultChannelMask(WORD channels) noexcept;

// Turns a plain PCM (tag 1) or IEEE float (tag 3) record into a WAVE_FORMAT_EXTENSIBLE one for the
// same samples: the sub-format of its tag, every bit valid, `channelMask`, cbSize 22.
void MakeExtensible(WAVEFORMATEXTENSIBLE& record, DWORD channelMask) noexcept;

// Whether `format` holds integer PCM: tag 1, or an extensible record of the PCM sub-format.
bool IsIntegerPcm(const WAVEFORMATEX& format) noexcept;

// The header of one stream or file: RIFF/WAVE with a "fmt " chunk holding the format record and the
// head of the "data" chunk, or RF64 (EBU Tech 3306) with a "ds64" chunk before them when the sizes do
// not fit in 32 bits. It refers to the caller's format record, which must outlive it.
class WaveHeader {
public:
    // The size fields of a stream whose length nobody knows yet.
    static constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

    // The body of the "fmt " chunk: 16 bytes for plain PCM; otherwise the record with its cbSize and
    // that many extra bytes.
    static std::uint32_t FmtBytes(const WAVEFORMATEX& format) noexcept;

    // The number of bytes before the first sample byte.
    std::uint32_t Size() const noexcept { return leadBytes_ + fmtBytes_ + kDataHeadBytes; }
    bool IsRf64() const noexcept { return rf64_; }

    // Hands the header on in order, piece by piece, to `put(const void* bytes, std::uint32_t count)`,
    // which returns whether it took them; false at the first piece it did not take.
    template <class Put>
    bool WriteTo(Put&& put) const {
        return put(lead_.data(), leadBytes_) && put(format_, fmtBytes_) && put(dataHead_.data(), kDataHeadBytes);
    }

private:
    static constexpr std::uint32_t kDataHeadBytes = 8;  // "data" and its size

    WaveHeader(const WAVEFORMATEX& format, bool rf64, std::uint64_t riffBytes, std::uint64_t dataBytes) noexcept;
    friend WaveHeader BuildStreamingWaveHeader(const WAVEFORMATEX& format) noexcept;
    friend WaveHeader BuildWaveFileHeader(const WAVEFORMATEX& format, std::uint64_t dataBytes) noexcept;

    // "RIFF" or "RF64", the RIFF size, "WAVE", for RF64 the ds64 chunk, then "fmt " and its size.
    std::array<std::uint8_t, 56> lead_{};
    std::uint32_t leadBytes_ = 0;
    const WAVEFORMATEX* format_;
    std::uint32_t fmtBytes_;
    std::array<std::uint8_t, kDataHeadBytes> dataHead_{};
    bool rf64_;
};

// On an encoder's standard input the track's length is open while it plays, so both sizes say
// "unknown": ffmpeg, lame and opusenc then read to the end of their input and mpcenc for hours;
// flac and oggenc take the value for a size and read up to 4 GiB of samples unless told to ignore
// it (the README's table has each encoder's limit).
WaveHeader BuildStreamingWaveHeader(const WAVEFORMATEX& format) noexcept;

// A file of `dataBytes` sample bytes, whose sizes can be patched once it is complete: they state the
// whole frames among them (a trailing partial frame is not part of the data chunk), as RIFF while the
// RIFF size fits in 32 bits, as RF64 beyond.
WaveHeader BuildWaveFileHeader(const WAVEFORMATEX& format, std::uint64_t dataBytes) noexcept;

}  // namespace zup
