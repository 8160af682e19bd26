#include "lxContrast.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(float channel) {
  return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The luminance at which black and white give the same contrast: backgrounds darker than this
// read best with lighter colours.
constexpr double kMidLuminance = 0.179;

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& one, const QColor& other) {
  const double a = RelativeLuminance(one), b = RelativeLuminance(other);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool IsDarkPalette(const QPalette& palette) {
  return RelativeLuminance(palette.color(QPalette::Window)) < RelativeLuminance(palette.color(QPalette::WindowText));
}

QColor ReadableOn(const QColor& colour, const QColor& background, double ratio) {
  if (ContrastRatio(colour, background) >= ratio) return colour;
  const QColor hsl = colour.toHsl();
  const float hue = std::max(hsl.hslHueF(), 0.0f), saturation = hsl.hslSaturationF();
  const bool lighter = RelativeLuminance(background) < kMidLuminance;
  // Lightness changes luminance one way only at a fixed hue and saturation: halve the interval.
  float near = hsl.lightnessF(), far = lighter ? 1.0f : 0.0f;
  // Compared as drawn, in 8 bits a channel, so that rounding cannot take a colour under the ratio.
  const auto at = [&](float lightness) {
    QColor moved = QColor::fromRgba(QColor::fromHslF(hue, saturation, lightness).rgb());
    moved.setAlpha(colour.alpha());
    return moved;
  };
  if (ContrastRatio(at(far), background) < ratio) return at(far);
  for (int step = 0; step < 24; ++step) {
    const float middle = (near + far) / 2;
    (ContrastRatio(at(middle), background) >= ratio ? far : near) = middle;
  }
  return at(far);
}
