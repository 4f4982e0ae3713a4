// SPDX-License-Identifier: MIT
// In the browser the page's one event loop is the browser's own: a message
// box that waited in exec() would never return there. The box is shown
// instead, modal to the whole program as on the desktop (open() would make
// it modal to its parent window alone, and leave the map clickable), and
// deletes itself when the user closes it. The browser answers each click's
// copy in its own time, so a failure can come while a box is up: it is told
// in that box, never in a second one stacked on it.
#include "failurereport.h"

#include <QMessageBox>
#include <QPointer>

void showFailure(QWidget *parent, const QString &message)
{
    static QPointer<QMessageBox> shown;
    if (shown) {
        shown->setText(message);
        shown->raise();
        shown->activateWindow();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Korvath"), message,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    shown = box;
}
