// The presets used when the preset file yields none. Their one home is BuiltInPresets.tsv beside
// this file, of which the build makes the rows below.
#pragma once

#include "zup_tagtype.h"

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

inline constexpr BuiltInPreset BuiltInPresets[] = {
#include "BuiltInPresets.inc"
};
inline constexpr std::size_t BuiltInPresetCount = std::size(BuiltInPresets);

// The build refuses a row whose tagtype holds a bit that names no kind of the contract.
constexpr bool BuiltInTagTypesAreKnown() {
    for (const BuiltInPreset& row : BuiltInPresets)
        if ((row.tagtype & ~(tag_type::HostKinds | tag_type::Native)) != 0) return false;
    return true;
}
static_assert(BuiltInTagTypesAreKnown(), "a row of BuiltInPresets.tsv has a tagtype bit that names no kind");

}  // namespace zup
