// SPDX-License-Identifier: MIT
// The Linux folder (tools/linux) as a user of another Linux system meets
// it: every ELF file in it asks the system for nothing newer than Ubuntu
// 22.04's C library and nothing outside the list of what every desktop has;
// its launcher says in one line when the C library is older; its script
// puts Korvath into the user's launcher and takes it out again; and its
// Korvath runs in minimal Debian systems that hold nothing of Qt
// (KORVATH_LINUX_SYSTEMS, "NAME=ROOT ..." of tools/linux test), on real X
// servers under openbox and KWin, on a Steam Deck's screen, in KWin's and
// GNOME's Wayland sessions through XWayland, and says its one line on
// Debian 11.
#include "controlsdrawn.h"
#include "desktopsession.h"
#include "korvath_facts.h"
#include "worked.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace session;

namespace {

const QString kFolder = QStringLiteral(KORVATH_LINUX_FOLDER);

// A tool of this machine, run to its end.
Result tool(const QString &program, const QStringList &arguments)
{
    return run(program, arguments, QProcessEnvironment::systemEnvironment());
}

// The ELF files below `folder`, by their path in it.
QStringList elfFiles(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("\x7f"
                                                                                "ELF"))
            found << QDir(folder).relativeFilePath(file.fileName());
    }
    found.sort();
    return found;
}

// "2.35" or "3.4.30" as numbers to compare.
QList<int> versionNumbers(const QString &version)
{
    QList<int> numbers;
    for (const QString &part : version.split(QLatin1Char('.')))
        numbers << part.toInt();
    return numbers;
}

} // namespace

class LinuxFolderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void elfFilesAskForNoNewerSymbolVersions();
    void everyLibraryNeededIsBroughtOrListed();
    void olderCLibraryIsSaidInOneLine_data();
    void olderCLibraryIsSaidInOneLine();
    void desktopEntryPointsAtTheFolderAndGoesAgain();
    void runsWithoutQtInstalled_data();
    void runsWithoutQtInstalled();
    void deckScreenShowsTheWholeWindowScaled();
    void waylandSessionGetsTheCopy_data();
    void waylandSessionGetsTheCopy();
    void debian11SaysItsCLibrary();

private:
    // The folder copied to a path with a space and the characters a desktop
    // entry must escape, as a user may unpack it anywhere.
    QString copyOfTheFolder(QTemporaryDir &scratch);
    // The folder's launcher as it runs inside the system named `name`: the
    // folder bound in at /opt/korvath, and this machine's /tmp (the X
    // servers' sockets, each desktop's home and runtime folders) and /dev.
    QString launcherIn(const QString &name);
    // Starts the folder's Korvath in the system `name` on `desktop`; clicks
    // a point of the map and reads the copy; opens and closes About; closes
    // the map window: the program ends with 0.
    // Under KWin, the window offers no minimising either (it has no taskbar
    // entry to come back from).
    void useAndClose(const Desktop &desktop, const QString &name, bool kwin);

    QHash<QString, QString> systems; // name: root folder
    QTemporaryDir launchers;
};

void LinuxFolderTest::initTestCase()
{
    QVERIFY2(QFileInfo::exists(kFolder + QStringLiteral("/korvath")), qPrintable(kFolder));
    QVERIFY(!elfFiles(kFolder).isEmpty());
    for (const QString &system :
         qEnvironmentVariable("KORVATH_LINUX_SYSTEMS").split(QLatin1Char(' '), Qt::SkipEmptyParts))
        systems.insert(system.section(QLatin1Char('='), 0, 0), system.section(QLatin1Char('='), 1));
    for (const char *name : {"debian11", "debian12", "debian13"})
        QVERIFY2(systems.contains(QLatin1String(name)),
                 qPrintable(QStringLiteral(
                                "KORVATH_LINUX_SYSTEMS names no %1 (tools/linux test makes them)")
                                .arg(QLatin1String(name))));
}

void LinuxFolderTest::elfFilesAskForNoNewerSymbolVersions()
{
    // The oldest systems the folder is for: Ubuntu 22.04's C library and,
    // where a file asks the system for a C++ runtime, GCC 12's.
    const QList<QPair<QString, QString>> newest{
        {QStringLiteral("GLIBC"), QStringLiteral("2.35")},
        {QStringLiteral("GLIBCXX"), QStringLiteral("3.4.30")},
        {QStringLiteral("CXXABI"), QStringLiteral("1.3.13")}};
    const QRegularExpression versioned(QStringLiteral("\\b(GLIBC|GLIBCXX|CXXABI)_([0-9.]+)\\b"));
    QStringList tooNew;
    for (const QString &file : elfFiles(kFolder)) {
        const Result dump = tool(QStringLiteral("objdump"),
                                 {QStringLiteral("-T"), kFolder + QLatin1Char('/') + file});
        QVERIFY2(dump.exitCode == 0, qPrintable(dump.report()));
        for (auto match = versioned.globalMatch(QString::fromLatin1(dump.out)); match.hasNext();) {
            const auto found = match.next();
            for (const auto &[name, limit] : newest)
                if (found.captured(1) == name &&
                    versionNumbers(found.captured(2)) > versionNumbers(limit))
                    tooNew << QStringLiteral("%1 asks for %2").arg(file, found.captured(0));
        }
    }
    tooNew.removeDuplicates();
    QVERIFY2(tooNew.isEmpty(), qPrintable(tooNew.join(QStringLiteral("; "))));
}

