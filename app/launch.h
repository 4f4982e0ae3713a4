// SPDX-License-Identifier: MIT
#pragma once

// The program's start around the QApplication it makes:
//
//   prepareDesktop();
//   QApplication app(argc, argv);
//   desktopReady();
//
// prepareDesktop() picks the Qt platform for the session (see platform.h),
// and where the platform is the program's own choice it turns Qt's abort for
// a desktop that does not answer into a plain message and exit code 1: a
// user without a desktop needs to hear that, not advice to reinstall and a
// core file. desktopReady() ends that watch and gives the program its name
// on the desktop.
void prepareDesktop();
void desktopReady();

class QSize;

// A screen too small for the program's window of `windowSize` with its
// frame (a 1366 x 768 laptop, a browser window on a Steam Deck) gets a
// smaller scale, the one at which the window fits its available area;
// elsewhere nothing changes. Call after desktopReady(), before any window
// exists: Qt's scale is chosen once, before windows are made. A scale the
// user set (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) is theirs and kept.
void fitScreensTo(QSize windowSize);
// Whether this Qt paints at device pixel ratios below 1 (Qt 6.7 on, and
// the Qt the Windows build is made with); fitScreensTo() keeps scale 1
// where it does not.
bool paintsBelowScaleOne();
// The scale fitScreensTo() chooses for a screen whose available area is
// `available` pixels at scale 1: fittingScale() with the room a frame
// takes, where this Qt paints below scale 1, else 1. The browser's page
// takes it again whenever its size changes (keepPlacedOnScreen()).
double screenScaleFor(QSize available, QSize windowSize);
// 1 where `window` with `frame` around it
// (which keeps its size at any scale) fits `available`, else the largest
// at which it fits, in hundredths, and a tenth at the least.
double fittingScale(QSize available, QSize window, QSize frame);
