/*
 * Supplies the time, zone bias and locale texts, either live from the system or fixed for a given
 * moment and locale. Both clocks get their separators the same way: the locale's short format goes
 * to SeparatorOfFormat, which scans it for text between two fields. The system clock asks again on
 * each call, while LocaleClock reads the locale once, in its constructor.
 */
#include "Clock.h"

#include <QLocale>
#include <QTimeZone>

#include <utility>

namespace {

class SystemClock final : public Clock {
 public:
  QDateTime Now() const override { return QDateTime::currentDateTime(); }

  // The standard offset leaves out daylight saving: a zone at UTC+1 gives 3600 seconds and so -60
  // all year.
  int BaseBiasMinutes() const override {
    // Qt gives seconds east of UTC; the bias counts minutes the other way.
    return -QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTime()) / 60;
  }

  std::string DateSeparator() const override { return DateSeparatorOf(QLocale::system()); }
  std::string TimeSeparator() const override { return TimeSeparatorOf(QLocale::system()); }
  std::string AmText() const override { return QLocale::system().amText().toStdString(); }
  std::string PmText() const override { return QLocale::system().pmText().toStdString(); }
};

}  // namespace

const Clock& Clock::System() {
  static const SystemClock clock;
  return clock;
}

LocaleClock::LocaleClock(QDateTime moment, const QLocale& locale, int baseBiasMinutes)
    : FixedClock(std::move(moment), baseBiasMinutes, DateSeparatorOf(locale), TimeSeparatorOf(locale)) {
  // The base constructor takes no AM/PM texts, so its defaults are replaced here.
  Am = locale.amText().toStdString();
  Pm = locale.pmText().toStdString();
}

std::string DateSeparatorOf(const QLocale& locale) {
  return SeparatorOfFormat(locale.dateFormat(QLocale::ShortFormat), "/");
}

std::string TimeSeparatorOf(const QLocale& locale) {
  return SeparatorOfFormat(locale.timeFormat(QLocale::ShortFormat), ":");
}

namespace {
bool IsFieldLetter(QChar c) {
  const char16_t u = c.unicode();
  return u == 'd' || u == 'M' || u == 'y' || u == 'h' || u == 'H' || u == 'm' || u == 's';
}
}  // namespace

std::string SeparatorOfFormat(const QString& format, std::string_view fallback) {
  const qsizetype n = format.size();
  qsizetype i = 0;
  while (i < n && !IsFieldLetter(format[i]) && format[i] != u'\'') ++i;
  bool afterField = false;
  while (i < n) {
    if (IsFieldLetter(format[i])) {
      // A run of one letter is a single field, so "dd" has no gap inside it.
      const QChar field = format[i];
      while (i < n && format[i] == field) ++i;
      afterField = true;
      continue;
    }
    // The text up to the next field, quoted parts included.
    QString between;
    bool letters = false;
    bool quoted = false;
    // Inside quotes, field letters are literal text and do not end the stretch.
    for (; i < n && (quoted || !IsFieldLetter(format[i])); ++i) {
      const QChar c = format[i];
      if (c == u'\'') {
        quoted = !quoted;
        continue;
      }
      if (c.isLetter()) letters = true;
      if (c.isSpace() || c.category() == QChar::Other_Format || c.category() == QChar::Other_Control) continue;
      between += c;
    }
    // Requiring a field ahead rules out trailing text: "d. M. yyyy." gives "." from its first gap,
    // with the space dropped.
    if (i < n && afterField && !letters && !between.isEmpty()) return between.toStdString();
  }
  return std::string(fallback);
}
