// RIFF/WAVE headers.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <array>
#include <cstdint>

inline constexpr std::size_t kStreamingWaveHeaderSize = 44;
using StreamingWaveHeader = std::array<std::uint8_t, kStreamingWaveHeaderSize>;

// The header that precedes a stream of unknown length on an encoder's standard input: a 16-byte
// "fmt " chunk (the first 16 bytes of `format`) and a "data" chunk that declares nearly 2 GiB, cut
// to whole blocks, so that the encoder reads until its input ends.
StreamingWaveHeader BuildStreamingWaveHeader(const WAVEFORMATEX& format);
