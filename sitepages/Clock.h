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

  QDateTime Moment;
  int Bias;
  std::string DateSep;
  std::string TimeSep;
};

// The separator a locale format uses: the first character between two letter runs, or the
// fallback when the format has none (as "yyyyMMdd").
std::string SeparatorOfFormat(const QString& format, std::string_view fallback);
