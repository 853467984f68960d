#include "audio/WaveHeader.h"

StreamingWaveHeader BuildStreamingWaveHeader(const WAVEFORMATEX&) { return {}; }
