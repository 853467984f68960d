// The presets used when the preset file yields none.
#pragma once

#include <cstddef>
#include <iterator>

struct BuiltInPreset {
    const char* name;
    const char* encoder;
    const char* ext;
    const char* param;
    int bps;
    int tagtype;
};

extern const BuiltInPreset BuiltInPresets[18];
inline constexpr std::size_t BuiltInPresetCount = std::size(BuiltInPresets);
