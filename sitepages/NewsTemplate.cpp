#include "NewsTemplate.h"

#include "Clock.h"
#include "TextFunctions.h"
#include "lxDBSour.h"

std::string ExpandTemplate(std::string_view templ, const TlxDBSource& newsSource, const TlxDBSource& configSource,
                           const Clock& clock) {
  std::string text = ReplaceAll(templ, "%_date%", newsSource.GetValue("Date"));
  const QDateTime today = clock.Now();
  // Quoted slashes: the long date keeps "/" whatever the locale's date separator.
  const std::string longDate =
      DateTimeText("yyyy\"/\"", today, clock) + MonthName(today.date().month()) + DateTimeText("\"/\"dd", today, clock);
  text = ReplaceAll(text, "%_longdate%", longDate);
  text = ReplaceAll(text, "%_time%", newsSource.GetValue("Time"));
  text = ReplaceAll(text, "%_poster%", configSource.GetValue("Yourname"));
  return ReplaceAll(text, "%_@%", InternetBeats(clock.Now(), clock.BaseBiasMinutes()));
}

int CreateNewsItem(TlxDBSource& newsSource, const TlxDBSource& configSource, const Clock& clock) {
  const int row = newsSource.Append();
  newsSource.SetValue("Date", DateTimeText(configSource.GetValue("DateFormat"), clock.Now(), clock));
  newsSource.SetValue("Time", DateTimeText(configSource.GetValue("TimeFormat"), clock.Now(), clock));
  // Title and Subline see the Date and Time just written.
  newsSource.SetValue("Title", ExpandTemplate(configSource.GetValue("Title"), newsSource, configSource, clock));
  newsSource.SetValue("Subline", ExpandTemplate(configSource.GetValue("Subline"), newsSource, configSource, clock));
  // The anchor name repeats the month where the minutes might be expected: "mm" after a day is a month.
  newsSource.SetValue("Name", DateTimeText("yyyyMMddmmhh", clock.Now(), clock));
  return row;
}
