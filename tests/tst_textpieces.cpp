// SPDX-License-Identifier: MIT
// The pieces of a box's text that a screen reader's text queries get: by
// character, word, sentence and line, at, before and after an offset.
#include "textpieces.h"
#include "worked.h"

#include <QtTest>

using accessibility::Piece;

class TextPiecesTest : public QObject {
    Q_OBJECT

private slots:
    void textPiece_data();
    void textPiece();
};

void TextPiecesTest::textPiece_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary"); // QAccessible::TextBoundaryType
    QTest::addColumn<int>("piece");    // Piece
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const int at = int(Piece::At), before = int(Piece::Before), after = int(Piece::After);
    const int character = QAccessible::CharBoundary, word = QAccessible::WordBoundary,
              sentence = QAccessible::SentenceBoundary, line = QAccessible::LineBoundary;
    const QString y = QStringLiteral("-388.297872340426");
    const QString pair = worked::at("a point just below zero").pair(false);

    QTest::newRow("word at the sign") << y << 0 << word << at << "-" << 0 << 1;
    QTest::newRow("word: the number, its point inside")
        << y << 1 << word << at << "388.297872340426" << 1 << 17;
    QTest::newRow("word before the number") << y << 5 << word << before << "-" << 0 << 1;
    QTest::newRow("word after the sign")
        << y << 0 << word << after << "388.297872340426" << 1 << 17;
    QTest::newRow("word at the end: the last one")
        << y << 17 << word << at << "388.297872340426" << 1 << 17;
    QTest::newRow("word after the last: none") << y << 10 << word << after << "" << -1 << -1;
    QTest::newRow("pair: comma and space are their own pieces")
        << pair << 16 << word << at << "," << 16 << 17;
    QTest::newRow("pair: the space") << pair << 17 << word << at << " " << 17 << 18;
    QTest::newRow("comma locale: a comma between digits joins them")
        << QStringLiteral("657,87") << 2 << word << at << "657,87" << 0 << 6;
    QTest::newRow("leading comma") << QStringLiteral(",5") << 0 << word << at << "," << 0 << 1;
    QTest::newRow("character") << y << 0 << character << at << "-" << 0 << 1;
    QTest::newRow("character at the end: none") << y << 17 << character << at << "" << -1 << -1;
    QTest::newRow("character before the end") << y << 17 << character << before << "6" << 16 << 17;
    QTest::newRow("character: a surrogate pair stays whole")
        << QStringLiteral("a😀b") << 1 << character << at << "😀" << 1 << 3;
    QTest::newRow("character: a combining mark stays with its letter")
        << QStringLiteral("Zu\u0308rich") << 1 << character << at << "u\u0308" << 1 << 3;
    QTest::newRow("sentence with its trailing space")
        << QStringLiteral("Go north. Then west!") << 3 << sentence << at << "Go north. " << 0 << 10;
    QTest::newRow("sentence after") << QStringLiteral("Go north. Then west!") << 3 << sentence
                                    << after << "Then west!" << 10 << 20;
    QTest::newRow("a decimal point ends no sentence") << y << 3 << sentence << at << y << 0 << 17;
    QTest::newRow("line: the whole box") << pair << 20 << line << at << pair << 0 << 35;
    QTest::newRow("line before: none") << pair << 20 << line << before << "" << -1 << -1;
    QTest::newRow("empty text") << QString() << 0 << word << at << "" << -1 << -1;
    QTest::newRow("offset -1") << y << -1 << word << at << "" << -1 << -1;
    QTest::newRow("offset past the end") << y << 18 << word << at << "" << -1 << -1;
    QTest::newRow("offset far past the end") << y << 1000 << character << before << "" << -1 << -1;
}

void TextPiecesTest::textPiece()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(int, piece);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);

    int gotStart = 0, gotEnd = 0;
    QCOMPARE(accessibility::textPiece(text, offset, QAccessible::TextBoundaryType(boundary),
                                      Piece(piece), &gotStart, &gotEnd),
             expected);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
}

QTEST_GUILESS_MAIN(TextPiecesTest)
#include "tst_textpieces.moc"
