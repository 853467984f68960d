// The preset editor, run modally on the calling thread. It edits `store` in place.
#pragma once

#include <windows.h>

namespace zup {

class PresetStore;

inline constexpr int kSettingsDialogId = 101;

// Runs dialog 101 of `module` owned by `parent`: 0 when it ended with OK, 1 otherwise (also when
// the dialog could not be created).
int RunSettingsDialog(HWND parent, HINSTANCE module, PresetStore& store);

}  // namespace zup
