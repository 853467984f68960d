// Conversion of the host's 64-bit float samples to integer PCM or to 32-bit floats, in place. No Windows headers, so
// that the conversion also builds natively for the benchmark.
#pragma once

#include <cstdint>

namespace zup {

// Converts floor(byteCount / 8) doubles at `samples` to PCM of `bitsPerSample` (8, 16, 24 or 32)
// packed from the buffer's first byte, and returns the number of PCM bytes now there. Scale
// 2^(w-1), rounding to nearest with ties to even, clamping to the width's range (infinities
// included). A NaN sample becomes 0 (silence; the byte 128 at 8 bits). The rounding does not depend
// on the caller's floating-point mode. Any other width, or a null pointer, changes nothing and
// returns 0. The work is done by the newest path of ConvertSamplesPaths.h that this processor and
// its operating system support, chosen at the first call; every path gives the same bytes.
int ConvertSamples(void* samples, std::uint32_t byteCount, int bitsPerSample);

// Converts floor(byteCount / 8) doubles at `samples` to 32-bit IEEE floats packed from the buffer's
// first byte, and returns the number of bytes now there (4 per sample). Each is the double rounded
// to nearest with ties to even, whatever the caller's floating-point mode (its rounding,
// flush-to-zero and denormals-are-zero): a value below the normal floats keeps its subnormal form,
// one beyond the largest float becomes an infinity, as the format's own conversion does, and
// nothing is clamped. A NaN becomes 0, as at the integer widths. A null pointer changes nothing and
// returns 0. The path is the one ConvertSamples uses; every path gives the same bytes.
int ConvertSamplesToFloat(void* samples, std::uint32_t byteCount);

}  // namespace zup
