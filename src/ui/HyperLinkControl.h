// A static text control turned into a web link: link colours from the user's browser settings,
// underlined while the pointer is over it, a hand cursor, a tooltip with the address, and the
// address opened by the shell on a click. The object must outlive the control's window.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

namespace zup {

enum class LinkState { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

// Colour text as the browser settings hold it: "red,green,blue" in decimal. False when the text is
// not a colour; each component keeps the low 8 bits of its value.
bool ParseColorText(const char* text, COLORREF* color) noexcept;

class HyperLinkControl {
public:
    HyperLinkControl() noexcept = default;
    HyperLinkControl(const HyperLinkControl&) = delete;
    HyperLinkControl& operator=(const HyperLinkControl&) = delete;
    ~HyperLinkControl() = default;

    // Takes over the static control `window`; false (the control stays a plain label) when its
    // window procedure cannot be replaced.
    bool Attach(HWND window) noexcept;
    // Stores a copy of `url` (none releases it) and clears the visited flag; the tooltip shows the
    // address unless it has a text of its own.
    void SetUrl(const char* url) noexcept;
    void SetToolTipText(const char* text) noexcept;
    // Opens `url`, or the stored address when null; false when there is nothing to open or the
    // shell fails. A file URL with a fragment goes whole to the program of its file's type. Success
    // marks the link visited.
    bool OpenUrl(const char* url = nullptr) noexcept;

    HWND Window() const noexcept { return window_; }
    HWND ToolTip() const noexcept { return toolTip_; }
    LinkState State() const noexcept { return state_; }
    bool Visited() const noexcept { return visited_; }
    const char* Url() const noexcept { return url_.get(); }
    COLORREF LinkColor() const noexcept { return linkColor_; }
    COLORREF HoverColor() const noexcept { return hoverColor_; }
    COLORREF VisitedColor() const noexcept { return visitedColor_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT CallPrevious(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    void Initialise() noexcept;
    void CreateToolTip() noexcept;
    // The tool record of this link in its tooltip, with the current text.
    TTTOOLINFOA ToolInfo() const noexcept;
    void ReadColorSettings() noexcept;
    void SizeToText() noexcept;

    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT OnLButtonDown(WPARAM wParam) noexcept;
    LRESULT OnLButtonUp(LPARAM lParam) noexcept;
    LRESULT OnCaptureChanged(WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT OnSetFont(WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT OnNcDestroy(WPARAM wParam, LPARAM lParam) noexcept;
    void RelayToToolTip(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void NotifyParent(WORD code) noexcept;

    void Paint(HDC given) noexcept;
    void DrawBackground(HDC dc, const RECT& client) noexcept;
    void DrawLinkText(HDC dc, const RECT& client) noexcept;

    void SetState(LinkState state) noexcept;
    void Redraw() noexcept;
    void Invalidate() noexcept;
    bool ContainsPoint(LPARAM lParam) const noexcept;
    std::wstring WindowText() const;

    HWND window_ = nullptr;
    WNDPROC previous_ = ::DefWindowProcW;
    HFONT font_ = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    COLORREF linkColor_ = RGB(0, 0, 255);
    COLORREF hoverColor_ = RGB(255, 0, 0);
    COLORREF visitedColor_ = RGB(128, 0, 128);
    bool visited_ = false;
    LinkState state_ = LinkState::Normal;
    HWND toolTip_ = nullptr;
    std::unique_ptr<char[]> url_;
    std::unique_ptr<char[]> toolTipText_;
};

}  // namespace zup
