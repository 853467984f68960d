// The hyperlink control on a real static label: colours, size, states, notifications, painting,
// cursor, tooltip and opening the address.
#include "LinkWindow.h"
#include "OpenProbe.h"
#include "RunTestSupport.h"
#include "TestPaths.h"
#include "ui/HyperLinkControl.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

using namespace zup;
using namespace zup::test;

namespace {

// --- colour text ---

TEST(ColorText, ParsesAsTheBrowserSettingsWriteIt) {
    // Differs from every colour expected below, so a rejected text that still wrote to the output
    // would show.
    const COLORREF kUntouched = RGB(1, 2, 3);
    struct Case {
        const char* text;
        bool valid;
        // Each part keeps its low eight bits: 300 gives 44 and -257 gives 255. A part that does
        // not start with a number counts as 0. A -1 in the first or second place makes the text
        // invalid, yet in the third it is accepted as 255. Unused when `valid` is false.
        COLORREF color;
    } cases[] = {
        {"0,0,255", true, RGB(0, 0, 255)},
        {"255,0,0", true, RGB(255, 0, 0)},
        {"10, 20, 30", true, RGB(10, 20, 30)},
        {"a,b,c", true, RGB(0, 0, 0)},
        {"1,2", false, 0},
        {"1,2,", false, 0},
        {"", false, 0},
        {"255", false, 0},
        {"-1,0,0", false, 0},
        {"0,-1,0", false, 0},
        {"0,0,-1", true, RGB(0, 0, 255)},
        {"300,0,0", true, RGB(44, 0, 0)},
        {"0,0,255,9", true, RGB(0, 0, 255)},
        {"255,255,255", true, RGB(255, 255, 255)},
        {"+7,-2,x9", true, RGB(7, 254, 0)},
        {"  8x,9 ,10", true, RGB(8, 9, 10)},
        {",,5", true, RGB(0, 0, 5)},
        {"-256,-257,-255", true, RGB(0, 255, 1)},
        {"99999999999,0,0", true, RGB(static_cast<BYTE>(99999999999LL & 0xFF), 0, 0)},
    };
    for (const Case& c : cases) {
        COLORREF color = kUntouched;
        EXPECT_EQ(ParseColorText(c.text, &color), c.valid) << '"' << c.text << '"';
        EXPECT_EQ(ColorName(color), ColorName(c.valid ? c.color : kUntouched)) << '"' << c.text << '"';
    }
}

// --- the registry: HKEY_CURRENT_USER redirected to a scratch key for the test ---

class RedirectedUserKey {
public:
    // The scratch key has to be created before the override, while HKEY_CURRENT_USER still means
    // the user's real key. The process id gives each test process a key name of its own.
    RedirectedUserKey() {
        name_ = L"Software\\ZupLinkTest\\" + std::to_wstring(::GetCurrentProcessId());
        ::RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_, nullptr);
        // Without a scratch key the override is not tried and the flag stays false.
        overridden_ = root_ && ::RegOverridePredefKey(HKEY_CURRENT_USER, root_) == ERROR_SUCCESS;
    }
    // The override is lifted first. Until then HKEY_CURRENT_USER leads into the scratch key, and
    // the deletion below would search there instead of in the real hive.
    ~RedirectedUserKey() {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (root_) ::RegCloseKey(root_);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZupLinkTest");
    }
    // Assert this before attaching a link; otherwise the colours would come from the settings of
    // whoever runs the tests.
    bool Ok() const { return overridden_; }
    // Writes through `root_`, which is what HKEY_CURRENT_USER stands for during the override. The
    // settings key comes into being with the first call, so a test that makes none runs without
    // it. The stored size counts the closing zero: "12,150,34" takes 10 bytes.
    void Set(const char* name, const char* value) {
        HKEY key = nullptr;
        ::RegCreateKeyExA(root_, "Software\\Microsoft\\Internet Explorer\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &key, nullptr);
        ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                         static_cast<DWORD>(strlen(value) + 1));
        ::RegCloseKey(key);
    }

private:
    std::wstring name_;
    HKEY root_ = nullptr;
    bool overridden_ = false;
};

