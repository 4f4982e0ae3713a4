// SPDX-License-Identifier: MIT
#include "fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QWidget>
#include <cmath>

namespace {

QStringList standInsFor(const QString &family)
{
    if (family == QLatin1String("MS Sans Serif"))
        return {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")};
    if (family == QLatin1String("Verdana"))
        return {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    return {};
}

QString installedFamily(const QString &family)
{
    static const QStringList installed = QFontDatabase::families();
    return fonts::familyFor(family, installed, [](const QString &name) {
        return QFontDatabase::isSmoothlyScalable(name);
    });
}

} // namespace

QString fonts::familyFor(const QString &family, const QStringList &installed,
                         const std::function<bool(const QString &)> &scalesSmoothly)
{
    if (installed.contains(family, Qt::CaseInsensitive) && scalesSmoothly(family))
        return family;
    for (const QString &standIn : standInsFor(family))
        if (installed.contains(standIn, Qt::CaseInsensitive))
            return standIn;
    return family;
}

bool adaptLayoutFont(QWidget *widget)
{
    const QFont inherited = widget->font();
    QFont font = inherited;
    if (const QStringList families = font.families(); !families.isEmpty())
        font.setFamilies({installedFamily(families.first())});
    if (font.pointSizeF() > 0)
        font.setPixelSize(int(std::lround(font.pointSizeF() * 96.0 / 72.0)));
    if (font == inherited)
        return false;
    widget->setFont(font);
    return true;
}

void adaptLayoutFonts(QWidget *window)
{
    adaptLayoutFont(window);
    for (QWidget *child : window->findChildren<QWidget *>())
        adaptLayoutFont(child);
}
