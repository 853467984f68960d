// The preset editor, run modally on the calling thread. It edits `store` in place.
#pragma once

#include <windows.h>

namespace zup {

class PresetStore;

// Runs the dialog IDD_SETTINGS (SettingsDialogIds.h) of `module` owned by `parent`: 0 when it ended with OK, 1 otherwise (also when
// the dialog could not be created).
int RunSettingsDialog(HWND parent, HINSTANCE module, PresetStore& store);

}  // namespace zup
