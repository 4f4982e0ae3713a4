// SPDX-License-Identifier: MIT
// The Windows build, korvath.exe, as a Windows user and other programs meet
// it, under Wine on a real X server (the shared WineSession): the pointer
// driven by xdotool, the clipboard read back by xclip through Wine's X11
// clipboard, and the windows as Windows itself sees them, read by a small
// Windows program of ours (winprobe.exe). Screen scaling is Windows' own,
// the registry's LogPixels; the decimal symbol is the user's region setting.
//
// With KORVATH_TEST_PLANTED_DLLS set, korvath.exe runs from a folder where
// someone has put a DLL beside it under the name of each DLL it imports that
// Windows would look for there (plantedlibraries.h): it must load none of
// them, and work as ever.
#include "controlsdrawn.h"
#include "desktopsession.h"
#include "korvath_facts.h"
#include "plantedlibraries.h"
#include "worked.h"

#include <QRegularExpression>
#include <QtTest>

using namespace session;

namespace {

// Window styles, from the Windows SDK's winuser.h.
constexpr quint32 kCaption = 0x00C00000;    // WS_CAPTION: title bar and border
constexpr quint32 kSysMenu = 0x00080000;    // WS_SYSMENU: the close button
constexpr quint32 kThickFrame = 0x00040000; // WS_THICKFRAME: resizable
constexpr quint32 kMinimizeBox = 0x00020000;
constexpr quint32 kMaximizeBox = 0x00010000;
constexpr quint32 kBorder = 0x00800000;
constexpr quint32 kPopup = 0x80000000;
constexpr quint32 kToolWindow = 0x00000080; // WS_EX_TOOLWINDOW: no taskbar button
constexpr quint32 kAppWindow = 0x00040000;  // WS_EX_APPWINDOW: a taskbar button

const QString kMapTitle = QLatin1String(facts::mapTitle);
const QString kAboutTitle = QLatin1String(facts::aboutTitle);
const QString kDesktopKey = QStringLiteral("HKCU\\Control Panel\\Desktop");
const QString kInternationalKey = QStringLiteral("HKCU\\Control Panel\\International");

// One top-level window as winprobe.exe reports it.
struct WindowInfo {
    quint32 style = 0;
    quint32 exStyle = 0;
    QRect frame;  // the whole window, on the screen
    QRect client; // its client area, on the screen
    bool visible = false;
    bool owned = false;
};

QList<WindowInfo> parseProbe(const QByteArray &output)
{
    QList<WindowInfo> windows;
    const QRegularExpression line(QStringLiteral(
        "style=0x([0-9a-f]+) exstyle=0x([0-9a-f]+) window=(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+) "
        "client=(-?\\d+),(-?\\d+),(\\d+),(\\d+) visible=(\\d) owner=(\\d)"));
    for (auto match = line.globalMatch(QString::fromLatin1(output)); match.hasNext();) {
        const auto m = match.next();
        const auto number = [&m](int i) {
            return m.captured(i).toInt();
        };
        WindowInfo info;
        info.style = m.captured(1).toUInt(nullptr, 16);
        info.exStyle = m.captured(2).toUInt(nullptr, 16);
        info.frame = QRect(QPoint(number(3), number(4)), QPoint(number(5) - 1, number(6) - 1));
        info.client = QRect(number(7), number(8), number(9), number(10));
        info.visible = number(11) == 1;
        info.owned = number(12) == 1;
        windows << info;
    }
    return windows;
}

// The top-level windows titled `title` in `session`, as winprobe.exe reports them.
QList<WindowInfo> probeWindows(const WineSession &session, const QString &title)
{
    return parseProbe(session.windowsTool(QStringLiteral(KORVATH_WINPROBE), {title}).out);
}

} // namespace

// QTRY_COMPARE for the clipboard, with what clipboardMissed() saw when it misses.
#define KORVATH_TRY_CLIPBOARD(session, text)                                                       \
    do {                                                                                           \
        const QString missed = clipboardMissed(session, text);                                     \
        QVERIFY2(missed.isEmpty(), qPrintable(missed));                                            \
    } while (false)

class WineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void mapWindowIsAFixedToolWindowOffTheTaskbar();
    void clickPutsThePairOnTheClipboard_data();
    void clickPutsThePairOnTheClipboard();
    void motionUpdatesTheBoxes();
    void decimalSymbolIsTheRegionSettings_data();
    void decimalSymbolIsTheRegionSettings();
    void aboutWindowCoversTheMapWindowsCorner();
    void heldClipboardIsReportedAndTheProgramGoesOn();
    void copiesGoThroughBesideAClipboardHistoryTool();
    void programEndsWhenItsLastWindowCloses();
    void shortScreenShowsTheWholeWindow();

private:
    void startKorvath(const QString &locale, int dpi = 96);
    QList<WindowInfo> probe(const QString &title) const { return probeWindows(desktop, title); }
    // The one visible window with `title`, once Windows has it; on a miss,
    // one that is not visible, and `why` says what Windows and the X server
    // had instead.
    WindowInfo waitForWindow(const QString &title, QString *why = nullptr) const;
    // The pointer to (x, y) of the map window's client area, in physical pixels.
    int moveTo(QPoint at) const;
    int clickAt(QPoint at) const;
    int xdotool(const QStringList &arguments) const
    {
        return said(desktop.tool(QStringLiteral("xdotool"), arguments));
    }
    int closeWindow(const QString &titlePattern) const;
    // Nothing once X programs read `expected` from the clipboard through
    // Wine, waiting as long as QTRY_COMPARE does; else what they read, what
    // xclip said, how long the wait really took, whether the text came later
    // and whether a message box stood open.
    QString clipboardMissed(const WineSession &where, const QByteArray &expected) const;

    WineSession desktop;
    QString exe = QStringLiteral(KORVATH_WINDOWS_EXE);
    QTemporaryDir plantedFolder;
    QStringList plantedDlls;
    Program korvath;
    WindowInfo map;
};

void WineTest::initTestCase()
{
    QString why;
    QVERIFY2(desktop.start(&why), qPrintable(why));
    if (qEnvironmentVariableIsSet("KORVATH_TEST_PLANTED_DLLS")) {
        QVERIFY(plantedFolder.isValid());
        exe = plantedFolder.filePath(QStringLiteral("korvath.exe"));
        QVERIFY(QFile::copy(QStringLiteral(KORVATH_WINDOWS_EXE), exe));
        const planted::Imports imports = planted::imports(desktop, exe);
        plantedDlls = planted::fromProgramsFolder(imports.statically + imports.delayed);
        QVERIFY2(plantedDlls.contains(QStringLiteral("dwmapi.dll"), Qt::CaseInsensitive),
                 qPrintable(plantedDlls.join(QLatin1Char(' '))));
        QVERIFY(planted::plant(plantedFolder.path(), plantedDlls));
        qInfo("planted beside korvath.exe: %s", qPrintable(plantedDlls.join(QLatin1Char(' '))));
    }
}

void WineTest::cleanup()
{
    korvath.reset();
    if (!plantedDlls.isEmpty())
        QVERIFY2(planted::loaded(plantedFolder.path()).isEmpty(),
                 qPrintable(planted::loaded(plantedFolder.path()).join(QLatin1Char(' '))));
    QString why;
    QVERIFY2(desktop.removeRegistry(kDesktopKey, QStringLiteral("LogPixels"), &why),
             qPrintable(why));
    QVERIFY2(desktop.removeRegistry(kInternationalKey, QStringLiteral("sDecimal"), &why),
             qPrintable(why));
}

