// SPDX-License-Identifier: MIT
// The conversion from pointer twips to world coordinates and their texts.
#include "coordinates.h"

#include <QtTest>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

using namespace korvath;

namespace {

// The double infinity feeds the formatter rows and the float constants the mapping rows, since
// twips arrive as float and texts are made from double.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();

// Takes the length from the string instead of stopping at a null byte, so stray bytes in a result
// would show up in the comparison.
QByteArray qbytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// "%.15g" without touching the C locale.
std::string percentG15(double value)
{
    // The longest text at 15 digits has a form like -1.23456789012345e-308, 22 characters, so 64
    // leaves ample room.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    // std::to_chars writes no terminating null, so result.ptr alone marks where the text ends.
    return std::string(buffer, result.ptr);
}

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with a slot ending in _data, whose
// rows it feeds to the test one at a time. Renaming one of a pair without the other breaks that
// link. The mapping is pinned first against worked numbers, then the formatter and the joiner on
// their own, and last mapping and formatter together against an independent rendering of the same
// doubles.
class CoordinatesTest : public QObject {
    Q_OBJECT

private slots:
    void mapToWorldX_data();
    void mapToWorldX();
    void mapToWorldY_data();
    void mapToWorldY();
    void worldAxesRunTheRightWay();
    void formatCoordinate_data();
    void formatCoordinate();
    void joinPair_data();
    void joinPair();
    void pointLocaleTextMatchesPrintfAcrossTheMap();
};

// The expected numbers follow 550 + twips / 9.27: 1000 twips give 550 + 107.8748..., which is
// 657.8748.... Positions left of the window are valid input and give X below 550.
void CoordinatesTest::mapToWorldX_data()
{
    QTest::addColumn<float>("twips");
    QTest::addColumn<bool>("produced");
    QTest::addColumn<double>("world");

    QTest::newRow("left edge") << 0.0F << true << 550.0;
    QTest::newRow("1000 twips") << 1000.0F << true << 657.8748651564185;
    QTest::newRow("right edge of the client area") << 10020.0F << true << 1630.906148867314;
    QTest::newRow("left of the window while dragging") << -150.0F << true << 533.8187702265373;
    QTest::newRow("fractional twips at 1.5x") << 10.0F << true << 551.0787486515642;
    QTest::newRow("largest float")
        << std::numeric_limits<float>::max() << true << 3.670791225874098e+37;
    // Non-finite input must yield no value. The 0.0 only fills the column, because the test skips
    // the number when produced is false.
    QTest::newRow("+inf") << kInfF << false << 0.0;
    QTest::newRow("-inf") << -kInfF << false << 0.0;
    QTest::newRow("nan") << kNaNF << false << 0.0;
}

void CoordinatesTest::mapToWorldX()
{
    QFETCH(float, twips);
    QFETCH(bool, produced);
    QFETCH(double, world);

    const auto result = MapToWorldX(twips);
    // A mismatch returns from the test here, so the dereference below is reached only when result
    // holds a value.
    QCOMPARE(result.has_value(), produced);
    if (produced)
        // Exactly the double nearest the worked value (QCOMPARE would let
        // the last few digits differ).
        QVERIFY2(*result == world, qPrintable(QString::number(*result, 'g', 17)));
}

// The expected numbers follow 250 - twips / 9.4: 2340 twips give 250 - 248.936..., which is
// 1.0638.... The minus sign makes Y fall as the pointer moves down.
void CoordinatesTest::mapToWorldY_data()
{
    QTest::addColumn<float>("twips");
    QTest::addColumn<bool>("produced");
    QTest::addColumn<double>("world");

    QTest::newRow("top edge") << 0.0F << true << 250.0;
    QTest::newRow("2340 twips") << 2340.0F << true << 1.0638297872340559;
    QTest::newRow("bottom edge of the client area") << 12795.0F << true << -1111.1702127659573;
    QTest::newRow("above the window while dragging") << -300.0F << true << 281.9148936170213;
    // 1.4e-45 / 9.4 is lost beside 250.
    QTest::newRow("subnormal") << std::numeric_limits<float>::denorm_min() << true << 250.0;
    QTest::newRow("+inf") << kInfF << false << 0.0;
    QTest::newRow("-inf") << -kInfF << false << 0.0;
    QTest::newRow("nan") << kNaNF << false << 0.0;
}

void CoordinatesTest::mapToWorldY()
{
    QFETCH(float, twips);
    QFETCH(bool, produced);
    QFETCH(double, world);

    const auto result = MapToWorldY(twips);
    QCOMPARE(result.has_value(), produced);
    if (produced)
        QVERIFY2(*result == world, qPrintable(QString::number(*result, 'g', 17)));
}

void CoordinatesTest::worldAxesRunTheRightWay()
{
    // Right means east (X grows), down means south (Y falls), one pixel at a time.
    for (float px = -10; px < 700; px += 1) {
        // The counter holds small whole numbers, which float represents exactly, so no step is
        // skipped or repeated. The first ten positions lie left of and above the window.
        const float twips = px * kTwipsPerPixel;
        // The comparison is strict, so two neighbouring pixels sharing one coordinate would fail
        // as well as a reversed axis.
        QVERIFY(*MapToWorldX(twips + kTwipsPerPixel) > *MapToWorldX(twips));
        QVERIFY(*MapToWorldY(twips + kTwipsPerPixel) < *MapToWorldY(twips));
    }
}

void CoordinatesTest::formatCoordinate_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QByteArray>("expected");

