// SPDX-License-Identifier: MIT
// The map on screens of every density, judged by the pixels the map window
// paints (CTest runs this at QT_SCALE_FACTOR 1, 1.25, 1.5 and 2): at 1 it
// is the 1x picture exactly; above 1 it is as sharp as the picture drawn for
// twice the density makes it, where stretching the 1x picture blurs; and
// its features stay where they are, in logical pixels. With two offscreen
// screens of different densities, the picture follows the window.
#include "mapsharpness.h"
#include "mapwindow.h"
#include "windowtesting.h"

#include <QScreen>
#include <QWindow>
#include <QtTest>

using namespace mapsharpness;
using namespace windowtesting;

namespace {

// `logical` of `image` (of any device pixel ratio), in device pixels.
QImage deviceCrop(const QImage &image, QRect logical)
{
    return image.copy(deviceRect(logical, image.devicePixelRatio()))
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class DensityTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void mapIsSharpAtThisDensity();
    void featuresKeepTheirLogicalPlaces();
    void pictureFollowsTheWindowToAnotherScreen();

private:
    QImage painted() const { return window->grab().toImage(); }

    MapWindow *window = nullptr;
    qreal scale = 1;
};

void DensityTest::init()
{
    window = new MapWindow([](const QString &) {});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    scale = window->devicePixelRatioF();
    if (QGuiApplication::screens().size() == 1) // as CTest asked
        QCOMPARE(scale, qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
}

void DensityTest::cleanup()
{
    closeAllWindows();
}

void DensityTest::mapIsSharpAtThisDensity()
{
    const QImage shown = painted();
    QCOMPARE(shown.devicePixelRatio(), scale);
    QCOMPARE(shown.size(), QSize(qRound(668 * scale), qRound(853 * scale)));
    if (scale == 1) {
        // Exactly the picture, pixel for pixel, as before.
        QCOMPARE(deviceCrop(shown, kMapArea), standardArea());
        return;
    }
    const double now = sharpness(deviceCrop(shown, kMapArea));
    const double stretched = stretchedSharpness(scale);
    qInfo("sharp steps per row against scale 1: %.2f, the 1x picture stretched %.2f", now,
          stretched);
    const double wanted = wantedSharpness(scale);
    QVERIFY2(now >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(now).arg(wanted)));
    if (scale >= 1.5)
        QVERIFY(now > stretched + 0.2);
}

void DensityTest::featuresKeepTheirLogicalPlaces()
{
    // The "PORTLAND" box's dark left border, at logical x = 250 (in the row
    // at y = 24), and the dotted line of world X 1000, at x = 278 (through
    // one of its dots, at y = 60): each the darkest column of its stretch,
    // in logical pixels, whatever the picture's density and smoothing.
    const QImage shown = painted().convertToFormat(QImage::Format_RGB32);
    const auto darkestColumn = [&](int logicalRow, int from, int to) {
        const int y = int((logicalRow + 0.5) * scale);
        int darkest = -1;
        for (int x = int(from * scale); x < int(to * scale); ++x)
            if (darkest < 0 ||
                shown.pixelColor(x, y).lightness() < shown.pixelColor(darkest, y).lightness())
                darkest = x;
        return (darkest + 0.5) / scale;
    };
    const double border = darkestColumn(24, 245, 256);
    QVERIFY2(qAbs(border - 250.5) <= 0.5, qPrintable(QString::number(border)));
    const double grid = darkestColumn(60, 272, 285);
    QVERIFY2(qAbs(grid - 278.5) <= 0.5, qPrintable(QString::number(grid)));
}

void DensityTest::pictureFollowsTheWindowToAnotherScreen()
{
    // Run with the offscreen platform's two screens, at 1 and at 2.
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QScreen *standardScreen = screens[0], *denseScreen = screens[1];
    if (standardScreen->devicePixelRatio() > denseScreen->devicePixelRatio())
        std::swap(standardScreen, denseScreen);
    QCOMPARE(standardScreen->devicePixelRatio(), 1.0);
    QCOMPARE(denseScreen->devicePixelRatio(), 2.0);
    // As the user drags it there: onto the other screen's area.
    const auto moveTo = [this](QScreen *screen) {
        window->move(screen->geometry().topLeft() + QPoint(20, 20));
        QTRY_COMPARE(window->screen(), screen);
        QTRY_COMPARE(window->devicePixelRatioF(), screen->devicePixelRatio());
    };
    const auto pictureDensity = [this] {
        return window->palette().brush(QPalette::Window).texture().devicePixelRatio();
    };
    moveTo(standardScreen);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(pictureDensity(), 1.0);
    const qint64 standard = window->palette().brush(QPalette::Window).texture().cacheKey();

    moveTo(denseScreen);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(pictureDensity(), 2.0);
    QVERIFY(sharpness(deviceCrop(painted(), kMapArea)) >= wantedSharpness(2));

    // And back: the layout's own picture again, not a copy of it.
    moveTo(standardScreen);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(window->palette().brush(QPalette::Window).texture().cacheKey(), standard);
}

QTEST_MAIN(DensityTest)
#include "tst_density.moc"
