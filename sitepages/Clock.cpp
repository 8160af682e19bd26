#include "Clock.h"

#include <QLocale>
#include <QTimeZone>

namespace {

class SystemClock final : public Clock {
 public:
  QDateTime Now() const override { return QDateTime::currentDateTime(); }

  int BaseBiasMinutes() const override {
    // Qt gives seconds east of UTC; the bias counts minutes the other way.
    return -QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTime()) / 60;
  }

  std::string DateSeparator() const override {
    return SeparatorOfFormat(QLocale::system().dateFormat(QLocale::ShortFormat), "/");
  }

  std::string TimeSeparator() const override {
    return SeparatorOfFormat(QLocale::system().timeFormat(QLocale::ShortFormat), ":");
  }
};

}  // namespace

const Clock& Clock::System() {
  static const SystemClock clock;
  return clock;
}

std::string SeparatorOfFormat(const QString& format, std::string_view fallback) {
  qsizetype i = 0;
  while (i < format.size() && !format[i].isLetter()) ++i;
  while (i < format.size() && format[i].isLetter()) ++i;
  const qsizetype separator = i;
  while (i < format.size() && !format[i].isLetter()) ++i;
  if (separator == i || i == format.size()) return std::string(fallback);
  return QString(format[separator]).toStdString();
}
