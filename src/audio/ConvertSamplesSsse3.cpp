// The SSSE3 path (built with -mssse3): the SSE2 arithmetic, with 24-bit samples packed by byte
// shuffles instead of shifts and masks, and the SSE2 path's floats. Legacy-encoded; processors with
// AVX take the AVX path.
#include "audio/ConvertSamplesKernels.h"
#include "audio/ConvertSamplesPaths.h"

#if !defined(__SSSE3__)
#error "This file is built with -mssse3."
#endif

namespace zup {

int ConvertSamplesSsse3(void* samples, std::uint32_t byteCount, int bitsPerSample) {
    return ConvertWith<Pcm8x128<Round128>, Pcm16x128<Round128>, Pcm24Shuffle<Round128>,
                       Pcm32x128<Round128>>(samples, byteCount, bitsPerSample);
}

int ConvertSamplesToFloatSsse3(void* samples, std::uint32_t byteCount) {
    return ConvertToFloatWith<Float128>(samples, byteCount);
}

}  // namespace zup
