// The AVX-512 path for processors without VBMI: 24 bits are packed by byte shuffles within lanes
// and a word permutation across them.
#include "audio/ConvertSamplesAvx512.h"
#include "audio/ConvertSamplesPaths.h"

namespace zup {

int ConvertSamplesAvx512(void* samples, std::uint32_t byteCount, int bitsPerSample) {
    return ConvertWith<Pcm8, Pcm16, Pcm24, Pcm32, BelowTwoFirst, OwnRounding>(samples, byteCount, bitsPerSample);
}

int ConvertSamplesToFloatAvx512(void* samples, std::uint32_t byteCount) {
    return ConvertToFloatWith<Float512, FromFirstLine>(samples, byteCount);
}

}  // namespace zup
