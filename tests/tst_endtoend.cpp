// Korvath as a user and other programs meet it: a real X server (Xvfb) with
// the openbox window manager, the pointer and keys driven by xdotool, the
// clipboard read back by xclip, the window manager's view read by xprop.
// The test starts and stops its own X server; without one it fails.
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

struct Result {
    int exitCode = -1;
    QByteArray out;
};

// Runs a helper program to its end (10 s at most) in the test's display.
Result run(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &environment, const QByteArray &input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput()};
}

// The window that owns an X11 selection, XCB_NONE when none does.
xcb_window_t selectionOwner(const QString &display, const char *selection)
{
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    xcb_window_t window = XCB_NONE;
    if (!xcb_connection_has_error(connection)) {
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(selection)), selection),
            nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            if (owner)
                window = owner->owner;
            free(owner);
            free(atom);
        }
    }
    xcb_disconnect(connection);
    return window;
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void clickPutsThePairOnTheClipboard_data();
    void clickPutsThePairOnTheClipboard();
    void typedTextIsCopiedByteForByte_data();
    void typedTextIsCopiedByteForByte();
    void copiedTextOutlivesTheProgram_data();
    void copiedTextOutlivesTheProgram();
    void windowManagerSeesAFixedToolWindow();
    void aboutWindowCoversTheMapWindowsCorner();
    void programEndsWhenItsLastWindowCloses();

private:
    QProcessEnvironment x11() const;
    Result tool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
    {
        return run(program, arguments, x11(), input);
    }
    // Moves the pointer to (x, y) in `window`, in screen pixels, and clicks.
    int clickAt(const QString &window, int x, int y)
    {
        return tool(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                     QString::number(x), QString::number(y), QStringLiteral("click"),
                     QStringLiteral("1")})
            .exitCode;
    }
    // The clipboard as another program reads it.
    QByteArray clipboardText()
    {
        return tool(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard")})
            .out;
    }
    QString waitForWindow(const QString &title);
    bool windowExists(const QString &title);
    void startKorvath(const QString &locale, const QString &scale = QStringLiteral("1"));
    QPoint clientPosition(const QString &window);
    QList<int> frameExtents(const QString &window);

    QProcess xvfb;
    QProcess openbox;
    QString display;
    std::unique_ptr<QProcess> korvath;
    QString mapWindow;
};

QProcessEnvironment EndToEndTest::x11() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

void EndToEndTest::initTestCase()
{
    // -displayfd: the server picks a free display and tells us its number.
    // -noreset: an X server resets when its last client leaves, and a client
    // connecting just then is refused; xprop's polling below would race
    // openbox's start into that.
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1600x1900x24"), QStringLiteral("-noreset"),
                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY2(xvfb.waitForStarted(5000), "Xvfb could not be started: is it installed?");
    QVERIFY2(QTest::qWaitFor([this] { return xvfb.canReadLine(); }, 10000),
             "Xvfb did not report its display");
    display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());

    openbox.setProcessEnvironment(x11());
    openbox.setProcessChannelMode(QProcess::MergedChannels);
    openbox.start(QStringLiteral("openbox"), {});
    QVERIFY2(openbox.waitForStarted(5000), "openbox could not be started: is it installed?");
    // Ready once it has announced itself on the root window.
    const bool ready = QTest::qWaitFor(
        [this] {
            return tool(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .out.contains("window id");
        },
        30000);
    QVERIFY2(
        ready,
        qPrintable(QStringLiteral("openbox did not take over display %1 (%2): %3")
                       .arg(display,
                            openbox.state() == QProcess::Running
                                ? QStringLiteral("running")
                                : QStringLiteral("exited with %1").arg(openbox.exitCode()),
                            QString::fromLocal8Bit(
                                openbox.readAll() + "\nXvfb " +
                                (xvfb.state() == QProcess::Running ? "running: " : "exited: ") +
                                xvfb.readAllStandardError()))));
}

void EndToEndTest::cleanupTestCase()
{
    for (QProcess *process : {&openbox, &xvfb}) {
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
    }
}

void EndToEndTest::cleanup()
{
    if (korvath && korvath->state() != QProcess::NotRunning) {
        korvath->kill();
        korvath->waitForFinished();
    }
    korvath.reset();
}

QString EndToEndTest::waitForWindow(const QString &title)
{
    QString id;
    const bool found = QTest::qWaitFor(
        [&] {
            const Result found = tool(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), title});
            id = QString::fromLatin1(found.out).split(QLatin1Char('\n')).first().trimmed();
            return !id.isEmpty();
        },
        10000);
    return found ? id : QString();
}

bool EndToEndTest::windowExists(const QString &title)
{
    return !tool(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), title})
                .out.trimmed()
                .isEmpty();
}

