// SPDX-License-Identifier: MIT
// The map window as a user drives it: pointer motion, clicks, touches, typing,
// and the About button, on the offscreen platform with Qt's own event routing.
#include "aboutwindow.h"
#include "korvath_facts.h"
#include "mapwindow.h"
#include "windowtesting.h"
#include "worked.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>
#include <limits>
#include <memory>
#include <qpa/qwindowsysteminterface.h>
#include <stdexcept>

using namespace windowtesting;

namespace {

// A pointer position and what each kind of locale shows for it.
struct PositionRow {
    const char *tag;
    QPointF position;
    const char *commaX, *commaY, *pointX, *pointY;
};

// One step of a touch screen's: a finger put down, moved or lifted at a
// point of the window, or the whole touch cancelled by the system.
struct TouchStep {
    enum Kind { Press, Move, Release, Cancel } kind;
    int finger = 0;
    QPoint at;
};
using TouchScript = QList<TouchStep>;

} // namespace

Q_DECLARE_METATYPE(TouchScript)

class MapWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void layout();
    void textsFitTheirControls();
    void startsWithEmptyBoxesAndFocusInX();
    void tabOrder();
    void accessibleNames_data();
    void accessibleNames();
    void motionFillsTheBoxes_data();
    void motionFillsTheBoxes();
    void boxesShowTheStartOfTheirText_data();
    void boxesShowTheStartOfTheirText();
    void badPositionsKeepWhatCannotBeShown_data();
    void badPositionsKeepWhatCannotBeShown();
    void motionWithoutASceneUsesItsPosition();
    void controlsKeepTheirEventsToThemselves_data();
    void controlsKeepTheirEventsToThemselves();
    void clickCopiesWhatThePairBoxHolds();
    void clickWhereThePointerCameWithoutMotion();
    void pressOnTheMapReleasedOverAControlCopiesNothing();
    void dragBeyondTheEdgeKeepsUpdating();
    void clipboardFailureIsShownAndNothingIsLost();
    void systemClipboardGetsThePair();
    void touchReadsAndCopiesAsTheMouseDoes_data();
    void touchReadsAndCopiesAsTheMouseDoes();
    void tapOnTheControlsReachesThem();

private:
    void play(const TouchScript &script);
    void createWindow();
    // Rows of columns position, x and y, for the locale this run has.
    // The row of tests/worked.tsv named `name`, in this test's locale.
    void addAnswerRow(const char *name) const
    {
        const worked::Answer &answer = worked::at(name);
        QTest::newRow(name) << answer.position() << answer.xText(commaLocale)
                            << answer.yText(commaLocale) << answer.pair(commaLocale);
    }
    template <std::size_t N> void addPositionRows(const PositionRow (&rows)[N]) const
    {
        for (const PositionRow &row : rows)
            QTest::newRow(row.tag)
                << row.position << QString::fromLatin1(commaLocale ? row.commaX : row.pointX)
                << QString::fromLatin1(commaLocale ? row.commaY : row.pointY) << QString();
    }
    QLineEdit *box(const char *name) const
    {
        return window->findChild<QLineEdit *>(QLatin1String(name));
    }
    QWidget *control(const char *name) const
    {
        return window->findChild<QWidget *>(QLatin1String(name));
    }
    QStringList texts() const { return {box("x1")->text(), box("y1")->text(), box("xy")->text()}; }

    bool commaLocale = false;
    QStringList copied;
    std::function<void(const QString &)> failure; // set by a test to make copying fail
    QPointer<MapWindow> window;
    QPointingDevice *touchScreen = nullptr;
};

void MapWindowTest::initTestCase()
{
    // Run under LC_ALL=de_DE.UTF-8 and LC_ALL=en_US.UTF-8 by CTest: make sure
    // the locale really reached the program, or one of the runs tests nothing.
    const QByteArray expected = qgetenv("KORVATH_EXPECT_DECIMAL_POINT");
    QVERIFY2(!expected.isEmpty(), "run through CTest, which sets the locale");
    QCOMPARE(QLocale::system().decimalPoint(), QString::fromUtf8(expected));
    commaLocale = expected == ",";
    touchScreen = QTest::createTouchDevice();
}

