#include "fonts.h"

#include <QFont>
#include <QWidget>
#include <cmath>

void installFontSubstitutes()
{
    // Liberation Sans and Arimo share Arial's metrics, the closest match to MS
    // Sans Serif; DejaVu Sans descends from Bitstream Vera, drawn like Verdana.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
}

void snapFontsToPixels(QWidget *window)
{
    const auto snap = [](QWidget *widget) {
        QFont font = widget->font();
        if (font.pointSizeF() <= 0)
            return; // inherited a pixel size already
        font.setPixelSize(int(std::lround(font.pointSizeF() * 96.0 / 72.0)));
        widget->setFont(font);
    };
    snap(window);
    for (QWidget *child : window->findChildren<QWidget *>())
        snap(child);
}
