// SPDX-License-Identifier: MIT
#include "mapwindow.h"

#include "aboutwindow.h"
#include "accessibility.h"
#include "closebutton.h"
#include "coordinates.h"
#include "failurereport.h"
#include "fonts.h"
#include "lifetime.h"
#include "mappicture.h"
#include "mapsource.h"
#include "outercorner.h"
#include "taskbar.h"
#include "ui_mapwindow.h"

#include <QLocale>
#include <QMouseEvent>
#include <QTouchEvent>

namespace {

QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The pointer's position in this window without Qt's rounding. Qt rounds a
// widget's position() to whole logical pixels, yet on a screen scaled by 1.5
// the pointer can rest between two of them; the scene position keeps the
// fraction and, for a top-level window, is the same point. Some events Qt
// synthesises (the first motion after another window was shown) carry no
// scene position at all: then the rounded one is the only right one.
QPointF unroundedPosition(const QSinglePointEvent *event)
{
    const QPointF scene = event->scenePosition();
    const QPointF rounded = event->position();
    if (qAbs(scene.x() - rounded.x()) <= 0.5 && qAbs(scene.y() - rounded.y()) <= 0.5)
        return scene;
    return rounded;
}

// Qt sends a window's widgets the first when the window has moved to
// another screen; from Qt 6.6 on, the second when its density changed, as a
// Wayland compositor's fractional scale can without a change of screen.
bool screenDensityMayHaveChanged(const QEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    if (event->type() == QEvent::DevicePixelRatioChange)
        return true;
#endif
    return event->type() == QEvent::ScreenChangeInternal;
}

} // namespace

// A tool window with a title bar and a close button only (none in the
// browser, where the tab is the window). Windows would also
// give it a resizing frame, which the fixed size then refuses to follow; the
// fixed-size hint asks for the thin frame of a fixed dialog instead (other
// platforms take no notice of it).
MapWindow::MapWindow(ClipboardWriter clipboardWriter, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          mapWindowCloseButton() | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::MapWindow>())
    , clipboard(std::move(clipboardWriter))
    , decimalSeparator(QLocale::system().decimalPoint().toStdString())
{
    installAccessibility();
    // The labels and the button show fixed Latin texts: their fonts in the
    // layout ask for no fallback fonts, which spares fontconfig a search for
    // each of them at start-up. The boxes keep fallbacks for what users type.
    ui->setupUi(this);
    adaptLayoutFonts(this);
    ui->Label1->adjustSize(); // these two labels size themselves to their text
    ui->Label4->adjustSize();
    takeMapPicture(this);
    standardMap = palette().brush(QPalette::Window).texture();
    showMapForScreen();

    // Motion and clicks over the controls are theirs alone: Qt would pass what
    // a label or an idle box ignores on to the map beneath.
    for (QWidget *control : findChildren<QWidget *>())
        control->setAttribute(Qt::WA_NoMousePropagation);
    // Touches on the map are followed here rather than as the mouse Qt would
    // make of them: a touch the system or the browser cancels would end in a
    // made-up release, and copy. Touches on the controls, which keep them to
    // themselves as they do the mouse, still become mouse presses for them.
    setAttribute(Qt::WA_AcceptTouchEvents);
    ui->x1->setFocus();

    connect(ui->Command1, &QPushButton::clicked, this,
            [this] { reportFailures(this, [this] { showAbout(); }); });
    keepRunningWhileOpen(this);
    keepMainWindowOffTaskbar(this);
}

MapWindow::~MapWindow() = default;

bool MapWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return followTouch(static_cast<QTouchEvent *>(event));
    default:
        break;
    }
    if (screenDensityMayHaveChanged(event))
        showMapForScreen();
    return QWidget::event(event);
}

