// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Gives the map window `window` its map picture where the program does not
// carry it (call after its layout is set up; elsewhere the layout's
// picture, the program's resource ":/map.gif", is it). In the browser the
// page downloads the picture first, to show it in the window's place while
// the program comes, and hands its bytes over: a first visit downloads
// them once.
void takeMapPicture(QWidget *window);
