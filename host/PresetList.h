// `zuphost presets`: the presets that the add-in loads, read from the preset file beside it.
#pragma once

#include <string>

namespace zup::host {

// Prints what the add-in beside `addInPath` makes of its preset file: the file's presets, or its
// built-in ones and why. Returns the process exit code.
int ListPresets(const std::wstring& addInPath);

}  // namespace zup::host
