// SPDX-License-Identifier: MIT
// The Windows packages as a Windows user meets them, under Wine on a real X
// server (the shared WineSession): the zip runs where it is unpacked, and the
// installer puts Korvath, its Start-menu shortcut and its entry in Apps &
// features in place for the user alone, silently with /S, and its
// uninstaller takes all of it away again. Neither the exe nor the installer
// loads a DLL that someone put beside it.
#include "desktopsession.h"
#include "korvath_facts.h"
#include "plantedlibraries.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

using namespace session;

namespace {

const QString kUninstallKey =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvath");

// What a package holds besides the program, below its folder.
const QStringList kNotices{QStringLiteral("LICENSE.txt"), QStringLiteral("README.txt"),
                           QStringLiteral("licenses/qt/LGPL-3.0-only.txt"),
                           QStringLiteral("licenses/qt/GPL-3.0-only.txt"),
                           QStringLiteral("licenses/qt/SOURCE.txt")};

} // namespace

class WinPackagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exeCarriesItsDetailsManifestAndProtections();
    void exeImportsOnlyDllsThatComeFromSystem32();
    void zipRunsWhereItIsUnpacked();
    void installerInstallsForTheUserAndUninstallsCleanly();

private:
    // Every library that the Qt linked in bundled (its lib/libQt6Bundled*.a)
    // is named in the list of others' code there, whose licence texts are
    // all beside it.
    void qtNoticesNameEveryBundledLibrary(const QDir &notices);
    // A Windows path of the prefix ("C:\users\...") as a path on this machine.
    QString unixPath(const QString &windowsPath) const;
    QString windowsVariable(const QString &name) const;
    // Starts `exe`, waits for the map window, closes it: the exit code.
    int runAndClose(const QString &exe);

    WineSession desktop;
};

void WinPackagesTest::initTestCase()
{
    QString why;
    QVERIFY2(desktop.start(&why), qPrintable(why));
    QVERIFY(QFileInfo::exists(QStringLiteral(KORVATH_WINDOWS_ZIP)));
    QVERIFY(QFileInfo::exists(QStringLiteral(KORVATH_WINDOWS_SETUP)));
}

void WinPackagesTest::exeCarriesItsDetailsManifestAndProtections()
{
    // As Windows reads them (exeinfo.exe, through Windows' own calls).
    const Result read =
        desktop.windowsTool(QStringLiteral(KORVATH_EXEINFO), {QStringLiteral(KORVATH_WINDOWS_EXE)});
    QCOMPARE(read.exitCode, 0);
    QMap<QString, QString> info;
    for (const QByteArray &line : read.out.split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0)
            info.insert(QString::fromUtf8(line.left(equals)),
                        QString::fromUtf8(line.mid(equals + 1)).trimmed());

    QCOMPARE(info.value(QStringLiteral("ProductName")), QStringLiteral("Korvath"));
    QCOMPARE(info.value(QStringLiteral("CompanyName")), QStringLiteral("The Korvath developers"));
    QVERIFY(info.value(QStringLiteral("LegalCopyright"))
                .contains(QLatin1String("The Korvath developers")));
    QCOMPARE(info.value(QStringLiteral("OriginalFilename")), QStringLiteral("korvath.exe"));
    QVERIFY(!info.value(QStringLiteral("FileDescription")).isEmpty());
    for (const char *version :
         {"FileVersion", "ProductVersion", "FileVersionNumber", "ProductVersionNumber"})
        QCOMPARE(info.value(QLatin1String(version)), QStringLiteral(KORVATH_VERSION_DOTS));
    QCOMPARE(info.value(QStringLiteral("iconSizes")), QStringLiteral("16,24,32,48,64,128,256"));

    // Made for Windows 10 and 11, aware of each screen's scale as Qt 6 is,
    // and asking for no elevation.
    const QString manifest = info.value(QStringLiteral("manifest"));
    QVERIFY2(manifest.contains(QLatin1String("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")),
             qPrintable(manifest));
    QVERIFY(manifest.contains(QLatin1String(">PerMonitorV2</dpiAwareness>")));
    QVERIFY(manifest.contains(QLatin1String("level=\"asInvoker\"")));

    // A GUI program, with no console window of its own.
    QCOMPARE(info.value(QStringLiteral("subsystem")), QStringLiteral("2"));
    // ASLR with high entropy, and DEP.
    const uint characteristics =
        info.value(QStringLiteral("dllCharacteristics")).toUInt(nullptr, 16);
    for (const uint flag :
         {0x20u /* HIGH_ENTROPY_VA */, 0x40u /* DYNAMIC_BASE */, 0x100u /* NX_COMPAT */})
        QVERIFY2(characteristics & flag, qPrintable(QString::number(flag, 16)));
    // No time of the build in its header.
    QCOMPARE(info.value(QStringLiteral("timeDateStamp")), QStringLiteral("0x00000000"));
    // The stack protector's runtime, which its checks call when a stack was
    // overrun, is linked in.
    QFile exe(QStringLiteral(KORVATH_WINDOWS_EXE));
    QVERIFY(exe.open(QIODevice::ReadOnly));
    QVERIFY(exe.readAll().contains("stack smashing detected"));
}

