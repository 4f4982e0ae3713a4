// SPDX-License-Identifier: MIT
// Korvath as a screen reader meets it: the program on a real X server, the
// desktop's accessibility bus switched on as Orca switches it on, and a
// client asking over AT-SPI what Orca asks. The pointer and keys are driven
// by xdotool; the clipboard is read back by xclip.
#include "desktopsession.h"
#include "korvath_facts.h"
#include "worked.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>
#include <memory>

using namespace session;

namespace {

// Both titles serve twice: as accessible names looked up in the tree and, for the About window
// between ^ and $, as patterns for finding the window on the X server.
const QString mapTitle = QLatin1String(facts::mapTitle);
const QString aboutTitle = QLatin1String(facts::aboutTitle);

// Builds one question for the reader as a flat object: request("value", {{"name", "World X"}})
// gives op "value" and name "World X". A field called "op" would overwrite the operation, because
// insert() replaces an existing key.
QJsonObject request(const char *op, std::initializer_list<std::pair<QString, QJsonValue>> fields)
{
    QJsonObject object{{QStringLiteral("op"), QString::fromLatin1(op)}};
    for (const auto &[key, value] : fields)
        object.insert(key, value);
    return object;
}

// The node named `name` anywhere in `tree`, or an empty object.
QJsonObject node(const QJsonObject &tree, const QString &name)
{
    // The search is depth first and a parent is tested before its children, so with duplicate
    // names the first in tree order wins. Callers narrow the search by passing a window's node
    // instead of the whole tree.
    if (tree[QLatin1String("name")].toString() == name)
        return tree;
    for (const QJsonValue &child : tree[QLatin1String("children")].toArray())
        if (const QJsonObject found = node(child.toObject(), name); !found.isEmpty())
            return found;
    return {};
}

// Lists roles in tree order, with the node's own role first; a caller that wants only the contents
// drops the first entry.
QStringList roles(const QJsonObject &tree)
{
    QStringList all{tree[QLatin1String("role")].toString()};
    for (const QJsonValue &child : tree[QLatin1String("children")].toArray())
        all << roles(child.toObject());
    return all;
}

// Relations come as pairs of type and target name. Only the first pair of the type is returned, or
// an empty string if there is none.
QString relation(const QJsonObject &node, const QString &type)
{
    for (const QJsonValue &pair : node[QLatin1String("relations")].toArray())
        if (pair[0].toString() == type)
            return pair[1].toString();
    return {};
}

// What a text query answered is the box's own text between the offsets.
bool isPieceOf(const QJsonObject &answer, const QString &text)
{
    const QString piece = answer[QLatin1String("text")].toString();
    const int start = answer[QLatin1String("start")].toInt();
    const int end = answer[QLatin1String("end")].toInt();
    // An empty piece passes whatever its offsets, since having nothing to report is a valid
    // answer. Otherwise the offsets must cut out exactly that piece: for ",5", the piece "," with
    // start 0 and end 1 passes, while the same piece with end 2 fails.
    if (piece.isEmpty() || piece == text.mid(start, end - start))
        return true;
    qWarning("answered \"%s\" for %d to %d", qPrintable(piece), start, end);
    return false;
}

} // namespace

// Runs Korvath as a separate process and checks it only from outside. The X session, accessibility
// bus and screen reader are started once and shared by all tests, while init() starts a new
// Korvath for each test and cleanup() ends it. Questions go through ask() as JSON and the answers
// are picked apart by the small helpers; input goes in through xdotool or an accessible action.
// Because the program reacts in its own time, most checks after an input are retried until they
// hold or time out.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void treeHasWindowsControlsAndRelations();
    void valuesAreWhatIsShownAndCopied();
    void everyTextQueryIsAnswered_data();
    void everyTextQueryIsAnswered();
    void actionsOpenAndCloseTheAboutWindow();
    void keyboardReachesEverythingAndEscapeCloses();

