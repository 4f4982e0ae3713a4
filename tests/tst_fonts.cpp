// SPDX-License-Identifier: MIT
// Which installed family draws each font the layouts name, on the machines
// Korvath meets: Windows with its own fonts (MS Sans Serif there being a
// bitmap font), Wine, and Linux with or without the packaged stand-ins.
#include "fonts.h"

#include <QSet>
#include <QtTest>

// Feeds fonts::familyFor made-up lists of fonts, so the outcome does not depend on what the
// machine running the test has installed. Each row gives the family asked for, the installed
// families, those of them that are bitmap fonts, and the name expected back. Qt Test fills the
// table through familyFor_data(), then runs familyFor() once per row. The columns are fetched by
// name and type, so a change to one must be made in both methods.
class FontsTest : public QObject {
    Q_OBJECT

private slots:
    void familyFor_data();
    void familyFor();
};

void FontsTest::familyFor_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("bitmapOnly");
    QTest::addColumn<QString>("chosen");

    const QString msSans = QStringLiteral("MS Sans Serif");
    const QString verdana = QStringLiteral("Verdana");
    const QString microsoftSans = QStringLiteral("Microsoft Sans Serif");
    const QString liberation = QStringLiteral("Liberation Sans");
    const QString dejaVu = QStringLiteral("DejaVu Sans");
    const QString arimo = QStringLiteral("Arimo");

    QTest::newRow("Windows: Verdana itself")
        << verdana << QStringList{msSans, microsoftSans, verdana} << QStringList{msSans} << verdana;
    QTest::newRow("Windows: MS Sans Serif, a bitmap font, as its TrueType successor")
        << msSans << QStringList{msSans, microsoftSans, verdana} << QStringList{msSans}
        << microsoftSans;
    // The successor is installed here too: it replaces only a bitmap MS Sans Serif.
    QTest::newRow("a scalable MS Sans Serif itself")
        << msSans << QStringList{msSans, microsoftSans, liberation} << QStringList{} << msSans;
    QTest::newRow("Wine: bitmap MS Sans Serif, no successor, Liberation Sans")
        << msSans << QStringList{msSans, liberation, dejaVu} << QStringList{msSans} << liberation;
    QTest::newRow("Wine: no Verdana, DejaVu Sans")
        << verdana << QStringList{QStringLiteral("Tahoma"), liberation, dejaVu} << QStringList{}
        << dejaVu;
    QTest::newRow("Linux: Liberation Sans before DejaVu Sans")
        << msSans << QStringList{dejaVu, liberation} << QStringList{} << liberation;
    QTest::newRow("Linux: Arimo where Liberation Sans is missing")
        << msSans << QStringList{dejaVu, arimo} << QStringList{} << arimo;
    QTest::newRow("Linux: Verdana falls back to Liberation Sans without DejaVu")
        << verdana << QStringList{liberation} << QStringList{} << liberation;
    QTest::newRow("no stand-in installed: the layout's name, for Qt's fallback")
        << msSans << QStringList{QStringLiteral("Noto Sans")} << QStringList{} << msSans;
    QTest::newRow("a family without stand-ins is kept")
        << QStringLiteral("Courier") << QStringList{liberation} << QStringList{}
        << QStringLiteral("Courier");
    // The answer keeps the spelling asked for, "Verdana", not the installed "VERDANA".
    QTest::newRow("installed names match in any case")
        << verdana << QStringList{QStringLiteral("VERDANA"), dejaVu} << QStringList{} << verdana;
}

void FontsTest::familyFor()
{
    QFETCH(QString, family);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, bitmapOnly);
    QFETCH(QString, chosen);

    // A name missing from bitmapOnly counts as scalable, so an empty list makes every family
    // scalable.
    const QSet<QString> bitmaps(bitmapOnly.cbegin(), bitmapOnly.cend());
    QCOMPARE(fonts::familyFor(family, installed,
                              [&bitmaps](const QString &name) { return !bitmaps.contains(name); }),
             chosen);
}

QTEST_GUILESS_MAIN(FontsTest)
#include "tst_fonts.moc"
