// SPDX-License-Identifier: MIT
// Ends a start-up benchmark program at its first painted frame: prints when
// the window's first paint finished (see stamp.h), so that the driver can
// take exec-to-frame time, then quits.
#pragma once

#include "stamp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdio>

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget *window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // Queued: runs once this paint and the flush that follows it are done.
            QMetaObject::invokeMethod(
                this,
                [] {
                    const std::string stamp = firstFrameStamp();
                    if (stamp.empty())
                        return;
                    std::printf("%s\n", stamp.c_str());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool painted = false;
};