void WinPackagesTest::exeImportsOnlyDllsThatComeFromSystem32()
{
    // Windows loads the DLLs of the import table before the program runs,
    // and looks for each but its known DLLs beside the exe first.
    const planted::Imports imports = planted::imports(desktop, QStringLiteral(KORVATH_WINDOWS_EXE));
    QVERIFY(imports.statically.contains(QStringLiteral("KERNEL32.dll"), Qt::CaseInsensitive));
    QCOMPARE(planted::fromProgramsFolder(imports.statically), QStringList());

    // The rest are delay imports, which the program loads from System32
    // itself: all that the same program imports when linked the ordinary
    // way, Korvath's own call into the compositor's DLL among them.
    const planted::Imports ordinary =
        planted::imports(desktop, QStringLiteral(KORVATH_WINDOWS_STATIC_IMPORTS_EXE));
    const auto lower = [](QStringList names) {
        for (QString &name : names)
            name = name.toLower();
        names.sort();
        return names;
    };
    QVERIFY(ordinary.delayed.isEmpty());
    QVERIFY2(lower(imports.delayed).contains(QStringLiteral("dwmapi.dll")),
             qPrintable(imports.delayed.join(QLatin1Char(' '))));
    QCOMPARE(lower(imports.statically + imports.delayed), lower(ordinary.statically));
}

QString WinPackagesTest::unixPath(const QString &windowsPath) const
{
    QString path = windowsPath;
    if (!path.startsWith(QLatin1String("C:\\"), Qt::CaseInsensitive))
        return {};
    path.replace(0, 3, desktop.prefix() + QStringLiteral("/drive_c/"));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString WinPackagesTest::windowsVariable(const QString &name) const
{
    const Result echoed = desktop.windowsTool(
        QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("echo %%1%").arg(name)});
    return QString::fromLocal8Bit(echoed.out).trimmed();
}

int WinPackagesTest::runAndClose(const QString &exe)
{
    Program korvath = desktop.startProgram(exe, {});
    const QString window = desktop.waitForWindow(exactTitle(QLatin1String(facts::mapTitle)));
    if (window.isEmpty())
        return -1;
    desktop.closeWindow(window);
    if (!korvath->waitForFinished(10000) || korvath->exitStatus() != QProcess::NormalExit)
        return -1;
    return korvath->exitCode();
}

void WinPackagesTest::zipRunsWhereItIsUnpacked()
{
    QTemporaryDir unpacked;
    QVERIFY(unpacked.isValid());
    QProcess unpack;
    unpack.setWorkingDirectory(unpacked.path());
    unpack.start(QStringLiteral("cmake"),
                 {QStringLiteral("-E"), QStringLiteral("tar"), QStringLiteral("xf"),
                  QStringLiteral(KORVATH_WINDOWS_ZIP)});
    QVERIFY(unpack.waitForFinished(30000));
    QCOMPARE(unpack.exitCode(), 0);

    // One folder, named by the version, with the program and its notices.
    const QDir top(unpacked.path());
    QCOMPARE(top.entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("korvath-" KORVATH_VERSION)});
    const QDir folder(top.filePath(QStringLiteral("korvath-" KORVATH_VERSION)));
    QVERIFY(folder.exists(QStringLiteral("korvath.exe")));
    for (const QString &notice : kNotices)
        QVERIFY2(QFileInfo(folder.filePath(notice)).size() > 0, qPrintable(notice));
    qtNoticesNameEveryBundledLibrary(QDir(folder.filePath(QStringLiteral("licenses/qt/3rdparty"))));

    QCOMPARE(runAndClose(folder.filePath(QStringLiteral("korvath.exe"))), 0);
}

void WinPackagesTest::qtNoticesNameEveryBundledLibrary(const QDir &notices)
{
    QFile list(notices.filePath(QStringLiteral("README.txt")));
    QVERIFY2(list.open(QIODevice::ReadOnly), qPrintable(list.fileName()));
    const QString text = QString::fromUtf8(list.readAll());
    const QDir qtLibraries(QStringLiteral(KORVATH_WINDOWS_QT "/lib"));
    const QStringList bundled =
        qtLibraries.entryList({QStringLiteral("libQt6Bundled*.a")}, QDir::Files);
    QVERIFY2(!bundled.isEmpty(), qPrintable(qtLibraries.path()));
    for (QString library : bundled) {
        library = library.mid(13).chopped(2).toLower(); // libQt6Bundled....a
        // An entry's heading: "Name (id)", the id perhaps with a suffix
        // ("harfbuzz-ng").
        const QRegularExpression heading(
            QStringLiteral("^\\S.* \\(%1[-a-z0-9]*\\)$").arg(QRegularExpression::escape(library)),
            QRegularExpression::MultilineOption);
        QVERIFY2(heading.match(text).hasMatch(), qPrintable(library));
    }
    const QRegularExpression texts(QStringLiteral("^  Licence text here: (.+)$"),
                                   QRegularExpression::MultilineOption);
    int named = 0;
    for (auto match = texts.globalMatch(text); match.hasNext();) {
        for (const QString &file : match.next().captured(1).split(QStringLiteral(", "))) {
            QVERIFY2(QFileInfo(notices.filePath(file)).size() > 0, qPrintable(file));
            ++named;
        }
    }
    QVERIFY(named >= bundled.size());
}