void WineTest::startKorvath(const QString &locale, int dpi)
{
    QString why;
    QVERIFY2(desktop.setUserLocale(locale, &why), qPrintable(why));
    if (dpi != 96)
        QVERIFY2(desktop.setRegistry(kDesktopKey, QStringLiteral("LogPixels"),
                                     QStringLiteral("REG_DWORD"), QString::number(dpi), &why),
                 qPrintable(why));
    korvath = desktop.startProgram(exe, {});
    QVERIFY(korvath->state() == QProcess::Running);
    map = waitForWindow(kMapTitle, &why);
    QVERIFY2(map.visible, qPrintable(QStringLiteral("the map window did not appear: ") + why));
    // Wine maps the window, then moves it where openbox put it, and Windows
    // learns of a move only when the program next reads its messages: a
    // pointer aimed by Windows' place for the window before that misses it
    // (at its corner pixel, by as little as the frame). Aim once Windows and
    // the X server agree.
    const QString window = desktop.waitForWindow(exactTitle(kMapTitle));
    QVERIFY(!window.isEmpty());
    QPoint onX;
    const bool agreed = QTest::qWaitFor(
        [&] {
            map = waitForWindow(kMapTitle);
            onX = desktop.clientPosition(window);
            return map.visible && map.frame.topLeft() == onX;
        },
        15000);
    QVERIFY2(agreed,
             qPrintable(QStringLiteral("Windows has the map window at %1,%2, the X server at %3,%4")
                            .arg(map.frame.x())
                            .arg(map.frame.y())
                            .arg(onX.x())
                            .arg(onX.y())));
}

WindowInfo WineTest::waitForWindow(const QString &title, QString *why) const
{
    Result probed;
    QList<WindowInfo> windows;
    const bool shown = QTest::qWaitFor(
        [&] {
            probed = desktop.windowsTool(QStringLiteral(KORVATH_WINPROBE), {title});
            windows = parseProbe(probed.out);
            return windows.size() == 1 && windows.first().visible;
        },
        15000);
    if (shown)
        return windows.first();
    if (why) {
        QStringList found;
        for (const WindowInfo &window : std::as_const(windows))
            found << QStringLiteral("%1x%2 at %3,%4, %5")
                         .arg(window.frame.width())
                         .arg(window.frame.height())
                         .arg(window.frame.x())
                         .arg(window.frame.y())
                         .arg(window.visible ? QStringLiteral("visible")
                                             : QStringLiteral("hidden"));
        QString program = QStringLiteral("running");
        if (!korvath)
            program = QStringLiteral("not started");
        else if (korvath->state() == QProcess::NotRunning)
            program =
                QStringLiteral("ended, %1 with %2")
                    .arg(korvath->exitStatus() == QProcess::NormalExit ? QStringLiteral("normally")
                                                                       : QStringLiteral("crashed"))
                    .arg(korvath->exitCode());
        *why = QStringLiteral("no one visible window \"%1\" in 15 s: Windows had %2 (%3); "
                              "korvath.exe was %4; the X server's visible windows: %5")
                   .arg(title,
                        found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral("; ")),
                        probed.report(), program, desktop.visibleWindows());
    }
    return {};
}

QString WineTest::clipboardMissed(const WineSession &where, const QByteArray &expected) const
{
    QElapsedTimer clock;
    clock.start();
    Result read;
    int reads = 0;
    // QTRY_COMPARE's 5 s: 50 ms steps between reads, each read's own time not counted.
    for (int waited = 0;; waited += 50) {
        read = where.readClipboard();
        ++reads;
        if (read.out == expected)
            return {};
        if (waited >= 5000)
            break;
        QTest::qWait(50);
    }
    const qint64 missedAfter = clock.elapsed();
    qint64 cameAfter = -1;
    while (cameAfter < 0 && clock.elapsed() < missedAfter + 30000) {
        QTest::qWait(100);
        if (where.readClipboard().out == expected)
            cameAfter = clock.elapsed();
    }
    const bool boxOpen = !probeWindows(where, QStringLiteral("Korvath")).isEmpty();
    return QStringLiteral("the clipboard held \"%1\", not \"%2\", after %3 reads in %4 ms "
                          "(xclip: exit %5, \"%6\"); %7; a message box \"Korvath\" %8")
        .arg(QString::fromUtf8(read.out), QString::fromUtf8(expected))
        .arg(reads)
        .arg(missedAfter)
        .arg(read.exitCode)
        .arg(QString::fromUtf8(read.err.trimmed()),
             cameAfter < 0 ? QStringLiteral("it did not come in 30 s more")
                           : QStringLiteral("it came after %1 ms").arg(cameAfter),
             boxOpen ? QStringLiteral("was open") : QStringLiteral("was not open"));
}

