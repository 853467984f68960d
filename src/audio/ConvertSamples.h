// Conversion of the host's 64-bit float samples to integer PCM, in place. No Windows headers, so
// that the conversion also builds natively for the benchmark.
#pragma once

#include <cstdint>

// Converts floor(byteCount / 8) doubles at `samples` to PCM of `bitsPerSample` (8, 16, 24 or 32)
// packed from the buffer's first byte, and returns the number of PCM bytes now there. Scale
// 2^(w-1), rounding to nearest with ties to even, clamping to the width's range (infinities
// included). A NaN sample becomes 0 (silence; the byte 128 at 8 bits). The rounding does not depend
// on the caller's floating-point mode. Any other width, or a null pointer, changes nothing and
// returns 0. The work is done by the newest path of ConvertSamplesPaths.h that this processor and
// its operating system support, chosen at the first call; every path gives the same bytes.
int ConvertSamples(void* samples, std::uint32_t byteCount, int bitsPerSample);