TEST(LinkColors, DefaultsWithoutTheSettingsKey) {
    // A fresh scratch key holds no settings, whatever the real user has chosen.
    RedirectedUserKey user;
    ASSERT_TRUE(user.Ok());
    LinkWindow w(L"link");
    HyperLinkControl link;
    ASSERT_TRUE(link.Attach(w.Label()));
    EXPECT_EQ(ColorName(link.LinkColor()), ColorName(RGB(0, 0, 255)));
    EXPECT_EQ(ColorName(link.HoverColor()), ColorName(RGB(255, 0, 0)));
    EXPECT_EQ(ColorName(link.VisitedColor()), ColorName(RGB(128, 0, 128)));
}

TEST(LinkColors, ReadFromTheBrowserSettings) {
    struct Case {
        const char* anchor;
        const char* visited;
        const char* hover;
        COLORREF link, visitedColor, hoverColor;
    } cases[] = {
        {"10,20,30", "40,50,60", "70,80,90", RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90)},
        // Too long (12 characters), malformed, not a colour at all: the defaults stay.
        {"0255,255,255", "1,2", "-1,0,0", RGB(0, 0, 255), RGB(128, 0, 128), RGB(255, 0, 0)},
        {"a very long value that goes on", "255,255,255", "", RGB(0, 0, 255), RGB(255, 255, 255), RGB(255, 0, 0)},
    };
    // Each row gets its own scratch key, removed at the end of the pass, so no value carries over
    // into the next row.
    for (const Case& c : cases) {
        RedirectedUserKey user;
        ASSERT_TRUE(user.Ok());
        user.Set("Anchor Color", c.anchor);
        user.Set("Anchor Color Visited", c.visited);
        // The first row still expects 70,80,90 for hover, so a "no" here does not switch the hover
        // colour off.
        user.Set("Use Anchor Hover Color", "no");
        user.Set("Anchor Color Hover", c.hover);
        LinkWindow w(L"link");
        HyperLinkControl link;
        ASSERT_TRUE(link.Attach(w.Label()));
        EXPECT_EQ(ColorName(link.LinkColor()), ColorName(c.link)) << c.anchor;
        EXPECT_EQ(ColorName(link.VisitedColor()), ColorName(c.visitedColor)) << c.visited;
        EXPECT_EQ(ColorName(link.HoverColor()), ColorName(c.hoverColor)) << c.hover;
    }
}

// --- attaching ---

TEST(LinkAttach, SizesTheLabelToItsTextAndKeepsItsPlace) {
    struct Case {
        const wchar_t* text;
        // A single "&" marks the next letter and takes no width of its own, while "&&" draws one
        // "&": "A&&B" is as wide as the plain text "A&B".
        const wchar_t* shown;  // what DrawText without prefix processing would give the same width
    } cases[] = {{L"Download encoders", L"Download encoders"}, {L"&Download", L"Download"}, {L"A&&B", L"A&B"}};
    for (const Case& c : cases) {
        LinkWindow w(c.text);
        RECT before;
        ::GetWindowRect(w.Label(), &before);
        HyperLinkControl link;
        ASSERT_TRUE(link.Attach(w.Label()));
        RECT after, client;
        ::GetWindowRect(w.Label(), &after);
        ::GetClientRect(w.Label(), &client);
        // DT_NOPREFIX makes the "&" of "A&B" count as an ordinary character, since `shown` already
        // has its prefixes resolved.
        const SIZE text = MeasureText(w.Label(), w.Font(), c.shown, DT_NOPREFIX);
        // A client rectangle starts at 0,0, so its right and bottom are the width and height. The
        // width fits the text exactly; the height is two pixels more than the text.
        EXPECT_EQ(client.right, text.cx) << "width of " << Narrow(c.text);
        EXPECT_EQ(client.bottom, text.cy + 2) << "height of " << Narrow(c.text);
        // Only the top left corner is compared, as the right and bottom edges move with the new
        // size.
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        // A static control sends its parent STN_CLICKED and STN_DBLCLK only with this style.
        EXPECT_NE(::GetWindowLongW(w.Label(), GWL_STYLE) & SS_NOTIFY, 0) << "SS_NOTIFY added";
    }
}

