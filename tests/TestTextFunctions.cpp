#include <string>

#include <gtest/gtest.h>

#include <QLocale>

#include "Clock.h"
#include "TextFunctions.h"

namespace {

QDateTime At(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
}

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRescanningTheReplacement) {
  struct Case {
    std::string text, pattern, replacement, expected;
  };
  const Case cases[] = {
      {"%x% and %x%", "%x%", "1", "1 and 1"},
      {"aXa", "a", "aa", "aaXaa"},             // replacement holds the pattern: inserted once per hit
      {"aaa", "aa", "b", "ba"},                // the scan continues after the replaced text
      {"%_DATE%", "%_date%", "x", "%_DATE%"},  // exact case
      {"", "a", "b", ""},
      {"abc", "abc", "", ""},
      {std::string("\xE9\0\r\n%p%", 7), "%p%", std::string("\0\xFF", 2), std::string("\xE9\0\r\n\0\xFF", 6)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text << " / " << c.pattern;
}

TEST(LastPos, GivesTheOneBasedPositionOfTheLastOccurrence) {
  EXPECT_EQ(LastPos("/", "/news/index.html"), 6);
  EXPECT_EQ(LastPos("/", "index.html"), 0);
  EXPECT_EQ(LastPos("index.html", "x.html"), 0);
  EXPECT_EQ(LastPos("ab", "abab"), 3);
  EXPECT_EQ(LastPos("/", "/"), 1);
}

TEST(LastPos, HasNoLengthLimit) {
  const std::string path = "/" + std::string(299, 'a') + "/" + std::string(700, 'b');
  EXPECT_EQ(LastPos("/", path), 301);
}

TEST(MonthName, IsLowerCaseEnglishForOneToTwelveAndEmptyOtherwise) {
  EXPECT_EQ(MonthName(1), "january");
  EXPECT_EQ(MonthName(5), "may");
  EXPECT_EQ(MonthName(12), "december");
  EXPECT_EQ(MonthName(0), "");
  EXPECT_EQ(MonthName(13), "");
  EXPECT_EQ(MonthName(-1), "");
}

TEST(InternetBeats, CountsThousandthsOfTheBielDay) {
  struct Case {
    QTime local;
    int bias;
    std::string expected;
  };
  const Case cases[] = {
      {QTime(0, 0, 0), -60, "0"},        // midnight Biel Mean Time
      {QTime(0, 3, 36), -60, "3"},       // 2.5 beats round up
      {QTime(0, 3, 35, 999), -60, "2"},  // milliseconds are dropped
      {QTime(23, 59, 16), -60, "999"},  {QTime(23, 59, 17), -60, "1000"},
      {QTime(23, 59, 59), -60, "1000"}, {QTime(0, 30), -120, "979"},  // UTC + 2: 23:30 in Biel
      {QTime(20, 0), 300, "83"},                                      // UTC - 5: 02:00 in Biel
      {QTime(5, 0), -330, "42"},  // UTC + 5:30: the half hour is dropped, not rounded down
      {QTime(12, 0), 0, "542"},   // UTC: 13:00 in Biel
  };
  for (const auto& c : cases)
    EXPECT_EQ(InternetBeats(QDateTime(QDate(2000, 1, 15), c.local), c.bias), c.expected)
        << c.local.toString().toStdString() << " bias " << c.bias;
}

TEST(DateTimeText, RendersTheProgramsOwnPatterns) {
  // Separators unlike the literal ones show where the clock's are used.
  const FixedClock clock(At(2000, 1, 15, 14, 7, 9), -60, ".", "-");
  struct Case {
    std::string pattern, expected;
  };
  const Case cases[] = {
      {"yyyy'/'MM'/'dd", "2000/01/15"}, {"hh:mm", "14-07"}, {"yyyy\"/\"", "2000/"}, {"\"/\"dd", "/15"},
      {"yyyyMMddmmhh", "200001150114"},  // mm after a day is the month again
      {"yyyy/MM/dd", "2000.01.15"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeText(c.pattern, clock.Now(), clock), c.expected) << c.pattern;
}

TEST(DateTimeText, RendersTokens) {
  const FixedClock clock(At(2007, 3, 5, 9, 4, 6, 45), -60, ".", "-");
  struct Case {
    std::string pattern, expected;
  };
  const Case cases[] = {
      {"d m yy h n s", "5 3 07 9 4 6"},  // single letters: no leading zero
      {"dd mm yy hh nn ss", "05 03 07 09 04 06"},
      {"y yyy yyyyy", "07 2007 2007"},
      {"hhh nnn sss", "09 04 06"},               // longer runs give two digits
      {"HH:NN YYYY", "09-04 2007"},              // letters regardless of case
      {"h:m", "9-4"},                            // m after an hour is minutes
      {"hh'x'mm hh mm h/m", "09x04 09 04 9.4"},  // quotes, blanks and separators keep the hour's effect
      {"hhxmm", "09x03"},                        // another letter ends it
      {"hMm", "943"},                            // M and m are two tokens: minutes, then month
      {"z zzz", "45 045"},
      {"hh'mm", "09mm"},  // an unterminated quote makes the rest literal
      {"'it''s'", "its"},
      {"#aq, ddddd!", "#aq, ddddd!"},  // no tokens: copied as they are
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeText(c.pattern, clock.Now(), clock), c.expected) << c.pattern;
}

TEST(DateTimeText, TakesDayAndMonthNamesFromTheLocale) {
  const FixedClock clock(At(2007, 3, 5, 9, 4));
  const QLocale locale = QLocale::system();
  const std::string expected = locale.dayName(1, QLocale::ShortFormat).toStdString() + " " +
                               locale.dayName(1, QLocale::LongFormat).toStdString() + " " +
                               locale.monthName(3, QLocale::ShortFormat).toStdString() + " " +
                               locale.monthName(3, QLocale::LongFormat).toStdString();
  EXPECT_EQ(DateTimeText("ddd dddd mmm mmmm", clock.Now(), clock), expected);
}

TEST(SeparatorOfFormat, TakesTheFirstCharacterBetweenTwoLetterRuns) {
  struct Case {
    QString format;
    std::string fallback, expected;
  };
  const Case cases[] = {
      {"dd.MM.yyyy", "/", "."}, {"M/d/yy", "/", "/"},
      {"yyyy-MM-dd", "/", "-"}, {"HH:mm", ":", ":"},
      {"h.mm AP", ":", "."},    {"yyyyMMdd", "/", "/"},
      {"dd.", "/", "/"},        {"yyyy\u5E74M\u6708d\u65E5", "/", "/"},  // ideographs are letters, so no separator
  };
  for (const auto& c : cases) EXPECT_EQ(SeparatorOfFormat(c.format, c.fallback), c.expected) << c.format.toStdString();
}

// Separators and AM/PM texts from Qt's own locale data, through the same code as the system clock.
TEST(LocaleClock, TakesTheSeparatorBetweenTheFieldsOfTheLocalesFormats) {
  const QDateTime moment = At(2000, 1, 15, 14, 7);
  struct Case {
    const char* locale;
    std::string expected;  // "dd/MM/yyyy hh:mm"
  };
  const Case cases[] = {
      {"en_US", "15/01/2000 14:07"}, {"de_DE", "15.01.2000 14:07"},
      {"ko_KR", "15.01.2000 14:07"},  // the short time format starts with the AM/PM marker
      {"ta_IN", "15/01/2000 14:07"}, {"ar_EG", "15/01/2000 14:07"},  // U+200F stands around "/"
      {"fi_FI", "15.01.2000 14.07"},
  };
  for (const auto& c : cases) {
    const LocaleClock clock(moment, QLocale(c.locale));
    EXPECT_EQ(DateTimeText("dd/MM/yyyy hh:mm", moment, clock), c.expected) << c.locale;
  }
  // Every locale Qt knows gives a visible separator or the fallback.
  for (const QLocale& locale :
       QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
    const LocaleClock clock(moment, locale);
    for (const std::string& separator : {clock.DateSeparator(), clock.TimeSeparator()}) {
      const QString text = QString::fromStdString(separator);
      EXPECT_FALSE(text.isEmpty()) << locale.name().toStdString();
      for (const QChar c : text)
        EXPECT_TRUE(!c.isSpace() && c.category() != QChar::Other_Format && !c.isLetter())
            << locale.name().toStdString() << " U+" << std::hex << int(c.unicode());
    }
  }
}

TEST(DateTimeText, RendersAmPmFormsWithTheLocalesTextsAndATwelveHourClock) {
  struct Case {
    QDateTime moment;
    const char* locale;
    std::string pattern, expected;
  };
  const QDateTime afternoon = At(2000, 1, 15, 14, 7), midnight = At(2000, 1, 15, 0, 30);
  const Case cases[] = {
      {afternoon, "en_US", "h:mm AM/PM", "2:07 PM"},
      {afternoon, "en_US", "hh:mm ampm", "02:07 PM"},
      {afternoon, "en_US", "hh:mm am/pm", "02:07 pm"},
      {midnight, "en_US", "h:mm a/p", "12:30 a"},
      {midnight, "en_US", "h:mm A/P", "12:30 A"},
      {afternoon, "en_US", "hh:mm", "14:07"},  // without an AM/PM form the hour counts to 24
      {afternoon, "ko_KR", "ampm h:mm", "\xEC\x98\xA4\xED\x9B\x84 2:07"},    // 오후
      {midnight, "ko_KR", "AM/PM hh:mm", "\xEC\x98\xA4\xEC\xA0\x84 12:30"},  // 오전
  };
  for (const auto& c : cases) {
    const LocaleClock clock(c.moment, QLocale(c.locale));
    EXPECT_EQ(DateTimeText(c.pattern, c.moment, clock), c.expected) << c.locale << " " << c.pattern;
  }
}

}  // namespace
