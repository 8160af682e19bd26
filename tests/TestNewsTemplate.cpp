/*
 * Checks how a new news item is filled from templates in the settings. CreateNewsItem appends a
 * record and sets its fields from the configuration record and the clock, while ExpandTemplate
 * replaces the markers in one string with values from the current news record, the settings and
 * the clock. A fixed clock makes each result exact.
 */
#include <string>

#include <gtest/gtest.h>

#include "Clock.h"
#include "NewsTemplate.h"
#include "lxDBData.h"
#include "lxDBSour.h"

namespace {

// The news and configuration sources as the main window sets them up, with one configuration
// record holding the settings' defaults.
class NewsTemplateTest : public ::testing::Test {
 protected:
  // Fields are added between SetDBData and Loaded, and a record can be appended after that. Config
  // needs one so that the defaults can be read and changed; News starts empty.
  NewsTemplateTest() {
    News.SetDBData(&NewsData);
    for (const char* name : {"Date", "Time", "Title", "Name", "Text", "Subline"}) News.DBFields().Add(name);
    News.Loaded();
    Config.SetDBData(&ConfigData);
    Config.DBFields().Add("Yourname", "user");
    Config.DBFields().Add("Title", "%_date%");
    Config.DBFields().Add("Subline", "- %_poster%");
    Config.DBFields().Add("TimeFormat", "hh:mm");
    // The quoted slashes are literal, while a bare slash, as in dd/MM/yyyy, is replaced by the
    // clock's date separator.
    Config.DBFields().Add("DateFormat", "yyyy'/'MM'/'dd");
    Config.Loaded();
    Config.Append();
  }

  // Each data object is declared before its source, so it is destroyed after it.
  TlxDBData NewsData;
  TlxDBSource News;
  TlxDBData ConfigData;
  TlxDBSource Config;
};

const QDateTime Jan15(QDate(2000, 1, 15), QTime(14, 7, 9));

TEST_F(NewsTemplateTest, NewItemFromTheDefaultSettings) {
  News.Append();
  News.SetValue("Title", "older");
  News.SetValue("Text", "<p>old</p>\r\n");
  const FixedClock clock(Jan15);

  const int row = CreateNewsItem(News, Config, clock);

  EXPECT_EQ(row, 1);
  EXPECT_EQ(News.RecordCount(), 2);
  EXPECT_EQ(News.RecNo(), 1);
  EXPECT_EQ(News.GetValue("Date"), "2000/01/15");
  EXPECT_EQ(News.GetValue("Time"), "14:07");
  EXPECT_EQ(News.GetValue("Title"), "2000/01/15");
  EXPECT_EQ(News.GetValue("Subline"), "- user");
  EXPECT_EQ(News.GetValue("Name"), "200001150114");
  EXPECT_EQ(News.GetValue("Text"), "");
  EXPECT_EQ(News.GetValueAt(0, "Title"), "older");
  EXPECT_EQ(News.GetValueAt(0, "Text"), "<p>old</p>\r\n");
}

TEST_F(NewsTemplateTest, NewItemUsesTheSettingsAndTheClocksSeparators) {
  Config.SetValue("DateFormat", "dd/MM/yyyy");
  Config.SetValue("TimeFormat", "h:mm");
  Config.SetValue("Title", "%_time% on %_date%");
  Config.SetValue("Subline", "by %_poster% at @%_@%");
  Config.SetValue("Yourname", "Ann");
  const FixedClock clock(QDateTime(QDate(2000, 1, 5), QTime(9, 3)), -60, ".", "-");

  CreateNewsItem(News, Config, clock);

  EXPECT_EQ(News.GetValue("Date"), "05.01.2000");
  EXPECT_EQ(News.GetValue("Time"), "9-03");
  EXPECT_EQ(News.GetValue("Title"), "9-03 on 05.01.2000");
  // 9:03 is minute 543 of the day, and 543 * 1000 / 1440 is 377.08, of which the whole part is
  // shown.
  EXPECT_EQ(News.GetValue("Subline"), "by Ann at @377");
  EXPECT_EQ(News.GetValue("Name"), "200001050109");
}

TEST_F(NewsTemplateTest, ExpandsEachMarkerOnceInItsOrder) {
  News.Append();
  News.SetValue("Date", "1999/12/31");
  News.SetValue("Time", "23:58");
  // The long date keeps its literal slashes whatever the date separator.
  const FixedClock clock(QDateTime(QDate(2000, 1, 5), QTime(9, 3)), -60, ".", "-");
  struct Case {
    std::string templ, yourname, expected;
  };
  // %_date% and %_time% come from the record, not from the clock, which stands at another day.
  // Markers are replaced in a fixed order: the name "%_@%" still turns into 377 because that
  // marker comes after %_poster%, while "%_date%" stays, as its turn is over.
  const Case cases[] = {
      {"<b>%_date%</b> %_time%", "user", "<b>1999/12/31</b> 23:58"},
      {"%_date% and %_date%", "user", "1999/12/31 and 1999/12/31"},
      {"%_DATE% %_Poster%", "user", "%_DATE% %_Poster%"},  // markers are case-sensitive
      {"%_longdate%", "user", "2000/january/05"},
      {"%_@%", "user", "377"},
      {"- %_poster%", "%_poster%", "- %_poster%"},  // no endless expansion
      {"- %_poster%", "%_@%", "- 377"},             // later markers in a value are expanded
      {"- %_poster%", "%_date%", "- %_date%"},      // earlier ones are not
      {"- %_poster%", "", "- "},
      {"no markers, 100%_ and %_", "user", "no markers, 100%_ and %_"},
      {"", "user", ""},
  };
  for (const auto& c : cases) {
    Config.SetValue("Yourname", c.yourname);
    EXPECT_EQ(ExpandTemplate(c.templ, News, Config, clock), c.expected) << c.templ << " / " << c.yourname;
  }
}

TEST_F(NewsTemplateTest, RecordValueHoldingALaterMarkerIsExpanded) {
  News.Append();
  News.SetValue("Date", "%_time%!");
  News.SetValue("Time", "%_date%");
  const FixedClock clock(Jan15);
  // The date gives "%_time%!", whose marker comes later and turns into "%_date%!". The turn of
  // %_date% has passed, so expansion ends there and cannot loop.
  EXPECT_EQ(ExpandTemplate("%_date%", News, Config, clock), "%_date%!");
}

}  // namespace
