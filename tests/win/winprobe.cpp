// SPDX-License-Identifier: MIT
// Tells what Windows itself knows of the top-level windows with a given
// title, one line each:
//
//   style=0x... exstyle=0x... window=LEFT,TOP,RIGHT,BOTTOM
//   client=LEFT,TOP,WIDTH,HEIGHT visible=0|1 owner=0|1 class=NAME
//
// with the rectangles on the screen, in physical pixels. Exits 1 when no
// window has that title. Usage: winprobe TITLE
#include "utf8.h"

#include <cstdio>
#include <string>
#include <windows.h>

namespace {

struct Search {
    std::wstring title;
    int found = 0;
};

BOOL CALLBACK report(HWND window, LPARAM context)
{
    auto *search = reinterpret_cast<Search *>(context);
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    if (search->title != title)
        return TRUE;
    ++search->found;
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    char className[256] = {};
    GetClassNameA(window, className, sizeof className);
    std::printf("style=0x%08lx exstyle=0x%08lx window=%ld,%ld,%ld,%ld client=%ld,%ld,%ld,%ld "
                "visible=%d owner=%d class=%s\n",
                static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)), outer.left,
                outer.top, outer.right, outer.bottom, origin.x, origin.y, client.right,
                client.bottom, IsWindowVisible(window) ? 1 : 0, GetWindow(window, GW_OWNER) ? 1 : 0,
                className);
    return TRUE;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: winprobe TITLE\n");
        return 2;
    }
    // Rectangles in physical pixels, whatever the screen's scale.
    SetProcessDPIAware();
    Search search{widen(argv[1])};
    EnumWindows(report, reinterpret_cast<LPARAM>(&search));
    return search.found > 0 ? 0 : 1;
}
