/*
 * Runs a modal dialog on a worker thread and works it from the test thread by window messages;
 * also reads tooltip texts and stored dialog templates. The constructor learns the worker's thread
 * id, then finds the dialog by it, and the control methods go through that window. Result joins
 * the worker, so the dialog has to be closed first. The template reader is separate: it walks the
 * resource bytes in stored order and needs no window.
 */
#include "DialogDriver.h"

#include "Dialogs.h"
#include "common/Handle.h"

#include <commctrl.h>
#include <objbase.h>

#include <cstring>
#include <cwctype>

namespace zup::test {

// --- the running dialog ---

RunningDialog::RunningDialog(ComPtr<IEncoderClass> encoderClass, HWND owner) {
    // The worker gets the raw handle, which stays valid because the constructor waits for the
    // event before `started` leaves its scope.
    const Handle started(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    thread_ = std::thread([this, encoderClass, owner, event = started.Get()] {
        // The host's threads run COM; the Open dialog needs it.
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Written before the event is set, so the constructor reads a finished value after its
        // wait.
        threadId_ = ::GetCurrentThreadId();
        ::SetEvent(event);
        // Blocks until the dialog closes. The test thread reads result_ only after the join in
        // Result.
        result_ = encoderClass->Configure(owner);
        ::CoUninitialize();
    });
    ::WaitForSingleObject(started.Get(), INFINITE);
    dialog_ = WaitForDialog(threadId_, nullptr);
}

// Cancels a dialog still open and joins the worker, since destroying a joinable std::thread ends
// the program. The command is posted, so this thread goes straight on to the join.
RunningDialog::~RunningDialog() {
    if (!finished_) {
        if (IsOpen()) ::PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        Result();
    }
}

// The first call joins; later ones, the destructor's among them, give the stored result.
LONG RunningDialog::Result() {
    if (!finished_ && thread_.joinable()) thread_.join();
    finished_ = true;
    return result_;
}

std::wstring RunningDialog::Text(int id) const { return WindowText(Item(id)); }

void RunningDialog::SetText(int id, const std::wstring& text) const { ::SetWindowTextW(Item(id), text.c_str()); }

// CB_SETCURSEL sends no CBN_SELCHANGE by itself, so without the second message the dialog's
// handler would not learn of the choice.
void RunningDialog::Choose(int listId, int index) const {
    const HWND list = Item(listId);
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(listId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// CB_ERR (-1) when nothing is selected.
int RunningDialog::Selection(int listId) const {
    return static_cast<int>(::SendMessageW(Item(listId), CB_GETCURSEL, 0, 0));
}

// The markers in angle brackets make a missing selection or a bad index readable in a failed
// comparison.
std::wstring RunningDialog::SelectedText(int listId) const {
    const int i = Selection(listId);
    if (i < 0) return L"<none>";
    const std::vector<std::wstring> items = Items(listId);
    return static_cast<std::size_t>(i) < items.size() ? items[static_cast<std::size_t>(i)] : L"<bad>";
}

std::vector<std::wstring> RunningDialog::Items(int listId) const {
    const HWND list = Item(listId);
    std::vector<std::wstring> items;
    const int count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
        // The length leaves out the terminator that CB_GETLBTEXT writes: "mp3" gives 3, needs 4
        // and is cut back to 3 below. An error (-1) counts as length 0.
        std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
        ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&text[0]));
        text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
        items.push_back(text);
    }
    return items;
}

void RunningDialog::Click(int id) const { ::SendMessageW(Item(id), BM_CLICK, 0, 0); }

void RunningDialog::ClickLater(int id) const { ::PostMessageW(Item(id), BM_CLICK, 0, 0); }

// GetFocus would see only the calling thread's focus, so the dialog thread's is asked for by its
// id.
int RunningDialog::FocusId() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(threadId_, &info) || !info.hwndFocus) return 0;
    return ::GetDlgCtrlID(info.hwndFocus);
}

// The owner filter keeps the settings dialog itself, on the same thread, from being the answer.
HWND RunningDialog::WaitForOwnedDialog() const { return WaitForDialog(threadId_, dialog_); }

