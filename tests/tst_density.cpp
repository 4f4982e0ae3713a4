// SPDX-License-Identifier: MIT
// The map on screens of every density, judged by the pixels the map window
// paints (CTest runs this at QT_SCALE_FACTOR 1, 1.25, 1.5 and 2): at 1 it
// is the 1x picture exactly; above 1 it is as sharp as the picture drawn for
// twice the density makes it, where stretching the 1x picture blurs; and
// its features stay where they are, in logical pixels. With two offscreen
// screens of different densities, the picture follows the window.
#include "mapwindow.h"
#include "windowtesting.h"

#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <cmath>

using namespace windowtesting;

namespace {

// A stretch of map with every kind of feature and no control over it: the
// river, blocks, parks, dotted grid lines and the Y labels, in logical pixels.
const QRect kMapArea(0, 90, 440, 650);

// Sharp colour steps per device row: neighbours more than 48 apart in some
// channel. Smoothing turns such steps into ramps of smaller ones.
double sharpStepsPerRow(const QImage &image)
{
    qint64 steps = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x + 1 < image.width(); ++x) {
            const QRgb a = row[x], b = row[x + 1];
            if (qAbs(qRed(a) - qRed(b)) > 48 || qAbs(qGreen(a) - qGreen(b)) > 48 ||
                qAbs(qBlue(a) - qBlue(b)) > 48)
                ++steps;
        }
    }
    return double(steps) / image.height();
}

// `logical` of `image` (of any device pixel ratio), in device pixels.
QImage deviceCrop(const QImage &image, QRect logical)
{
    const qreal scale = image.devicePixelRatio();
    const QRect device(int(std::ceil(logical.x() * scale)), int(std::ceil(logical.y() * scale)),
                       int(std::floor(logical.width() * scale)),
                       int(std::floor(logical.height() * scale)));
    return image.copy(device).convertToFormat(QImage::Format_RGB32);
}

// The 1x picture as a window of `scale` showed it before there was another:
// its texture stretched to the screen's pixels by Qt's own painting.
QImage stretchedStandard(qreal scale)
{
    const QPixmap standard(QStringLiteral(":/map.gif"));
    QImage canvas(QSize(668, 853) * scale, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(scale);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRect(0, 0, 668, 853), QBrush(standard));
    painter.end();
    return canvas;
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
    const QImage standard =
        QImage(QStringLiteral(":/map.gif")).convertToFormat(QImage::Format_RGB32);
    if (scale == 1) {
        // Exactly the picture, pixel for pixel, as before.
        QCOMPARE(deviceCrop(shown, kMapArea), standard.copy(kMapArea));
        return;
    }
    const double atOne = sharpStepsPerRow(standard.copy(kMapArea));
    const double now = sharpStepsPerRow(deviceCrop(shown, kMapArea)) / atOne;
    const double stretched =
        sharpStepsPerRow(deviceCrop(stretchedStandard(scale), kMapArea)) / atOne;
    qInfo("sharp steps per row against scale 1: %.2f, the 1x picture stretched %.2f", now,
          stretched);
    // Twice the density shown at 2 is as sharp as 1x at 1; scaled down to
    // 1.5 it keeps most of that; at 1.25 it is no blurrier than stretching.
    const double wanted = scale >= 2 ? 0.95 : scale >= 1.5 ? 0.8 : stretched;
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
    const auto pictureDensity = [this] {
        return window->palette().brush(QPalette::Window).texture().devicePixelRatio();
    };
    window->windowHandle()->setScreen(standardScreen);
    QTRY_COMPARE(window->devicePixelRatioF(), 1.0);
    QCOMPARE(pictureDensity(), 1.0);
    const qint64 standard = window->palette().brush(QPalette::Window).texture().cacheKey();

    window->windowHandle()->setScreen(denseScreen);
    QTRY_COMPARE(window->devicePixelRatioF(), 2.0);
    QCOMPARE(pictureDensity(), 2.0);
    const QImage standardImage =
        QImage(QStringLiteral(":/map.gif")).convertToFormat(QImage::Format_RGB32);
    QVERIFY(sharpStepsPerRow(deviceCrop(painted(), kMapArea)) /
                sharpStepsPerRow(standardImage.copy(kMapArea)) >=
            0.95);

    // And back: the layout's own picture again, not a copy of it.
    window->windowHandle()->setScreen(standardScreen);
    QTRY_COMPARE(window->devicePixelRatioF(), 1.0);
    QCOMPARE(window->palette().brush(QPalette::Window).texture().cacheKey(), standard);
}

QTEST_MAIN(DensityTest)
#include "tst_density.moc"
