// SPDX-License-Identifier: MIT
// Whether the map window's controls are drawn where its layout puts them on
// a screen at some scale, as the end-to-end tests see the window: a Qt that
// paints at the wrong scale still draws the window's background, but the
// labels, boxes and button land elsewhere or are cut away.
#pragma once

#include "korvath_facts.h"
#include "mapsharpness.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>

namespace controlsdrawn {

// The darkest and the lightest pixel of `image`, as HSL lightness (0 to 1).
inline double darkest(const QImage &image)
{
    double level = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            level = qMin(level, QColor(image.pixel(x, y)).lightnessF());
    return level;
}

inline double lightest(const QImage &image)
{
    double level = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            level = qMax(level, QColor(image.pixel(x, y)).lightnessF());
    return level;
}

// `grab` gives the window's own pixels in a rectangle of its device pixels.
// Returns what is not drawn, or nothing when all is.
inline QString missing(const std::function<QImage(QRect)> &grab, qreal scale)
{
    struct Control {
        const char *name;
        QRect logical; // in the window's layout
        bool hasText;  // else a frame around an empty box
    };
    const Control controls[] = {{"the label \"X:\"", facts::xLabel, true},
                                {"the X box", facts::xBox, false},
                                {"the button \"About\"", facts::aboutButton, true}};
    QStringList missing;
    for (const Control &control : controls) {
        const QImage shown = grab(mapsharpness::deviceRect(control.logical, scale));
        if (shown.isNull()) {
            missing << QStringLiteral("%1 (no picture)").arg(QLatin1String(control.name));
            continue;
        }
        const double low = darkest(shown), high = lightest(shown);
        // Text is near black; a box's frame stands out of its white inside.
        if (control.hasText ? low > 0.3 : high - low < 0.1)
            missing << QStringLiteral("%1 (lightness %2 to %3)")
                           .arg(QLatin1String(control.name))
                           .arg(low, 0, 'f', 2)
                           .arg(high, 0, 'f', 2);
    }
    return missing.join(QStringLiteral(", "));
}

} // namespace controlsdrawn
