/*
 * Picks one set of sample converters to suit the processor and sends both public conversions
 * through it. A table pairs each path's support test with its two functions. The first conversion
 * searches the table, and later ones reuse the entry found.
 */
#include "audio/ConvertSamples.h"

#include "audio/ConvertSamplesPaths.h"
#include "audio/CpuFeatures.h"

namespace zup {

// Order matters: the search takes the last supported entry, and falls back to entry 0 without
// asking its test.
const ConvertPath kConvertPaths[kConvertPathCount] = {
    {"SSE2", [] { return true; }, ConvertSamplesSse2, ConvertSamplesToFloatSse2},
    {"SSSE3", [] { return CpuFeaturesHere().ssse3; }, ConvertSamplesSsse3, ConvertSamplesToFloatSsse3},
    {"AVX", [] { return CpuFeaturesHere().avx; }, ConvertSamplesAvx, ConvertSamplesToFloatAvx},
    {"AVX-512", [] { return CpuFeaturesHere().avx512; }, ConvertSamplesAvx512, ConvertSamplesToFloatAvx512},
    {"AVX-512+VBMI", [] { return CpuFeaturesHere().avx512vbmi; }, ConvertSamplesAvx512Vbmi,
     ConvertSamplesToFloatAvx512Vbmi},
};

namespace {

const ConvertPath& NewestSupported() {
    // The comparison precedes the decrement: with five entries i is 4, 3, 2, 1, and the unsigned
    // index never wraps.
    for (std::size_t i = kConvertPathCount; i-- > 1;) {
        if (kConvertPaths[i].supportedHere()) return kConvertPaths[i];
    }
    return kConvertPaths[0];
}

}  // namespace

const ConvertPath& ChosenConvertPath() {
    // Chosen once; the language makes the first call's initialisation safe across threads.
    static const ConvertPath& chosen = NewestSupported();
    return chosen;
}

int ConvertSamples(void* samples, std::uint32_t byteCount, int bitsPerSample) {
    return ChosenConvertPath().convert(samples, byteCount, bitsPerSample);
}

int ConvertSamplesToFloat(void* samples, std::uint32_t byteCount) {
    return ChosenConvertPath().toFloat(samples, byteCount);
}

}  // namespace zup
