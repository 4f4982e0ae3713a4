// SPDX-License-Identifier: MIT
// Both windows under the desktop's palettes, light, dark and high-contrast,
// judged by the pixels they paint: texts on a fixed light background (the
// map picture, the " X" box's grey) stay dark, and everything with a
// background of the desktop's own follows the desktop.
#include "aboutwindow.h"
#include "controlsdrawn.h"
#include "mapwindow.h"
#include "windowtesting.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

using namespace windowtesting;

namespace {

QPalette paletteOf(QColor window, QColor text, QColor base)
{
    QPalette palette(window);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Button, window);
    }
    return palette;
}

} // namespace

class PalettesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void textsOnFixedBackgroundsStayDark_data();
    void textsOnFixedBackgroundsStayDark();

private:
    QPalette standard;
};

void PalettesTest::init()
{
    standard = QApplication::style()->standardPalette();
}

void PalettesTest::cleanup()
{
    closeAllWindows();
    QApplication::setPalette(standard);
}

void PalettesTest::textsOnFixedBackgroundsStayDark_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QApplication::style()->standardPalette();
    // Breeze Dark's and qt6ct's "darker" kind: light texts on dark faces.
    QTest::newRow("dark") << paletteOf(QColor(49, 54, 59), QColor(239, 240, 241),
                                       QColor(35, 38, 41));
    QTest::newRow("high contrast, white on black") << paletteOf(Qt::black, Qt::white, Qt::black);
}

void PalettesTest::textsOnFixedBackgroundsStayDark()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette); // as a platform theme does, before any window

    auto *map = new MapWindow([](const QString &) {});
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map));
    const QImage painted = map->grab().toImage();
    for (const char *name : {"Label1", "Label2", "Label4", "Label5"}) {
        const QRect area = map->findChild<QLabel *>(QLatin1String(name))->geometry();
        // Darker than the map's own darkest lines (its grid is at 0.37).
        QVERIFY2(controlsdrawn::darkest(painted.copy(area)) < 0.2, name);
    }
    // The boxes and the button keep the desktop's colours.
    for (const char *name : {"x1", "y1", "xy"}) {
        const QRect area = map->findChild<QLineEdit *>(QLatin1String(name))->geometry();
        QCOMPARE(QColor(painted.pixel(area.center())), palette.color(QPalette::Base));
    }
    const QPushButton *about = map->findChild<QPushButton *>(QStringLiteral("Command1"));
    QCOMPARE(about->palette().color(QPalette::ButtonText), palette.color(QPalette::ButtonText));

    AboutWindow window(QPoint(0, 0));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage face = window.grab().toImage();
    const QLabel *closeBox = window.findChild<QLabel *>(QStringLiteral("Label1"));
    const QRect inside = closeBox->geometry().adjusted(1, 1, -1, -1); // within its border
    QCOMPARE(QColor(face.pixel(inside.topLeft())), QColor(224, 224, 224));
    QVERIFY2(controlsdrawn::darkest(face.copy(inside)) < 0.2, "the \" X\" on its grey");
    // The face and the other texts are the desktop's.
    QCOMPARE(QColor(face.pixel(200, 12)), palette.color(QPalette::Window));
    const QRect name = window.findChild<QLabel *>(QStringLiteral("Label2"))->geometry();
    const QColor text = palette.color(QPalette::WindowText);
    bool textInItsColour = false;
    for (int x = name.left(); x < name.left() + 80 && !textInItsColour; ++x)
        for (int y = name.top(); y <= name.bottom() && !textInItsColour; ++y)
            textInItsColour = QColor(face.pixel(x, y)) == text;
    QVERIFY2(textInItsColour, "the program's name in the desktop's text colour");
}

QTEST_MAIN(PalettesTest)
#include "tst_palettes.moc"