void MapWindowTest::cleanupTestCase()
{
    delete touchScreen; // Qt leaves the devices a test makes to it
}

void MapWindowTest::init()
{
    copied.clear();
    failure = nullptr;
    createWindow();
}

void MapWindowTest::cleanup()
{
    closeAllWindows();
}

void MapWindowTest::createWindow()
{
    window = new MapWindow([this](const QString &text) {
        if (failure)
            failure(text);
        copied << text;
    });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void MapWindowTest::layout()
{
    QCOMPARE(window->objectName(), QStringLiteral("form2"));
    QCOMPARE(window->windowTitle(), QLatin1String(facts::mapTitle));
    QCOMPARE(window->size(), QSize(668, 853));
    QCOMPARE(MapWindow::layoutSize, window->size()); // what the start fits the screen to
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(window->windowFlags() & Qt::Tool);
    QVERIFY(
        !(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // The map is the window's own background, drawn once at its natural size.
    const QBrush background = window->palette().brush(QPalette::Window);
    QCOMPARE(background.style(), Qt::TexturePattern);
    QCOMPARE(background.texture().size(), QSize(668, 894));
    const QImage shown = window->grab().toImage();
    QCOMPARE(shown.pixelColor(5, 400), QImage(QStringLiteral(":/map.gif")).pixelColor(5, 400));

    QCOMPARE(control("x1")->geometry(), QRect(472, 16, 41, 19));
    QCOMPARE(control("y1")->geometry(), QRect(536, 16, 41, 19));
    QCOMPARE(control("xy")->geometry(), QRect(496, 40, 81, 19));
    QCOMPARE(control("Command1")->geometry(), QRect(592, 16, 57, 21));
    QCOMPARE(qobject_cast<QPushButton *>(control("Command1"))->text(), QStringLiteral("About"));
    QCOMPARE(qobject_cast<QLabel *>(control("Label5"))->text(),
             QStringLiteral("Klick on the map to copy (x,y) to the clipboard."));
}

void MapWindowTest::textsFitTheirControls()
{
    // Every text fits its control with the fonts this machine substitutes, at
    // whatever scale CTest runs this (QT_SCALE_FACTOR, or Windows' own).
    for (const char *name : {"Label1", "Label2", "Label4"}) {
        const QWidget *widget = control(name);
        QVERIFY2(widget->sizeHint().width() <= widget->width() + 1, name);
    }
    const auto *about = qobject_cast<QPushButton *>(control("Command1"));
    QVERIFY(about->fontMetrics().horizontalAdvance(about->text()) + 8 <= about->width());
    const auto *hint = qobject_cast<QLabel *>(control("Label5"));
    // Two lines of 13 px; the last pixel row lies below every descender.
    QVERIFY2(hint->heightForWidth(hint->width()) <= hint->height() + 1,
             qPrintable(QFontInfo(hint->font()).family()));
    QCOMPARE(control("Label1")->font().pixelSize(), 16);
    QCOMPARE(control("Label2")->font().pixelSize(), 13);
    QCOMPARE(control("x1")->font().pixelSize(), 11);
    QVERIFY(control("Label1")->font().bold());
    // The Windows families give way to the packaged stand-ins the README names.
    QCOMPARE(QFontInfo(control("x1")->font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(QFontInfo(control("Label1")->font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(QFontInfo(control("Command1")->font()).family(), QStringLiteral("DejaVu Sans"));
}

void MapWindowTest::startsWithEmptyBoxesAndFocusInX()
{
    QCOMPARE(texts(), QStringList({QString(), QString(), QString()}));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(QApplication::focusWidget(), control("x1"));
}

void MapWindowTest::tabOrder()
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, QStringList({QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("xy"),
                                   QStringLiteral("Command1"), QStringLiteral("x1")}));
}

void MapWindowTest::accessibleNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("describes");
    QTest::newRow("x1") << "x1"
                        << "World X"
                        << "X coordinate";
    QTest::newRow("y1") << "y1"
                        << "World Y"
                        << "Y coordinate";
    QTest::newRow("xy") << "xy"
                        << "World X and Y, copied on click"
                        << "clipboard";
    QTest::newRow("Command1") << "Command1"
                              << "About"
                              << "new versions";
}

void MapWindowTest::accessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, describes);

    // What a screen reader gets, through Qt's accessibility interface.
    QAccessibleInterface *accessible =
        QAccessible::queryAccessibleInterface(window->findChild<QWidget *>(control));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QVERIFY(accessible->text(QAccessible::Description).contains(describes));

    // And a box's value is the text it shows.
    if (control != QStringLiteral("Command1")) {
        moveTo(window, QPointF(100, 200));
        QCOMPARE(accessible->text(QAccessible::Value), box(control.toLatin1().constData())->text());
    }
}

void MapWindowTest::motionFillsTheBoxes_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("pair");

    // A scaled screen puts the pointer between logical pixels: not rounded.
    for (const char *name :
         {"top-left pixel", "an inner point", "bottom-right pixel", "a point just below zero",
          "y between 0 and 100", "between two pixels"})
        addAnswerRow(name);
}

void MapWindowTest::motionFillsTheBoxes()
{
    QFETCH(QPointF, position);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, pair);

    moveTo(window, position);
    QCOMPARE(texts(), QStringList({x, y, pair}));
}

