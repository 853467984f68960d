#include "audio/ConvertSamples.h"

int ConvertSamples(void*, std::uint32_t, int) { return 0; }
