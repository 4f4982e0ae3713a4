// SPDX-License-Identifier: MIT
// The About window: one at a time, placed on the map window's corner, closed
// by its " X", and the program's end with either window last.
#include "aboutwindow.h"
#include "korvath_facts.h"
#include "mapwindow.h"
#include "outercorner.h"
#include "windowtesting.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace windowtesting;

// Drives a map window and the About window it opens, using clicks and keys sent inside the test's
// own process. Each test gets a new map window from init(), and cleanup() closes what is left, so
// tests can run in any order. Most of them open the About window through pressAbout(), which
// clicks the button and then looks for the result among the application's top-level widgets. Tests
// that expect a window to go, or to stay, hold it in a QPointer and flush deferred deletions
// before they look.
class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout();
    void textsFitTheirControls();
    void opensFromTheKeyboard_data();
    void opensFromTheKeyboard();
    void accessibleTexts();
    void opensOnTheMapWindowsCorner();
    void secondPressRaisesWithoutMoving();
    void closeBoxClosesAndReopeningFollowsTheMap();
    void escapeClosesAndTheMapGetsTheKeyboardBack_data();
    void escapeClosesAndTheMapGetsTheKeyboardBack();
    void clicksElsewhereDoNothing_data();
    void clicksElsewhereDoNothing();
    void programEndsWithTheLastWindow_data();
    void programEndsWithTheLastWindow();

private:
    QList<AboutWindow *> aboutWindows() const;
    AboutWindow *pressAbout();

    // Guarded because the map window is destroyed during programEndsWithTheLastWindow(); the
    // pointer then reads as null instead of dangling.
    QPointer<MapWindow> map;
};

void AboutWindowTest::init()
{
    map = new MapWindow([](const QString &) {});
    // Away from the screen's origin, so an About window left at (0, 0) could not pass for one
    // placed on the map's corner.
    map->move(120, 80);
    map->show();
    // Frame geometry is settled by the window system, so positions are compared only after the
    // window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(map));
}

void AboutWindowTest::cleanup()
{
    closeAllWindows();
}

// Counts visible windows only. A closed window that still awaits its deferred deletion remains
// among the top-level widgets, but it is hidden and so left out.
QList<AboutWindow *> AboutWindowTest::aboutWindows() const
{
    QList<AboutWindow *> found;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *about = qobject_cast<AboutWindow *>(window); about && about->isVisible())
            found << about;
    return found;
}

// Returns null both when no About window is open after the click and when there are several, so
// each caller's null check also proves there is exactly one.
AboutWindow *AboutWindowTest::pressAbout()
{
    QTest::mouseClick(map->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
    const auto open = aboutWindows();
    return open.size() == 1 ? open.first() : nullptr;
}

void AboutWindowTest::layout()
{
    AboutWindow *about = pressAbout();
    QVERIFY(about);
    QCOMPARE(about->objectName(), QStringLiteral("Form3"));
    QCOMPARE(about->size(), QSize(305, 97));
    QVERIFY(about->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!about->parent()); // no owner: it outlives the map window
    QVERIFY(!about->isModal());

    const auto label = [about](const char *name) {
        return about->findChild<QLabel *>(QLatin1String(name));
    };
    QCOMPARE(label("Label1")->text(), QStringLiteral(" X"));
    QCOMPARE(label("Label1")->palette().color(QPalette::Window), QColor(224, 224, 224));
    QCOMPARE(label("Label2")->text(), QLatin1String(facts::aboutName));
    QVERIFY(label("Label3")->text().contains(QStringLiteral("very handy"), Qt::CaseInsensitive));
    QVERIFY(label("Label4")->text().startsWith(
        QStringLiteral("The newest version of Korvath can be found here:  http")));

    // The border is drawn on all four edges in the window-text colour.
    const QImage shown = about->grab().toImage();
    const QColor ink = about->palette().color(QPalette::WindowText);
    // One pixel in the middle of each edge. The window is 305 by 97, so the last column is 304 and
    // the last row is 96.
    for (const QPoint edge : {QPoint(0, 50), QPoint(150, 0), QPoint(150, 96), QPoint(304, 50)})
        QCOMPARE(shown.pixelColor(edge), ink);
}

void AboutWindowTest::opensFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void AboutWindowTest::opensFromTheKeyboard()
{
    QFETCH(int, key);
    map->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(map));
    // The focus widget is looked up anew for each key, because every Tab moves the focus on.
    for (int i = 0; i < 3; ++i) // x1, y1, xy, then "About"
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(aboutWindows().size(), 1);
}

void AboutWindowTest::textsFitTheirControls()
{
    // At whatever scale CTest runs this (QT_SCALE_FACTOR, or Windows' own).
    AboutWindow *about = pressAbout();
    QVERIFY(about);
    const auto label = [about](const char *name) {
        return about->findChild<QLabel *>(QLatin1String(name));
    };
    // One-line texts are measured by width, with one pixel allowed for rounding. Label3 and Label4
    // may wrap, so for them the height needed at their present width is what counts.
    for (const char *name : {"Label1", "Label2"})
        QVERIFY2(label(name)->sizeHint().width() <= label(name)->width() + 1, name);
    for (const char *name : {"Label3", "Label4"})
        QVERIFY2(label(name)->heightForWidth(label(name)->width()) <= label(name)->height(), name);
}