void MapWindowTest::boxesShowTheStartOfTheirText_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<bool>("typedFirst");
    QTest::newRow("positive x, negative y") << QPointF(300, 400) << false;
    QTest::newRow("bottom-right, the longest texts") << QPointF(667, 852) << false;
    QTest::newRow("top-left, short texts") << QPointF(0, 0) << false;
    QTest::newRow("typed into every box, then a motion") << QPointF(300, 400) << true;
}

void MapWindowTest::boxesShowTheStartOfTheirText()
{
    QFETCH(QPointF, position);
    QFETCH(bool, typedFirst);
    const QList<QLineEdit *> boxes{box("x1"), box("y1"), box("xy")};

    if (typedFirst) {
        // What the user types stays under the user's cursor, at its end.
        const QString typed = QStringLiteral("typed by hand, far longer than the box is wide");
        for (QLineEdit *edit : boxes) {
            edit->setFocus();
            QTest::keyClicks(edit, typed);
            QCOMPARE(edit->cursorPosition(), typed.size());
        }
    }
    control("Command1")->setFocus(); // no text cursor drawn in the boxes
    moveTo(window, position);

    for (QLineEdit *edit : boxes) {
        const QString text = edit->text();
        QVERIFY(!text.startsWith(QStringLiteral("typed")));
        // The box's pixels begin as those of a box holding only the text's
        // first four characters, in the same window: its start is at the
        // left edge, not scrolled out of sight.
        QLineEdit reference(text.left(4), window);
        reference.setGeometry(QRect(QPoint(0, 0), edit->size()));
        reference.show();
        const int strip = edit->fontMetrics().horizontalAdvance(text.left(4));
        const QImage shown = edit->grab(QRect(0, 0, strip, edit->height())).toImage();
        const QImage expected = reference.grab(QRect(0, 0, strip, edit->height())).toImage();
        QVERIFY2(shown == expected, qPrintable(edit->objectName() + QStringLiteral(": ") + text));
    }
}

void MapWindowTest::badPositionsKeepWhatCannotBeShown_data()
{
    // An empty expected text: the box keeps what the last good position gave.
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");

    QTest::addColumn<QString>("pair"); // or empty: put together from what is shown
    for (const char *name : {"huge, written in full", "negative, far outside", "subnormal"})
        addAnswerRow(name);
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const PositionRow rows[] = {
        {"beyond single precision", {1e300, -1e300}, "", "", "", ""},
        {"+inf", {inf, inf}, "", "", "", ""},
        {"-inf", {-inf, -inf}, "", "", "", ""},
        {"nan", {nan, nan}, "", "", "", ""},
        {"nan x, good y", {nan, 100}, "", "90", "", "90.4255319148936"},
    };
    addPositionRows(rows);
}