    // The worked values from the map's calibration, in both kinds of locale.
    struct Worked {
        const char *tag;
        double value;
        const char *comma;
        const char *point;
    };
    // Values come from the mapping itself, so these rows also depend on its exact arithmetic. For
    // Y=2355 the exact answer is -0.531914893617021..., but the expected text stops at 617:
    // subtracting near 250 in double loses the last digits, and trailing zeros are dropped.
    // Rearranging the formula could change this text.
    const Worked worked[] = {
        {"X=0", *MapToWorldX(0), "550", "550"},
        {"X=1000", *MapToWorldX(1000), "657", "657.874865156419"},
        {"X=10005", *MapToWorldX(10005), "1629", "1629.28802588997"},
        {"Y=0", *MapToWorldY(0), "250", "250"},
        {"Y=2340", *MapToWorldY(2340), "1", "1.06382978723406"},
        {"Y=2355", *MapToWorldY(2355), "-0", "-0.531914893617"},
        {"Y=2400", *MapToWorldY(2400), "-5", "-5.31914893617019"},
    };
    // Each entry becomes two rows with the same value, so only the separator can account for the
    // different texts.
    for (const auto &row : worked) {
        QTest::addRow("%s, comma locale", row.tag)
            << row.value << QByteArray(",") << QByteArray(row.comma);
        QTest::addRow("%s, point locale", row.tag)
            << row.value << QByteArray(".") << QByteArray(row.point);
    }

    QTest::newRow("whole number is never cut") << 1234.0 << QByteArray(",") << QByteArray("1234");
    QTest::newRow("negative whole number") << -1111.0 << QByteArray(",") << QByteArray("-1111");
    QTest::newRow("zero") << 0.0 << QByteArray(",") << QByteArray("0");
    // The comma form is the full text cut before its comma, not a rounded number: "0,75" leaves
    // "0", and "-0,25" in the next row leaves "-0" with its sign.
    QTest::newRow("in (0, 1) shows 0") << 0.75 << QByteArray(",") << QByteArray("0");
    QTest::newRow("in (-1, 0) shows -0") << -0.25 << QByteArray(",") << QByteArray("-0");
    QTest::newRow("-5.3 truncates toward zero") << -5.3 << QByteArray(",") << QByteArray("-5");
    QTest::newRow("5.999 is not rounded up") << 5.999 << QByteArray(",") << QByteArray("5");
    QTest::newRow("-5.999 is not floored") << -5.999 << QByteArray(",") << QByteArray("-5");
    QTest::newRow("fraction below 1 keeps its zero") << 0.5 << QByteArray(".") << QByteArray("0.5");

    // Values near zero come from fractional positions on scaled screens.
    QTest::newRow("near zero, point locale, no exponent")
        << 1.06382978723404e-05 << QByteArray(".") << QByteArray("0.0000106382978723404");
    QTest::newRow("near zero, comma locale, no exponent")
        << 1.06382978723404e-05 << QByteArray(",") << QByteArray("0");
    QTest::newRow("tiny negative, comma locale") << -3e-300 << QByteArray(",") << QByteArray("-0");
    QTest::newRow("large value, no exponent")
        << 1.5e17 << QByteArray(".") << QByteArray("150000000000000000");
    // "%.15g" would write 1e+15 here; the formatter must write all 16 digits instead.
    QTest::newRow("rounding to 15 digits carries into a new digit")
        << 999999999999999.9 << QByteArray(".") << QByteArray("1000000000000000");
    QTest::newRow("16th digit is rounded away")
        << 0.1234567890123456 << QByteArray(".") << QByteArray("0.123456789012346");
    // Rounded from the exact binary value: a 16th digit of exactly 5 goes to
    // the even neighbour, anything above it up.
    QTest::newRow("exact tie rounds down to even")
        << 100000000000000.5 << QByteArray(".") << QByteArray("100000000000000");
    QTest::newRow("exact tie rounds up to even")
        << 100000000000001.5 << QByteArray(".") << QByteArray("100000000000002");
    // At this size doubles are 1/64 apart, so 0.515625, which is 0.5 + 1/64, is the closest one
    // above the tie.
    QTest::newRow("just above a tie rounds up")
        << 100000000000000.515625 << QByteArray(".") << QByteArray("100000000000001");
    // The first nonzero digit stands at decimal place 324, hence 323 zeros before the 15 digits.
    QTest::newRow("smallest subnormal, written out")
        << 5e-324 << QByteArray(".") << QByteArray("0." + QByteArray(323, '0') + "494065645841247");
    // The number has 309 digits: 15 significant ones, then 294 zeros.
    QTest::newRow("largest finite value, written out")
        << std::numeric_limits<double>::max() << QByteArray(".")
        << QByteArray("179769313486232" + QByteArray(294, '0'));

