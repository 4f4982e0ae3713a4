// SPDX-License-Identifier: MIT
// Korvath as a user and other programs meet it: a real X server (Xvfb) with
// a window manager, the pointer and keys driven by xdotool, the
// clipboard read back by xclip, the window manager's view read by xprop.
// The desktop is started and stopped by the shared session; without one the
// test fails.
#include "controlsdrawn.h"
#include "desktopsession.h"
#include "korvath_facts.h"
#include "launch.h"
#include "mapsharpness.h"
#include "worked.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <memory>
#include <unistd.h>

using namespace session;

namespace {
const QString mapTitle = exactTitle(QLatin1String(facts::mapTitle));
const QString aboutTitle = exactTitle(QLatin1String(facts::aboutTitle));
} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void clickPutsThePairOnTheClipboard_data();
    void clickPutsThePairOnTheClipboard();
    void pairBoxShowsTheStartOfItsText();
    void mapIsSharpAtEveryScale_data();
    void mapIsSharpAtEveryScale();
    void typedTextIsCopiedByteForByte_data();
    void typedTextIsCopiedByteForByte();
    void copiedTextOutlivesTheProgram_data();
    void copiedTextOutlivesTheProgram();
    void windowManagerSeesAFixedToolWindow();
    void aboutWindowCoversTheMapWindowsCorner();
    void darkDesktopKeepsTextsReadable();
    void programEndsWhenItsLastWindowCloses();
    void shortScreenShowsTheWholeWindow();

private:
    Result tool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
    {
        return desktop.tool(program, arguments, input);
    }
    int clickAt(const QString &window, int x, int y) { return desktop.clickAt(window, x, y); }
    QByteArray clipboardText() { return desktop.clipboardText(); }
    QString waitForWindow(const QString &title) { return desktop.waitForWindow(title); }
    bool windowExists(const QString &title) { return desktop.windowExists(title); }
    QPoint clientPosition(const QString &window) { return desktop.clientPosition(window); }
    QList<int> frameExtents(const QString &window) { return desktop.frameExtents(window); }
    void startKorvath(const QString &locale, const QString &scale = QStringLiteral("1"),
                      const QProcessEnvironment &base = {});

    // openbox, or KDE Plasma's KWin where KORVATH_TEST_WINDOW_MANAGER is
    // "kwin": CTest runs this test under both.
    XSession desktop{qEnvironmentVariable("KORVATH_TEST_WINDOW_MANAGER") == QLatin1String("kwin")
                         ? WindowManager::KWin
                         : WindowManager::Openbox};
    Program korvath;
    QString mapWindow;
};

void EndToEndTest::initTestCase()
{
    QString why;
    QVERIFY2(desktop.start(&why), qPrintable(why));
}

void EndToEndTest::cleanupTestCase() {}

void EndToEndTest::cleanup()
{
    korvath.reset();
}

void EndToEndTest::startKorvath(const QString &locale, const QString &scale,
                                const QProcessEnvironment &base)
{
    QProcessEnvironment environment = base.isEmpty() ? desktop.environment() : base;
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    QString why;
    mapWindow = desktop.startKorvath(korvath, locale, &why, environment);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void EndToEndTest::clickPutsThePairOnTheClipboard_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QPoint>("screenPixel"); // in the window, in the screen's own pixels
    QTest::addColumn<QString>("pair");

    struct Row {
        const char *tag;
        bool comma;
        const char *scale;
        const char *answer; // of tests/worked.tsv
    };
    // The same point of the map on scaled screens gives the same texts, and
    // one between two logical pixels its own.
    const Row rows[] = {
        {"comma locale, top-left pixel", true, "1", "top-left pixel"},
        {"comma locale", true, "1", "a point just below zero"},
        {"point locale", false, "1", "an inner point"},
        {"point locale, scale 1.5", false, "1.5", "an inner point"},
        {"point locale, scale 2", false, "2", "an inner point"},
        {"comma locale, scale 2", true, "2", "an inner point"},
        {"point locale, scale 1.5, fractional", false, "1.5",
         "a third of a pixel past the inner point"},
        {"comma locale, scale 2, half a pixel", true, "2", "half a pixel in"},
    };
    for (const Row &row : rows) {
        const worked::Answer &answer = worked::at(row.answer);
        QTest::newRow(row.tag) << QString::fromLatin1(row.comma ? "de_DE.UTF-8" : "en_US.UTF-8")
                               << QString::fromLatin1(row.scale)
                               << answer.pixelAt(QByteArray(row.scale).toDouble())
                               << answer.pair(row.comma);
    }
}

void EndToEndTest::clickPutsThePairOnTheClipboard()
{
    QFETCH(QString, locale);
    QFETCH(QString, scale);
    QFETCH(QPoint, screenPixel);
    QFETCH(QString, pair);

    startKorvath(locale, scale);
    QCOMPARE(clickAt(mapWindow, screenPixel.x(), screenPixel.y()), 0);
    QTRY_COMPARE(clipboardText(), pair.toUtf8());
}

