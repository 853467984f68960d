/*
 * Puts a static control on a popup parent, keeps the WM_COMMAND notifications that reach the
 * parent, and renders a window into memory so that its pixels can be counted. The window procedure
 * is a free function, so the notifications sit in one list for the whole process, which each new
 * LinkWindow empties; two windows alive together would share it. A Capture is a snapshot made by
 * its constructor, so a change in the control's look needs a new one.
 */
#include "LinkWindow.h"

#include <cstdio>

using namespace zup;

namespace zup::test {

namespace {

std::vector<std::pair<WORD, WORD>> g_notifications;

// A control passes its window handle in lParam; menus and accelerators pass 0 and go to the
// default handling. The low word of wParam is the control's id, the high word the notification
// code.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && lParam) {
        g_notifications.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Registers the class once per process; after a failure the flag stays false and the next call
// tries again.
const wchar_t* ParentClass() {
    static const wchar_t name[] = L"ZupLinkTestParent";
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hbrBackground = ::CreateSolidBrush(kParentBackground);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = name;
        registered = ::RegisterClassW(&wc) != 0;
    }
    return name;
}

}  // namespace

LinkWindow::LinkWindow(const wchar_t* text, DWORD style) {
    g_notifications.clear();
    // A popup shown without activation: the display has no window manager, and Wine waits in vain
    // for one to let go of a window that was activated. Tests that need the focus activate it.
    parent_ = ::CreateWindowExW(0, ParentClass(), L"link test", WS_POPUP, 50, 50, 400, 200,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    label_ = ::CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT | style, 10, 20, 300, 60, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLinkId)), ::GetModuleHandleW(nullptr),
                               nullptr);
    // Without smoothing, so that the text colour shows in whole pixels.
    font_ = ::CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
    ::SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    ::ShowWindow(parent_, SW_SHOWNOACTIVATE);
    ::UpdateWindow(parent_);
}

LinkWindow::~LinkWindow() {
    // A test may end with the button still down, so the mouse capture is let go before the windows
    // are destroyed.
    if (::GetCapture()) ::ReleaseCapture();
    ::DestroyWindow(parent_);
    ::DeleteObject(font_);
    PumpMessages();
}

const std::vector<std::pair<WORD, WORD>>& LinkWindow::Notifications() const { return g_notifications; }
void LinkWindow::ClearNotifications() { g_notifications.clear(); }

Capture::Capture(HWND window) {
    RECT client;
    ::GetClientRect(window, &client);
    width_ = client.right;
    height_ = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    // A negative height makes row 0 the top one, and 32-bit rows have no padding, so pixel (x, y)
    // is at y * width_ + x.
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    // Without a bitmap the size stays set but pixels_ is empty, and At throws std::out_of_range.
    if (!bitmap) {
        ::DeleteDC(dc);
        return;
    }
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ::GdiFlush();
    // The bits are read after GdiFlush, which finishes batched drawing, and copied before
    // DeleteObject frees them.
    const auto* p = static_cast<const DWORD*>(bits);
    pixels_.assign(p, p + static_cast<std::size_t>(width_) * height_);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

COLORREF Capture::At(int x, int y) const {
    const DWORD p = pixels_.at(static_cast<std::size_t>(y) * width_ + x);
    // The pixel has red in bits 16 to 23, a COLORREF has it in the lowest byte: 0x00FF8000 becomes
    // RGB(255, 128, 0).
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int Capture::Count(COLORREF color) const {
    int n = 0;
    for (int y = 0; y < height_; ++y) n += CountInRow(color, y);
    return n;
}

int Capture::CountInRow(COLORREF color, int y) const {
    int n = 0;
    for (int x = 0; x < width_; ++x) n += At(x, y) == color;
    return n;
}

std::string ColorName(COLORREF c) {
    char text[32];
    std::snprintf(text, sizeof text, "RGB(%d, %d, %d)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

SIZE MeasureText(HWND window, HFONT font, const wchar_t* text, UINT extraFlags) {
    HDC dc = ::GetDC(window);
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    ::DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | extraFlags);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

}  // namespace zup::test
