// A top-level test window with one static label on it, the way a dialog holds control 1014, and
// helpers to look at what the label paints.
#pragma once

#include "ui/HyperLinkControl.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace zup::test {

inline constexpr int kLinkId = 1014;
inline constexpr COLORREF kParentBackground = RGB(200, 230, 200);

class LinkWindow {
public:
    // `style` is added to WS_CHILD | WS_VISIBLE | SS_LEFT.
    explicit LinkWindow(const wchar_t* text, DWORD style = 0);
    ~LinkWindow();
    LinkWindow(const LinkWindow&) = delete;
    LinkWindow& operator=(const LinkWindow&) = delete;

    HWND Parent() const { return parent_; }
    HWND Label() const { return label_; }
    HFONT Font() const { return font_; }
    // WM_COMMAND notifications the parent received from the label: (id, code).
    const std::vector<std::pair<WORD, WORD>>& Notifications() const;
    void ClearNotifications();

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(label_, message, wParam, lParam);
    }
    LRESULT Mouse(UINT message, int x, int y, WPARAM keys = 0) const {
        return Send(message, keys, MAKELPARAM(x, y));
    }

private:
    HWND parent_ = nullptr;
    HWND label_ = nullptr;
    HFONT font_ = nullptr;
};

// The label's client area as WM_PRINTCLIENT paints it, 32-bit top-down pixels.
class Capture {
public:
    explicit Capture(HWND window);
    int Width() const { return width_; }
    int Height() const { return height_; }
    COLORREF At(int x, int y) const;
    int Count(COLORREF color) const;
    // Pixels of `color` in row y.
    int CountInRow(COLORREF color, int y) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<DWORD> pixels_;
};

std::string ColorName(COLORREF c);

// The text's size as the label measures it: one line in `font`.
SIZE MeasureText(HWND window, HFONT font, const wchar_t* text, UINT extraFlags = 0);

// Runs the messages waiting on this thread, so that posted work is done.
void PumpMessages();

}  // namespace zup::test