    // Separators that are neither "." nor ",".
    QTest::newRow("multi-byte separator (Arabic)") << 657.874865156419 << QByteArray("\xd9\xab")
                                                   << QByteArray("657\xd9\xab"
                                                                 "874865156419");
    // The cut falls at the comma itself, not at the start of the separator: "-5 ,5" keeps the
    // space and becomes "-5 ".
    QTest::newRow("separator that only contains a comma is still cut there")
        << -5.5 << QByteArray(" ,") << QByteArray("-5 ");
    // With nothing between them, the whole and fractional digits run together: 1 and 25 give
    // "125".
    QTest::newRow("empty separator") << 1.25 << QByteArray() << QByteArray("125");

    // Non-finite values contain no separator, so they pass through as plain words even in a comma
    // locale.
    QTest::newRow("+inf") << kInf << QByteArray(",") << QByteArray("inf");
    QTest::newRow("-inf") << -kInf << QByteArray(",") << QByteArray("-inf");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QByteArray(",")
                         << QByteArray("nan");
}

void CoordinatesTest::formatCoordinate()
{
    QFETCH(double, value);
    QFETCH(QByteArray, separator);
    QFETCH(QByteArray, expected);

    const std::string_view sep(separator.constData(), std::size_t(separator.size()));
    QCOMPARE(qbytes(FormatCoordinate(value, sep)), expected);
}

// The rows pin plain concatenation around a comma and a space, which stay even when both sides are
// empty.
void CoordinatesTest::joinPair_data()
{
    QTest::addColumn<QByteArray>("x");
    QTest::addColumn<QByteArray>("y");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("comma locale pair")
        << QByteArray("657") << QByteArray("-5") << QByteArray("657, -5");
    QTest::newRow("top-left corner")
        << QByteArray("550") << QByteArray("250") << QByteArray("550, 250");
    QTest::newRow("point locale pair holds one comma")
        << QByteArray("657.874865156419") << QByteArray("-5.31914893617019")
        << QByteArray("657.874865156419, -5.31914893617019");
    QTest::newRow("nothing is trimmed")
        << QByteArray(" a ") << QByteArray("") << QByteArray(" a , ");
    QTest::newRow("both empty") << QByteArray() << QByteArray() << QByteArray(", ");
}

void CoordinatesTest::joinPair()
{
    QFETCH(QByteArray, x);
    QFETCH(QByteArray, y);
    QFETCH(QByteArray, expected);

    const std::string joined = JoinPair(std::string_view(x.constData(), std::size_t(x.size())),
                                        std::string_view(y.constData(), std::size_t(y.size())));
    QCOMPARE(qbytes(joined), expected);
}

void CoordinatesTest::pointLocaleTextMatchesPrintfAcrossTheMap()
{
    // Every position a drag can reach, in fractional twips as a scaled screen
    // delivers them: where "%.15g" writes no exponent the texts agree exactly.
    std::mt19937 random(20261220);
    // The engine's seed is fixed, so one standard library draws the same positions on every run.
    // The range reaches well past the client area on both sides.
    std::uniform_real_distribution<float> twips(-20000.0F, 30000.0F);
    int compared = 0;
    for (int i = 0; i < 200000; ++i) {
        const float t = twips(random);
        // Every drawn position is finite, so both results hold a value and can be dereferenced.
        for (const auto world : {MapToWorldX(t), MapToWorldY(t)}) {
            const std::string expected = percentG15(*world);
            // At these magnitudes an exponent appears only for values below 0.0001, where the
            // formatter writes zeros instead and the texts rightly differ.
            if (expected.find('e') != std::string::npos)
                continue;
            QCOMPARE(FormatCoordinate(*world, "."), expected);
            // Without a point, find returns npos and substr keeps the whole text, matching the
            // rule that whole numbers are not cut.
            QVERIFY(FormatCoordinate(*world, ",") == expected.substr(0, expected.find('.')));
            ++compared;
        }
    }
    // The 200000 draws give 400000 values. This bound keeps the test from passing after skipping
    // more than a few of them.
    QVERIFY(compared > 390000);
}

// The guiless main creates no GUI application, so this test needs no display. The moc include
// below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(CoordinatesTest)
#include "tst_coordinates.moc"