void LinuxFolderTest::everyLibraryNeededIsBroughtOrListed()
{
    QFile listFile(QStringLiteral(KORVATH_SYSTEM_LIBRARIES));
    QVERIFY(listFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList system;
    for (const QByteArray &line : listFile.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            system << QString::fromLatin1(line.trimmed().split(' ').first());
    QVERIFY(system.contains(QStringLiteral("libc.so.6")));
    const QStringList brought = QDir(kFolder + QStringLiteral("/lib")).entryList(QDir::Files);

    const QRegularExpression needed(
        QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^]]+)\\]"));
    QStringList missing;
    for (const QString &file : elfFiles(kFolder)) {
        const Result dynamic = tool(QStringLiteral("readelf"),
                                    {QStringLiteral("-d"), kFolder + QLatin1Char('/') + file});
        QVERIFY2(dynamic.exitCode == 0, qPrintable(dynamic.report()));
        for (auto match = needed.globalMatch(QString::fromLatin1(dynamic.out)); match.hasNext();) {
            const QString library = match.next().captured(1);
            if (!system.contains(library) && !brought.contains(library))
                missing << QStringLiteral("%1 needs %2").arg(file, library);
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
}

void LinuxFolderTest::olderCLibraryIsSaidInOneLine_data()
{
    QTest::addColumn<QByteArray>("getconf"); // what getconf GNU_LIBC_VERSION says
    QTest::addColumn<QByteArray>("said");    // on standard error, or empty where it starts
    const QByteArray older = "Korvath needs the GNU C library 2.35 or later; this system has ";
    QTest::newRow("Debian 11") << QByteArray("glibc 2.31") << older + "2.31.\n";
    QTest::newRow("one minor below") << QByteArray("glibc 2.34") << older + "2.34.\n";
    QTest::newRow("another C library") << QByteArray() << older + "another C library.\n";
    QTest::newRow("Ubuntu 22.04") << QByteArray("glibc 2.35") << QByteArray();
    QTest::newRow("a two-digit minor") << QByteArray("glibc 2.100") << QByteArray();
    QTest::newRow("a new major") << QByteArray("glibc 3.0") << QByteArray();
}

void LinuxFolderTest::olderCLibraryIsSaidInOneLine()
{
    QFETCH(QByteArray, getconf);
    QFETCH(QByteArray, said);
    // The launcher before a program that says it started, with a getconf
    // that answers as that system's would.
    QTemporaryDir scratch;
    const QString copy = copyOfTheFolder(scratch);
    QFile program(copy + QStringLiteral("/lib/korvath"));
    QVERIFY(program.remove());
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\necho started\n");
    program.close();
    QVERIFY(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));
    const QString bin = scratch.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QFile fake(bin + QStringLiteral("/getconf"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write(getconf.isEmpty() ? "#!/bin/sh\nexit 1\n" : "#!/bin/sh\necho '" + getconf + "'\n");
    fake.close();
    QVERIFY(fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.start(copy + QStringLiteral("/korvath"), {});
    QVERIFY(launcher.waitForFinished(10000));
    if (said.isEmpty()) {
        QCOMPARE(launcher.exitCode(), 0);
        QCOMPARE(launcher.readAllStandardOutput(), QByteArray("started\n"));
    } else {
        QCOMPARE(launcher.exitCode(), 1);
        QCOMPARE(launcher.readAllStandardError(), said);
        QCOMPARE(launcher.readAllStandardOutput(), QByteArray());
    }
}

void LinuxFolderTest::desktopEntryPointsAtTheFolderAndGoesAgain()
{
    QTemporaryDir scratch;
    const QString copy = copyOfTheFolder(scratch);
    const QString data = scratch.filePath(QStringLiteral("data"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    const QString entryFile = data + QStringLiteral("/applications/") +
                              QStringLiteral(KORVATH_APP_ID) + QStringLiteral(".desktop");

    const Result added = run(copy + QStringLiteral("/desktop-entry"), {}, environment);
    QVERIFY2(added.exitCode == 0, qPrintable(added.report()));
    QVERIFY(QFileInfo::exists(entryFile));
    const Result valid = tool(QStringLiteral("desktop-file-validate"), {entryFile});
    QVERIFY2(valid.exitCode == 0 && valid.out.isEmpty(), valid.out.constData());
    // The Exec line names this folder's launcher, quoted and escaped as
    // desktop entries escape an Exec argument: unescaped, it is the path.
    QFile entry(entryFile);
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QString exec;
    for (const QByteArray &line : entry.readAll().split('\n'))
        if (line.startsWith("Exec="))
            exec = QString::fromUtf8(line.mid(5));
    QVERIFY(exec.startsWith(QLatin1Char('"')) && exec.endsWith(QLatin1Char('"')));
    QString unescaped;
    QString inner = exec.mid(1, exec.size() - 2);
    inner.replace(QStringLiteral("\\\\"), QStringLiteral("\\")); // the string's own escapes
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size())
            ++i;
        unescaped += inner[i];
    }
    unescaped.replace(QStringLiteral("%%"), QStringLiteral("%"));
    QCOMPARE(unescaped, copy + QStringLiteral("/korvath"));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/icons/hicolor/48x48/apps/") +
                              QStringLiteral(KORVATH_APP_ID) + QStringLiteral(".png")));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/icons/hicolor/scalable/apps/") +
                              QStringLiteral(KORVATH_APP_ID) + QStringLiteral(".svg")));

    const Result removed =
        run(copy + QStringLiteral("/desktop-entry"), {QStringLiteral("--remove")}, environment);
    QVERIFY2(removed.exitCode == 0, qPrintable(removed.report()));
    QStringList left;
    QDirIterator it(data, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const QString file = it.next(); file.contains(QStringLiteral(KORVATH_APP_ID)))
            left << file;
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void LinuxFolderTest::runsWithoutQtInstalled_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<bool>("kwin"); // else openbox
    QTest::newRow("Debian 12, openbox") << QStringLiteral("debian12") << false;
    QTest::newRow("Debian 12, KWin") << QStringLiteral("debian12") << true;
    QTest::newRow("Debian 13, openbox") << QStringLiteral("debian13") << false;
    QTest::newRow("Debian 13, KWin") << QStringLiteral("debian13") << true;
}