// One finger is followed, the first to touch the map, as the mouse is: the
// boxes show where it is, also beyond the edges, and it copies where it
// lifts if that is on the map. Other fingers change nothing, and a cancelled
// touch copies nothing.
bool MapWindow::followTouch(QTouchEvent *event)
{
    if (event->type() == QEvent::TouchCancel) {
        touchId = -1;
        return true;
    }
    if (event->type() == QEvent::TouchBegin) {
        const QEventPoint &first = event->points().constFirst();
        if (!isMapSurface(first.position())) {
            event->ignore();
            return false;
        }
        touchId = first.id();
    }
    for (const QEventPoint &point : event->points()) {
        if (point.id() != touchId)
            continue;
        showCoordinatesAt(point.position());
        if (point.state() == QEventPoint::State::Released) {
            touchId = -1;
            if (isMapSurface(point.position()))
                reportFailures(this, [this] { copyPairToClipboard(); });
        }
    }
    if (event->type() == QEvent::TouchEnd)
        touchId = -1;
    event->accept();
    return true;
}

void MapWindow::changeEvent(QEvent *event)
{
    // The layout sets the window's font before it creates the boxes, which
    // lay out their text as they are made: adapting the font right then spares
    // Qt loading the unadapted one first.
    if (event->type() == QEvent::FontChange)
        adaptLayoutFont(this);
    QWidget::changeEvent(event);
}

void MapWindow::enterEvent(QEnterEvent *event)
{
    pointerCameWithoutMotion = true;
    QWidget::enterEvent(event);
}

void MapWindow::mouseMoveEvent(QMouseEvent *event)
{
    pointerCameWithoutMotion = false;
    // While a button is held Qt keeps delivering here, also beyond the edges.
    showCoordinatesAt(unroundedPosition(event));
}

void MapWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // The press landed on the map too, or this window would not see the release.
    if (!isMapSurface(event->position()))
        return;
    // A pointer can come to rest over the map without moving over it: the
    // window opened or moved under it, or the pointer jumped in (a Wayland
    // compositor then sends no motion at all), and Qt sends a click where
    // the pointer already is no motion either. The boxes then still show
    // the last point, or nothing: the click copies where it is.
    if (pointerCameWithoutMotion)
        showCoordinatesAt(unroundedPosition(event));
    reportFailures(this, [this] { copyPairToClipboard(); });
}

void MapWindow::showCoordinatesAt(QPointF position)
{
    const auto x = korvath::MapToWorldX(float(position.x() * korvath::kTwipsPerPixel));
    if (x)
        ui->x1->showText(toQString(korvath::FormatCoordinate(*x, decimalSeparator)));
    const auto y = korvath::MapToWorldY(float(position.y() * korvath::kTwipsPerPixel));
    if (y)
        ui->y1->showText(toQString(korvath::FormatCoordinate(*y, decimalSeparator)));
    ui->xy->showText(
        toQString(korvath::JoinPair(ui->x1->text().toStdString(), ui->y1->text().toStdString())));
}

bool MapWindow::isMapSurface(QPointF position) const
{
    const QPoint point = position.toPoint();
    return rect().contains(point) && !childAt(point);
}

void MapWindow::copyPairToClipboard()
{
    clipboard(ui->xy->text());
}

void MapWindow::showMapForScreen()
{
    const qreal density = devicePixelRatioF();
    if (density == mapDensity)
        return;
    mapDensity = density;
    QPalette withMap = palette();
    withMap.setBrush(QPalette::Window, QBrush(mapPictureFor(density, standardMap)));
    setPalette(withMap);
}

void MapWindow::showAbout()
{
    // One About window at a time; pressing again only brings it to the front
    // where it is, even if this window has moved since.
    if (!about) {
        about = new AboutWindow(outerTopLeft(this));
        // The keyboard comes back here when the About window closes: window
        // managers leave it nowhere.
        connect(about, &QObject::destroyed, this, [this] {
            if (isVisible())
                activateWindow();
        });
    }
    about->show();
    about->raise();
    about->activateWindow();
}
