// SPDX-License-Identifier: MIT
#include "failurereport.h"

#include <QMessageBox>

void showFailure(QWidget *parent, const QString &message)
{
    // Waits in a nested event loop, so the windows keep repainting.
    QMessageBox::critical(parent, QStringLiteral("Korvath"), message);
}
