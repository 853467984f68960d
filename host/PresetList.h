// `zuphost presets`: the presets that the add-in loads, read from the preset file beside it.
#pragma once

#include <string>

// The preset file of an add-in: its path with everything from the last "." replaced by ".xml".
std::wstring PresetFileFor(const std::wstring& addInPath);

// Prints the presets of the file beside `addInPath` by the add-in's rules, or says that the add-in
// uses its built-in presets. Returns the process exit code.
int ListPresets(const std::wstring& addInPath);
