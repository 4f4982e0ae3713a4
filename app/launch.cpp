// SPDX-License-Identifier: MIT
#include "launch.h"

#include "platform.h"

#include <QApplication>
#include <QList>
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