void AboutWindowTest::accessibleTexts()
{
    AboutWindow *about = pressAbout();
    QVERIFY(about);
    const auto accessible = [about](const char *name) {
        return QAccessible::queryAccessibleInterface(
            about->findChild<QWidget *>(QLatin1String(name)));
    };
    QCOMPARE(accessible("Label1")->text(QAccessible::Name), QStringLiteral("Close"));
    QCOMPARE(accessible("Label1")->text(QAccessible::Description),
             QStringLiteral("Closes the About window"));
    QCOMPARE(accessible("Label2")->text(QAccessible::Name), QLatin1String(facts::aboutName));
    for (const char *name : {"Label2", "Label3", "Label4"})
        QVERIFY2(!accessible(name)->text(QAccessible::Description).isEmpty(), name);
    QVERIFY(accessible("Label4")->text(QAccessible::Name).contains(QStringLiteral("http")));
}

void AboutWindowTest::opensOnTheMapWindowsCorner()
{
    AboutWindow *about = pressAbout();
    QVERIFY(about);
    // The map's outer corner as the platform draws it; under Wine, tst_wine
    // checks that against Windows' own window rectangle.
    QCOMPARE(about->frameGeometry().topLeft(), outerTopLeft(map));
}

// The map moves between the two presses, so a second press that placed the window again would
// shift it to the new corner and change pos().
void AboutWindowTest::secondPressRaisesWithoutMoving()
{
    AboutWindow *first = pressAbout();
    QVERIFY(first);
    const QPoint placed = first->pos();
    map->move(300, 200);
    QCOMPARE(pressAbout(), first); // still one window, the same one
    QCOMPARE(first->pos(), placed);
}

void AboutWindowTest::closeBoxClosesAndReopeningFollowsTheMap()
{
    QPointer<AboutWindow> first = pressAbout();
    QVERIFY(first);
    click(first, centreOf(first->findChild<QLabel *>(QStringLiteral("Label1"))));
    // close() can leave the deletion as a posted event, and no event loop is running here to
    // deliver it. Without this flush the QPointer could still be set although the window is on its
    // way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first); // destroyed, not just hidden
    QVERIFY(aboutWindows().isEmpty());

    // With the map elsewhere, a window reopened at the remembered old position would fail the
    // comparison below.
    map->move(300, 200);
    AboutWindow *second = pressAbout();
    QVERIFY(second);
    QCOMPARE(second->frameGeometry().topLeft(), outerTopLeft(map));
}

// Only Escape without modifiers closes the window. The other rows pin down that Shift+Escape and
// the usual button keys leave it open.
void AboutWindowTest::escapeClosesAndTheMapGetsTheKeyboardBack_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false;
}

void AboutWindowTest::escapeClosesAndTheMapGetsTheKeyboardBack()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    QPointer<AboutWindow> about = pressAbout();
    QVERIFY(about);
    // The About window has to be active first; otherwise the later wait for the map could succeed
    // without the keyboard ever having moved.
    QVERIFY(QTest::qWaitForWindowActive(about));
    QCOMPARE(about->focusWidget(), nullptr); // nothing in it takes the keyboard

    QTest::keyClick(about, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A null QPointer means destroyed, so this one comparison covers the rows that close and those
    // that must not.
    QCOMPARE(!about, closes);
    if (closes)
        QVERIFY(QTest::qWaitForWindowActive(map));
}

// Positions are in the window's own coordinates: x = 0 is its leftmost column and y = 96 its
// bottom row, both on the drawn border.
void AboutWindowTest::clicksElsewhereDoNothing_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::newRow("title line") << QPoint(40, 12);
    QTest::newRow("address") << QPoint(40, 80);
    QTest::newRow("left border") << QPoint(0, 50);
    QTest::newRow("bottom border") << QPoint(150, 96);
    QTest::newRow("next to the close box") << QPoint(270, 14);
}

void AboutWindowTest::clicksElsewhereDoNothing()
{
    QFETCH(QPoint, position);
    QPointer<AboutWindow> about = pressAbout();
    QVERIFY(about);
    click(about, position);
    // Flushed although nothing should close, so that a window wrongly closed is really gone when
    // the checks run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(about);
    QVERIFY(about->isVisible());
}

void AboutWindowTest::programEndsWithTheLastWindow_data()
{
    QTest::addColumn<bool>("mapFirst");
    QTest::newRow("map window closed first") << true;
    QTest::newRow("About window closed first") << false;
}

// Runs the real event loop and closes the windows 100 ms apart. An exit code of 0 is not enough,
// since a program that ended with the first window would return it too; the flag shows that the
// loop was still running when the second timer fired.
void AboutWindowTest::programEndsWithTheLastWindow()
{
    QFETCH(bool, mapFirst);
    QPointer<AboutWindow> about = pressAbout();
    QVERIFY(about);

    QWidget *first = mapFirst ? static_cast<QWidget *>(map) : about;
    QWidget *last = mapFirst ? static_cast<QWidget *>(about) : map;
    bool ranAfterFirstClosed = false;
    QTimer::singleShot(0, first, &QWidget::close);
    // The window is the timer's context object: if it were destroyed together with the first one,
    // the lambda would not run and the flag would stay false. Capturing locals by reference works
    // because exec() returns before they go out of scope.
    QTimer::singleShot(100, last, [&] {
        ranAfterFirstClosed = true;
        last->close();
    });
    QTimer giveUp; // only fires when the program failed to end
    giveUp.setSingleShot(true);
    // Turns a program that never ends into a failed comparison, 1 against 0, instead of a test
    // that hangs.
    connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    giveUp.start(5000);

    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(ranAfterFirstClosed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!map);
    QVERIFY(!about);
}

QTEST_MAIN(AboutWindowTest)
#include "tst_aboutwindow.moc"
