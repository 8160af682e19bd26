#include "lxIconPalette.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "lxContrast.h"

namespace {

class TlxPaletteIconEngine : public QIconEngine {
 public:
  explicit TlxPaletteIconEngine(const QIcon& source) : Source_(source) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QPalette palette = QGuiApplication::palette();
    if (!IsDarkPalette(palette)) return Source_.pixmap(size, mode, state);
    // A button paints its picture at every hover: each is worked out once per palette.
    if (palette.cacheKey() != CachedPalette_) {
      Cache_.clear();
      CachedPalette_ = palette.cacheKey();
    }
    const quint64 key =
        (quint64(size.width()) << 32) | (quint64(size.height()) << 8) | (quint64(mode) << 1) | quint64(state);
    if (const auto cached = Cache_.constFind(key); cached != Cache_.constEnd()) return cached.value();
    // Disabled pictures fade from the readable one, as the style fades any picture.
    QPixmap shown = QPixmap::fromImage(
        ReadablePicture(Source_.pixmap(size, mode == QIcon::Disabled ? QIcon::Normal : mode, state).toImage(),
                        PictureBackground(palette)));
    if (mode == QIcon::Disabled && qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QStyleOption option;
      option.palette = palette;
      shown = QApplication::style()->generatedIconPixmap(QIcon::Disabled, shown, &option);
    }
    Cache_.insert(key, shown);
    return shown;
  }

  // The size asked here is already in device pixels.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
    return pixmap(size, mode, state);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap shown = pixmap(rect.size() * ratio, mode, state);
    shown.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, shown);
  }

  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Source_.actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Source_.availableSizes(mode, state);
  }
  QString iconName() override { return Source_.name(); }
  bool isNull() override { return Source_.isNull(); }
  QString key() const override { return QStringLiteral("TlxPaletteIconEngine"); }
  QIconEngine* clone() const override { return new TlxPaletteIconEngine(Source_); }

 private:
  QIcon Source_;
  qint64 CachedPalette_ = 0;
  QHash<quint64, QPixmap> Cache_;
};

}  // namespace

QIcon PaletteAwareIcon(const QIcon& source) {
  if (source.isNull()) return source;
  return QIcon(new TlxPaletteIconEngine(source));
}

QColor PictureBackground(const QPalette& palette) {
  QColor lightest = palette.color(QPalette::Active, QPalette::Window);
  for (const auto role : {QPalette::Button, QPalette::Base}) {
    const QColor colour = palette.color(QPalette::Active, role);
    if (RelativeLuminance(colour) > RelativeLuminance(lightest)) lightest = colour;
  }
  return lightest;
}

QImage ReadablePicture(const QImage& picture, const QColor& background) {
  QImage readable = picture.convertToFormat(QImage::Format_ARGB32);
  QHash<QRgb, QRgb> moved;  // a picture has few colours; each is worked out once
  for (int y = 0; y < readable.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(readable.scanLine(y));
    for (int x = 0; x < readable.width(); ++x) {
      if (qAlpha(line[x]) == 0) continue;
      const QRgb opaque = line[x] | 0xFF000000u;
      auto found = moved.constFind(opaque);
      if (found == moved.constEnd())
        found = moved.insert(opaque, ReadableOn(QColor(opaque), background, TextContrast).rgb());
      line[x] = (found.value() & 0x00FFFFFFu) | (line[x] & 0xFF000000u);
    }
  }
  return readable;
}
