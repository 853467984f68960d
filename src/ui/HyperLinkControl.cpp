#include "ui/HyperLinkControl.h"

#include "common/Mbcs.h"
#include "ui/Gdi.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <new>

extern "C" IMAGE_DOS_HEADER __ImageBase;  // this module, whichever file it is linked into

namespace zup {

namespace {

const wchar_t kObjectProperty[] = L"ZupHyperLinkControl";
const char kColorKey[] = "Software\\Microsoft\\Internet Explorer\\Settings";
// The browser keeps each colour as "r,g,b": 11 characters and the terminator at most.
constexpr DWORD kColorValueBytes = 12;
// Longer window texts are cut here for measuring and drawing.
constexpr int kMaxTextLength = 1023;
constexpr UINT kRedrawFlags = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;

// --- colour text ---

// Blanks, an optional sign, the digits; anything else ends the number. No digits read as 0.
// The value wraps like a 32-bit integer: only its low 8 bits are kept anyway.
std::int32_t ReadColorComponent(const char* p) noexcept {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// --- process-wide lookups, made once on first need ---

using DrawThemeParentBackgroundFn = HRESULT(WINAPI*)(HWND, HDC, const RECT*);

DrawThemeParentBackgroundFn ThemeParentBackground() noexcept {
    static bool looked = false;
    static DrawThemeParentBackgroundFn function = nullptr;
    if (!looked) {
        looked = true;
        // Only when the process has the theme library already: the control never loads it.
        if (HMODULE theme = ::GetModuleHandleW(L"uxtheme.dll")) {
            function = reinterpret_cast<DrawThemeParentBackgroundFn>(
                reinterpret_cast<void*>(::GetProcAddress(theme, "DrawThemeParentBackground")));
        }
    }
    return function;
}

// The system's hand cursor, which it keeps for the whole process.
HCURSOR HandCursor() noexcept {
    static const HCURSOR cursor = ::LoadCursorW(nullptr, IDC_HAND);
    return cursor;
}

// The extension (".html") of the file that a file URL with a fragment names; false for any other
// address. (No byte below 0x40 is a trail byte in a double-byte code page: the scan may go by bytes.)
bool FileTypeOfUrlWithFragment(const char* url, char (&type)[16]) noexcept {
    for (const char* scheme = "file:"; *scheme; ++scheme, ++url) {
        if ((*url | 0x20) != *scheme) return false;
    }
    const char* fragment = std::strchr(url, '#');
    if (!fragment) return false;
    const char* dot = fragment;
    while (dot > url && dot[-1] != '.' && dot[-1] != '/') --dot;
    if (dot == url || dot[-1] != '.') return false;
    const std::size_t length = static_cast<std::size_t>(fragment - dot) + 1;
    if (length >= sizeof type) return false;
    std::memcpy(type, dot - 1, length);
    type[length] = '\0';
    return true;
}

std::unique_ptr<char[]> CopyText(const char* text) noexcept {
    const std::size_t size = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
    if (copy) std::memcpy(copy.get(), text, size);
    return copy;
}

}  // namespace

bool ParseColorText(const char* text, COLORREF* color) noexcept {
    const char* first = FindMbcs(text, ',');
    if (!first) return false;
    const char* second = FindMbcs(first + 1, ',');
    if (!second) return false;
    const std::int32_t red = ReadColorComponent(text);
    const std::int32_t green = ReadColorComponent(first + 1);
    if (red == -1 || green == -1) return false;
    if (second[1] == '\0') return false;
    // Whatever follows the third number, a further comma included, is ignored.
    const std::int32_t blue = ReadColorComponent(second + 1);
    *color = RGB(red & 0xFF, green & 0xFF, blue & 0xFF);
    return true;
}

// --- public operations ---

bool HyperLinkControl::Attach(HWND window) noexcept {
    if (!window || window_) return false;
    if (!::SetPropW(window, kObjectProperty, this)) return false;
    window_ = window;
    ::SetLastError(0);
    const LONG_PTR previous =
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HyperLinkControl::WindowProc));
    if (!previous && ::GetLastError() != 0) {
        window_ = nullptr;
        ::RemovePropW(window, kObjectProperty);
        return false;
    }
    previous_ = reinterpret_cast<WNDPROC>(previous);
    // The dialog manager gave the label its font before we came; keep drawing in it.
    if (const auto font = reinterpret_cast<HFONT>(CallPrevious(WM_GETFONT, 0, 0))) font_ = font;

    // Without SS_NOTIFY a static control lets the mouse through to its parent.
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    if (!(style & SS_NOTIFY)) ::SetWindowLongW(window, GWL_STYLE, style | SS_NOTIFY);

