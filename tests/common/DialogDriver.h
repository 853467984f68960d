// Drives the settings dialog of the built zup_clienc.dll as a user would: the add-in is loaded the
// way the host loads it, Configure runs on a thread of its own (it blocks until the dialog closes),
// and the test thread finds the dialog and works its controls with the messages a real click or
// keystroke sends.
#pragma once

#include "LoadedAddIn.h"
#include "common/ComPtr.h"
#include "zup_addin.h"

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace zup::test {

class RunningDialog {
public:
    // Calls Configure(owner) on a new thread and waits (bounded) for the dialog to show.
    explicit RunningDialog(ComPtr<IEncoderClass> encoderClass, HWND owner = nullptr);
    ~RunningDialog();
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;

    HWND Window() const { return dialog_; }
    HWND Item(int id) const { return ::GetDlgItem(dialog_, id); }
    bool IsOpen() const { return ::IsWindow(dialog_) && ::IsWindowVisible(dialog_); }

    std::wstring Text(int id) const;
    void SetText(int id, const std::wstring& text) const;
    // Picks a list item as a click does: the selection, then CBN_SELCHANGE to the dialog.
    void Choose(int listId, int index) const;
    int Selection(int listId) const;
    std::wstring SelectedText(int listId) const;
    std::vector<std::wstring> Items(int listId) const;
    // BM_CLICK, returning once the dialog has handled it.
    void Click(int id) const;
    // BM_CLICK posted, for buttons whose handler runs a modal loop of its own.
    void ClickLater(int id) const;
    // The control id of the window with the keyboard focus on the dialog's thread (0 if none).
    int FocusId() const;
    // A dialog window of the dialog's thread owned by the settings dialog (the Open dialog).
    HWND WaitForOwnedDialog() const;

    // Waits for Configure to return and gives its result.
    LONG Result();
    void Cancel() {
        Click(IDCANCEL);
        Result();
    }

private:
    std::thread thread_;
    DWORD threadId_ = 0;
    HWND dialog_ = nullptr;
    LONG result_ = -1;
    bool finished_ = false;
};

// The text that a tooltip window of the link's thread holds for the link (empty when none does).
std::string LinkToolText(HWND link);

// The settings dialog's template (IDD_SETTINGS) as stored in the module, in one language.
struct TemplateItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    std::wstring className;  // a predefined class in capitals: "BUTTON", "EDIT", "STATIC", "COMBOBOX"
    std::wstring text;
};
struct DialogTemplate {
    bool found = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring menu, windowClass, caption, fontName;
    WORD pointSize = 0;
    std::vector<TemplateItem> items;
};
DialogTemplate ReadDialogTemplate(HMODULE module, WORD id, LANGID language);

}  // namespace zup::test
