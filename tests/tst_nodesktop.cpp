// SPDX-License-Identifier: MIT
// The program started where no desktop answers: a terminal over ssh, a
// mistyped DISPLAY, a Wayland socket that is gone. It says so plainly and
// exits with code 1, with no abort and no core file; a platform the user
// chose keeps Qt's own handling.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/resource.h>

class NoDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void saysWhatItTriedAndExits_data();
    void saysWhatItTriedAndExits();
};

void NoDesktopTest::saysWhatItTriedAndExits_data()
{
    QTest::addColumn<QStringList>("variables"); // NAME=value
    QTest::addColumn<bool>("ownMessage");
    QTest::addColumn<QByteArray>("said");

    QTest::newRow("nothing set") << QStringList() << true
                                 << QByteArray("neither DISPLAY nor WAYLAND_DISPLAY names one");
    QTest::newRow("an X11 display that does not answer")
        << QStringList{QStringLiteral("DISPLAY=:97")} << true
        << QByteArray("the X11 display \":97\" did not answer");
    QTest::newRow("a Wayland socket that does not exist")
        << QStringList{QStringLiteral("WAYLAND_DISPLAY=korvath-no-such-socket"),
                       QStringLiteral("XDG_SESSION_TYPE=wayland")}
        << true << QByteArray("the Wayland display \"korvath-no-such-socket\" did not answer");
    QTest::newRow("a platform the user chose: Qt's own handling")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=:97")}
        << false << QByteArray("could not connect to display");
}

void NoDesktopTest::saysWhatItTriedAndExits()
{
    QFETCH(QStringList, variables);
    QFETCH(bool, ownMessage);
    QFETCH(QByteArray, said);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QTemporaryDir runtime;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));

    QProcess korvath;
    korvath.setProcessEnvironment(environment);
    korvath.setChildProcessModifier([] {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none); // Qt's abort in the last row leaves no core file
    });
    korvath.start(QStringLiteral(KORVATH_EXECUTABLE), {});
    QVERIFY(korvath.waitForFinished(20000));
    const QByteArray error = korvath.readAllStandardError();
    QVERIFY2(error.contains(said), error.constData());
    if (ownMessage) {
        QCOMPARE(korvath.exitStatus(), QProcess::NormalExit);
        QCOMPARE(korvath.exitCode(), 1);
        QVERIFY2(error.count('\n') <= 2, error.constData());
        QVERIFY2(!error.contains("Reinstalling"), error.constData());
    } else {
        QCOMPARE(korvath.exitStatus(), QProcess::CrashExit);
    }
}

QTEST_GUILESS_MAIN(NoDesktopTest)
#include "tst_nodesktop.moc"
