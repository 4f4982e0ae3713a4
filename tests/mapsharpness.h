// SPDX-License-Identifier: MIT
// How sharp the map is, as the widget and end-to-end tests judge it on
// screens of any density: the sharp colour steps along each device row of
// a stretch of map, against those of the 1x picture itself.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cmath>

namespace mapsharpness {

// A stretch of map with every kind of feature and no control over it: the
// river, blocks, parks, dotted grid lines and the Y labels, in logical pixels.
inline const QRect kMapArea(0, 90, 440, 650);

// `logical` in the device pixels of a screen at `scale`.
inline QRect deviceRect(QRect logical, qreal scale)
{
    return {int(std::ceil(logical.x() * scale)), int(std::ceil(logical.y() * scale)),
            int(std::floor(logical.width() * scale)), int(std::floor(logical.height() * scale))};
}

// Sharp colour steps per device row: neighbours more than 48 apart in some
// channel. Smoothing turns such steps into ramps of smaller ones.
inline double sharpStepsPerRow(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 steps = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x + 1 < rgb.width(); ++x) {
            const QRgb a = row[x], b = row[x + 1];
            if (qAbs(qRed(a) - qRed(b)) > 48 || qAbs(qGreen(a) - qGreen(b)) > 48 ||
                qAbs(qBlue(a) - qBlue(b)) > 48)
                ++steps;
        }
    }
    return double(steps) / rgb.height();
}

// The 1x picture's own stretch of map.
inline QImage standardArea()
{
    return QImage(QStringLiteral(":/map.gif")).convertToFormat(QImage::Format_RGB32).copy(kMapArea);
}

// `deviceImage`, the stretch of map as shown at `scale` in device pixels,
// against the 1x picture at 1x.
inline double sharpness(const QImage &deviceImage)
{
    return sharpStepsPerRow(deviceImage) / sharpStepsPerRow(standardArea());
}

// The same for the 1x picture as a window at `scale` showed it before there
// was another: its texture stretched by Qt's own painting, smoothly.
inline double stretchedSharpness(qreal scale)
{
    const QImage standard(QStringLiteral(":/map.gif"));
    QImage canvas(QSize(668, 853) * scale, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(scale);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRect(0, 0, 668, 853), QBrush(standard));
    painter.end();
    return sharpness(canvas.copy(deviceRect(kMapArea, scale)));
}

// What the map must reach at `scale`: the 2x picture shown at 2 is as sharp
// as the 1x one at 1; scaled down to 1.5 it keeps most of that; at 1.25 it
// must be no blurrier than the 1x picture stretched.
inline double wantedSharpness(qreal scale)
{
    return scale >= 2 ? 0.95 : scale >= 1.5 ? 0.8 : stretchedSharpness(scale);
}

} // namespace mapsharpness