private:
    QJsonObject ask(const QJsonObject &question) { return reader.ask(question); }
    // Each call fetches the tree again, so a retried check sees the present state. An object kept
    // from an earlier call does not change.
    QJsonObject tree() { return ask(request("tree", {}))[QLatin1String("tree")].toObject(); }
    // Gives an empty string when the answer has no value, so an empty box and a missing one look
    // the same here.
    QString value(const QString &name)
    {
        return ask(request("value", {{QStringLiteral("name"), name}}))[QLatin1String("value")]
            .toString();
    }
    QString focused() { return ask(request("focused", {}))[QLatin1String("focused")].toString(); }
    QJsonArray events(double seconds)
    {
        return ask(request("events",
                           {{QStringLiteral("seconds"), seconds}}))[QLatin1String("events")]
            .toArray();
    }
    // Runs in the bus's environment, the same one Korvath is started with. The result is the exit
    // code, which callers compare with 0.
    int xdotool(const QStringList &arguments)
    {
        return run(QStringLiteral("xdotool"), arguments, bus.environment()).exitCode;
    }

    // The order of these members matters. They are destroyed in reverse, so Korvath and the reader
    // go before the bus, and the bus before the X session they run on.
    XSession desktop;
    AccessibilityBus bus;
    ScreenReader reader;
    Program korvath;
    QString mapWindow;
};

// Each step builds on the one before: the bus is started on the desktop, and the reader on the
// bus. A failed step stops here with its reason in the message.
void AccessibilityTest::initTestCase()
{
    QString why;
    QVERIFY2(desktop.start(&why), qPrintable(why));
    QVERIFY2(bus.start(desktop, &why), qPrintable(why));
    // A call the program has not answered in 2 s counts as a hang.
    QVERIFY2(reader.start(bus, 2000, &why), qPrintable(why));
}

void AccessibilityTest::init()
{
    QString why;
    mapWindow =
        desktop.startKorvath(korvath, QStringLiteral("en_US.UTF-8"), &why, bus.environment());
    // Success is judged by the reason staying empty, not by the window that was returned.
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // On the bus once its window is in the tree.
    QTRY_VERIFY_WITH_TIMEOUT(!node(tree(), mapTitle).isEmpty(), 10000);
    events(0.2); // forget what the start brought
}

void AccessibilityTest::cleanup()
{
    korvath.reset();
    // Waits until the old window has left the tree. Otherwise the next init() could find that one
    // and go on before its own Korvath is on the bus.
    QTRY_VERIFY(node(tree(), mapTitle).isEmpty());
}

