// The presets used when the preset file yields none.
#pragma once

#include <cstddef>
#include <iterator>

namespace zup {

struct BuiltInPreset {
    const wchar_t* name;
    const wchar_t* encoder;
    const wchar_t* ext;
    const wchar_t* param;
    int bps;
    int tagtype;
};

extern const BuiltInPreset BuiltInPresets[18];
inline constexpr std::size_t BuiltInPresetCount = std::size(BuiltInPresets);

}  // namespace zup
