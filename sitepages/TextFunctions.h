// Small text functions used by the templates of new news items and by the publishing cycles.
// Texts are bytes, taken verbatim.
#pragma once

#include <string>
#include <string_view>

#include <QDateTime>

class Clock;

// Every occurrence of pattern replaced by replacement, scanning on after each inserted
// replacement, so a replacement holding the pattern is not expanded again.
// An empty pattern leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);

// 1-based position of the last occurrence of pattern in text, 0 when there is none.
int LastPos(std::string_view pattern, std::string_view text);

// "january" ... "december" for 1 to 12, whatever the system's language; empty otherwise.
std::string MonthName(int month);

// The beats of the day (Biel Mean Time, UTC + 1) at a local moment, from 0 to 1000, given the
// time zone's base bias in minutes (UTC = local + bias). Daylight saving is deliberately not
// applied, and minutes of a bias that is not a whole number of hours are dropped.
std::string InternetBeats(const QDateTime& moment, int baseBiasMinutes);

// The moment rendered by a date-time pattern such as "yyyy'/'MM'/'dd" or "hh:mm"; "/" and ":"
// give the clock's date and time separators.
std::string DateTimeText(std::string_view pattern, const QDateTime& moment, const Clock& clock);
