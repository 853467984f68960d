// Bytes spelled in hexadecimal, "4A 0F ...", for failure messages that must show every byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zup::test {

inline std::string Hex(const void* data, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

inline std::string Hex(std::string_view bytes) { return Hex(bytes.data(), bytes.size()); }

}  // namespace zup::test