namespace {

struct ToolSearch {
    HWND link;
    std::string text;
};

// Called for each window of the thread; goes on past other classes and past tooltips with no text
// for the link, and stops at the first text.
BOOL CALLBACK FindToolText(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<ToolSearch*>(param);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (lstrcmpiW(name, TOOLTIPS_CLASSW) != 0) return TRUE;
    // The wide message: Wine's narrow one gives at most 79 characters, whatever the buffer.
    wchar_t text[1024] = {};
    TTTOOLINFOW tool{};
    // The size without the structure's last field, which older versions of the common controls do
    // not accept.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = ::GetParent(search.link);
    // The tool is looked up by its parent window and this id, so both must match what it was
    // registered with; here the id is the link's own handle.
    tool.uId = reinterpret_cast<UINT_PTR>(search.link);
    tool.lpszText = text;
    ::SendMessageW(window, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    search.text = Utf8(text);
    return search.text.empty();
}

}  // namespace

std::string LinkToolText(HWND link) {
    ToolSearch search{link, {}};
    ::EnumThreadWindows(::GetWindowThreadProcessId(link, nullptr), FindToolText, reinterpret_cast<LPARAM>(&search));
    return search.text;
}

// --- the template ---

namespace {

// Reads the template's 16-bit units in order. A Word that would cross the end gives 0, and the
// position moves on all the same.
class Reader {
public:
    Reader(const BYTE* data, std::size_t size) : p_(data), end_(data + size) {}
    WORD Word() {
        WORD w = 0;
        if (p_ + 2 <= end_) std::memcpy(&w, p_, 2);
        p_ += 2;
        return w;
    }
    DWORD Dword() {
        // Read in a statement of its own, because the operands of | have no fixed order: 01 00 02
        // 00 must give 0x00020001.
        const WORD low = Word();
        return low | (static_cast<DWORD>(Word()) << 16);
    }
    short Short() { return static_cast<short>(Word()); }
    std::wstring String() {
        std::wstring s;
        for (WORD c; p_ < end_ && (c = Word()) != 0;) s.push_back(static_cast<wchar_t>(c));
        return s;
    }
    // A name or an ordinal (0xFFFF followed by the number, written here as "#number").
    std::wstring NameOrOrdinal() {
        // FF FF 80 00 gives "#128"; a lone zero word falls through to String and gives an empty
        // name.
        if (p_ + 2 <= end_ && p_[0] == 0xFF && p_[1] == 0xFF) {
            Word();
            return L"#" + std::to_wstring(Word());
        }
        return String();
    }
    // Counted from the template's start: offset 30 moves to 32, and 32 stays.
    void AlignDword(const BYTE* base) {
        while ((p_ - base) % 4) ++p_;
    }
    void Skip(std::size_t n) { p_ += n; }
    const BYTE* At() const { return p_; }

private:
    const BYTE* p_;
    const BYTE* end_;
};

// Predefined classes may be stored as ordinals or as names in any case.
std::wstring ClassName(const std::wstring& raw) {
    // Ordinals not listed, such as "#131", come back as they are.
    if (raw == L"#128") return L"BUTTON";
    if (raw == L"#129") return L"EDIT";
    if (raw == L"#130") return L"STATIC";
    if (raw == L"#133") return L"COMBOBOX";
    std::wstring upper = raw;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
    return upper;
}

}  // namespace

// Expects the DLGTEMPLATE layout, not the extended one of a DIALOGEX resource. Without a resource
// in that language, `found` stays false.
DialogTemplate ReadDialogTemplate(HMODULE module, WORD id, LANGID language) {
    DialogTemplate t;
    HRSRC found = ::FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(id), language);
    if (!found) return t;
    const auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(module, found)));
    const std::size_t size = ::SizeofResource(module, found);
    if (!data) return t;
    Reader r(data, size);
    t.found = true;
    t.style = r.Dword();
    t.exStyle = r.Dword();
    const WORD count = r.Word();
    t.x = r.Short();
    t.y = r.Short();
    t.cx = r.Short();
    t.cy = r.Short();
    t.menu = r.NameOrOrdinal();
    t.windowClass = r.NameOrOrdinal();
    t.caption = r.String();
    // The size and font are stored only with this style; reading them regardless would shift every
    // item after them.
    if (t.style & DS_SETFONT) {
        t.pointSize = r.Word();
        t.fontName = r.String();
    }
    for (WORD i = 0; i < count; ++i) {
        // Items start on DWORD boundaries, while the strings before them can end on any word.
        r.AlignDword(data);
        TemplateItem item;
        item.style = r.Dword();
        item.exStyle = r.Dword();
        item.x = r.Short();
        item.y = r.Short();
        item.cx = r.Short();
        item.cy = r.Short();
        item.id = r.Word();
        item.className = ClassName(r.NameOrOrdinal());
        item.text = r.NameOrOrdinal();
        r.Skip(r.Word());
        t.items.push_back(item);
    }
    return t;
}

}  // namespace zup::test