int WineTest::moveTo(QPoint at) const
{
    const QPoint screen = map.client.topLeft() + at;
    return xdotool(
        {QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y())});
}

int WineTest::clickAt(QPoint at) const
{
    if (const int moved = moveTo(at); moved != 0)
        return moved;
    return xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

int WineTest::closeWindow(const QString &titlePattern) const
{
    // Through the window manager, as a click on the close button does.
    const QString window = desktop.waitForWindow(titlePattern);
    if (window.isEmpty())
        return -1;
    return desktop.closeWindow(window);
}

void WineTest::mapWindowIsAFixedToolWindowOffTheTaskbar()
{
    startKorvath(QStringLiteral("en_US.UTF-8"));
    QCOMPARE(map.client.size(), QSize(668, 853));
    // A title bar with a close button only: no minimise, no maximise, no
    // resizing frame, and no taskbar button.
    QCOMPARE(map.style & kCaption, kCaption);
    QCOMPARE(map.style & kSysMenu, kSysMenu);
    QCOMPARE(map.style & (kMinimizeBox | kMaximizeBox | kThickFrame), 0u);
    QCOMPARE(map.exStyle & (kToolWindow | kAppWindow), kToolWindow);
    QVERIFY2(!map.owned, "owned windows share their owner's taskbar entry");
    QVERIFY2(map.client.top() - map.frame.top() > map.frame.bottom() - map.client.bottom(),
             "a title bar above the map");
    // What the X11 desktop is told: no taskbar entry there either.
    const QString window = desktop.waitForWindow(exactTitle(kMapTitle));
    QVERIFY(!window.isEmpty());
    QVERIFY(desktop.properties(window).contains("_NET_WM_STATE_SKIP_TASKBAR"));
}

void WineTest::clickPutsThePairOnTheClipboard_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QPoint>("screenPixel"); // in the client area, in physical pixels
    QTest::addColumn<QString>("pair");

    struct Row {
        const char *tag;
        bool comma;
        int dpi;
        const char *answer; // of tests/worked.tsv
    };
    // The same point of the map at Windows' scales gives the same texts, and
    // one between two logical pixels its own.
    const Row rows[] = {
        {"comma locale, top-left pixel", true, 96, "top-left pixel"},
        {"comma locale", true, 96, "a point just below zero"},
        {"point locale", false, 96, "an inner point"},
        {"point locale, 125 %", false, 120, "an inner point"},
        {"point locale, 150 %", false, 144, "an inner point"},
        {"point locale, 200 %", false, 192, "an inner point"},
        {"comma locale, 200 %", true, 192, "an inner point"},
        {"point locale, 150 %, fractional", false, 144, "a third of a pixel past the inner point"},
        {"comma locale, 200 %, half a pixel", true, 192, "half a pixel in"},
    };
    for (const Row &row : rows) {
        const worked::Answer &answer = worked::at(row.answer);
        QTest::newRow(row.tag) << QString::fromLatin1(row.comma ? "de_DE.UTF-8" : "en_US.UTF-8")
                               << row.dpi << answer.pixelAt(row.dpi / 96.0)
                               << answer.pair(row.comma);
    }
}

void WineTest::clickPutsThePairOnTheClipboard()
{
    QFETCH(QString, locale);
    QFETCH(int, dpi);
    QFETCH(QPoint, screenPixel);
    QFETCH(QString, pair);

    startKorvath(locale, dpi);
    // The window keeps its logical size: the client grows with the scale.
    QCOMPARE(map.client.size(), QSize(qRound(668 * dpi / 96.0), qRound(853 * dpi / 96.0)));
    QCOMPARE(clickAt(screenPixel), 0);
    KORVATH_TRY_CLIPBOARD(desktop, pair.toUtf8());
}

