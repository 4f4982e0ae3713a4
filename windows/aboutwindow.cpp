// SPDX-License-Identifier: MIT
#include "aboutwindow.h"

#include "buildinfo.h"
#include "failurereport.h"
#include "fonts.h"
#include "lifetime.h"
#include "taskbar.h"
#include "ui_aboutwindow.h"

AboutWindow::AboutWindow(QPoint mapWindowCorner, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::AboutWindow>())
{
    ui->setupUi(this);
    adaptLayoutFonts(this);
    ui->Label4->setText(ui->Label4->text() + QString::fromUtf8(korvath::kReleasePage));
    move(mapWindowCorner);

    connect(ui->Label1, &ClickLabel::clicked, this,
            [this] { reportFailures(this, [this] { close(); }); });
    keepRunningWhileOpen(this);
    keepOffTaskbar(this);
}

AboutWindow::~AboutWindow() = default;
