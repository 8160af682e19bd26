// Pictures that read on the application's palette. On a light palette a picture is drawn as it
// is; on a dark one every colour of it too close to the windows' background is made lighter, so
// dark strokes meant for a light tool bar do not vanish. The palette is looked at each time the
// picture is drawn, so a picture follows a palette changed while the program runs.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPalette>

QIcon PaletteAwareIcon(const QIcon& source);

// The background a picture must stand out on: the lightest of the palette's window, button and
// field colours, the ones menus and tool bars draw under their pictures.
QColor PictureBackground(const QPalette& palette);

// The picture with each colour moved until it reaches the contrast of text against the background:
// the strokes of B, U and I are letters, and the mean of a picture stays well above the 3:1 that
// pictures need.
QImage ReadablePicture(const QImage& picture, const QColor& background);