void EndToEndTest::pairBoxShowsTheStartOfItsText()
{
    // At (300, 160) the pair box holds a short pair in a comma locale, and
    // in a point locale one far wider than the box. Both must show the same
    // first four digits at the box's left edge.
    const QRect start(facts::pairBox.topLeft(), QSize(24, 19)); // its frame and first four digits
    QList<QImage> shown;
    for (const char *locale : {"de_DE.UTF-8", "en_US.UTF-8"}) {
        startKorvath(QString::fromLatin1(locale));
        const QImage empty = desktop.grab(mapWindow, start);
        QVERIFY(!empty.isNull());
        QCOMPARE(desktop.moveTo(mapWindow, 300, 160), 0);
        QTRY_VERIFY(desktop.grab(mapWindow, start) != empty);
        QTest::qWait(100); // whatever else the repaint brings
        shown << desktop.grab(mapWindow, start);
        cleanup();
    }
    QVERIFY(shown[0] == shown[1]);
}

void EndToEndTest::mapIsSharpAtEveryScale_data()
{
    QTest::addColumn<QString>("scale");
    for (const char *scale : {"1", "1.25", "1.5", "2"})
        QTest::newRow(scale) << QString::fromLatin1(scale);
}

void EndToEndTest::mapIsSharpAtEveryScale()
{
    // What the X server holds of the window's map: at 1 the 1x picture
    // itself, above 1 a picture made for the density, not the 1x one blurred.
    QFETCH(QString, scale);
    startKorvath(QStringLiteral("en_US.UTF-8"), scale);
    const qreal factor = scale.toDouble();
    const QRect area = mapsharpness::deviceRect(mapsharpness::kMapArea, factor);
    QImage shown;
    QTRY_VERIFY((shown = desktop.grab(mapWindow, area)).pixelColor(5, 5) !=
                QColor(Qt::black)); // painted
    if (factor == 1) {
        QCOMPARE(shown, mapsharpness::standardArea());
        return;
    }
    const double sharpness = mapsharpness::sharpness(shown);
    QVERIFY2(sharpness >= mapsharpness::wantedSharpness(factor),
             qPrintable(QString::number(sharpness)));
}

void EndToEndTest::typedTextIsCopiedByteForByte_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("100,000 characters") << QByteArray("0123456789abcdefghij").repeated(5000);
    QTest::newRow("non-ASCII") << QByteArray("Zürich – Ærø – 東京 – 😀 – ñ");
    QTest::newRow("right-to-left") << QByteArray("שלום עולם, مرحبا بالعالم 123");
    QTest::newRow("control characters") << QByteArray("a\tb\x01"
                                                      "c\x1b[0md\x7f");
}

void EndToEndTest::typedTextIsCopiedByteForByte()
{
    QFETCH(QByteArray, text);
    startKorvath(QStringLiteral("en_US.UTF-8"));
    const auto xdotool = [this](const QStringList &arguments) {
        return tool(QStringLiteral("xdotool"), arguments).exitCode;
    };
    const auto setClipboard = [this](const QByteArray &content) {
        return tool(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-i")},
                    content)
            .exitCode;
    };

    // The pointer rests on the map; then the user replaces what the pair box
    // shows, by pasting or by deleting it, without moving the pointer.
    QCOMPARE(desktop.moveTo(mapWindow, 300, 500), 0);
    if (!text.isEmpty())
        QCOMPARE(setClipboard(text), 0);
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"),
                      QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("ctrl+a"),
                      text.isEmpty() ? QStringLiteral("BackSpace") : QStringLiteral("ctrl+v")}),
             0);
    // Qt handles the keys, fetching the pasted text, before the click that
    // follows them; the clipboard then changes hands from xclip to Korvath.
    const xcb_window_t before = desktop.selectionOwner("CLIPBOARD");
    QCOMPARE(xdotool({QStringLiteral("click"), QStringLiteral("1")}), 0);
    QTRY_VERIFY(desktop.selectionOwner("CLIPBOARD") != before);
    QCOMPARE(clipboardText(), text);
}

void EndToEndTest::copiedTextOutlivesTheProgram_data()
{
    QTest::addColumn<bool>("withManager");
    QTest::addColumn<QByteArray>("afterExit");
    // Without a manager X11 keeps a selection only while its owner lives: this
    // row shows that the test can tell a kept text from a lost one.
    QTest::newRow("no clipboard manager: the text goes with the program") << false << QByteArray();
    QTest::newRow("xfce4-clipman takes the text over")
        << true << QByteArray(worked::at("a point just below zero").commaPair);
}

