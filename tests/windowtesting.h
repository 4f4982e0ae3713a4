// SPDX-License-Identifier: MIT
// Helpers shared by the widget tests: pointer input through Qt's own routing
// (the window system entry, so Qt picks the widget under the pointer and
// keeps the implicit grab exactly as it does for a user), and a clean slate
// between test functions.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtTest>

// Exported by Qt GUI for QtTest's own pointer functions.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace windowtesting {

// QTest treats QPoint(0, 0) as "the window's centre" and takes whole pixels
// only, so the pointer is driven through the window system entry QTest
// itself uses: any position, fractional ones included, routed by Qt to the
// widget under the pointer or to the one holding the implicit grab.
inline Qt::MouseButtons &heldButtons()
{
    static Qt::MouseButtons held;
    return held;
}

// Delivers at once; what the event leaves for later (the repaint) waits for
// the next pass of the event loop.
inline void deliverMouseEvent(QWidget *window, QPointF position, Qt::MouseButton button,
                              QEvent::Type type)
{
    static int timestamp = 0;
    timestamp += 1000; // never close enough together to make a double click
    QWindow *handle = window->windowHandle();
    qt_handleMouseEvent(handle, position, handle->mapToGlobal(position), heldButtons(), button,
                        type, Qt::NoModifier, timestamp);
}

inline void mouseEvent(QWidget *window, QPointF position, Qt::MouseButton button, QEvent::Type type)
{
    deliverMouseEvent(window, position, button, type);
    QCoreApplication::processEvents();
}

inline void moveTo(QWidget *window, QPointF position)
{
    mouseEvent(window, position, Qt::NoButton, QEvent::MouseMove);
}

inline void press(QWidget *window, QPointF position)
{
    heldButtons() |= Qt::LeftButton;
    mouseEvent(window, position, Qt::LeftButton, QEvent::MouseButtonPress);
}

inline void release(QWidget *window, QPointF position)
{
    heldButtons() &= ~Qt::LeftButton;
    mouseEvent(window, position, Qt::LeftButton, QEvent::MouseButtonRelease);
}

inline void click(QWidget *window, QPointF position)
{
    press(window, position);
    release(window, position);
}

// Position of `child` in its window's coordinates, at its centre.
inline QPoint centreOf(const QWidget *child)
{
    return child->mapTo(child->window(), child->rect().center());
}

// Closes every window and lets Qt delete them, so that no test sees the
// windows of another.
inline void closeAllWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the next modal message box, returning its text through `text`.
inline void answerNextMessageBox(QString *text, int attempts = 500)
{
    QTimer::singleShot(10, qApp, [text, attempts] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box) {
            *text = box->text();
            box->accept();
        } else if (attempts > 0) {
            answerNextMessageBox(text, attempts - 1); // not shown yet
        }
    });
}

} // namespace windowtesting
