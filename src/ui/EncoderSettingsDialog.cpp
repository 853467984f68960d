#include "ui/EncoderSettingsDialog.h"

#include "common/ModulePath.h"
#include "presets/PresetStore.h"
#include "ui/EncoderGuide.h"
#include "ui/HyperLinkControl.h"
#include "ui/SettingsDialogIds.h"
#include "ui/SettingsEditor.h"

#include <commdlg.h>

#include <memory>
#include <string>
#include <utility>

namespace zup {

namespace {

std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, &text[0], length + 1);
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return text;
}

// The editor's view of the dialog's controls, all in UTF-16.
class DialogView final : public SettingsView {
public:
    explicit DialogView(HWND dialog) noexcept : dialog_(dialog) {}

    std::wstring Text(SettingsField field) const override { return WindowText(Control(field)); }
    void SetText(SettingsField field, const std::wstring& text) override {
        ::SetWindowTextW(Control(field), text.c_str());
    }
    void Focus(SettingsField field) override { FocusControl(Control(field)); }
    void Focus(SettingsList list) override { FocusControl(Control(list)); }

    void AddItem(SettingsList list, const std::wstring& text) override {
        ::SendMessageW(Control(list), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    void InsertItem(SettingsList list, int position, const std::wstring& text) override {
        ::SendMessageW(Control(list), CB_INSERTSTRING, static_cast<WPARAM>(position),
                       reinterpret_cast<LPARAM>(text.c_str()));
    }
    void DeleteItem(SettingsList list, int position) override {
        ::SendMessageW(Control(list), CB_DELETESTRING, static_cast<WPARAM>(position), 0);
    }
    void SetItemData(SettingsList list, int position, int data) override {
        ::SendMessageW(Control(list), CB_SETITEMDATA, static_cast<WPARAM>(position), static_cast<LPARAM>(data));
    }
    int ItemData(SettingsList list, int position) const override {
        return static_cast<int>(::SendMessageW(Control(list), CB_GETITEMDATA, static_cast<WPARAM>(position), 0));
    }
    int ItemCount(SettingsList list) const override {
        return static_cast<int>(::SendMessageW(Control(list), CB_GETCOUNT, 0, 0));
    }
    void Select(SettingsList list, int position) override {
        ::SendMessageW(Control(list), CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    }
    int Selection(SettingsList list) const override {
        return static_cast<int>(::SendMessageW(Control(list), CB_GETCURSEL, 0, 0));
    }

private:
    HWND Control(SettingsField field) const noexcept { return ::GetDlgItem(dialog_, static_cast<int>(field)); }
    HWND Control(SettingsList list) const noexcept { return ::GetDlgItem(dialog_, static_cast<int>(list)); }
    // As the Tab key does it: the dialog manager also selects an edit field's text.
    void FocusControl(HWND control) const noexcept {
        ::SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }

    HWND dialog_;
};

// One modal run: made before the window exists, destroyed after it has gone, so that it outlives
// the hyperlink's window.
class EncoderSettingsDialog {
public:
    EncoderSettingsDialog(PresetStore& store, std::string guideUrl) noexcept
        : store_(store), guideUrl_(std::move(guideUrl)) {}

    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

private:
    BOOL OnInitDialog(HWND dialog);
    BOOL OnCommand(WORD id, WORD code);
    void Browse();

    PresetStore& store_;
    std::string guideUrl_;  // empty when no guide lies beside the add-in
    HWND dialog_ = nullptr;
    HyperLinkControl link_;
    // Made at WM_INITDIALOG, once the window exists.
    struct Parts {
        explicit Parts(PresetStore& store, HWND dialog) : view(dialog), editor(store, view) {}
        DialogView view;
        SettingsEditor editor;
    };
    std::unique_ptr<Parts> parts_;
};

INT_PTR CALLBACK EncoderSettingsDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Nothing may unwind into the dialog manager: a failure inside a handler leaves the message
    // handled and the dialog open, so the user can still cancel.
    try {
        if (message == WM_INITDIALOG) {
            auto* self = reinterpret_cast<EncoderSettingsDialog*>(lParam);
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            return self->OnInitDialog(dialog);
        }
        auto* self = reinterpret_cast<EncoderSettingsDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        if (message == WM_COMMAND && self && self->parts_) return self->OnCommand(LOWORD(wParam), HIWORD(wParam));
    } catch (...) {
        return TRUE;
    }
    return FALSE;
}

BOOL EncoderSettingsDialog::OnInitDialog(HWND dialog) {
    dialog_ = dialog;
    parts_ = std::make_unique<Parts>(store_, dialog);
    parts_->editor.Initialise();
    // The link comes after the lists are filled; ShowPreset ran inside Initialise.
    link_.Attach(::GetDlgItem(dialog, IDC_DOWNLOAD_LINK));
    if (guideUrl_.empty()) ::EnableWindow(::GetDlgItem(dialog, IDC_DOWNLOAD_LINK), FALSE);  // nothing to open
    else link_.SetUrl(guideUrl_.c_str());
    return TRUE;  // the focus goes to the first tab stop, the preset list
}

BOOL EncoderSettingsDialog::OnCommand(WORD id, WORD code) {
    SettingsEditor& editor = parts_->editor;
    switch (id) {
    case IDC_PRESET_LIST:
        if (code != CBN_SELCHANGE) return FALSE;
        editor.OnPresetChanged();
        return TRUE;
    case IDC_CREATE:
        if (code != BN_CLICKED) return FALSE;
        editor.OnCreate();
        return TRUE;
    case IDC_DELETE:
        if (code != BN_CLICKED) return FALSE;
        editor.OnDelete();
        return TRUE;
    case IDC_BROWSE:
        if (code != BN_CLICKED) return FALSE;
        Browse();
        return TRUE;
    case IDOK:
        if (code != BN_CLICKED) return FALSE;
        if (editor.OnOk()) ::EndDialog(dialog_, IDOK);
        return TRUE;
    case IDCANCEL:
        if (code != BN_CLICKED) return FALSE;
        ::EndDialog(dialog_, IDCANCEL);  // nothing committed, nothing reverted
        return TRUE;
    default: return FALSE;
    }
}

void EncoderSettingsDialog::Browse() {
    const HWND program = ::GetDlgItem(dialog_, IDC_PROGRAM);
    // The file buffer holds MAX_PATH characters with the terminator; a longer name is cut.
    wchar_t file[MAX_PATH] = {};
    const std::wstring initial = WindowText(program);
    initial.copy(file, MAX_PATH - 1);
    wchar_t title[256] = {};

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog_;
    ofn.lpstrFilter = L"Programs\0*.exe\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = 256;
    ofn.lpstrDefExt = L"exe";
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    // Only the field changes: the path reaches the preset at the next commit.
    if (::GetOpenFileNameW(&ofn)) ::SetWindowTextW(program, file);
}

}  // namespace

int RunSettingsDialog(HWND parent, HINSTANCE module, PresetStore& store) {
    // The guide in the language the resource loader picks the dialog's texts in.
    EncoderSettingsDialog dialog(store, EncoderGuideUrl(ModuleFilePath(module), ::GetThreadUILanguage()));
    const INT_PTR result = ::DialogBoxParamW(module, MAKEINTRESOURCEW(IDD_SETTINGS), parent,
                                             &EncoderSettingsDialog::DialogProc, reinterpret_cast<LPARAM>(&dialog));
    return result == IDOK ? 0 : 1;
}

}  // namespace zup