void AccessibilityTest::treeHasWindowsControlsAndRelations()
{
    QJsonObject all = tree();
    const QJsonObject map = node(all, mapTitle);
    QCOMPARE(map[QLatin1String("role")].toString(), QStringLiteral("frame"));

    // A null label marks a control that is checked for name and role only. The three text boxes
    // have one, and for them the relation and the editable state are checked as well.
    const struct {
        const char *name, *role, *label;
    } controls[] = {{"World X", "text", "X:"},
                    {"World Y", "text", "Y:"},
                    {"World X and Y, copied on click", "text", "X, Y:"},
                    {"About", "push button", nullptr},
                    {"Klick on the map to copy (x,y) to the clipboard.", "label", nullptr}};
    for (const auto &control : controls) {
        const QJsonObject found = node(map, QString::fromLatin1(control.name));
        QVERIFY2(!found.isEmpty(), control.name);
        QCOMPARE(found[QLatin1String("role")].toString(), QString::fromLatin1(control.role));
        if (control.label) {
            const QString label = QString::fromLatin1(control.label);
            // The relation is checked from both ends: the box must name its label, and the label
            // must name the box.
            QCOMPARE(relation(found, QStringLiteral("labelled-by")), label);
            QCOMPARE(relation(node(map, label), QStringLiteral("label-for")),
                     QString::fromLatin1(control.name));
            QVERIFY(found[QLatin1String("states")].toArray().contains(QStringLiteral("editable")));
        }
    }
    QVERIFY(node(map, QStringLiteral("About"))[QLatin1String("actions")].toArray().contains(
        QStringLiteral("Press")));

    QVERIFY(ask(request(
        "action", {{QStringLiteral("name"), QStringLiteral("About")},
                   {QStringLiteral("action"), QStringLiteral("Press")}}))[QLatin1String("done")]
                .toBool());
    // Opening is asynchronous, so the tree is asked again until the window appears, and then
    // fetched once more for the checks below.
    QTRY_VERIFY(!node(tree(), aboutTitle).isEmpty());
    const QJsonObject about = node(tree(), aboutTitle);
    QCOMPARE(about[QLatin1String("role")].toString(), QStringLiteral("frame"));
    const QJsonObject close = node(about, QStringLiteral("Close"));
    QCOMPARE(close[QLatin1String("role")].toString(), QStringLiteral("push button"));
    QVERIFY(close[QLatin1String("actions")].toArray().contains(QStringLiteral("Press")));
    for (const char *text : {facts::aboutName, "By the Korvath developers. Very handy if you need "
                                               "to know some coordinates in the game."})
        QVERIFY2(!node(about, QString::fromLatin1(text)).isEmpty(), text);
    QVERIFY(!node(about, QStringLiteral("The newest version of Korvath can be found here:  ") +
                             QStringLiteral(KORVATH_RELEASE_PAGE))
                 .isEmpty());
    // The four border lines are decoration, not windows within the window.
    const QStringList inside = roles(about).mid(1);
    // The first role, "frame", belongs to the About window itself. It has been cut off, so any
    // "frame" still in the list would be a nested window.
    QCOMPARE(inside.count(QStringLiteral("separator")), 4);
    QVERIFY(!inside.contains(QStringLiteral("frame")));
}

void AccessibilityTest::valuesAreWhatIsShownAndCopied()
{
    const worked::Answer &point = worked::at("a point just below zero");
    QCOMPARE(desktop.moveTo(mapWindow, int(point.x), int(point.y)), 0);
    // Each box says that its text changed.
    QStringList changed;
    // Each retry collects another 0.2 s of events and adds them to the list, so nothing from
    // earlier rounds is lost. The loop ends with the round that brings the event of the combined
    // box; the events of the other two boxes must have come by then, as they are checked without
    // waiting.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonValue &event : events(0.2))
                if (event[QLatin1String("type")].toString().startsWith(
                        QLatin1String("object:text-changed:insert")))
                    changed << event[QLatin1String("source")].toString();
            return changed.contains(QStringLiteral("World X and Y, copied on click"));
        }(),
        5000);
    QVERIFY(changed.contains(QStringLiteral("World X")));
    QVERIFY(changed.contains(QStringLiteral("World Y")));
    QCOMPARE(value(QStringLiteral("World X")), point.xText(false));
    QCOMPARE(value(QStringLiteral("World Y")), point.yText(false));
    // Read before the click, so the clipboard is compared with what the box showed at that moment.
    const QString pair = value(QStringLiteral("World X and Y, copied on click"));
    QCOMPARE(xdotool({QStringLiteral("click"), QStringLiteral("1")}), 0);
    QTRY_COMPARE(QString::fromUtf8(desktop.clipboardText()), pair);

    // Over a label nothing changes, and nothing is said.
    QCOMPARE(desktop.moveTo(mapWindow, 455, 26), 0);
    // The prefix is shorter than in the loop above, so removed text counts as a change as well as
    // inserted text.
    for (const QJsonValue &event : events(0.5))
        QVERIFY2(!event[QLatin1String("type")].toString().startsWith(
                     QLatin1String("object:text-changed")),
                 qPrintable(event[QLatin1String("source")].toString()));
}

