// WAV files byte by byte, for the tests of what reads them.
#pragma once

#include <cstdint>
#include <string>

namespace zup::test {

inline std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
inline std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A chunk: its id, the size of `body` (or `declared`, for a chunk that misstates it), the body, and
// after an odd body the pad byte.
inline std::string WavChunk(const std::string& id, const std::string& body, std::int64_t declared = -1) {
    return id + Le32(static_cast<std::uint32_t>(declared < 0 ? body.size() : declared)) + body +
           (body.size() % 2 ? std::string(1, '\0') : std::string());
}

// The RIFF header of a WAV file around `chunks`.
inline std::string RiffWave(const std::string& chunks) {
    return "RIFF" + Le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

}  // namespace zup::test