void EndToEndTest::copiedTextOutlivesTheProgram()
{
    QFETCH(bool, withManager);
    QFETCH(QByteArray, afterExit);

    QProcess manager;
    if (withManager) {
        QProcessEnvironment environment = desktop.environment();
        // No accessibility bus: GTK would have the session bus start one that
        // outlives the session and holds on to this test's output.
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        manager.setStandardOutputFile(QProcess::nullDevice());
        manager.setStandardErrorFile(QProcess::nullDevice());
        // In a process group of its own, so that the bus and what it started
        // end with it.
        startInOwnGroup(manager, QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QStringLiteral("xfce4-clipman")}, environment);
        QVERIFY2(manager.waitForStarted(5000), "dbus-run-session could not be started");
        QVERIFY2(
            QTest::qWaitFor(
                [this] { return desktop.selectionOwner("CLIPBOARD_MANAGER") != XCB_NONE; }, 10000),
            "xfce4-clipman did not take the clipboard manager's selection");
    }
    const auto stopManager = qScopeGuard([&manager] { stopGroup(manager); });

    startKorvath(QStringLiteral("de_DE.UTF-8"));
    const worked::Answer &point = worked::at("a point just below zero");
    QCOMPARE(clickAt(mapWindow, int(point.x), int(point.y)), 0);
    QTRY_COMPARE(clipboardText(), QByteArray(point.commaPair));

    QCOMPARE(desktop.closeWindow(mapWindow), 0);
    QElapsedTimer ending;
    ending.start();
    QVERIFY(korvath->waitForFinished(10000));
    qInfo("the program ended %lld ms after its window was closed", ending.elapsed());
    QCOMPARE(korvath->exitCode(), 0);
    // xfce4-clipman keeps the copies it fetched and takes the clipboard
    // over once it sees its owner gone, which on a busy machine comes a
    // little after the program's end.
    QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), afterExit, 10000);
}

void EndToEndTest::windowManagerSeesAFixedToolWindow()
{
    startKorvath(QStringLiteral("en_US.UTF-8"));
    const QString notFixed = desktop.notAFixedToolWindow(mapWindow, facts::mapSize);
    QVERIFY2(notFixed.isEmpty(), qPrintable(notFixed));
    const QByteArray properties = desktop.properties(mapWindow);
    QVERIFY(
        properties.contains("_NET_WM_NAME(UTF8_STRING) = \"" + QByteArray(facts::mapTitle) + '"'));
    // The class the desktop entry names, so that docks match the window to it.
    QVERIFY(properties.contains("WM_CLASS(STRING) = \"korvath\", \"Korvath\""));
    QVERIFY(!properties.contains("_NET_WM_ACTION_RESIZE"));
    QVERIFY(!properties.contains("_NET_WM_ACTION_MAXIMIZE"));
    const QList<int> frame = frameExtents(mapWindow);
    QCOMPARE(frame.size(), 4);
    QVERIFY2(frame[2] > frame[0], "a title bar above the map");

    // The program's main window, so it has the keyboard from the start.
    QTRY_COMPARE(
        QString::fromLatin1(
            tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).out.trimmed()),
        mapWindow);
}

void EndToEndTest::aboutWindowCoversTheMapWindowsCorner()
{
    startKorvath(QStringLiteral("en_US.UTF-8"));
    QCOMPARE(clickAt(mapWindow, facts::aboutPoint.x(), facts::aboutPoint.y()), 0); // "About"
    const QString about = waitForWindow(aboutTitle);
    QVERIFY2(!about.isEmpty(), "the About window did not appear");

    const QList<int> frame = frameExtents(mapWindow);
    QCOMPARE(frame.size(), 4);
    const QPoint mapCorner = clientPosition(mapWindow) - QPoint(frame[0], frame[2]);
    QCOMPARE(clientPosition(about), mapCorner);
    // No frame at all: openbox says so, KWin sets no extents where it draws
    // no frame.
    const QList<int> aboutFrame = frameExtents(about);
    QVERIFY2(aboutFrame.isEmpty() || aboutFrame == QList<int>({0, 0, 0, 0}),
             desktop.properties(about).constData());
    QVERIFY(desktop.properties(about).contains("_NET_WM_STATE_SKIP_TASKBAR"));

    // One jump of the pointer back onto the map and a click there: the first
    // motion after the About window appeared is a synthetic one of Qt's.
    const worked::Answer &point = worked::at("a point just below zero");
    QCOMPARE(clickAt(mapWindow, int(point.x), int(point.y)), 0);
    QTRY_COMPARE(clipboardText(), QByteArray(point.pointPair));
    // That click raised the map window over the About window; "About" brings
    // it back where it was.
    QCOMPARE(clickAt(mapWindow, facts::aboutPoint.x(), facts::aboutPoint.y()), 0);
    QTRY_COMPARE(waitForWindow(aboutTitle), about);
    QCOMPARE(clientPosition(about), mapCorner);
    QTest::qWait(200);

    QCOMPARE(clickAt(about, 40, 12), 0); // the title line: nothing happens
    QVERIFY(!QTest::qWaitFor([&] { return !windowExists(aboutTitle); }, 300));
    QCOMPARE(clickAt(about, facts::closePoint.x(), facts::closePoint.y()), 0); // " X"
    QTRY_VERIFY(!windowExists(aboutTitle));
    QCOMPARE(korvath->state(), QProcess::Running);
}

