// SPDX-License-Identifier: MIT
// A long session at the map: a million pointer motions through Qt's event
// routing, across the whole map and beyond its edges, with clicks between
// them. Memory must settle, no message may appear, and the boxes must end
// with the texts of the last position.
#include "coordinates.h"
#include "mapwindow.h"
#include "windowtesting.h"
#include "worked.h"

#include <QLineEdit>
#include <QLocale>
#include <QtTest>
#include <cmath>
#include <fstream>

using namespace windowtesting;

namespace {

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A path over the client area and 100 px past each edge, never repeating
// exactly, at the fractional positions a scaled screen delivers.
QPointF pathPoint(int i)
{
    const double t = i * 0.001;
    return {334.0 + 434.0 * std::sin(t * 1.7), 426.5 + 526.5 * std::sin(t * 2.3 + 0.5)};
}

} // namespace

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void millionMotions();
};

void SoakTest::millionMotions()
{
    int copies = 0;
    auto *window = new MapWindow([&copies](const QString &text) {
        writeToSystemClipboard(text);
        ++copies;
    });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // A failed copy would show a modal message: count and dismiss any.
    int messages = 0;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&messages] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            ++messages;
            modal->close();
        }
    });
    watcher.start(50);

    int clicks = 0;
    const auto session = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            // A fast hand moves the pointer several times a frame; the event
            // loop repaints once for all of them.
            deliverMouseEvent(window, pathPoint(i), Qt::NoButton, QEvent::MouseMove);
            if (i % 16 == 0)
                QCoreApplication::processEvents();
            if (i % 10000 == 5000) {
                const QPointF onMap(200.5 + (i / 10000) % 200, 600.25);
                moveTo(window, onMap);
                click(window, onMap);
                ++clicks;
            }
        }
    };
    constexpr int warmUp = 100000, motions = 1000000;
    session(0, warmUp);
    const long before = residentKiB();
    session(warmUp, warmUp + motions);
    const long growth = residentKiB() - before;
    qInfo("resident memory grew by %ld KiB over %d motions and %d clicks", growth, motions, clicks);

    QVERIFY2(growth < 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth)));
    QCOMPARE(messages, 0);
    QCOMPARE(copies, clicks);

    // And after all that, the boxes still tell a point exactly (in the point
    // locale the test runs in).
    const worked::Answer &point = worked::at("a point just below zero");
    moveTo(window, point.position());
    QCoreApplication::processEvents();
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("x1"))->text(), point.xText(false));
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("y1"))->text(), point.yText(false));
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("xy"))->text(), point.pair(false));
    delete window;
}

QTEST_MAIN(SoakTest)
#include "tst_soak.moc"
