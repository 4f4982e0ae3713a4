// SPDX-License-Identifier: MIT
#include "launch.h"

#include "platform.h"

#include <QApplication>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QScreen>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previousHandler = nullptr;
// What Qt says while it opens the desktop waits here: on success it is
// passed on as it came, on failure only the program's own message is shown.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> *heldMessages = nullptr;

void watchDesktopStart(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        heldMessages->append({type, QByteArray(context.category), message});
        return;
    }
    const QByteArray text = noDesktopMessage(qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    std::_Exit(1); // Qt would abort next
}

// Room for a window's frame (the build's KORVATH_FRAME_ALLOWANCE says why
// this much; the page keeps the same).
constexpr QSize frameAllowance(KORVATH_FRAME_ALLOWANCE);

} // namespace

void prepareDesktop()
{
    const QByteArray userChoice = qgetenv("QT_QPA_PLATFORM");
    if (!userChoice.isEmpty())
        return; // the user's platform, with Qt's own handling
    if (const QByteArray platform =
            preferredPlatform(userChoice, qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                              qgetenv("XDG_SESSION_TYPE"));
        !platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    heldMessages = new QList<HeldMessage>;
    previousHandler = qInstallMessageHandler(watchDesktopStart);
}

void desktopReady()
{
    if (heldMessages) {
        qInstallMessageHandler(previousHandler);
        for (const HeldMessage &message : std::as_const(*heldMessages))
            previousHandler(message.type,
                            QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
                            message.text);
        delete heldMessages;
        heldMessages = nullptr;
    }
    QGuiApplication::setApplicationName(QStringLiteral(KORVATH_WINDOW_CLASS));
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVATH_APP_ID));
}

double fittingScale(QSize available, QSize window, QSize frame)
{
    if (window.isEmpty() || available.isEmpty())
        return 1;
    // A pixel short is rounding, not a screen too small.
    const double scale =
        std::min(double(available.width() + 1 - frame.width()) / window.width(),
                 double(available.height() + 1 - frame.height()) / window.height());
    if (scale >= 1)
        return 1;
    return std::max(0.1, std::floor(scale * 100) / 100);
}

bool paintsBelowScaleOne()
{
    // Four device pixels at a ratio of 0.5 are eight logical ones: a
    // painter that takes the ratio as it is fills device pixel (1, 1) for
    // the logical (2, 2); one that rounds it up to 1 fills (2, 2) instead.
    QImage probe(4, 4, QImage::Format_RGB32);
    probe.fill(Qt::white);
    probe.setDevicePixelRatio(0.5);
    {
        QPainter painter(&probe);
        painter.fillRect(QRect(2, 2, 2, 2), Qt::black);
    }
    return probe.pixel(1, 1) == qRgb(0, 0, 0);
}

double screenScaleFor(QSize available, QSize windowSize)
{
    const double scale = fittingScale(available, windowSize, frameAllowance);
    if (scale >= 1)
        return 1;
    // Qt before 6.7 (Debian 12's 6.4, unpatched) paints at scale 1 on a
    // window scaled below it: the window's background would be drawn, and
    // its boxes, labels and button cut to slivers. There a short screen
    // keeps the window at scale 1, as a program that does not fit would.
    // (Asked only of a short screen: a start at scale 1 paints nothing
    // before its window.)
    static const bool paintsBelowOne = paintsBelowScaleOne();
    return paintsBelowOne ? scale : 1;
}

void fitScreensTo(QSize windowSize)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ||
        qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"))
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const double scale = screenScaleFor(screen->availableGeometry().size(), windowSize);
    if (scale >= 1)
        return;
    // The whole program's scale, as QT_SCALE_FACTOR would set it: the
    // window keeps its layout and the numbers their logical pixels, and
    // Qt draws it, the map too, for the density it ends up at.
    QHighDpiScaling::setGlobalFactor(scale);
}