void EndToEndTest::darkDesktopKeepsTextsReadable()
{
    startKorvath(QStringLiteral("en_US.UTF-8"), QStringLiteral("1"),
                 desktop.darkThemeEnvironment());
    using controlsdrawn::darkest;
    const auto lightness = [](const QImage &image) {
        return QColor(image.pixel(image.width() / 2, image.height() / 2)).lightnessF();
    };
    // The theme reached the program: its boxes are dark.
    QTRY_VERIFY(lightness(desktop.grab(mapWindow, facts::xBox)) < 0.3);
    // "X:" and the hint on the map are darker than the map's own lines.
    QVERIFY(darkest(desktop.grab(mapWindow, QRect(448, 16, 18, 20))) < 0.2);
    QVERIFY(darkest(desktop.grab(mapWindow, QRect(448, 64, 145, 25))) < 0.2);

    QCOMPARE(clickAt(mapWindow, facts::aboutPoint.x(), facts::aboutPoint.y()), 0);
    const QString about = waitForWindow(aboutTitle);
    QVERIFY(!about.isEmpty());
    QTest::qWait(200); // its first frame
    const QImage closeBox = desktop.grab(about, QRect(281, 9, 15, 15));
    QCOMPARE(QColor(closeBox.pixel(0, 0)), QColor(224, 224, 224));
    QVERIFY(darkest(closeBox) < 0.2);
    QVERIFY(lightness(desktop.grab(about, QRect(200, 8, 20, 10))) < 0.3); // a dark face
}

void EndToEndTest::programEndsWhenItsLastWindowCloses()
{
    startKorvath(QStringLiteral("de_DE.UTF-8"));
    QCOMPARE(clickAt(mapWindow, facts::aboutPoint.x(), facts::aboutPoint.y()), 0);
    const QString about = waitForWindow(aboutTitle);
    QVERIFY(!about.isEmpty());

    // Closed through the window manager, as its close button does.
    QCOMPARE(desktop.closeWindow(mapWindow), 0);
    QTRY_VERIFY(!windowExists(mapTitle));
    QVERIFY(!korvath->waitForFinished(500)); // the About window keeps it running

    QCOMPARE(clickAt(about, facts::closePoint.x(), facts::closePoint.y()), 0);
    QVERIFY(korvath->waitForFinished(5000));
    QCOMPARE(korvath->exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvath->exitCode(), 0);
}

// A laptop's screen, too short for the framed window at scale 1: the program
// starts at the scale that fits (0.75 here), and the numbers stay those of
// the window's own pixels.
void EndToEndTest::shortScreenShowsTheWholeWindow()
{
    XSession laptop(desktop.windowManager(), QSize(1024, 690));
    QString why;
    QVERIFY2(laptop.start(&why), qPrintable(why));
    QProcessEnvironment environment = laptop.environment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR")); // the program's own choice
    Program shown;
    const QString window =
        laptop.startKorvath(shown, QStringLiteral("en_US.UTF-8"), &why, environment);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    // The program runs with this test's Qt. One that cannot paint below
    // scale 1 (Debian 12's) keeps the window at 1, drawn whole, its south
    // beyond the screen's edge.
    const bool fits = paintsBelowScaleOne();
    const qreal scale = fits ? 0.75 : 1;
    qInfo("Qt %s %s paint below scale 1: the window is expected at %g", qVersion(),
          fits ? "can" : "cannot", scale);
    QSize size;
    const QString offScreen = laptop.notWhollyOnScreen(window, QSize(1024, 690), &size);
    QCOMPARE(size, fits ? QSize(501, 640) : QSize(668, 853));
    if (fits)
        QVERIFY2(offScreen.isEmpty(), qPrintable(offScreen));
    QString missing;
    QTRY_VERIFY2((missing = controlsdrawn::missing(
                      [&](QRect area) { return laptop.grab(window, area); }, scale))
                     .isEmpty(),
                 qPrintable(missing));

    // A position that a whole screen pixel shows at 0.75 too.
    const worked::Answer &south = worked::at("a point far south, whole at 0.75");
    const QPoint pixel = south.pixelAt(scale);
    QCOMPARE(laptop.clickAt(window, pixel.x(), pixel.y()), 0);
    QTRY_COMPARE(laptop.clipboardText(), QByteArray(south.pointPair));
}

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