void MapWindowTest::badPositionsKeepWhatCannotBeShown()
{
    QFETCH(QPointF, position);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, pair);

    // Sent to the window directly: no window system delivers such positions,
    // but nothing that reaches the handler may break it.
    const auto send = [this](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
    };
    send(QPointF(50, 50));
    const QStringList before = texts();
    send(position);

    const QString shownX = x.isEmpty() ? before[0] : x;
    const QString shownY = y.isEmpty() ? before[1] : y;
    // (A pair kept in part is put together here.)
    const QString shownPair = pair.isEmpty() ? shownX + QStringLiteral(", ") + shownY : pair;
    QCOMPARE(texts(), QStringList({shownX, shownY, shownPair}));
    QVERIFY(!QApplication::activeModalWidget());
}

void MapWindowTest::motionWithoutASceneUsesItsPosition()
{
    // Qt makes such an event for the first motion after another window has
    // been shown: the scene position is left at (-1, -1).
    const worked::Answer &inner = worked::at("an inner point");
    QMouseEvent move(QEvent::MouseMove, inner.position(), QPointF(-1, -1), inner.position(),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QCOMPARE(box("xy")->text(), inner.pair(commaLocale));
}

void MapWindowTest::controlsKeepTheirEventsToThemselves_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"Label1", "Label2", "Label4", "Label5", "x1", "y1", "xy", "Command1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void MapWindowTest::controlsKeepTheirEventsToThemselves()
{
    QFETCH(QString, name);
    moveTo(window, QPoint(100, 200));
    const QStringList before = texts();

    QWidget *target = window->findChild<QWidget *>(name);
    QVERIFY(target);
    moveTo(window, centreOf(target));
    moveTo(window, centreOf(target) + QPoint(1, 1));
    QCOMPARE(texts(), before);

    if (name != QStringLiteral("Command1")) { // pressing that one opens the About window
        click(window, centreOf(target) + QPoint(1, 1));
        QCOMPARE(copied, QStringList());
    }
}

void MapWindowTest::clickCopiesWhatThePairBoxHolds()
{
    const worked::Answer &point = worked::at("a point just below zero");
    moveTo(window, point.position());
    click(window, point.position());
    QCOMPARE(copied, QStringList(box("xy")->text()));
    QCOMPARE(copied.last(), point.pair(commaLocale));

    // What the user typed is copied as it stands, until the pointer moves again.
    box("xy")->setFocus();
    box("xy")->selectAll();
    QTest::keyClicks(box("xy"), QStringLiteral("typed by hand"));
    click(window, QPoint(300, 160));
    QCOMPARE(copied.last(), QStringLiteral("typed by hand"));

    moveTo(window, QPoint(0, 0));
    QCOMPARE(box("xy")->text(), QStringLiteral("550, 250"));
}

void MapWindowTest::clickWhereThePointerCameWithoutMotion()
{
    // The pointer leaves and comes back over the map with no motion over it,
    // as a Wayland compositor sends it when the pointer jumps in, and as a
    // window opens or moves under a pointer at rest. Qt sends a click where
    // the pointer already is no motion either: the boxes still hold what
    // they held (here a text typed meanwhile), and the click must copy the
    // point under the pointer.
    moveTo(window, QPoint(300, 160));
    const QString there = box("xy")->text();
    QWindow *handle = window->windowHandle();
    QWindowSystemInterface::handleLeaveEvent<QWindowSystemInterface::SynchronousDelivery>(handle);
    box("xy")->setFocus();
    box("xy")->selectAll();
    QTest::keyClicks(box("xy"), QStringLiteral("typed by hand"));
    QWindowSystemInterface::handleEnterEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, QPointF(300, 160), handle->mapToGlobal(QPointF(300, 160)));
    click(window, QPoint(300, 160));
    QCOMPARE(copied, QStringList(there));
    QCOMPARE(box("xy")->text(), there);
}

void MapWindowTest::pressOnTheMapReleasedOverAControlCopiesNothing()
{
    moveTo(window, QPoint(460, 70));
    press(window, QPoint(460, 70)); // the map, just left of the hint label
    release(window, centreOf(control("Label5")));
    press(window, QPoint(460, 100));
    release(window, QPoint(700, 100)); // beyond the right edge
    QCOMPARE(copied, QStringList());
}

