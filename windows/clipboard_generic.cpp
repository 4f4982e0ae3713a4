// SPDX-License-Identifier: MIT
#include "clipboard.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace {

// How long a copy that did not take is tried again before it is reported:
// longer than a clipboard-history tool keeps the clipboard open, short
// enough that a clipboard held for good is soon reported.
constexpr int kRetryMs = 1000;

bool tookText(const QClipboard *clipboard, const QString &text)
{
    const QMimeData *now = clipboard->mimeData(QClipboard::Clipboard);
    return now && now->hasText() && now->text() == text;
}

} // namespace

void writeToSystemClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QDeadlineTimer deadline(kRetryMs);
    for (;;) {
        auto *data = new QMimeData; // the clipboard takes ownership
        data->setText(text);
        clipboard->setMimeData(data, QClipboard::Clipboard);

        // Setting cannot report failure: on X11 another program may refuse us
        // the selection or take it at once, and on Windows the clipboard may
        // be open in another program (clipboard-history tools open it at each
        // change, and Wine's bridge to X11 does). Reading back asks who owns it.
        if (tookText(clipboard, text))
            return;
        if (deadline.hasExpired())
            throw ClipboardError("Could not copy to the clipboard: another program is holding it. "
                                 "Please click the map again.");
        // The program that has it open may be waiting for this one to hand
        // over its last copy's text, which takes this thread's messages: a
        // pause that answers them. The user's input waits, so that no click
        // starts another copy meanwhile.
        QEventLoop pause;
        QTimer::singleShot(50, &pause, &QEventLoop::quit);
        pause.exec(QEventLoop::ExcludeUserInputEvents);
    }
}
