// The conversion's paths, one per instruction set, for the dispatch in ConvertSamples.cpp and for
// the tests and the benchmark that compare them. Internal to the add-in: nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zup {

// Each has the contract of ConvertSamples and gives exactly the bytes of ConvertSamplesSse2.
int ConvertSamplesSse2(void* samples, std::uint32_t byteCount, int bitsPerSample);
int ConvertSamplesSsse3(void* samples, std::uint32_t byteCount, int bitsPerSample);
int ConvertSamplesAvx(void* samples, std::uint32_t byteCount, int bitsPerSample);
int ConvertSamplesAvx512(void* samples, std::uint32_t byteCount, int bitsPerSample);
int ConvertSamplesAvx512Vbmi(void* samples, std::uint32_t byteCount, int bitsPerSample);
// Each has the contract of ConvertSamplesToFloat and gives exactly the bytes of
// ConvertSamplesToFloatSse2.
int ConvertSamplesToFloatSse2(void* samples, std::uint32_t byteCount);
int ConvertSamplesToFloatSsse3(void* samples, std::uint32_t byteCount);
int ConvertSamplesToFloatAvx(void* samples, std::uint32_t byteCount);
int ConvertSamplesToFloatAvx512(void* samples, std::uint32_t byteCount);
int ConvertSamplesToFloatAvx512Vbmi(void* samples, std::uint32_t byteCount);

struct ConvertPath {
    const char* name;  // one word: the benchmark's records are split at spaces
    bool (*supportedHere)();  // may this processor and operating system run it?
    int (*convert)(void* samples, std::uint32_t byteCount, int bitsPerSample);
    int (*toFloat)(void* samples, std::uint32_t byteCount);
};

// Oldest instruction set first; the first, SSE2, runs on every processor the add-in supports.
constexpr std::size_t kConvertPathCount = 5;
extern const ConvertPath kConvertPaths[kConvertPathCount];

// The newest path this processor supports, chosen at the first call.
const ConvertPath& ChosenConvertPath();

}  // namespace zup