void EndToEndTest::startKorvath(const QString &locale, const QString &scale)
{
    QProcessEnvironment environment = x11();
    environment.insert(QStringLiteral("LC_ALL"), locale);
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    korvath = std::make_unique<QProcess>();
    korvath->setProcessEnvironment(environment);
    korvath->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    korvath->start(QStringLiteral(KORVATH_EXECUTABLE), {});
    QVERIFY(korvath->waitForStarted(5000));
    mapWindow = waitForWindow(QStringLiteral("^ Korvath v\\.1\\.0 - Portland$"));
    QVERIFY2(!mapWindow.isEmpty(), "the map window did not appear");
}

QPoint EndToEndTest::clientPosition(const QString &window)
{
    // xwininfo, not xdotool: the latter adds the frame's offset once more.
    const Result info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    QPoint position;
    for (const QByteArray &line : info.out.split('\n')) {
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        if (line.contains("Absolute upper-left X:"))
            position.setX(value.toInt());
        if (line.contains("Absolute upper-left Y:"))
            position.setY(value.toInt());
    }
    return position;
}

QList<int> EndToEndTest::frameExtents(const QString &window)
{
    const Result extents = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window,
                                                          QStringLiteral("_NET_FRAME_EXTENTS")});
    QList<int> values; // left, right, top, bottom
    const QRegularExpression number(QStringLiteral("\\d+"));
    const QString text = QString::fromLatin1(extents.out.mid(extents.out.indexOf('=')));
    for (auto match = number.globalMatch(text); match.hasNext();)
        values << match.next().captured().toInt();
    return values;
}

void EndToEndTest::clickPutsThePairOnTheClipboard_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QPoint>("screenPixel"); // in the window, in the screen's own pixels
    QTest::addColumn<QString>("pair");

    const QString de = QStringLiteral("de_DE.UTF-8"), en = QStringLiteral("en_US.UTF-8");
    QTest::newRow("comma locale, top-left pixel") << de << "1" << QPoint(0, 0) << "550, 250";
    QTest::newRow("comma locale") << de << "1" << QPoint(300, 160) << "1035, -5";
    QTest::newRow("point locale") << en << "1" << QPoint(100, 200)
                                  << "711.812297734628, -69.1489361702128";
    // The same point of the map on scaled screens gives the same texts.
    QTest::newRow("point locale, scale 1.5")
        << en << "1.5" << QPoint(150, 300) << "711.812297734628, -69.1489361702128";
    QTest::newRow("point locale, scale 2")
        << en << "2" << QPoint(200, 400) << "711.812297734628, -69.1489361702128";
    QTest::newRow("comma locale, scale 2") << de << "2" << QPoint(200, 400) << "711, -69";
    // Between two logical pixels.
    QTest::newRow("point locale, scale 1.5, fractional")
        << en << "1.5" << QPoint(151, 301) << "712.891046386192, -70.2127659574468";
    QTest::newRow("comma locale, scale 2, half a pixel") << de << "2" << QPoint(1, 1) << "550, 249";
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
    QCOMPARE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), mapWindow,
                      QStringLiteral("300"), QStringLiteral("500")}),
             0);
    if (!text.isEmpty())
        QCOMPARE(setClipboard(text), 0);
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"),
                      QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("ctrl+a"),
                      text.isEmpty() ? QStringLiteral("BackSpace") : QStringLiteral("ctrl+v")}),
             0);
    // Qt handles the keys, fetching the pasted text, before the click that
    // follows them; the clipboard then changes hands from xclip to Korvath.
    const xcb_window_t before = selectionOwner(display, "CLIPBOARD");
    QCOMPARE(xdotool({QStringLiteral("click"), QStringLiteral("1")}), 0);
    QTRY_VERIFY(selectionOwner(display, "CLIPBOARD") != before);
    QCOMPARE(clipboardText(), text);
}

void EndToEndTest::copiedTextOutlivesTheProgram_data()
{
    QTest::addColumn<bool>("withManager");
    QTest::addColumn<QByteArray>("afterExit");
    // Without a manager X11 keeps a selection only while its owner lives: this
    // row shows that the test can tell a kept text from a lost one.
    QTest::newRow("no clipboard manager: the text goes with the program") << false << QByteArray();
    QTest::newRow("xfce4-clipman takes the text over") << true << QByteArray("1035, -5");
}