void MapWindowTest::dragBeyondTheEdgeKeepsUpdating()
{
    moveTo(window, QPoint(50, 50));
    press(window, QPoint(50, 50));
    moveTo(window, QPoint(-50, -30));
    QCOMPARE(texts(), commaLocale
                          ? QStringList({QStringLiteral("469"), QStringLiteral("297"),
                                         QStringLiteral("469, 297")})
                          : QStringList({QStringLiteral("469.093851132686"),
                                         QStringLiteral("297.872340425532"),
                                         QStringLiteral("469.093851132686, 297.872340425532")}));
    moveTo(window, QPoint(700, 900));
    QCOMPARE(box("x1")->text(),
             commaLocale ? QStringLiteral("1682") : QStringLiteral("1682.68608414239"));
    QCOMPARE(box("y1")->text(),
             commaLocale ? QStringLiteral("-1186") : QStringLiteral("-1186.17021276596"));
    release(window, QPoint(700, 900));
    QCOMPARE(copied, QStringList());
}

void MapWindowTest::clipboardFailureIsShownAndNothingIsLost()
{
    failure = [](const QString &) {
        throw ClipboardError("Could not copy: held by another program.");
    };
    moveTo(window, QPoint(100, 200));
    const QStringList before = texts();

    QString shown;
    answerNextMessageBox(&shown);
    click(window, QPoint(100, 200));
    QCOMPARE(shown, QStringLiteral("Could not copy: held by another program."));
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(texts(), before);

    // The next click, with the clipboard free again, copies as usual.
    failure = nullptr;
    click(window, QPoint(100, 200));
    QCOMPARE(copied, QStringList(before.last()));
}

void MapWindowTest::systemClipboardGetsThePair()
{
    closeAllWindows();
    window = new MapWindow; // the real clipboard
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    moveTo(window, QPoint(0, 0));
    click(window, QPoint(0, 0));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("550, 250"));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->formats(), QStringList(QStringLiteral("text/plain")));
}

void MapWindowTest::touchReadsAndCopiesAsTheMouseDoes_data()
{
    QTest::addColumn<TouchScript>("script");
    QTest::addColumn<QList<QPoint>>("copiedAt"); // where a click copies the same
    QTest::addColumn<QPoint>("readsAt");         // where the boxes read at the end

    const QPoint a = worked::at("a point far south").pixelAt(1), b(300, 160), c(50, 700);
    using S = TouchStep;
    QTest::newRow("tap") << TouchScript{{S::Press, 0, a}, {S::Release, 0, a}} << QList<QPoint>{a}
                         << a;
    QTest::newRow("drag copies where the finger lifts")
        << TouchScript{{S::Press, 0, c},
                       {S::Move, 0, QPoint(80, 600)},
                       {S::Move, 0, b},
                       {S::Release, 0, b}}
        << QList<QPoint>{b} << b;
    QTest::newRow("two quick taps at different points")
        << TouchScript{{S::Press, 0, a}, {S::Release, 0, a}, {S::Press, 0, b}, {S::Release, 0, b}}
        << QList<QPoint>{a, b} << b;
    QTest::newRow("cancelled touch copies nothing")
        << TouchScript{{S::Press, 0, a}, {S::Cancel, 0, {}}} << QList<QPoint>{} << a;
    QTest::newRow("taps after cancelled touches copy their own points")
        << TouchScript{{S::Press, 0, a}, {S::Cancel, 0, {}}, {S::Press, 0, c}, {S::Cancel, 0, {}},
                       {S::Press, 0, b}, {S::Release, 0, b}, {S::Press, 0, c}, {S::Release, 0, c}}
        << QList<QPoint>{b, c} << c;
    QTest::newRow("cancelled drag, then two taps")
        << TouchScript{{S::Press, 0, c},   {S::Move, 0, QPoint(200, 200)},
                       {S::Cancel, 0, {}}, {S::Press, 0, a},
                       {S::Release, 0, a}, {S::Press, 0, b},
                       {S::Release, 0, b}}
        << QList<QPoint>{a, b} << b;
    QTest::newRow("lifted beyond the edge copies nothing")
        << TouchScript{{S::Press, 0, a},
                       {S::Move, 0, QPoint(700, 456)},
                       {S::Release, 0, QPoint(700, 456)}}
        << QList<QPoint>{} << QPoint(700, 456);
    QTest::newRow("lifted over a control copies nothing")
        << TouchScript{{S::Press, 0, QPoint(430, 30)}, {S::Release, 0, QPoint(540, 25)}}
        << QList<QPoint>{} << QPoint(540, 25);
    QTest::newRow("a second finger changes nothing") << TouchScript{{S::Press, 0, a},
                                                                    {S::Press, 1, c},
                                                                    {S::Move, 1, b},
                                                                    {S::Release, 1, b},
                                                                    {S::Release, 0, a}}
                                                     << QList<QPoint>{a} << a;
}

