// SPDX-License-Identifier: MIT
// The least Qt Widgets needs for the same first frame: one tool window of
// the map window's fixed size (which the build reads from its layout), the
// kind Korvath's map window is, painting the same GIF resource, and one
// line edit. (The kind matters under Wine, which takes about 200 ms longer
// to show an ordinary top-level window than a tool window; on X11 it makes
// no measurable difference.)
#include "firstpaint.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    auto *window = new QWidget(nullptr, Qt::Tool);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setFixedSize(QSize(KORVATH_MAP_WINDOW_SIZE));
    QPalette palette = window->palette();
    palette.setBrush(QPalette::Window, QBrush(QPixmap(QStringLiteral(":/map.gif"))));
    window->setPalette(palette);
    auto *box = new QLineEdit(window);
    box->setGeometry(472, 16, 41, 19);
    new FirstPaint(window);
    window->show();
    return QApplication::exec();
}
