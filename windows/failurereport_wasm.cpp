// SPDX-License-Identifier: MIT
// In the browser the page's one event loop is the browser's own: a message
// box that waited in exec() would never return there. The box is opened
// instead, modal all the same, and deletes itself when the user closes it.
#include "failurereport.h"

#include <QMessageBox>

void showFailure(QWidget *parent, const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Korvath"), message,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->open();
}
