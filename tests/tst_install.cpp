// SPDX-License-Identifier: MIT
// What `cmake --install` and the Debian package put on a user's machine, and
// whether the desktop's and Debian's own checkers accept them: the desktop
// entry, the metainfo, the manual page, the package and its hardening.
#include "processes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using session::Result;

// The checkers run here take their time (lintian, cpack): two minutes each.
Result run(const QString &program, const QStringList &arguments)
{
    return session::run(program, arguments, QProcessEnvironment::systemEnvironment(), {}, 120000);
}

// All a checker printed: what it found may be on either channel.
QByteArray printed(const Result &result)
{
    return result.out + result.err;
}

const QString appId = QStringLiteral(KORVATH_APP_ID);

QStringList expectedFiles()
{
    QStringList files{QStringLiteral("bin/korvath"),
                      QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"),
                      QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"),
                      QStringLiteral("share/icons/hicolor/scalable/apps/") + appId +
                          QStringLiteral(".svg")};
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + appId +
                     QStringLiteral(".png");
    files << QStringLiteral("share/doc/korvath/copyright")
          << QStringLiteral("share/doc/korvath/changelog.gz")
          << QStringLiteral("share/man/man1/korvath.1.gz");
    return files;
}

} // namespace

class InstallTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installsEveryFile();
    void desktopEntryValidates();
    void metainfoValidates();
    void manualPageHasNoWarnings();
    void programIsHardened();
    void debianPackageHoldsTheProgram();
    void debianPackagePassesLintian();

private:
    QString package();

    QTemporaryDir prefix;
    QTemporaryDir work;
    QString deb;
};

void InstallTest::initTestCase()
{
    QVERIFY(prefix.isValid());
    const Result installed = run(QStringLiteral("cmake"),
                                 {QStringLiteral("--install"), QStringLiteral(KORVATH_BUILD_DIR),
                                  QStringLiteral("--prefix"), prefix.path()});
    QVERIFY2(installed.exitCode == 0, qPrintable(installed.report()));
}

void InstallTest::installsEveryFile()
{
    for (const QString &file : expectedFiles())
        QVERIFY2(QFile::exists(prefix.filePath(file)), qPrintable(file));
    QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("bin/korvath"))).isExecutable());
}

void InstallTest::desktopEntryValidates()
{
    const Result checked = run(QStringLiteral("desktop-file-validate"),
                               {prefix.filePath(QStringLiteral("share/applications/") + appId +
                                                QStringLiteral(".desktop"))});
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.report()));
    QVERIFY2(printed(checked).isEmpty(), qPrintable(checked.report())); // no hint either

    // Docks and task switchers match the running window to this entry by
    // the window class the program sets.
    QFile entry(prefix.filePath(QStringLiteral("share/applications/") + appId +
                                QStringLiteral(".desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    QVERIFY(text.contains("\nStartupWMClass=" KORVATH_WINDOW_CLASS "\n"));
    QVERIFY(text.contains("\nCategories=Utility;Maps;\n"));
}

void InstallTest::metainfoValidates()
{
    const Result checked = run(QStringLiteral("appstreamcli"),
                               {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                prefix.filePath(QStringLiteral("share/metainfo/") + appId +
                                                QStringLiteral(".metainfo.xml"))});
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.report()));
}

void InstallTest::manualPageHasNoWarnings()
{
    // As lintian reads it: man's own warnings, then groff's strictest.
    const QString page = prefix.filePath(QStringLiteral("share/man/man1/korvath.1.gz"));
    const Result formatted =
        run(QStringLiteral("man"),
            {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
             QStringLiteral("-l"), QStringLiteral("-Tutf8"), QStringLiteral("-Z"), page});
    QCOMPARE(formatted.exitCode, 0);
    QVERIFY2(!printed(formatted).contains("warning"), qPrintable(formatted.report()));
    const Result shown = run(QStringLiteral("man"), {QStringLiteral("-l"), page});
    for (const char *says :
         {"QT_QPA_PLATFORM", "LC_NUMERIC", "WAYLAND_DISPLAY", "EXIT STATUS", "clipboard"})
        QVERIFY2(printed(shown).contains(says), says);
}

