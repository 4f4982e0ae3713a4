// SPDX-License-Identifier: MIT
// One pointer motion over the map as a user makes it: the event through
// Qt's routing, the three boxes updated, the window repainted. Measured
// against the floor, the same delivery and repaint with the texts already
// made, side by side on the offscreen platform.
#include "korvath_facts.h"
#include "mapwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// Exported by Qt GUI for QtTest: the window system's own entry for pointer input.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace {

// Two points far apart, so that every motion changes all three texts.
const QPointF kPoints[2] = {{100.5, 200.25}, {300.75, 600.5}};

class FloorWindow : public QWidget {
public:
    FloorWindow()
    {
        setFixedSize(MapWindow::layoutSize);
        setMouseTracking(true);
        QPalette palette = this->palette();
        palette.setBrush(QPalette::Window, QBrush(QPixmap(QStringLiteral(":/map.gif"))));
        setPalette(palette);
        const QRect geometry[3] = {facts::xBox, facts::yBox, facts::pairBox};
        for (int i = 0; i < 3; ++i) {
            boxes[i] = new QLineEdit(this);
            boxes[i]->setGeometry(geometry[i]);
        }
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int which = event->scenePosition().x() < 200 ? 0 : 1;
        for (int i = 0; i < 3; ++i)
            boxes[i]->setText(texts[which][i]);
    }

private:
    QLineEdit *boxes[3] = {};
    const QString texts[2][3] = {
        {QStringLiteral("712.621359223301"), QStringLiteral("-69.5478723404255"),
         QStringLiteral("712.621359223301, -69.5478723404255")},
        {QStringLiteral("1036.6504854369"), QStringLiteral("-708.244680851064"),
         QStringLiteral("1036.6504854369, -708.244680851064")}};
};

// Adds up the area that the window and its children repaint.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *window)
        : window(window)
    {
        qApp->installEventFilter(this);
    }
    QRegion painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window() == window)
            painted += static_cast<QPaintEvent *>(event)->region().translated(
                widget->mapTo(window, QPoint(0, 0)));
        return false;
    }

private:
    QWidget *window;
};

int timestamp = 0;

void moveOnce(QWidget *window, int i)
{
    const QPointF position = kPoints[i & 1];
    timestamp += 16;
    qt_handleMouseEvent(window->windowHandle(), position,
                        window->windowHandle()->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                        QEvent::MouseMove, Qt::NoModifier, timestamp);
    QCoreApplication::processEvents(); // the repaint, as the event loop does it
}

double nsPerMotion(QWidget *window, int motions)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < motions; ++i)
        moveOnce(window, i);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / motions;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says it cannot raise windows; the figures are
    // this program's only output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);

    MapWindow real([](const QString &) {});
    FloorWindow floor;
    for (QWidget *window : {static_cast<QWidget *>(&real), static_cast<QWidget *>(&floor)}) {
        window->show();
        QCoreApplication::processEvents();
        nsPerMotion(window, 2000); // warm-up: glyph caches, first layouts
    }

    std::vector<double> realNs, floorNs;
    for (int round = 0; round < 15; ++round) {
        realNs.push_back(nsPerMotion(&real, 5000));
        floorNs.push_back(nsPerMotion(&floor, 5000));
    }

    PaintCounter counter(&real);
    constexpr int counted = 100;
    double area = 0;
    for (int i = 0; i < counted; ++i) {
        counter.painted = QRegion();
        moveOnce(&real, i);
        for (const QRect &rect : counter.painted)
            area += double(rect.width()) * rect.height();
    }
    double boxes = 0;
    for (const char *name : {"x1", "y1", "xy"}) {
        const QSize size = real.findChild<QWidget *>(QLatin1String(name))->size();
        boxes += double(size.width()) * size.height();
    }

    std::printf("motion_ns: %.0f\n", median(realNs));
    std::printf("motion_floor_ns: %.0f\n", median(floorNs));
    std::printf("motion_ratio: %.3f\n", median(realNs) / median(floorNs));
    std::printf("repaint_px_per_motion: %.0f\n", area / counted);
    std::printf("boxes_px: %.0f\n", boxes);
    return 0;
}
