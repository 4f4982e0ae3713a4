// SPDX-License-Identifier: MIT
#include "lifetime.h"

#include <QApplication>
#include <QWidget>

void keepRunningWhileOpen(QWidget *window)
{
    static int open = 0;
    QApplication::setQuitOnLastWindowClosed(false);
    window->setAttribute(Qt::WA_DeleteOnClose);
    ++open;
    QObject::connect(window, &QObject::destroyed, qApp, [] {
        if (--open == 0)
            QCoreApplication::quit(); // exec() then returns 0
    });
}
