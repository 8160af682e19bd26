#include "TextFunctions.h"

#include <algorithm>
#include <array>

#include <QLocale>

#include "Clock.h"

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t hit = text.find(pattern); hit != std::string_view::npos; hit = text.find(pattern, from)) {
    result.append(text.substr(from, hit - from));
    result.append(replacement);
    from = hit + pattern.size();
  }
  result.append(text.substr(from));
  return result;
}

int LastPos(std::string_view pattern, std::string_view text) {
  const std::size_t at = text.rfind(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string MonthName(int month) {
  static constexpr std::array<const char*, 12> names = {"january",   "february", "march",    "april",
                                                        "may",       "june",     "july",     "august",
                                                        "september", "october",  "november", "december"};
  if (month < 1 || month > 12) return {};
  return names[static_cast<std::size_t>(month - 1)];
}

std::string InternetBeats(const QDateTime& moment, int baseBiasMinutes) {
  const QTime time = moment.time();
  // Integer division truncates toward zero, which drops the minutes of a half-hour zone.
  int hour = (time.hour() + baseBiasMinutes / 60 + 1) % 24;
  if (hour < 0) hour += 24;
  const int seconds = hour * 3600 + time.minute() * 60 + time.second();
  // seconds / 86.4 rounded half up, in integers.
  return std::to_string((seconds * 10 + 432) / 864);
}

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The number with at least the given count of digits, padded with zeros.
std::string Digits(int value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// The AM/PM forms, as whole tokens in any letter case: "am/pm" and "a/p" give the locale's text
// or its first letter in the case of the form, "ampm" the locale's text as it is.
enum class AmPm { None, Full, Letter, AsIs };

AmPm AmPmAt(std::string_view pattern, std::size_t i, std::size_t& length) {
  const auto at = [&](std::string_view form) {
    if (pattern.size() - i < form.size()) return false;
    for (std::size_t k = 0; k < form.size(); ++k)
      if (Lower(pattern[i + k]) != form[k]) return false;
    length = form.size();
    return true;
  };
  if (at("am/pm")) return AmPm::Full;
  if (at("ampm")) return AmPm::AsIs;
  if (at("a/p")) return AmPm::Letter;
  return AmPm::None;
}

// Whether the pattern holds an AM/PM form outside quotes; its hours then count to 12.
bool HasAmPm(std::string_view pattern) {
  for (std::size_t i = 0, length = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\'' || c == '"') {
      i = std::min(pattern.find(c, i + 1), pattern.size());
    } else if (AmPmAt(pattern, i, length) != AmPm::None) {
      return true;
    }
  }
  return false;
}

std::string AmPmText(AmPm form, std::string_view written, int hour, const Clock& clock) {
  const QString text = QString::fromStdString(hour < 12 ? clock.AmText() : clock.PmText());
  if (form == AmPm::AsIs) return text.toStdString();
  const bool upper = written[0] >= 'A' && written[0] <= 'Z';
  const QString shown = form == AmPm::Letter ? text.left(1) : text;
  return (upper ? shown.toUpper() : shown.toLower()).toStdString();
}

// One run of a repeated letter; lastLetter is the lower-cased letter of the letter run before it.
std::string LetterToken(std::string_view run, char lastLetter, const QDateTime& moment, bool twelveHour) {
  const QDate date = moment.date();
  const QTime time = moment.time();
  const std::size_t count = run.size();
  const std::size_t upToTwo = std::min<std::size_t>(count, 2);
  switch (Lower(run[0])) {
    case 'y':
      return count <= 2 ? Digits(date.year() % 100, 2) : Digits(date.year(), 4);
    case 'm':
      // After an hour, m and mm mean minutes, so that "hh:mm" reads as a time.
      if (count <= 2) return Digits(lastLetter == 'h' ? time.minute() : date.month(), count);
      // Month names follow the system's locale; longer runs are not a token.
      if (count == 3) return QLocale::system().monthName(date.month(), QLocale::ShortFormat).toStdString();
      if (count == 4) return QLocale::system().monthName(date.month(), QLocale::LongFormat).toStdString();
      break;
    case 'd':
      if (count <= 2) return Digits(date.day(), count);
      // Day names follow the system's locale; longer runs are not a token.
      if (count == 3) return QLocale::system().dayName(date.dayOfWeek(), QLocale::ShortFormat).toStdString();
      if (count == 4) return QLocale::system().dayName(date.dayOfWeek(), QLocale::LongFormat).toStdString();
      break;
    case 'n':
      return Digits(time.minute(), upToTwo);
    case 'h':
      if (twelveHour) return Digits(time.hour() % 12 == 0 ? 12 : time.hour() % 12, upToTwo);
      return Digits(time.hour(), upToTwo);
    case 's':
      return Digits(time.second(), upToTwo);
    case 'z':
      // Milliseconds: z without padding, zzz with three digits; other runs are not a token.
      if (count == 1 || count == 3) return Digits(time.msec(), count);
      break;
  }
  return std::string(run);
}

}  // namespace

std::string DateTimeText(std::string_view pattern, const QDateTime& moment, const Clock& clock) {
  std::string result;
  char lastLetter = 0;
  const bool twelveHour = HasAmPm(pattern);
  std::size_t i = 0, length = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (const AmPm form = AmPmAt(pattern, i, length); form != AmPm::None) {
      result.append(AmPmText(form, pattern.substr(i, length), moment.time().hour(), clock));
      i += length;
    } else if (c == '\'' || c == '"') {
      // A quote without its closing partner makes the rest of the pattern literal.
      const std::size_t close = std::min(pattern.find(c, i + 1), pattern.size());
      result.append(pattern.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '/') {
      result.append(clock.DateSeparator());
      ++i;
    } else if (c == ':') {
      result.append(clock.TimeSeparator());
      ++i;
    } else if (IsLetter(c)) {
      std::size_t end = i + 1;
      while (end < pattern.size() && pattern[end] == c) ++end;
      // Letters outside the known tokens are copied as they are, but still count as the letter
      // run before a following m.
      result.append(LetterToken(pattern.substr(i, end - i), lastLetter, moment, twelveHour));
      lastLetter = Lower(c);
      i = end;
    } else {
      result.push_back(c);
      ++i;
    }
  }
  return result;
}
