// SPDX-License-Identifier: MIT
#include "aboutwindow.h"

#include "accessibility.h"
#include "buildinfo.h"
#include "failurereport.h"
#include "fonts.h"
#include "lifetime.h"
#include "taskbar.h"
#include "ui_aboutwindow.h"

#include <QKeyEvent>

AboutWindow::AboutWindow(QPoint mapWindowCorner, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::AboutWindow>())
{
    installAccessibility();
    ui->setupUi(this);
    adaptLayoutFonts(this);
    ui->Label4->setText(ui->Label4->text() + QString::fromUtf8(korvath::kReleasePage));
    move(mapWindowCorner);

    connect(ui->Label1, &ClickLabel::clicked, this, &AboutWindow::closeByUser);
    keepRunningWhileOpen(this);
    keepOffTaskbar(this);
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        closeByUser();
    else
        QWidget::keyPressEvent(event);
}

void AboutWindow::closeByUser()
{
    reportFailures(this, [this] { close(); });
}