void LinuxFolderTest::runsWithoutQtInstalled()
{
    QFETCH(QString, system);
    QFETCH(bool, kwin);
    const QStringList qt = QDir(systems.value(system) + QStringLiteral("/usr/lib/x86_64-linux-gnu"))
                               .entryList({QStringLiteral("libQt*")});
    QVERIFY2(qt.isEmpty(), qPrintable(qt.join(QLatin1Char(' '))));
    XSession desktop(kwin ? WindowManager::KWin : WindowManager::Openbox);
    QString why;
    QVERIFY2(desktop.start(&why), qPrintable(why));
    useAndClose(desktop, system, kwin);
}

void LinuxFolderTest::deckScreenShowsTheWholeWindowScaled()
{
    // The Steam Deck's 1280x800, under KWin as its desktop mode has it: the
    // framed window fits only scaled, which the folder's Qt can paint.
    XSession deck(WindowManager::KWin, QSize(1280, 800));
    QString why;
    QVERIFY2(deck.start(&why), qPrintable(why));
    QString map;
    Program korvath;
    QProcessEnvironment environment = deck.environment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR")); // the program's own choice
    map = deck.startKorvath(korvath, QStringLiteral("en_US.UTF-8"), &why, environment,
                            launcherIn(QStringLiteral("debian12")));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QSize size;
    const QString offScreen = deck.notWhollyOnScreen(map, QSize(1280, 800), &size);
    qInfo("the map window is %dx%d on the Deck's screen", size.width(), size.height());
    QVERIFY2(offScreen.isEmpty(), qPrintable(offScreen));
    QVERIFY(size.height() < facts::mapSize.height());
    // Drawn whole at that scale: what Debian 12's own Qt cannot.
    const double scale = size.width() / double(facts::mapSize.width());
    QString missing;
    QTRY_VERIFY2(
        (missing = controlsdrawn::missing([&](QRect area) { return deck.grab(map, area); }, scale))
            .isEmpty(),
        qPrintable(missing));
    const worked::Answer &corner = worked::at("top-left pixel");
    QCOMPARE(deck.clickAt(map, 0, 0), 0);
    QTRY_COMPARE(deck.clipboardText(), QByteArray(corner.pointPair));
}

void LinuxFolderTest::waylandSessionGetsTheCopy_data()
{
    QTest::addColumn<bool>("gnome"); // else KDE Plasma's KWin
    QTest::newRow("KWin") << false;
    QTest::newRow("GNOME") << true;
}

