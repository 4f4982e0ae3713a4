// SPDX-License-Identifier: MIT
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void writeToSystemClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto *data = new QMimeData; // the clipboard takes ownership
    data->setText(text);
    clipboard->setMimeData(data, QClipboard::Clipboard);

    // Setting cannot report failure: on X11 another program may refuse us the
    // selection or take it at once. Reading back asks the server who owns it.
    const QMimeData *now = clipboard->mimeData(QClipboard::Clipboard);
    if (!now || !now->hasText() || now->text() != text)
        throw ClipboardError("Could not copy to the clipboard: another program is holding it. "
                             "Please click the map again.");
}
