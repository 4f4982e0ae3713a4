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
