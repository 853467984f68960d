#include "audio/WaveHeader.h"

#include "audio/LittleEndian.h"

namespace {

// The longest data chunk that keeps the RIFF size (data + 36) at or below 2 GiB, which readers of
// signed 32-bit sizes still accept.
constexpr std::uint32_t kStreamingDataLimit = 0x7FFFFFDC;

}  // namespace

StreamingWaveHeader BuildStreamingWaveHeader(const WAVEFORMATEX& format) {
    // The length is unknown while the track plays, so the header declares as much as it can, in
    // whole blocks, and the encoder reads until its input ends. Only the 16-byte "fmt " form is
    // written: readers of a pipe need nothing beyond it.
    const std::uint32_t align = format.nBlockAlign;
    const std::uint32_t dataBytes =
        align == 0 ? kStreamingDataLimit : kStreamingDataLimit - kStreamingDataLimit % align;

    StreamingWaveHeader h{};
    PutTag(&h[0], "RIFF");
    PutLe32(&h[4], dataBytes + 36);
    PutTag(&h[8], "WAVE");
    PutTag(&h[12], "fmt ");
    PutLe32(&h[16], 16);
    PutLe16(&h[20], format.wFormatTag);
    PutLe16(&h[22], format.nChannels);
    PutLe32(&h[24], format.nSamplesPerSec);
    PutLe32(&h[28], format.nAvgBytesPerSec);
    PutLe16(&h[32], format.nBlockAlign);
    PutLe16(&h[34], format.wBitsPerSample);
    PutTag(&h[36], "data");
    PutLe32(&h[40], dataBytes);
    return h;
}
