// Format records of the kinds the encoder instance hands to the audio code.
#pragma once

#include <windows.h>
#include <mmreg.h>

inline WAVEFORMATEX PcmFormat(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

inline WAVEFORMATEX FloatFormat(WORD channels, DWORD rate) {
    WAVEFORMATEX f = PcmFormat(channels, rate, 64);
    f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    return f;
}
