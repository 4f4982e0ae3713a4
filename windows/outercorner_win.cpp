// SPDX-License-Identifier: MIT
// Windows 10 and 11 give each framed window invisible borders, which
// GetWindowRect counts and Qt estimates for its frameGeometry(); only the
// desktop compositor knows where the visible frame begins. Without the
// compositor (Wine, say) the window rectangle is what is drawn.
#include "outercorner.h"

#include <QWidget>
#include <dwmapi.h>
#include <windows.h>

QPoint outerTopLeft(const QWidget *window)
{
    const auto handle = reinterpret_cast<HWND>(window->winId());
    RECT visible{};
    if (FAILED(
            DwmGetWindowAttribute(handle, DWMWA_EXTENDED_FRAME_BOUNDS, &visible, sizeof visible)) &&
        !GetWindowRect(handle, &visible))
        return window->frameGeometry().topLeft();
    // Both corners in physical pixels: their distance, scaled to Qt's
    // logical pixels, from the client area that Qt places exactly.
    POINT client{0, 0};
    ClientToScreen(handle, &client);
    const qreal scale = window->devicePixelRatioF();
    const QPoint offset(qRound((client.x - visible.left) / scale),
                        qRound((client.y - visible.top) / scale));
    return window->mapToGlobal(QPoint(0, 0)) - offset;
}
