// What `cmake --install` and the Debian package put on a user's machine, and
// whether the desktop's own validators accept the desktop entry and metainfo.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Result {
    int exitCode = -1;
    QByteArray output;
};

Result run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000) || !process.waitForFinished(120000))
        return {-1, program.toUtf8() + " did not run: is it installed?"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAll()};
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
    void debianPackageHoldsTheProgram();

private:
    QTemporaryDir prefix;
};

void InstallTest::initTestCase()
{
    QVERIFY(prefix.isValid());
    const Result installed = run(QStringLiteral("cmake"),
                                 {QStringLiteral("--install"), QStringLiteral(KORVATH_BUILD_DIR),
                                  QStringLiteral("--prefix"), prefix.path()});
    QVERIFY2(installed.exitCode == 0, installed.output.constData());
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
    QVERIFY2(checked.exitCode == 0, checked.output.constData());
    QVERIFY2(!checked.output.contains("error"), checked.output.constData());
}

void InstallTest::metainfoValidates()
{
    const Result checked = run(QStringLiteral("appstreamcli"),
                               {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                prefix.filePath(QStringLiteral("share/metainfo/") + appId +
                                                QStringLiteral(".metainfo.xml"))});
    QVERIFY2(checked.exitCode == 0, checked.output.constData());
}

void InstallTest::debianPackageHoldsTheProgram()
{
    QTemporaryDir work;
    const Result packed =
        run(QStringLiteral("cpack"),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), work.path(),
             QStringLiteral("--config"), QStringLiteral(KORVATH_BUILD_DIR "/CPackConfig.cmake")});
    QVERIFY2(packed.exitCode == 0, packed.output.constData());
    const QStringList debs = QDir(work.path()).entryList({QStringLiteral("*.deb")});
    QCOMPARE(debs.size(), 1);
    const QString deb = work.filePath(debs.first());

    // The Qt runtime it needs, as dpkg-shlibdeps found it.
    const Result depends =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    QVERIFY2(depends.output.contains("libqt6widgets6"), depends.output.constData());
    QVERIFY2(depends.output.contains("libqt6gui6"), depends.output.constData());

    const QString root = work.filePath(QStringLiteral("root"));
    const Result unpacked = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root});
    QVERIFY2(unpacked.exitCode == 0, unpacked.output.constData());
    for (const QString &file : expectedFiles())
        QVERIFY2(QFile::exists(root + QStringLiteral("/usr/") + file), qPrintable(file));
}

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
