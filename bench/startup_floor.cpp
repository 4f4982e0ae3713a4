// SPDX-License-Identifier: MIT
// What Qt Widgets needs for the same first frame, laid out by plain Qt code
// and nothing of Korvath's: one tool window of the map window's fixed size
// (which the build reads from its layout), the kind Korvath's map window
// is, painting the same GIF picture, with what the map window draws over
// it in the same places, texts and fonts: the three labels, the three
// boxes, the button and the hint. Text is drawn as Korvath draws it, so
// the cost of Qt's fonts and text layout is the floor's too. (The kind of
// window matters under Wine, which takes about 200 ms longer to show an
// ordinary top-level window than a tool window; on X11 it makes no
// measurable difference.)
#include "firstpaint.h"
#include "floormap.h"
#include "korvath_facts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

QFont font(const QString &family, int points, bool bold = false)
{
    QFont font(family, points);
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void label(QWidget *window, const QString &text, const QRect &place, const QFont &font)
{
    auto *label = new QLabel(text, window);
    label->setGeometry(place);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    auto *window = new QWidget(nullptr, Qt::Tool);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QLatin1String(facts::mapTitle));
    window->setFixedSize(facts::mapSize);
    window->setFont(font(QStringLiteral("MS Sans Serif"), 8));
    QPalette palette = window->palette();
    palette.setBrush(QPalette::Window, QBrush(floorMapPicture()));
    window->setPalette(palette);

    const QString sansSerif = QStringLiteral("MS Sans Serif");
    const QString verdana = QStringLiteral("Verdana");
    label(window, QStringLiteral("X:"), facts::xLabel, font(sansSerif, 12, true));
    label(window, QStringLiteral("Y:"), facts::yLabel, font(sansSerif, 10, true));
    label(window, QStringLiteral("X, Y:"), facts::pairLabel, font(sansSerif, 12, true));
    label(window, QStringLiteral("Klick on the map to copy (x,y) to the clipboard."),
          facts::hintLabel, font(verdana, 8));
    for (const QRect &place : {facts::xBox, facts::yBox, facts::pairBox}) {
        auto *box = new QLineEdit(window);
        box->setGeometry(place);
        box->setReadOnly(true);
    }
    auto *about = new QPushButton(QStringLiteral("About"), window);
    about->setGeometry(facts::aboutButton);
    about->setFont(font(verdana, 8));

    new FirstPaint(window);
    window->show();
    return QApplication::exec();
}