    Initialise();
    return true;
}

void HyperLinkControl::SetUrl(const char* url) noexcept {
    visited_ = false;
    if (!url) {
        url_.reset();
        return;
    }
    url_ = CopyText(url);
    if (url_ && !toolTipText_) SetToolTipText(url_.get());
}

void HyperLinkControl::SetToolTipText(const char* text) noexcept {
    if (!text) {
        toolTipText_.reset();
        if (toolTip_) ::SendMessageW(toolTip_, TTM_ACTIVATE, FALSE, 0);
        return;
    }
    std::unique_ptr<char[]> copy = CopyText(text);
    if (!copy) return;  // the tooltip keeps its old text
    toolTipText_ = std::move(copy);
    if (!toolTip_) return;

    TTTOOLINFOA tool = ToolInfo();
    ::SendMessageW(toolTip_, TTM_ACTIVATE, TRUE, 0);
    ::SendMessageW(toolTip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

bool HyperLinkControl::OpenUrl(const char* url) noexcept {
    const char* target = url ? url : url_.get();
    if (!target) return false;
    char type[16];
    if (FileTypeOfUrlWithFragment(target, type)) {
        // The shell opens a file URL through the file it names, and a fragment then names no file
        // or is dropped: the program of the file's type (a browser, for a page) gets the URL whole.
        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_CLASSNAME | SEE_MASK_FLAG_NO_UI;  // a failure shows no box, it returns false
        info.hwnd = window_;
        info.lpVerb = "open";
        info.lpFile = target;
        info.lpClass = type;
        info.nShow = SW_SHOWNORMAL;
        if (!::ShellExecuteExA(&info)) return false;
    } else {
        const HINSTANCE result = ::ShellExecuteA(window_, "open", target, nullptr, nullptr, SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(result) <= 32) return false;
    }
    visited_ = true;  // shows from the next repaint on
    return true;
}

// --- initialisation ---

void HyperLinkControl::Initialise() noexcept {
    CreateToolTip();
    ReadColorSettings();
    SizeToText();
    SetState(::IsWindowEnabled(window_) ? LinkState::Normal : LinkState::Disabled);
}

void HyperLinkControl::CreateToolTip() noexcept {
    // The host registers the tooltip class; without it the link works without a tooltip.
    toolTip_ = ::CreateWindowExA(WS_EX_TOOLWINDOW, TOOLTIPS_CLASSA, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                 reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr);
    if (!toolTip_) return;

    TTTOOLINFOA tool = ToolInfo();
    ::SendMessageW(toolTip_, TTM_ACTIVATE, TRUE, 0);
    ::SendMessageW(toolTip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

TTTOOLINFOA HyperLinkControl::ToolInfo() const noexcept {
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;  // the form without the trailing reserved field
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = ::GetParent(window_);
    tool.uId = reinterpret_cast<UINT_PTR>(window_);
    tool.hinst = ::GetModuleHandleW(nullptr);
    tool.lpszText = toolTipText_.get();
    return tool;
}

void HyperLinkControl::ReadColorSettings() noexcept {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kColorKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;

    const auto read = [key](const char* name, COLORREF& color) {
        char text[kColorValueBytes + 1] = {};  // one more, so that unterminated data still ends
        DWORD size = kColorValueBytes;
        // A longer value fails the query: the colour keeps its default.
        if (::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
            return;
        COLORREF parsed;
        if (ParseColorText(text, &parsed)) color = parsed;
    };
    read("Anchor Color", linkColor_);
    read("Anchor Color Visited", visitedColor_);
    // "Use Anchor Hover Color" is not consulted: the hover colour always marks the pointer.
    read("Anchor Color Hover", hoverColor_);
    ::RegCloseKey(key);
}

void HyperLinkControl::SizeToText() noexcept {
    std::wstring text;
    try {
        text = WindowText();
    } catch (...) {
        return;
    }
    RECT r{0, 0, 0, 0};
    {
        WindowDC dc(window_);
        if (!dc.Get()) return;
        SelectedObject font(dc.Get(), font_);
        ::DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    }
    r.bottom += 2;
    ::MapWindowPoints(window_, ::GetParent(window_), reinterpret_cast<POINT*>(&r), 2);
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongW(window_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(window_, GWL_EXSTYLE)));
    ::SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- window procedure ---

LRESULT CALLBACK HyperLinkControl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<HyperLinkControl*>(::GetPropW(window, kObjectProperty));
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    try {
        return self->OnMessage(message, wParam, lParam);
    } catch (...) {
        return 0;  // nothing may unwind into the system's message dispatch
    }
}

LRESULT HyperLinkControl::CallPrevious(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return ::CallWindowProcW(previous_, window_, message, wParam, lParam);
}

LRESULT HyperLinkControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) RelayToToolTip(message, wParam, lParam);

    switch (message) {
    case WM_MOUSEMOVE: return OnMouseMove(wParam, lParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(wParam);
    case WM_LBUTTONUP: return OnLButtonUp(lParam);
    case WM_LBUTTONDBLCLK: NotifyParent(STN_DBLCLK); return 0;
    case WM_CAPTURECHANGED: return OnCaptureChanged(wParam, lParam);
    case WM_SETCURSOR: ::SetCursor(HandCursor()); return TRUE;
    case WM_ENABLE:
        state_ = wParam ? LinkState::Normal : LinkState::Disabled;
        Redraw();
        return 0;
    case WM_SETTEXT: {
        const LRESULT result = CallPrevious(message, wParam, lParam);
        SizeToText();
        Invalidate();
        return result;
    }
    case WM_SETFONT: return OnSetFont(wParam, lParam);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_SIZE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Invalidate(); return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_ERASEBKGND: return 1;  // the background is drawn with the text, off screen
    case WM_DESTROY: return OnDestroy(wParam, lParam);
    case WM_NCDESTROY: return OnNcDestroy(wParam, lParam);
    default: return CallPrevious(message, wParam, lParam);
    }
}

void HyperLinkControl::RelayToToolTip(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (!toolTip_) return;
    MSG msg{window_, message, wParam, lParam, 0, {0, 0}};
    ::SendMessageW(toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

LRESULT HyperLinkControl::OnMouseMove(WPARAM wParam, LPARAM lParam) noexcept {
    // Hover rests on the capture: holding it while over the link shows when the pointer leaves.
    if (ContainsPoint(lParam)) {
        if (::GetCapture() != window_) ::SetCapture(window_);
        SetState(wParam & MK_LBUTTON ? LinkState::Pressed : LinkState::Hover);
    } else {
        // Kept while the button is down, so that the release still comes here.
        if (::GetCapture() == window_ && !(wParam & MK_LBUTTON)) ::ReleaseCapture();
        SetState(LinkState::Normal);
    }
    return 0;
}

LRESULT HyperLinkControl::OnLButtonDown(WPARAM wParam) noexcept {
    if (::GetWindowLongW(window_, GWL_STYLE) & WS_TABSTOP) ::SetFocus(window_);
    if ((wParam & MK_LBUTTON) && state_ != LinkState::Pressed) SetState(LinkState::Pressed);
    return 0;
}

LRESULT HyperLinkControl::OnLButtonUp(LPARAM lParam) noexcept {
    if (state_ != LinkState::Pressed) return 0;
    if (::GetCapture() == window_) ::ReleaseCapture();
    SetState(LinkState::Normal);
    if (ContainsPoint(lParam)) OpenUrl();
    NotifyParent(STN_CLICKED);  // also after a release outside
    return 0;
}

LRESULT HyperLinkControl::OnCaptureChanged(WPARAM wParam, LPARAM lParam) noexcept {
    const LRESULT result = CallPrevious(WM_CAPTURECHANGED, wParam, lParam);
    if (state_ == LinkState::Hover || state_ == LinkState::Pressed) SetState(LinkState::Normal);
    return result;
}

LRESULT HyperLinkControl::OnSetFont(WPARAM wParam, LPARAM lParam) noexcept {
    font_ = reinterpret_cast<HFONT>(wParam);  // the sender keeps owning it
    SizeToText();
    if (lParam) Invalidate();
    return 0;
}

LRESULT HyperLinkControl::OnDestroy(WPARAM wParam, LPARAM lParam) noexcept {
    // The tooltip belongs to the label's top-level window, which destroys what it owns before its
    // children: when the whole dialog closes, the tooltip is gone already and only forgotten here.
    if (toolTip_ && (::DestroyWindow(toolTip_) || !::IsWindow(toolTip_))) toolTip_ = nullptr;
    return CallPrevious(WM_DESTROY, wParam, lParam);
}

LRESULT HyperLinkControl::OnNcDestroy(WPARAM wParam, LPARAM lParam) noexcept {
    const HWND window = window_;
    const LRESULT result = CallPrevious(WM_NCDESTROY, wParam, lParam);
    // Someone may have subclassed the window after us; then their procedure stays.
    if (::GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&HyperLinkControl::WindowProc))
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    ::RemovePropW(window, kObjectProperty);
    window_ = nullptr;
    return result;
}

void HyperLinkControl::NotifyParent(WORD code) noexcept {
    const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(window_)), code);
    ::SendMessageW(::GetParent(window_), WM_COMMAND, wParam, reinterpret_cast<LPARAM>(window_));
}

// --- painting ---

void HyperLinkControl::Paint(HDC given) noexcept {
    RECT client;
    ::GetClientRect(window_, &client);
    PAINTSTRUCT ps{};
    HDC target = given;
    RECT area = client;
    if (given) {
        if (::GetClipBox(given, &area) == ERROR) area = client;
    } else {
        target = ::BeginPaint(window_, &ps);
        if (!target) return;
    }

    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width > 0 && height > 0) {
        MemoryDC buffer(target);
        GdiObject<HBITMAP> bitmap(::CreateCompatibleBitmap(target, width, height));
        if (buffer.Get() && bitmap) {
            SelectedObject selected(buffer.Get(), bitmap.Get());
            // The buffer uses the target's coordinates.
            ::SetWindowOrgEx(buffer.Get(), area.left, area.top, nullptr);
            if (given) ::BitBlt(buffer.Get(), 0, 0, client.right, client.bottom, given, 0, 0, SRCCOPY);
            DrawBackground(buffer.Get(), client);
            DrawLinkText(buffer.Get(), client);
            ::BitBlt(target, area.left, area.top, width, height, buffer.Get(), area.left, area.top, SRCCOPY);
        }
    }
    if (!given) ::EndPaint(window_, &ps);
}

void HyperLinkControl::DrawBackground(HDC dc, const RECT& client) noexcept {
    if (const DrawThemeParentBackgroundFn theme = ThemeParentBackground()) {
        theme(window_, dc, &client);
        return;
    }
    // Let the parent paint itself under the control, shifted to the control's place.
    const HWND parent = ::GetParent(window_);
    POINT offset{0, 0};
    ::MapWindowPoints(window_, parent, &offset, 1);
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    POINT origin;
    ::OffsetWindowOrgEx(dc, offset.x, offset.y, &origin);
    ::SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ::SendMessageW(parent, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    ::SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
    ::RestoreDC(dc, saved);
}

void HyperLinkControl::DrawLinkText(HDC dc, const RECT& client) noexcept {
    const bool focusRect = (::GetWindowLongW(window_, GWL_STYLE) & WS_TABSTOP) && ::GetFocus() == window_;
    std::wstring text;
    try {
        text = WindowText();
    } catch (...) {
        return;
    }

    const bool underlined = state_ == LinkState::Hover || state_ == LinkState::Pressed;
    GdiObject<HFONT> underlinedFont;
    HFONT font = font_;
    LOGFONTW logFont;
    if (underlined && font_ && ::GetObjectW(font_, sizeof logFont, &logFont) == sizeof logFont) {
        logFont.lfUnderline = TRUE;
        underlinedFont.Reset(::CreateFontIndirectW(&logFont));
        if (underlinedFont) font = underlinedFont.Get();
    }

    COLORREF color = visited_ ? visitedColor_ : linkColor_;
    if (underlined) color = hoverColor_;
    if (state_ == LinkState::Disabled) color = ::GetSysColor(COLOR_GRAYTEXT);

    SelectedObject selected(dc, font);
    RECT r{client.left, client.top, client.left, client.top};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, color);
    const UINT flags = DST_PREFIXTEXT | (::IsWindowEnabled(window_) ? 0u : DSS_DISABLED);
    ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(text.c_str()), static_cast<WPARAM>(text.size()), 0, 0,
                 r.right - r.left, r.bottom - r.top, flags);
    if (focusRect) {
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::DrawFocusRect(dc, &r);
    }
}

// --- helpers ---

void HyperLinkControl::SetState(LinkState state) noexcept {
    if (state == state_) return;
    state_ = state;
    Redraw();
}

void HyperLinkControl::Redraw() noexcept { ::RedrawWindow(window_, nullptr, nullptr, kRedrawFlags); }

void HyperLinkControl::Invalidate() noexcept { ::InvalidateRect(window_, nullptr, TRUE); }

bool HyperLinkControl::ContainsPoint(LPARAM lParam) const noexcept {
    RECT client;
    ::GetClientRect(window_, &client);
    const POINT point{static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
    return ::PtInRect(&client, point) != FALSE;
}

std::wstring HyperLinkControl::WindowText() const {
    wchar_t text[kMaxTextLength + 1];
    const int length = ::GetWindowTextW(window_, text, kMaxTextLength + 1);
    return std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace zup