void WineTest::motionUpdatesTheBoxes()
{
    startKorvath(QStringLiteral("de_DE.UTF-8"));
    const QString window = desktop.waitForWindow(exactTitle(kMapTitle));
    // The X box and the pair box, in the X window, which is Wine's whole
    // window frame included.
    const QPoint client = map.client.topLeft() - map.frame.topLeft();
    const QRect boxes = facts::xBox.united(facts::pairBox).translated(client);
    const QImage empty = desktop.grab(window, boxes);
    QVERIFY(!empty.isNull());
    QCOMPARE(moveTo(QPoint(300, 160)), 0);
    QTRY_VERIFY(desktop.grab(window, boxes) != empty);
    QTest::qWait(100);
    const QImage first = desktop.grab(window, boxes);
    const worked::Answer &inner = worked::at("an inner point");
    QCOMPARE(moveTo(inner.pixelAt(1)), 0);
    QTRY_VERIFY(desktop.grab(window, boxes) != first);
    // And a click copies what they show now.
    QCOMPARE(xdotool({QStringLiteral("click"), QStringLiteral("1")}), 0);
    KORVATH_TRY_CLIPBOARD(desktop, QByteArray(inner.commaPair));
}

void WineTest::decimalSymbolIsTheRegionSettings_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("decimalSymbol"); // as the user set it, or empty
    QTest::addColumn<QString>("pair");
    // At the inner point of tests/worked.tsv.
    const worked::Answer &inner = worked::at("an inner point");
    QTest::newRow("English, decimal symbol changed to a comma") << "en_US.UTF-8"
                                                                << "," << inner.pair(true);
    QTest::newRow("German, decimal symbol changed to a point") << "de_DE.UTF-8"
                                                               << "." << inner.pair(false);
}

void WineTest::decimalSymbolIsTheRegionSettings()
{
    QFETCH(QString, locale);
    QFETCH(QString, decimalSymbol);
    QFETCH(QString, pair);

    // The user's own change, after choosing the region, as in Windows'
    // Settings.
    QString why;
    QVERIFY2(desktop.setUserLocale(locale, &why), qPrintable(why));
    QVERIFY2(desktop.setRegistry(kInternationalKey, QStringLiteral("sDecimal"),
                                 QStringLiteral("REG_SZ"), decimalSymbol, &why),
             qPrintable(why));
    startKorvath(locale);
    QCOMPARE(clickAt(worked::at("an inner point").pixelAt(1)), 0);
    KORVATH_TRY_CLIPBOARD(desktop, pair.toUtf8());
}

void WineTest::aboutWindowCoversTheMapWindowsCorner()
{
    startKorvath(QStringLiteral("en_US.UTF-8"));
    QCOMPARE(clickAt(facts::aboutPoint), 0); // "About"
    QString why;
    WindowInfo about = waitForWindow(kAboutTitle, &why);
    QVERIFY2(about.visible, qPrintable(why));
    QCOMPARE(about.frame.topLeft(), map.frame.topLeft());
    QCOMPARE(about.frame.size(), QSize(305, 97));
    QCOMPARE(about.client, about.frame); // no frame at all
    QCOMPARE(about.style & (kCaption | kBorder | kThickFrame), 0u);
    QCOMPARE(about.style & kPopup, kPopup);
    QCOMPARE(about.exStyle & (kToolWindow | kAppWindow), kToolWindow);

    // A click on the map raises the map window over it; "About" brings the
    // one About window back where it was.
    const worked::Answer &point = worked::at("a point just below zero");
    QCOMPARE(clickAt(point.pixelAt(1)), 0);
    KORVATH_TRY_CLIPBOARD(desktop, QByteArray(point.pointPair));
    QCOMPARE(clickAt(facts::aboutPoint), 0);
    QTest::qWait(500);
    const QList<WindowInfo> abouts = probe(kAboutTitle);
    QCOMPARE(abouts.size(), 1);
    QCOMPARE(abouts.first().frame, about.frame);

    // The title line does nothing; " X" closes it.
    const QPoint aboutOnMap = about.frame.topLeft() - map.client.topLeft();
    QCOMPARE(clickAt(aboutOnMap + QPoint(40, 12)), 0);
    QTest::qWait(300);
    QCOMPARE(probe(kAboutTitle).size(), 1);
    QCOMPARE(clickAt(aboutOnMap + facts::closePoint), 0);
    QTRY_VERIFY(probe(kAboutTitle).isEmpty());
    QCOMPARE(korvath->state(), QProcess::Running);
}

