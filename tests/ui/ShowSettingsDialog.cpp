// Opens the settings dialog of zup_clienc.dll (beside this program) for a picture: prints the
// dialog's screen rectangle as WIDTHxHEIGHT+X+Y, keeps it open until the file named by the first
// argument exists (at most a minute), then cancels it. Used by scripts/screenshots.
#include "DialogDriver.h"

#include <commctrl.h>

#include <cstdio>

using namespace zup;

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ui_show_dialog DONE-FILE\n");
        return 2;
    }
    INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&init);
    zup::test::LoadedAddIn addIn;
    if (!addIn.Loaded()) {
        std::fprintf(stderr, "cannot load zup_clienc.dll\n");
        return 1;
    }
    // A guide beside the add-in, as the release archive installs it: the link shows enabled.
    zup::test::WriteFileBytes(addIn.File(L"user-guide.html"), "<html></html>");
    zup::test::RunningDialog dialog(addIn.Class());
    if (!dialog.Window()) {
        std::fprintf(stderr, "the dialog did not show\n");
        return 1;
    }
    ::SetWindowPos(dialog.Window(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    ::RedrawWindow(dialog.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    ::GetWindowRect(dialog.Window(), &r);
    std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    std::fflush(stdout);
    for (int i = 0; i < 600 && !zup::test::FileExists(argv[1]); ++i) ::Sleep(100);
    dialog.Cancel();
    return 0;
}