void LinuxFolderTest::waylandSessionGetsTheCopy()
{
    // The Wayland sessions of KDE Plasma (the Deck's desktop, Fedora's KDE)
    // and of GNOME (Fedora's and Ubuntu's own): the folder's Korvath is an
    // X11 program there, through XWayland, and its copy reaches native
    // Wayland programs.
    QFETCH(bool, gnome);
    std::unique_ptr<Desktop> wayland;
    QString why;
    if (gnome) {
        auto mutter = std::make_unique<GnomeSession>();
        QVERIFY2(mutter->start(true, &why), qPrintable(why));
        wayland = std::move(mutter);
    } else {
        auto kwin = std::make_unique<KWinWaylandSession>();
        QVERIFY2(kwin->start(&why), qPrintable(why));
        wayland = std::move(kwin);
    }
    Program korvath;
    QProcessEnvironment environment = wayland->environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    const QString map = wayland->startKorvath(korvath, QStringLiteral("de_DE.UTF-8"), &why,
                                              environment, launcherIn(QStringLiteral("debian13")));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const worked::Answer &point = worked::at("a point just below zero");
    QCOMPARE(wayland->clickAt(map, int(point.x), int(point.y)), 0);
    QTRY_COMPARE(wayland->waylandClipboardText(), QByteArray(point.commaPair));
    const QString end = wayland->closeAndSeeTheEnd(map, *korvath);
    QVERIFY2(end.isEmpty(), qPrintable(end));
}

void LinuxFolderTest::debian11SaysItsCLibrary()
{
    QProcess launcher;
    launcher.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    launcher.start(launcherIn(QStringLiteral("debian11")), {});
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.readAllStandardError(),
             QByteArray("Korvath needs the GNU C library 2.35 or later; this system has 2.31.\n"));
    QCOMPARE(launcher.exitCode(), 1);
}

void LinuxFolderTest::useAndClose(const Desktop &desktop, const QString &name, bool kwin)
{
    Program korvath;
    QString why;
    const QString map = desktop.startKorvath(korvath, QStringLiteral("de_DE.UTF-8"), &why,
                                             desktop.environment(), launcherIn(name));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QString notFixed = desktop.notAFixedToolWindow(map, facts::mapSize);
    QVERIFY2(notFixed.isEmpty(), qPrintable(notFixed));
    if (kwin)
        QVERIFY(!desktop.properties(map).contains("_NET_WM_ACTION_MINIMIZE"));
    const worked::Answer &point = worked::at("a point just below zero");
    QCOMPARE(desktop.clickAt(map, int(point.x), int(point.y)), 0);
    QTRY_COMPARE(desktop.clipboardText(), QByteArray(point.commaPair));
    const QString aboutTitle = exactTitle(QLatin1String(facts::aboutTitle));
    QCOMPARE(desktop.clickAt(map, facts::aboutPoint.x(), facts::aboutPoint.y()), 0);
    const QString about = desktop.waitForWindow(aboutTitle);
    QVERIFY(!about.isEmpty());
    QCOMPARE(desktop.clickAt(about, facts::closePoint.x(), facts::closePoint.y()), 0); // " X"
    QTRY_VERIFY(!desktop.windowExists(aboutTitle));
    const QString end = desktop.closeAndSeeTheEnd(map, *korvath);
    QVERIFY2(end.isEmpty(), qPrintable(end));
}

QString LinuxFolderTest::launcherIn(const QString &name)
{
    const QString path = launchers.filePath(name);
    if (QFileInfo::exists(path))
        return path;
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(QStringLiteral("#!/bin/sh\n"
                                "exec unshare --mount --propagation private /bin/sh -c '\n"
                                "  set -e\n"
                                "  mount --bind \"$1\" \"$2/opt/korvath\"\n"
                                "  mount --rbind /tmp \"$2/tmp\"\n"
                                "  mount --rbind /dev \"$2/dev\"\n"
                                "  mount -t proc proc \"$2/proc\"\n"
                                "  exec chroot \"$2\" /opt/korvath/korvath' sh '%1' '%2'\n")
                     .arg(kFolder, systems.value(name))
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

QString LinuxFolderTest::copyOfTheFolder(QTemporaryDir &scratch)
{
    const QString copy = scratch.filePath(QStringLiteral("a folder & $its \"name\""));
    const Result copied = tool(QStringLiteral("cp"), {QStringLiteral("-a"), kFolder, copy});
    if (copied.exitCode != 0)
        qWarning("%s", qPrintable(copied.report()));
    return copy;
}

QTEST_GUILESS_MAIN(LinuxFolderTest)
#include "tst_linuxfolder.moc"
