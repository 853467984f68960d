#include "ui/EncoderSettingsDialog.h"

#include "presets/PresetStore.h"

namespace {

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

int RunSettingsDialog(HWND parent, HINSTANCE module, PresetStore& store) {
    const INT_PTR result = ::DialogBoxParamW(module, MAKEINTRESOURCEW(kSettingsDialogId), parent, DialogProc,
                                             reinterpret_cast<LPARAM>(&store));
    return result == IDOK ? 0 : 1;
}