void WinPackagesTest::installerInstallsForTheUserAndUninstallsCleanly()
{
    const QString programs = unixPath(windowsVariable(QStringLiteral("LOCALAPPDATA"))) +
                             QStringLiteral("/Programs/Korvath");
    const QString shortcut = unixPath(windowsVariable(QStringLiteral("APPDATA"))) +
                             QStringLiteral("/Microsoft/Windows/Start Menu/Programs/Korvath.lnk");
    QVERIFY(!programs.startsWith(QLatin1String("/Programs")));
    QVERIFY(!QFileInfo::exists(programs));

    // Started from Downloads, say, where someone has put DLLs under the
    // names of those the installer or the program imports.
    QTemporaryDir downloads;
    QVERIFY(downloads.isValid());
    const QString setup =
        downloads.filePath(QFileInfo(QStringLiteral(KORVATH_WINDOWS_SETUP)).fileName());
    QVERIFY(QFile::copy(QStringLiteral(KORVATH_WINDOWS_SETUP), setup));
    const planted::Imports setupImports = planted::imports(desktop, setup);
    const planted::Imports exeImports =
        planted::imports(desktop, QStringLiteral(KORVATH_WINDOWS_EXE));
    QVERIFY(!setupImports.statically.isEmpty());
    const QStringList plants =
        planted::fromProgramsFolder(setupImports.statically + setupImports.delayed +
                                    exeImports.statically + exeImports.delayed);
    QVERIFY(!plants.isEmpty());
    QVERIFY(planted::plant(downloads.path(), plants));

    // A silent install, as a user without administrator rights.
    QCOMPARE(desktop.windowsTool(setup, {QStringLiteral("/S")}).exitCode, 0);
    QCOMPARE(planted::loaded(downloads.path()), QStringList());
    const QDir installed(programs);
    QVERIFY2(installed.exists(QStringLiteral("korvath.exe")), qPrintable(programs));
    QVERIFY(installed.exists(QStringLiteral("uninstall.exe")));
    for (const QString &notice : kNotices)
        QVERIFY2(installed.exists(notice), qPrintable(notice));
    QVERIFY(QFileInfo::exists(shortcut));

    // The entry in Apps & features.
    const QString entry = QString::fromLocal8Bit(
        desktop.windowsTool(QStringLiteral("reg"), {QStringLiteral("query"), kUninstallKey}).out);
    const auto value = [&entry](const QString &name) {
        const QRegularExpression line(QStringLiteral("^\\s+%1\\s+REG_\\w+\\s+(.*)$").arg(name),
                                      QRegularExpression::MultilineOption);
        return line.match(entry).captured(1).trimmed();
    };
    QCOMPARE(value(QStringLiteral("DisplayName")), QStringLiteral("Korvath"));
    QCOMPARE(value(QStringLiteral("DisplayVersion")), QStringLiteral(KORVATH_VERSION));
    QCOMPARE(value(QStringLiteral("Publisher")), QStringLiteral("The Korvath developers"));
    QVERIFY(value(QStringLiteral("DisplayIcon")).contains(QLatin1String("\\korvath.exe")));
    QVERIFY(value(QStringLiteral("UninstallString")).endsWith(QLatin1String("\\uninstall.exe\"")));
    const QString quiet = value(QStringLiteral("QuietUninstallString"));
    QVERIFY2(quiet.endsWith(QLatin1String("\\uninstall.exe\" /S")), qPrintable(entry));
    bool isNumber = false;
    const int kib = value(QStringLiteral("EstimatedSize")).toInt(&isNumber, 16);
    QVERIFY2(isNumber && kib > 1000, qPrintable(entry)); // the exe alone is megabytes

    // The installed program runs.
    QCOMPARE(runAndClose(installed.filePath(QStringLiteral("korvath.exe"))), 0);

    // Uninstalled silently, as the entry says: the uninstaller runs on from
    // a copy of itself, so its first process ends before the work is done.
    const QString uninstaller = quiet.section(QLatin1Char('"'), 1, 1);
    QCOMPARE(desktop.windowsTool(uninstaller, {QStringLiteral("/S")}).exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(programs), 30000);
    QVERIFY(!QFileInfo::exists(shortcut));
    QVERIFY(desktop.windowsTool(QStringLiteral("reg"), {QStringLiteral("query"), kUninstallKey})
                .exitCode != 0);
}

QTEST_GUILESS_MAIN(WinPackagesTest)
#include "tst_winpackages.moc"