void WineTest::heldClipboardIsReportedAndTheProgramGoesOn()
{
    startKorvath(QStringLiteral("de_DE.UTF-8"));
    const worked::Answer &corner = worked::at("top-left pixel");
    QCOMPARE(clickAt(corner.pixelAt(1)), 0);
    KORVATH_TRY_CLIPBOARD(desktop, QByteArray(corner.commaPair));

    // Another program opens the clipboard and keeps it.
    Program holder = desktop.startProgram(QStringLiteral(KORVATH_CLIPHOLDER), {});
    QVERIFY(QTest::qWaitFor([&holder] { return holder->canReadLine(); }, 15000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("holding"));

    QCOMPARE(clickAt(QPoint(300, 160)), 0);
    // Windows' message box, over the map, says what went wrong.
    QString why;
    const WindowInfo box = waitForWindow(QStringLiteral("Korvath"), &why);
    QVERIFY2(box.visible,
             qPrintable(QStringLiteral("no message box about the held clipboard: ") + why));
    QCOMPARE(closeWindow(QStringLiteral("^Korvath$")), 0);
    QTRY_VERIFY(probe(QStringLiteral("Korvath")).isEmpty());
    QCOMPARE(korvath->state(), QProcess::Running);

    // While it is held nobody reads it; once the other program lets go, it
    // holds the last copy that took, and the next click copies.
    holder->closeWriteChannel();
    QVERIFY(holder->waitForFinished(10000));
    QCOMPARE(holder->exitCode(), 0);
    KORVATH_TRY_CLIPBOARD(desktop, QByteArray(corner.commaPair));
    const worked::Answer &point = worked::at("a point just below zero");
    QCOMPARE(clickAt(point.pixelAt(1)), 0);
    KORVATH_TRY_CLIPBOARD(desktop, QByteArray(point.commaPair));
}

// A clipboard-history tool opens the clipboard for a moment at each change:
// a double click's second copy comes while it has the clipboard open from
// the first, and Korvath's check that its copy took may come while it has it
// open. Every copy is one, and no message box says otherwise.
void WineTest::copiesGoThroughBesideAClipboardHistoryTool()
{
    startKorvath(QStringLiteral("de_DE.UTF-8"));
    Program history = desktop.startProgram(QStringLiteral(KORVATH_CLIPHISTORY), {});
    QVERIFY(QTest::qWaitFor([&history] { return history->canReadLine(); }, 15000));
    QCOMPARE(history->readLine().trimmed(), QByteArray("listening"));

    QList<std::pair<QPoint, QByteArray>> clicks;
    for (const char *name : {"top-left pixel", "a point just below zero", "an inner point"})
        clicks.append({worked::at(name).pixelAt(1), worked::at(name).commaPair});
    const QStringList doubleClick{QStringLiteral("click"), QStringLiteral("--repeat"),
                                  QStringLiteral("2"),     QStringLiteral("--delay"),
                                  QStringLiteral("40"),    QStringLiteral("1")};
    for (int round = 1; round <= 4; ++round) {
        for (const auto &[at, pair] : clicks) {
            QCOMPARE(moveTo(at), 0);
            QCOMPARE(xdotool(doubleClick), 0);
            KORVATH_TRY_CLIPBOARD(desktop, pair);
            QVERIFY2(probe(QStringLiteral("Korvath")).isEmpty(),
                     qPrintable(QStringLiteral("a message box after the copy of \"%1\" in round %2")
                                    .arg(QString::fromUtf8(pair))
                                    .arg(round)));
        }
    }
    QTest::qWait(500);
    QVERIFY2(probe(QStringLiteral("Korvath")).isEmpty(), "a message box after the last copy");

    // It was in the way: it opened the clipboard at each copy at least.
    history->closeWriteChannel();
    QVERIFY(history->waitForFinished(10000));
    const QByteArray saw = history->readAll().trimmed();
    qInfo("the clipboard-history stand-in %s", saw.constData());
    QCOMPARE(history->exitCode(), 0);
    QVERIFY2(saw.startsWith("saw ") && saw.split(' ').value(1).toInt() >= 12, saw.constData());
}

void WineTest::programEndsWhenItsLastWindowCloses()
{
    startKorvath(QStringLiteral("de_DE.UTF-8"));
    QCOMPARE(clickAt(facts::aboutPoint), 0);
    QString why;
    const WindowInfo about = waitForWindow(kAboutTitle, &why);
    QVERIFY2(about.visible, qPrintable(why));

    QCOMPARE(closeWindow(exactTitle(kMapTitle)), 0);
    QTRY_VERIFY(probe(kMapTitle).isEmpty());
    QVERIFY(!korvath->waitForFinished(500)); // the About window keeps it running

    const QPoint closeBox = about.frame.topLeft() + facts::closePoint;
    QCOMPARE(xdotool({QStringLiteral("mousemove"), QString::number(closeBox.x()),
                      QString::number(closeBox.y()), QStringLiteral("click"), QStringLiteral("1")}),
             0);
    QVERIFY(korvath->waitForFinished(10000));
    QCOMPARE(korvath->exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvath->exitCode(), 0);
}

// A laptop's screen, too short for the framed window at scale 1: the program
// starts at the scale that fits (0.75 here), and the numbers stay those of
// the window's own pixels. A session of its own, with a prefix of its own.
void WineTest::shortScreenShowsTheWholeWindow()
{
    WineSession laptop(QSize(1024, 690));
    QString why;
    QVERIFY2(laptop.start(&why), qPrintable(why));
    QVERIFY2(laptop.setUserLocale(QStringLiteral("en_US.UTF-8"), &why), qPrintable(why));
    const Program shown = laptop.startProgram(exe, {});
    const QString xWindow = laptop.waitForWindow(exactTitle(kMapTitle));
    QVERIFY(!xWindow.isEmpty());
    WindowInfo window;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<WindowInfo> windows = probeWindows(laptop, kMapTitle);
            if (windows.size() != 1 || !windows.first().visible)
                return false;
            window = windows.first();
            return true;
        },
        15000));
    QCOMPARE(window.client.size(), QSize(501, 640));
    QVERIFY2(QRect(0, 0, 1024, 690).contains(window.frame),
             qPrintable(QStringLiteral("frame at %1,%2 %3x%4")
                            .arg(window.frame.x())
                            .arg(window.frame.y())
                            .arg(window.frame.width())
                            .arg(window.frame.height())));
    // Wine's X window may hold more than the client area (a frame it draws
    // itself): the client area's place in it, from both sides' positions.
    const QPoint clientInX = window.client.topLeft() - laptop.clientPosition(xWindow);
    QString missing;
    QTRY_VERIFY2(
        (missing = controlsdrawn::missing(
             [&](QRect area) { return laptop.grab(xWindow, area.translated(clientInX)); }, 0.75))
            .isEmpty(),
        qPrintable(missing));

    // A position that a whole screen pixel shows at 0.75 too.
    const worked::Answer &south = worked::at("a point far south, whole at 0.75");
    const QPoint at = window.client.topLeft() + south.pixelAt(0.75);
    QCOMPARE(laptop
                 .tool(QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QString::number(at.x()),
                        QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")})
                 .exitCode,
             0);
    KORVATH_TRY_CLIPBOARD(laptop, QByteArray(south.pointPair));
}

QTEST_GUILESS_MAIN(WineTest)
#include "tst_wine.moc"
