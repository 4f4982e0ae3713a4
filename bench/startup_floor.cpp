// SPDX-License-Identifier: MIT
// The least Qt Widgets needs for the same first frame: one fixed 668 x 853
// window painting the same GIF resource, and one line edit.
#include "firstpaint.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setFixedSize(668, 853);
    QPalette palette = window->palette();
    palette.setBrush(QPalette::Window, QBrush(QPixmap(QStringLiteral(":/map.gif"))));
    window->setPalette(palette);
    auto *box = new QLineEdit(window);
    box->setGeometry(472, 16, 41, 19);
    new FirstPaint(window);
    window->show();
    return QApplication::exec();
}