void InstallTest::programIsHardened()
{
    // Position-independent, stack protector, read-only relocations bound at
    // start. Three checks are not hardening-check's to make here:
    // - Control-flow protection: Debian 12's own C start files carry no CET
    //   marking, so no program linked there has it (openbox, xdotool and Qt's
    //   own tools all show "no").
    // - _FORTIFY_SOURCE: its check looks for the checked variants of libc
    //   calls, and every memcpy, memmove and memset in this program copies
    //   into buffers whose size the compiler cannot know (inside std::string
    //   and Qt's containers), so there is nothing to find. That every source
    //   was compiled with it is checked below instead.
    // - Branch protection: Debian 13's hardening-check also asks for arm64's
    //   branch protection, of which other processors have none.
    QStringList arguments{QStringLiteral("--nocfprotection"), QStringLiteral("--nofortify"),
                          QStringLiteral("--verbose")};
#ifndef __aarch64__
    if (printed(run(QStringLiteral("hardening-check"), {QStringLiteral("--help")}))
            .contains("--nobranchprotection"))
        arguments << QStringLiteral("--nobranchprotection");
#endif
    arguments << prefix.filePath(QStringLiteral("bin/korvath"));
    const Result checked = run(QStringLiteral("hardening-check"), arguments);
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.report()));

    QFile commands(QStringLiteral(KORVATH_BUILD_DIR "/compile_commands.json"));
    QVERIFY(commands.open(QIODevice::ReadOnly));
    const QJsonArray compiled = QJsonDocument::fromJson(commands.readAll()).array();
    QVERIFY(!compiled.isEmpty());
    for (const QJsonValue &command : compiled) {
        const QString line = command[QLatin1String("command")].toString();
        QVERIFY2(line.contains(QLatin1String("-fstack-protector-strong")), qPrintable(line));
#ifndef KORVATH_SANITIZED // AddressSanitizer replaces the functions fortify would check
        QVERIFY2(line.contains(QLatin1String("-D_FORTIFY_SOURCE=2")), qPrintable(line));
#endif
    }
}

QString InstallTest::package()
{
    if (!deb.isEmpty())
        return deb;
    const Result packed =
        run(QStringLiteral("cpack"),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), work.path(),
             QStringLiteral("--config"), QStringLiteral(KORVATH_BUILD_DIR "/CPackConfig.cmake")});
    if (packed.exitCode != 0)
        qWarning("%s", qPrintable(packed.report()));
    const QStringList debs = QDir(work.path()).entryList({QStringLiteral("*.deb")});
    if (debs.size() == 1)
        deb = work.filePath(debs.first());
    return deb;
}

void InstallTest::debianPackageHoldsTheProgram()
{
    const QString deb = package();
    QVERIFY(!deb.isEmpty());

    // The Qt runtime it needs, as dpkg-shlibdeps found it.
    const Result depends =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    QVERIFY2(printed(depends).contains("libqt6widgets6"), qPrintable(depends.report()));
    QVERIFY2(printed(depends).contains("libqt6gui6"), qPrintable(depends.report()));
    // And the very Qt version whose internals it was built against, by the
    // name of Debian's Qt (qt6-base-abi in Debian 12, qt6-base-private-abi
    // from 13 on).
    QVERIFY2(
        QRegularExpression(QStringLiteral("qt6-base(-private)?-abi \\(= " QT_VERSION_STR "\\)"))
            .match(QString::fromUtf8(printed(depends)))
            .hasMatch(),
        qPrintable(depends.report()));

    const QString root = work.filePath(QStringLiteral("root"));
    const Result unpacked = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.report()));
    for (const QString &file : expectedFiles())
        QVERIFY2(QFile::exists(root + QStringLiteral("/usr/") + file), qPrintable(file));

    QFile copyright(root + QStringLiteral("/usr/share/doc/korvath/copyright"));
    QVERIFY(copyright.open(QIODevice::ReadOnly));
    const QByteArray licence = copyright.readAll();
    QVERIFY(licence.startsWith("Format: https://www.debian.org/doc/packaging-manuals/"
                               "copyright-format/1.0/"));
    QVERIFY(licence.contains("\nLicense: MIT\n Permission is hereby granted"));

    const Result control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb});
    QVERIFY2(printed(control).contains("\nVersion: " KORVATH_VERSION "\n"),
             qPrintable(control.report()));
    QVERIFY2(printed(control).contains("\nSection: utils\n"), qPrintable(control.report()));
    QVERIFY2(printed(control).contains("\nRecommends: qt6-wayland\n"),
             qPrintable(control.report()));
}

void InstallTest::debianPackagePassesLintian()
{
    const QString deb = package();
    QVERIFY(!deb.isEmpty());
    const Result checked = run(QStringLiteral("lintian"), {QStringLiteral("--display-info"), deb});
    QVERIFY2(checked.exitCode >= 0, qPrintable(checked.report()));
    // Errors and warnings fail; what remains at the informational level is
    // printed for the reader.
    for (const QByteArray &line : printed(checked).split('\n')) {
        QVERIFY2(!line.startsWith("E:") && !line.startsWith("W:"), qPrintable(checked.report()));
        if (line.startsWith("I:") || line.startsWith("N:"))
            qInfo("%s", line.constData());
    }
}

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
