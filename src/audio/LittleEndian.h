// Little-endian fields of RIFF headers, byte by byte, whatever the host's alignment.
#pragma once

#include <cstdint>

namespace zup {

inline void PutLe16(std::uint8_t* out, std::uint32_t v) noexcept {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutLe32(std::uint8_t* out, std::uint32_t v) noexcept {
    PutLe16(out, v);
    PutLe16(out + 2, v >> 16);
}

inline std::uint32_t GetLe32(const std::uint8_t* in) noexcept {
    return in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

// A four-character chunk identifier.
inline void PutTag(std::uint8_t* out, const char (&tag)[5]) noexcept {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(tag[i]);
}

inline bool IsTag(const std::uint8_t* in, const char (&tag)[5]) noexcept {
    for (int i = 0; i < 4; ++i) {
        if (in[i] != static_cast<std::uint8_t>(tag[i])) return false;
    }
    return true;
}

}  // namespace zup