// A null point means that the text is set through the box. QPoint(0, 0) is null too, so the map's
// origin cannot serve as a pointer row. In the pointer row the text is empty here and read from
// the box later.
void AccessibilityTest::everyTextQueryIsAnswered_data()
{
    // How the box gets its text: the pointer at a map position, or a text
    // set through the box's editable text, as a user's typing would.
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QString>("text");
    QTest::newRow("Y from the pointer: starts with -") << QPoint(300, 400) << QString();
    QTest::newRow("empty") << QPoint() << QString();
    QTest::newRow("starts with -") << QPoint() << QStringLiteral("-388.297872340426");
    QTest::newRow("starts with a comma") << QPoint() << QStringLiteral(",5");
    QTest::newRow("starts with a space") << QPoint() << QStringLiteral(" 657");
    QTest::newRow("a pair") << QPoint() << worked::at("a point just below zero").pair(false);
    QTest::newRow("sentences") << QPoint() << QStringLiteral("Go north. Then west! Ok? -5, 7");
    // The piece is 21 characters long, so the box holds 1050.
    QTest::newRow("a long typed text")
        << QPoint() << QStringLiteral("-12.5 north, 7 east; ").repeated(50);
    // Here characters and QString units differ: the u and its mark are two units, and so is the
    // emoji, which makes 16 in all.
    QTest::newRow("non-ASCII and marks") << QPoint() << QStringLiteral("Zu\u0308rich 東京 😀 -1");
}

// Puts a text into the box, then asks for every mix of boundary, kind and offset, including
// offsets outside the text. An answer may be empty, but it must come in time and match the text at
// the offsets it reports.
void AccessibilityTest::everyTextQueryIsAnswered()
{
    QFETCH(QPoint, pointer);
    QFETCH(QString, text);
    const QString box = QStringLiteral("World Y");
    if (!pointer.isNull()) {
        QCOMPARE(desktop.moveTo(mapWindow, pointer.x(), pointer.y()), 0);
        // The box may still hold its earlier text just after the move; the minus sign shows that
        // the new position has arrived.
        QTRY_VERIFY(value(box).startsWith(QLatin1Char('-')));
        text = value(box);
    } else {
        ask(request("set", {{QStringLiteral("name"), box}, {QStringLiteral("text"), text}}));
        QTRY_COMPARE(value(box), text);
    }

    const int length = int(text.size());
    // Short texts repeat some offsets, which does no harm: ",5" gives -1, 0, 1, 1, 1, 2, 3 and
    // 102. The list has eight entries whatever the length, and the final count relies on that.
    const QList<int> offsets{-1, 0, 1, length / 2, length - 1, length, length + 1, length + 100};
    int answered = 0;
    for (const char *boundary : {"CHAR", "WORD_START", "WORD_END", "SENTENCE_START", "SENTENCE_END",
                                 "LINE_START", "LINE_END"})
        for (const char *kind : {"at", "before", "after"})
            for (int offset : offsets) {
                const QJsonObject answer = ask(
                    request("query", {{QStringLiteral("name"), box},
                                      {QStringLiteral("kind"), QString::fromLatin1(kind)},
                                      {QStringLiteral("boundary"), QString::fromLatin1(boundary)},
                                      {QStringLiteral("offset"), offset}}));
                QVERIFY2(
                    !answer.contains(QLatin1String("error")),
                    qPrintable(QStringLiteral("%1 %2 at %3: %4")
                                   .arg(QString::fromLatin1(kind), QString::fromLatin1(boundary))
                                   .arg(offset)
                                   .arg(answer[QLatin1String("error")].toString())));
                // Half of the reader's 2 s limit, so a slow answer fails even when it is not yet a
                // hang.
                QVERIFY(answer[QLatin1String("ms")].toDouble() < 1000);
                QVERIFY(isPieceOf(answer, text));
                ++answered;
            }
    // The newer query by granularity, paragraphs included. Qt 6.4 has no
    // GetStringAtOffset and answers at once that it has none; later Qt
    // versions ask the box.
    for (const char *granularity : {"CHAR", "WORD", "SENTENCE", "LINE", "PARAGRAPH"})
        for (int offset : offsets) {
            const QJsonObject answer = ask(request(
                "granularity", {{QStringLiteral("name"), box},
                                {QStringLiteral("granularity"), QString::fromLatin1(granularity)},
                                {QStringLiteral("offset"), offset}}));
            // Unlike above, an error is not checked, because a Qt without this query has nothing
            // else to answer. A missing text then counts as an empty piece.
            QVERIFY2(answer[QLatin1String("ms")].toDouble() < 1000, granularity);
            QVERIFY(isPieceOf(answer, text));
            ++answered;
        }
    // 168 boundary queries and 40 by granularity, 208 in all. A change to the lists above has to
    // be made here too.
    QCOMPARE(answered, 7 * 3 * 8 + 5 * 8);

    // Still answering, and the map still updates the boxes.
    QCOMPARE(desktop.moveTo(mapWindow, 0, 0), 0);
    QTRY_COMPARE(value(QStringLiteral("World X and Y, copied on click")),
                 QStringLiteral("550, 250"));
}