// There is no second Attach: the attached control must resize the label when the text changes and
// again when the font does.
TEST(LinkAttach, FollowsNewTextAndFont) {
    LinkWindow w(L"short");
    HyperLinkControl link;
    ASSERT_TRUE(link.Attach(w.Label()));
    ::SetWindowTextW(w.Label(), L"a much longer text than before");
    RECT client;
    ::GetClientRect(w.Label(), &client);
    EXPECT_EQ(client.right, MeasureText(w.Label(), w.Font(), L"a much longer text than before").cx);

    // A negative height asks for the character height, here 30 units, without the internal
    // leading.
    HFONT big = ::CreateFontW(-30, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                              NONANTIALIASED_QUALITY, 0, L"Tahoma");
    w.Send(WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
    // The label must go on reporting the font its owner set, although the link also paints with an
    // underline.
    EXPECT_EQ(reinterpret_cast<HFONT>(w.Send(WM_GETFONT)), big);
    ::GetClientRect(w.Label(), &client);
    const SIZE text = MeasureText(w.Label(), big, L"a much longer text than before");
    EXPECT_EQ(client.right, text.cx);
    EXPECT_EQ(client.bottom, text.cy + 2);
    ::DestroyWindow(w.Label());  // before the font goes
    ::DeleteObject(big);
}

// The state is taken from the window at Attach and then follows each EnableWindow call, in both
// directions.
TEST(LinkAttach, StartsDisabledOnADisabledLabelAndFollowsEnabling) {
    LinkWindow w(L"link");
    ::EnableWindow(w.Label(), FALSE);
    HyperLinkControl link;
    ASSERT_TRUE(link.Attach(w.Label()));
    EXPECT_EQ(link.State(), LinkState::Disabled);
    ::EnableWindow(w.Label(), TRUE);
    EXPECT_EQ(link.State(), LinkState::Normal);
    ::EnableWindow(w.Label(), FALSE);
    EXPECT_EQ(link.State(), LinkState::Disabled);
}

// A refused null leaves the object usable, as the next Attach on it succeeds. A refused second
// window leaves the first one attached.
TEST(LinkAttach, RefusesANullWindowAndASecondAttach) {
    HyperLinkControl link;
    EXPECT_FALSE(link.Attach(nullptr));
    LinkWindow w(L"link");
    ASSERT_TRUE(link.Attach(w.Label()));
    LinkWindow other(L"other");
    EXPECT_FALSE(link.Attach(other.Label()));
    EXPECT_EQ(link.Window(), w.Label());
}

TEST(LinkAttach, LetsGoOfTheWindowWhenItIsDestroyed) {
    // The label alone, or the top-level window it sits on (as when a dialog closes): the tooltip
    // belongs to the top-level window and may be gone before the label hears of its own end.
    for (const bool wholeWindow : {false, true}) {
        LinkWindow w(L"link");
        HyperLinkControl link;
        ASSERT_TRUE(link.Attach(w.Label()));
        // Kept in a local because ToolTip() returns null after the destruction, and the old handle
        // is still needed to ask whether that window is gone.
        const HWND tip = link.ToolTip();
        ASSERT_NE(tip, nullptr);
        ::DestroyWindow(wholeWindow ? w.Parent() : w.Label());
        EXPECT_EQ(link.Window(), nullptr) << (wholeWindow ? "parent destroyed" : "label destroyed");
        EXPECT_EQ(link.ToolTip(), nullptr) << (wholeWindow ? "parent destroyed" : "label destroyed");
        EXPECT_FALSE(::IsWindow(tip));
    }
}

// --- mouse, states and notifications ---

class LinkMouse : public ::testing::Test {
protected:
    // Derived fixtures that override this must call it, or `link` has no window.
    void SetUp() override { ASSERT_TRUE(link.Attach(w.Label())); }
    RECT Client() const {
        RECT r;
        ::GetClientRect(w.Label(), &r);
        return r;
    }
    // The points are worked out at each call from the label's present size. For a client width of
    // 90, InX is 45 and OutX is 95, five pixels beyond the right edge.
    int InX() const { return Client().right / 2; }
    int InY() const { return Client().bottom / 2; }
    int OutX() const { return Client().right + 5; }
    // Returns the notification codes in the order they arrived, and checks on the way that each
    // carries the label's control id.
    std::vector<WORD> Codes() const {
        std::vector<WORD> codes;
        for (const auto& n : w.Notifications()) {
            EXPECT_EQ(n.first, kLinkId);
            codes.push_back(n.second);
        }
        return codes;
    }

    // Declared before `link`, so it is destroyed after it: the control goes while its label's
    // window object still exists.
    LinkWindow w{L"Download encoders"};
    HyperLinkControl link;
};

// A window without the capture gets no mouse moves from outside itself, so the capture is what
// lets the link notice the pointer leaving.
TEST_F(LinkMouse, HoverHoldsTheCaptureUntilThePointerLeaves) {
    w.Mouse(WM_MOUSEMOVE, InX(), InY());
    EXPECT_EQ(link.State(), LinkState::Hover);
    EXPECT_EQ(::GetCapture(), w.Label());
    w.Mouse(WM_MOUSEMOVE, OutX(), InY());
    EXPECT_EQ(link.State(), LinkState::Normal);
    EXPECT_EQ(::GetCapture(), nullptr);
    // Left of or above the label the coordinates wrap as unsigned words: still outside.
    w.Mouse(WM_MOUSEMOVE, InX(), InY());
    // As an unsigned word -3 is 65533, far beyond the right and bottom edges.
    w.Mouse(WM_MOUSEMOVE, -3, -3);
    EXPECT_EQ(link.State(), LinkState::Normal);
    EXPECT_TRUE(Codes().empty());
}

// No button-down message is sent here: the button flag of the move alone is enough to press the
// link.
TEST_F(LinkMouse, MovingWithTheButtonDownPressesAndKeepsTheCapture) {
    w.Mouse(WM_MOUSEMOVE, InX(), InY(), MK_LBUTTON);
    EXPECT_EQ(link.State(), LinkState::Pressed);
    w.Mouse(WM_MOUSEMOVE, OutX(), InY(), MK_LBUTTON);
    EXPECT_EQ(link.State(), LinkState::Normal);
    EXPECT_EQ(::GetCapture(), w.Label()) << "kept while the button is down";
}

// Windows tells a window that it has lost the capture, so the hover ends without another mouse
// move.
TEST_F(LinkMouse, LosingTheCaptureEndsHover) {
    w.Mouse(WM_MOUSEMOVE, InX(), InY());
    ASSERT_EQ(link.State(), LinkState::Hover);
    ::ReleaseCapture();
    EXPECT_EQ(link.State(), LinkState::Normal);
}

// No move comes between the press and the release, so the link is still pressed when the button
// goes up. That yields the notification, while the release point outside keeps the address from
// being opened. Compare the next test, where a move outside comes first.
TEST_F(LinkMouse, PressAndReleaseOutsideOpensNothingButNotifies) {
    zup::test::TempDir dir(L"zuplink");
    const std::wstring probe = dir / L"page.exe";
    ASSERT_TRUE(zup::test::CopyFileTo(zup::test::BuiltFile(L"ui_open_probe.exe"), probe));
    // A real program is set as the address, so an unvisited link means that nothing was opened and
    // not that there was nothing to open.
    link.SetUrl(Narrow(probe).c_str());
    w.Mouse(WM_MOUSEMOVE, InX(), InY());
    w.Mouse(WM_LBUTTONDOWN, InX(), InY(), MK_LBUTTON);
    EXPECT_EQ(link.State(), LinkState::Pressed);
    w.Mouse(WM_LBUTTONUP, OutX(), InY());
    EXPECT_EQ(link.State(), LinkState::Normal);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_FALSE(link.Visited());
    EXPECT_EQ(Codes(), (std::vector<WORD>{STN_CLICKED}));
}

// The move outside already puts the link back to Normal, so the release finds no press to complete
// and sends no notification. The capture outlasts that release and ends with the following move.
TEST_F(LinkMouse, DraggingOffThePressedLinkCancelsTheClick) {
    w.Mouse(WM_LBUTTONDOWN, InX(), InY(), MK_LBUTTON);
    w.Mouse(WM_MOUSEMOVE, InX(), InY(), MK_LBUTTON);
    w.Mouse(WM_MOUSEMOVE, OutX(), InY(), MK_LBUTTON);
    EXPECT_EQ(link.State(), LinkState::Normal);
    w.Mouse(WM_LBUTTONUP, OutX(), InY());
    EXPECT_TRUE(Codes().empty()) << "the release of a press that was dragged off is ignored";
    w.Mouse(WM_MOUSEMOVE, OutX(), InY());
    EXPECT_EQ(::GetCapture(), nullptr) << "let go at the next move with the button up";
}

// The link must be pressed for a release to count, even when the pointer is over it.
TEST_F(LinkMouse, ReleaseWithoutAPressIsIgnored) {
    w.Mouse(WM_LBUTTONUP, InX(), InY());
    EXPECT_TRUE(Codes().empty());
    // A button-down message without the button flag does not press either.
    w.Mouse(WM_LBUTTONDOWN, InX(), InY(), 0);
    EXPECT_EQ(link.State(), LinkState::Normal);
}

// The parent is given the focus first, so that a link taking it would be seen. The label has no
// WS_TABSTOP here; the next test adds it.
TEST_F(LinkMouse, ClickWithoutATabStopLeavesTheFocus) {
    ::SetFocus(w.Parent());
    w.Mouse(WM_LBUTTONDOWN, InX(), InY(), MK_LBUTTON);
    EXPECT_EQ(::GetFocus(), w.Parent());
}

TEST(LinkFocus, ClickOnATabStopTakesTheFocus) {
    LinkWindow w(L"link", WS_TABSTOP);
    HyperLinkControl link;
    ASSERT_TRUE(link.Attach(w.Label()));
    ::SetFocus(w.Parent());
    w.Mouse(WM_LBUTTONDOWN, 2, 2, MK_LBUTTON);
    EXPECT_EQ(::GetFocus(), w.Label());
}

TEST_F(LinkMouse, SetCursorShowsTheHand) {
    // The low word is the hit-test code and the high word the mouse message that caused the
    // request. TRUE tells Windows that the cursor has been set.
    EXPECT_EQ(w.Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(w.Label()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
    // The system cursors are shared, so loading the hand again gives the same handle and the two
    // can be compared.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
}

// --- opening the address ---

class LinkOpen : public LinkMouse {
protected:
    // GoogleTest calls only the overriding SetUp, so the base one, which attaches the link, is
    // called by hand.
    void SetUp() override {
        LinkMouse::SetUp();
        probe = dir / L"page.exe";
        ASSERT_TRUE(zup::test::CopyFileTo(zup::test::BuiltFile(L"ui_open_probe.exe"), probe));
    }
    // How often the probe ran (the marker exists before its line is written: its mere existence
    // says too little).
    int OpenedCount() { return static_cast<int>(zup::test::OpenedLines(probe).size()); }
    zup::test::TempDir dir{L"zuplink"};
    std::wstring probe;
};

TEST_F(LinkOpen, ClickOpensTheAddressAndMarksTheLinkVisited) {
    link.SetUrl(Narrow(probe).c_str());
    w.Mouse(WM_MOUSEMOVE, InX(), InY());
    w.Mouse(WM_LBUTTONDOWN, InX(), InY(), MK_LBUTTON);
    w.Mouse(WM_LBUTTONUP, InX(), InY());
    EXPECT_TRUE(link.Visited());
    EXPECT_EQ(Codes(), (std::vector<WORD>{STN_CLICKED}));
    EXPECT_EQ(OpenedCount(), 1);
    // Even the same address again counts as a new one and clears the flag.
    link.SetUrl(Narrow(probe).c_str());
    EXPECT_FALSE(link.Visited()) << "SetUrl clears the visited flag";
}

// These are the four messages Windows sends for a double click on a window class that accepts
// them. The last release adds neither a notification nor a second opening.
TEST_F(LinkOpen, DoubleClickOpensOnceAndNotifiesClickThenDoubleClick) {
    link.SetUrl(Narrow(probe).c_str());
    w.Mouse(WM_LBUTTONDOWN, InX(), InY(), MK_LBUTTON);
    w.Mouse(WM_LBUTTONUP, InX(), InY());
    w.Mouse(WM_LBUTTONDBLCLK, InX(), InY(), MK_LBUTTON);
    w.Mouse(WM_LBUTTONUP, InX(), InY());
    EXPECT_EQ(Codes(), (std::vector<WORD>{STN_CLICKED, STN_DBLCLK}));
    EXPECT_EQ(OpenedCount(), 1);
}

TEST_F(LinkOpen, AFileUrlWithAFragmentGoesWholeToTheProgramOfItsType) {
    // The page need not exist: the program of its type gets the URL, fragment and escapes as given.
    const char kUrl[] = "file:///C:/Player/Plug-ins/%E9%9F%B3%20guide.zuplinkpage#encoders";
    // The registration has to be in place before the click, since the shell looks up the program
    // by the file's extension.
    zup::test::RegisteredFileType pages(L".zuplinkpage", probe);
    ASSERT_TRUE(pages.Ok());
    link.SetUrl(kUrl);
    w.Mouse(WM_LBUTTONDOWN, InX(), InY(), MK_LBUTTON);
    w.Mouse(WM_LBUTTONUP, InX(), InY());
    EXPECT_TRUE(link.Visited());
    EXPECT_EQ(zup::test::OpenedLines(probe), (std::vector<std::string>{"opened \"" + std::string(kUrl) + "\""}));

    // A type that no program opens: nothing opens, and the link is not marked visited.
    link.SetUrl("file:///C:/Player/guide.zupnoprogram#encoders");
    EXPECT_FALSE(link.OpenUrl());
    EXPECT_FALSE(link.Visited());
    // Still the one opening from the click above.
    EXPECT_EQ(OpenedCount(), 1);
}

// Three ways to fail: no address set yet, a path that does not exist, and an address taken away
// again with null. None of them marks the link visited.
TEST_F(LinkMouse, OpenUrlFailsWithNothingToOpenOrAShellFailure) {
    EXPECT_FALSE(link.OpenUrl());
    link.SetUrl("Z:\\no\\such\\folder\\page.htm");
    EXPECT_FALSE(link.OpenUrl());
    EXPECT_FALSE(link.Visited());
    link.SetUrl(nullptr);
    // Null is handed back as null, not as an empty string.
    EXPECT_EQ(link.Url(), nullptr);
    EXPECT_FALSE(link.OpenUrl());
}

// --- tooltip ---

std::string ToolText(HWND tip, HWND label) {
    // Zeroed, so a tooltip that writes nothing reads as an empty text.
    char text[256] = {};
    TTTOOLINFOA tool{};
    // This size leaves out the last field of the structure, which older versions of the common
    // controls do not know; they reject a larger size.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    // A tooltip finds a tool by its window and id together. The link's tool is registered under
    // the label's parent, with the label's handle as the id, so both must match here.
    tool.hwnd = ::GetParent(label);
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    // TTM_GETTEXT writes the tool's text into this buffer.
    tool.lpszText = text;
    ::SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
    return text;
}

TEST_F(LinkMouse, TooltipShowsTheAddressUnlessItHasATextOfItsOwn) {
    const HWND tip = link.ToolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    link.SetUrl("https://zup-clienc.example/tools.htm");
    EXPECT_EQ(ToolText(tip, w.Label()), "https://zup-clienc.example/tools.htm");
    link.SetToolTipText("Get the encoders");
    // A changed address must not replace the text set just before.
    link.SetUrl("https://zup-clienc.example/other.htm");
    EXPECT_EQ(ToolText(tip, w.Label()), "Get the encoders");
}

// --- painting ---

class LinkPaint : public LinkMouse {
protected:
    // Rows near the bottom of the text cell where an underline lies: the longest run of `color`.
    int WidestRow(const Capture& c, COLORREF color) const {
        // Takes the largest count over all rows, and stays 0 if the colour is nowhere. Letters
        // cover only part of a row while an underline fills almost all of it, which is how the
        // tests tell them apart.
        int best = 0;
        for (int y = 0; y < c.Height(); ++y) best = std::max(best, c.CountInRow(color, y));
        return best;
    }
};

TEST_F(LinkPaint, NormalTextInTheLinkColourOnTheParentsBackground) {
    const Capture c(w.Label());
    ASSERT_GT(c.Width(), 0);
    // The exact number of pixels depends on the font, so a low bound is enough to show that text
    // was drawn in this colour.
    EXPECT_GT(c.Count(link.LinkColor()), 20) << "link colour " << ColorName(link.LinkColor());
    EXPECT_EQ(c.Count(link.HoverColor()), 0);
    // Opposite corners lie outside the letters and must show the parent's colour.
    EXPECT_EQ(ColorName(c.At(0, 0)), ColorName(kParentBackground));
    EXPECT_EQ(ColorName(c.At(c.Width() - 1, c.Height() - 1)), ColorName(kParentBackground));
    EXPECT_LT(WidestRow(c, link.LinkColor()), c.Width() / 2) << "no underline";
}

TEST_F(LinkPaint, HoverUnderlinesInTheHoverColourAndLeavingRestoresIt) {
    w.Mouse(WM_MOUSEMOVE, InX(), InY());
    const Capture hover(w.Label());
    EXPECT_EQ(hover.Count(link.LinkColor()), 0);
    // For a width of 90 the row must hold more than 81 pixels of the hover colour, which letters
    // alone do not reach.
    EXPECT_GT(WidestRow(hover, link.HoverColor()), hover.Width() * 9 / 10) << "an underline as wide as the text";
    w.Mouse(WM_MOUSEMOVE, OutX(), InY());
    const Capture normal(w.Label());
    EXPECT_EQ(normal.Count(link.HoverColor()), 0);
    EXPECT_GT(normal.Count(link.LinkColor()), 20);
}

TEST_F(LinkPaint, VisitedColourAfterASuccessfulOpenUntilTheNextSetUrl) {
    zup::test::TempDir dir(L"zuplink");
    const std::wstring probe = dir / L"page.exe";
    ASSERT_TRUE(zup::test::CopyFileTo(zup::test::BuiltFile(L"ui_open_probe.exe"), probe));
    // The address is passed directly, without SetUrl, and a successful opening still marks the
    // link visited.
    ASSERT_TRUE(link.OpenUrl(Narrow(probe).c_str()));
    const Capture visited(w.Label());
    EXPECT_GT(visited.Count(link.VisitedColor()), 20);
    EXPECT_EQ(visited.Count(link.LinkColor()), 0);
    link.SetUrl("https://zup-clienc.example/tools.htm");
    const Capture again(w.Label());
    EXPECT_EQ(again.Count(link.VisitedColor()), 0);
    zup::test::WaitForChildProcesses();  // the probe, before its folder is removed
}

TEST_F(LinkPaint, DisabledIsEmbossedWithoutLinkColours) {
    ::EnableWindow(w.Label(), FALSE);
    const Capture c(w.Label());
    EXPECT_EQ(c.Count(link.LinkColor()), 0);
    EXPECT_EQ(c.Count(link.HoverColor()), 0);
    // Either system colour counts, since the look of disabled text depends on how the system draws
    // it.
    EXPECT_GT(c.Count(::GetSysColor(COLOR_3DSHADOW)) + c.Count(::GetSysColor(COLOR_GRAYTEXT)), 20);
}

TEST_F(LinkPaint, ColourFromTheRegistryIsWhatIsPainted) {
    RedirectedUserKey user;
    ASSERT_TRUE(user.Ok());
    user.Set("Anchor Color", "12,150,34");
    // The fixture's own link was attached in SetUp, before the registry was redirected, so a
    // second one is attached after the colour is written.
    LinkWindow other(L"Download encoders");
    HyperLinkControl coloured;
    ASSERT_TRUE(coloured.Attach(other.Label()));
    const Capture c(other.Label());
    EXPECT_GT(c.Count(RGB(12, 150, 34)), 20);
    EXPECT_EQ(c.Count(RGB(0, 0, 255)), 0);
}

TEST(LinkFocus, FocusRectangleOnlyWithATabStop) {
    // Zero is the label without a tab stop; both styles go through the same steps.
    for (DWORD style : {DWORD{0}, DWORD{WS_TABSTOP}}) {
        LinkWindow w(L"link", style);
        HyperLinkControl link;
        ASSERT_TRUE(link.Attach(w.Label()));
        ::SetFocus(w.Label());
        // Makes sure that the label really has the focus in both cases, so a missing frame is due
        // to the style and not to the focus being elsewhere.
        ASSERT_EQ(::GetFocus(), w.Label());
        const Capture c(w.Label());
        // The focus frame inverts every other pixel of what lies under it.
        const COLORREF inverted = RGB(255 - GetRValue(kParentBackground), 255 - GetGValue(kParentBackground),
                                      255 - GetBValue(kParentBackground));
        const int frame = c.Count(inverted);
        if (style) EXPECT_GT(frame, 10) << "tab stop: a dotted frame";
        else EXPECT_EQ(frame, 0) << "no tab stop: no frame";
    }
}

}  // namespace

