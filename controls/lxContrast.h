// Colour contrast as the web's accessibility guidelines measure it (relative luminance, ratios
// from 1 to 21), and colours moved just far enough to read on a given background.
#pragma once

#include <QColor>
#include <QPalette>

// The ratio that text must reach against its background.
inline constexpr double TextContrast = 4.5;

double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& one, const QColor& other);

// A palette whose windows are darker than their text: the desktop's dark look.
bool IsDarkPalette(const QPalette& palette);

// The colour itself when it reaches the ratio against the background, else the same hue made
// lighter (on a dark background) or darker (on a light one) by as little as reaches it.
QColor ReadableOn(const QColor& colour, const QColor& background, double ratio);