void EndToEndTest::copiedTextOutlivesTheProgram()
{
    QFETCH(bool, withManager);
    QFETCH(QByteArray, afterExit);

    QProcess manager;
    if (withManager) {
        QProcessEnvironment environment = x11();
        // No accessibility bus: GTK would have the session bus start one that
        // outlives the session and holds on to this test's output.
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        manager.setProcessEnvironment(environment);
        manager.setStandardOutputFile(QProcess::nullDevice());
        manager.setStandardErrorFile(QProcess::nullDevice());
        // In a process group of its own, so that the bus and what it started
        // end with it.
        manager.setChildProcessModifier([] { ::setsid(); });
        manager.start(QStringLiteral("dbus-run-session"),
                      {QStringLiteral("--"), QStringLiteral("xfce4-clipman")});
        QVERIFY2(manager.waitForStarted(5000), "dbus-run-session could not be started");
        QVERIFY2(
            QTest::qWaitFor(
                [this] { return selectionOwner(display, "CLIPBOARD_MANAGER") != XCB_NONE; }, 10000),
            "xfce4-clipman did not take the clipboard manager's selection");
    }
    const auto stopManager = qScopeGuard([&manager] {
        if (manager.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(manager.processId()), SIGTERM);
        if (!manager.waitForFinished(5000))
            ::kill(-pid_t(manager.processId()), SIGKILL);
        manager.waitForFinished();
    });

    startKorvath(QStringLiteral("de_DE.UTF-8"));
    QCOMPARE(clickAt(mapWindow, 300, 160), 0);
    QTRY_COMPARE(clipboardText(), QByteArray("1035, -5"));

    QCOMPARE(tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), mapWindow})
                 .exitCode,
             0);
    QElapsedTimer ending;
    ending.start();
    QVERIFY(korvath->waitForFinished(10000));
    qInfo("the program ended %lld ms after its window was closed", ending.elapsed());
    QCOMPARE(korvath->exitCode(), 0);
    QCOMPARE(clipboardText(), afterExit);
}

void EndToEndTest::windowManagerSeesAFixedToolWindow()
{
    startKorvath(QStringLiteral("en_US.UTF-8"));
    const QByteArray properties =
        tool(QStringLiteral("xprop"), {QStringLiteral("-id"), mapWindow}).out;
    QVERIFY(properties.contains("_NET_WM_NAME(UTF8_STRING) = \" Korvath v.1.0 - Portland\""));
    QVERIFY(properties.contains("_NET_WM_STATE_SKIP_TASKBAR"));
    QVERIFY(properties.contains("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY"));
    QVERIFY(properties.contains("program specified minimum size: 668 by 853"));
    QVERIFY(properties.contains("program specified maximum size: 668 by 853"));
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
    QCOMPARE(clickAt(mapWindow, 620, 26), 0); // "About"
    const QString about = waitForWindow(QStringLiteral("^About Korvath$"));
    QVERIFY2(!about.isEmpty(), "the About window did not appear");

    const QList<int> frame = frameExtents(mapWindow);
    QCOMPARE(frame.size(), 4);
    const QPoint mapCorner = clientPosition(mapWindow) - QPoint(frame[0], frame[2]);
    QCOMPARE(clientPosition(about), mapCorner);
    QCOMPARE(frameExtents(about), QList<int>({0, 0, 0, 0})); // no frame at all
    const QByteArray properties = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), about}).out;
    QVERIFY(properties.contains("_NET_WM_STATE_SKIP_TASKBAR"));

    // One jump of the pointer back onto the map and a click there: the first
    // motion after the About window appeared is a synthetic one of Qt's.
    QCOMPARE(clickAt(mapWindow, 300, 160), 0);
    QTRY_COMPARE(clipboardText(), QByteArray("1035.43689320388, -5.31914893617019"));
    // That click raised the map window over the About window; "About" brings
    // it back where it was.
    QCOMPARE(clickAt(mapWindow, 620, 26), 0);
    QTRY_COMPARE(waitForWindow(QStringLiteral("^About Korvath$")), about);
    QCOMPARE(clientPosition(about), mapCorner);
    QTest::qWait(200);

    QCOMPARE(clickAt(about, 40, 12), 0); // the title line: nothing happens
    QVERIFY(
        !QTest::qWaitFor([&] { return !windowExists(QStringLiteral("^About Korvath$")); }, 300));
    QCOMPARE(clickAt(about, 288, 16), 0); // " X"
    QTRY_VERIFY(!windowExists(QStringLiteral("^About Korvath$")));
    QCOMPARE(korvath->state(), QProcess::Running);
}

void EndToEndTest::programEndsWhenItsLastWindowCloses()
{
    startKorvath(QStringLiteral("de_DE.UTF-8"));
    QCOMPARE(clickAt(mapWindow, 620, 26), 0);
    const QString about = waitForWindow(QStringLiteral("^About Korvath$"));
    QVERIFY(!about.isEmpty());

    // Closed through the window manager, as its close button does.
    QCOMPARE(tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), mapWindow})
                 .exitCode,
             0);
    QTRY_VERIFY(!windowExists(QStringLiteral("^ Korvath v\\.1\\.0 - Portland$")));
    QVERIFY(!korvath->waitForFinished(500)); // the About window keeps it running

    QCOMPARE(clickAt(about, 288, 16), 0);
    QVERIFY(korvath->waitForFinished(5000));
    QCOMPARE(korvath->exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvath->exitCode(), 0);
}

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
