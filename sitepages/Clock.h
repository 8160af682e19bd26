// The one place through which the program reads "now", the time zone's base bias and the
// locale's date and time separators, so that tests can fix all of them.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <QDateTime>
#include <QString>

class Clock {
 public:
  virtual ~Clock() = default;

  // The current local date and time.
  virtual QDateTime Now() const = 0;
  // The time zone's bias without daylight saving, in minutes: UTC = local time + bias.
  virtual int BaseBiasMinutes() const = 0;
  // The locale's date and time separators, as UTF-8.
  virtual std::string DateSeparator() const = 0;
  virtual std::string TimeSeparator() const = 0;
  // The locale's texts for the AM/PM forms of a date-time pattern, as UTF-8.
  virtual std::string AmText() const = 0;
  virtual std::string PmText() const = 0;

  // The clock of the running system.
  static const Clock& System();
};

// A clock that always answers the values it was given.
class FixedClock : public Clock {
 public:
  explicit FixedClock(QDateTime moment, int baseBiasMinutes = -60, std::string dateSeparator = "/",
                      std::string timeSeparator = ":")
      : Moment(std::move(moment)),
        Bias(baseBiasMinutes),
        DateSep(std::move(dateSeparator)),
        TimeSep(std::move(timeSeparator)) {}

  QDateTime Now() const override { return Moment; }
  int BaseBiasMinutes() const override { return Bias; }
  std::string DateSeparator() const override { return DateSep; }
  std::string TimeSeparator() const override { return TimeSep; }
  std::string AmText() const override { return Am; }
  std::string PmText() const override { return Pm; }

  QDateTime Moment;
  int Bias;
  std::string DateSep;
  std::string TimeSep;
  std::string Am = "AM";
  std::string Pm = "PM";
};

class QLocale;

// A fixed moment with the separators and AM/PM texts of a locale, as the system clock takes
// them from the system's locale.
class LocaleClock : public FixedClock {
 public:
  LocaleClock(QDateTime moment, const QLocale& locale, int baseBiasMinutes = -60);
};

// The locale's separators: those of its short date and time formats.
std::string DateSeparatorOf(const QLocale& locale);
std::string TimeSeparatorOf(const QLocale& locale);

// The separator a locale format uses: the first visible text without letters that stands between
// two of its fields (day, month, year; hour, minute, second), or the fallback when it has none
// (as "yyyyMMdd", or Arabic formats, whose U+200F marks alone are invisible).
std::string SeparatorOfFormat(const QString& format, std::string_view fallback);