// Opens and closes the window through accessible actions alone, without pointer or keys. The
// closing is checked twice, on the X server and in the accessibility tree, as either could keep
// the window after the other has dropped it.
void AccessibilityTest::actionsOpenAndCloseTheAboutWindow()
{
    const auto press = [this](const char *name) {
        return ask(request(
            "action", {{QStringLiteral("name"), QString::fromLatin1(name)},
                       {QStringLiteral("action"), QStringLiteral("Press")}}))[QLatin1String("done")]
            .toBool();
    };
    QVERIFY(press("About"));
    QVERIFY(!desktop.waitForWindow(QLatin1Char('^') + aboutTitle + QLatin1Char('$')).isEmpty());
    QVERIFY(press("Close"));
    QTRY_VERIFY(!desktop.windowExists(QLatin1Char('^') + aboutTitle + QLatin1Char('$')));
    QTRY_VERIFY(node(tree(), aboutTitle).isEmpty());
    QCOMPARE(korvath->state(), QProcess::Running);
}

void AccessibilityTest::keyboardReachesEverythingAndEscapeCloses()
{
    QTRY_COMPARE(focused(), QStringLiteral("World X"));
    QStringList visited{focused()};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}), 0);
        // The next Tab waits until the focus has moved; otherwise the old name could be recorded
        // twice and the order would come out wrong.
        QTRY_VERIFY(focused() != visited.last());
        visited << focused();
    }
    QCOMPARE(visited, QStringList({QStringLiteral("World X"), QStringLiteral("World Y"),
                                   QStringLiteral("World X and Y, copied on click"),
                                   QStringLiteral("About")}));

    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("space")}), 0);
    const QString about = desktop.waitForWindow(QLatin1Char('^') + aboutTitle + QLatin1Char('$'));
    QVERIFY(!about.isEmpty());
    // xdotool sends keys to whichever window has the keyboard, so Escape must wait until the About
    // window is the active one.
    QTRY_COMPARE(QString::fromLatin1(
                     desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                         .out.trimmed()),
                 about);
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    QTRY_VERIFY(!desktop.windowExists(QLatin1Char('^') + aboutTitle + QLatin1Char('$')));
    // The keyboard is back on the map window, where it was.
    QTRY_COMPARE(QString::fromLatin1(
                     desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                         .out.trimmed()),
                 mapWindow);
    QTRY_COMPARE(focused(), QStringLiteral("About"));
}

// No QApplication is created, since this process shows no windows itself. It can therefore start
// without a display, before initTestCase() has brought up the X session.
QTEST_GUILESS_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