// A touch screen reads and copies as the mouse does, one copy a lift, and
// never for a touch the system cancelled (Qt would end one with a made-up
// mouse release).
void MapWindowTest::touchReadsAndCopiesAsTheMouseDoes()
{
    QFETCH(TouchScript, script);
    QFETCH(QList<QPoint>, copiedAt);
    QFETCH(QPoint, readsAt);
    // What the mouse reads there: held down, it reads beyond the edges and
    // over the controls too, as a finger does.
    const QPoint elsewhere(5, 400);
    const auto mouseReads = [&](QPoint point) {
        moveTo(window, elsewhere);
        press(window, elsewhere);
        moveTo(window, point);
        const QString text = box("xy")->text();
        release(window, QPoint(700, 900));
        return text;
    };
    QStringList expected;
    for (QPoint point : copiedAt)
        expected << mouseReads(point);
    const QString read = mouseReads(readsAt);
    QCOMPARE(copied, QStringList());
    moveTo(window, elsewhere);

    play(script);
    QCOMPARE(copied, expected);
    QCOMPARE(box("xy")->text(), read);
    if (!commaLocale && QTest::currentDataTag() == QByteArray("tap"))
        QCOMPARE(read, worked::at("a point far south").pair(false));
}

void MapWindowTest::tapOnTheControlsReachesThem()
{
    const QPoint button = centreOf(control("Command1"));
    play({{TouchStep::Press, 0, button}, {TouchStep::Release, 0, button}});
    const auto aboutShown = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *shown) {
            return qobject_cast<const AboutWindow *>(shown) && shown->isVisible();
        });
    };
    QTRY_VERIFY(aboutShown());
    QCOMPARE(copied, QStringList());

    QLineEdit *pair = box("xy");
    const QPoint inPair = pair->geometry().center();
    play({{TouchStep::Press, 0, inPair}, {TouchStep::Release, 0, inPair}});
    QCOMPARE(copied, QStringList());
}

// Plays `script` on the window's touch screen, through Qt's own routing of
// what a platform reports, as a touch screen's driver or the browser does.
void MapWindowTest::play(const TouchScript &script)
{
    QList<int> held;
    for (const TouchStep &step : script) {
        if (step.kind == TouchStep::Cancel) {
            QWindowSystemInterface::handleTouchCancelEvent<
                QWindowSystemInterface::SynchronousDelivery>(window->windowHandle(), touchScreen);
            held.clear();
            continue;
        }
        auto sequence = QTest::touchEvent(window, touchScreen);
        for (int finger : std::as_const(held))
            if (finger != step.finger)
                sequence.stationary(finger);
        switch (step.kind) {
        case TouchStep::Press:
            sequence.press(step.finger, step.at, window);
            held << step.finger;
            break;
        case TouchStep::Move:
            sequence.move(step.finger, step.at, window);
            break;
        default:
            sequence.release(step.finger, step.at, window);
            held.removeOne(step.finger);
            break;
        }
        sequence.commit();
    }
}

QTEST_MAIN(MapWindowTest)
#include "tst_mapwindow.moc"
