// The news items a tool reads without records are what the news records hold: the same texts, the
// same problems, and the same page written back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QTemporaryDir>

#include "NewsPage.h"
#include "lxDBData.h"

namespace {

using namespace std::string_literals;

struct Sources {
  Sources() {
    index.SetDBData(&indexData);
    news.SetDBData(&newsData);
    DefineNewsFields(index, news);
  }
  TlxDBData indexData, newsData;
  TlxDBSource index, news;
};

// Reads the page both ways and checks that they agree on everything a user sees of it.
void ExpectSameAsRecords(const std::string& page) {
  Sources records, tool;
  NewsPageItems items;
  const PageResult fromRecords = ReadNewsPageData(page, records.index, records.news);
  const PageResult fromItems =
      ReadNewsItems(TlxSharedBytes(QByteArray(page.data(), static_cast<qsizetype>(page.size()))), tool.index, items);
  EXPECT_EQ(fromItems.Problems, fromRecords.Problems);
  EXPECT_EQ(tool.index.GetValue("BeforeData"), records.index.GetValue("BeforeData"));
  EXPECT_EQ(tool.index.GetValue("AfterData"), records.index.GetValue("AfterData"));
  ASSERT_EQ(items.Count(), records.news.RecordCount());
  for (int row = 0; row < items.Count(); ++row)
    for (std::size_t field = 0; field < std::size(NewsPageItems::kFields); ++field)
      ASSERT_EQ(items.Text(row, field), records.news.GetValueAt(row, NewsPageItems::kFields[field]))
          << "row " << row << " " << NewsPageItems::kFields[field];
  EXPECT_EQ(BuildNewsPage(tool.index, items), BuildNewsPage(records.index, records.news));
}

const std::string kHead = "<HTML><BODY>\r\n<!-- DATA -->\r\n";
const std::string kFoot = "<!-- /DATA -->\r\n</BODY></HTML>\r\n";

}  // namespace

TEST(NewsItems, HoldWhatTheRecordsHold) {
  struct Case {
    const char* name;
    std::string page;
  };
  const Case cases[] = {
      {"groups of items", kHead +
                              "<!-- DATE:2000/01/15(14:07) --><B>Party</B>\r\n<!-- TEXT --><A NAME=\"2000\"></A>\r\n"
                              "Come along.\r\n<!-- SUBLINE -->- admin\r\n<!-- TEXT -->\r\nBring food.\r\n"
                              "<!-- SUBLINE -->- admin\r\n\r\n<!-- DATE:2000/01/10(09:30) --><B>Launch</B>\r\n"
                              "<!-- TEXT -->We are live.\r\n<!-- SUBLINE -->- admin\r\n" +
                              kFoot},
      // A number in its usual form is held as a number, which must read back as the same text.
      {"texts that are numbers", kHead +
                                     "<!-- DATE:12(7) -->0\r\n<!-- TEXT --><A NAME=\"42\"></A>-3\r\n"
                                     "<!-- SUBLINE -->5\r\n<!-- DATE:007(0x1F) -->$10\r\n<!-- TEXT -->2147483647\r\n"
                                     "<!-- SUBLINE --> 8\r\n" +
                                     kFoot},
      {"LF and CR line ends", "<HTML>\n<!-- DATA -->\n<!-- DATE:2000/01/15(14:07) -->T\n<!-- TEXT -->a\rb\r\nc\n"
                              "<!-- SUBLINE -->s\n<!-- /DATA -->\n"},
      {"an undated top item and a date line without text",
       kHead + "<!-- TEXT -->top\r\n<!-- SUBLINE -->s\r\n<!-- DATE:2000/01/15(14:07) -->T\r\n" +
           "<!-- DATE:2000/01/16(14:07) -->T\r\n<!-- TEXT -->x\r\n<!-- SUBLINE -->s\r\n" + kFoot},
      {"date lines of another layout and an anchor without its end",
       kHead + "<!-- DATE:15.1.2000 14:07 -->Title\r\n<!-- TEXT --><A NAME=\"x\r\n<!-- SUBLINE -->\r\n" +
           "<!-- DATE:2000/01/15(14:07)-->T\r\n<!-- TEXT -->\r\n<!-- SUBLINE -->\r\nstray text\r\n" + kFoot},
      {"an empty block", kHead + kFoot},
      {"no start marker", "<HTML><BODY>\r\n</BODY></HTML>\r\n"},
      {"no end marker", kHead + "<!-- TEXT -->a\r\n<!-- SUBLINE -->s\r\n"},
      {"no subline", kHead + "<!-- DATE:2000/01/15(14:07) -->T\r\n<!-- TEXT -->a\r\n" + kFoot},
      {"bytes 0 and 26", kHead + "<!-- TEXT -->\0a\x1A\r\n<!-- SUBLINE -->\0\r\n"s + kFoot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameAsRecords(c.page);
  }
}

// A large page is read with room made beforehand and written in pieces side by side.
TEST(NewsItems, ALargePageIsWrittenToItsFileAsTheRecordsWriteIt) {
  std::string page = kHead;
  for (int i = 0; i < 40'000; ++i) {
    if (i % 3 == 0) page += "<!-- DATE:2000/01/" + std::to_string(i % 28 + 10) + "(14:07) -->Week " + std::to_string(i / 3) + "\r\n";
    page += "<!-- TEXT --><A NAME=\"item" + std::to_string(i) + "\"></A>Item " + std::to_string(i) + "\r\n" +
            std::string(i % 7 * 40, 'x') + (i % 5 == 0 ? "\n" : "\r\n") + "<!-- SUBLINE -->" + std::to_string(i) +
            "\r\n";
    if (i % 3 == 2) page += "\r\n";
  }
  page += kFoot;
  ASSERT_GT(page.size(), std::size_t{4} << 20);
  ExpectSameAsRecords(page);

  QTemporaryDir dir;
  Sources records, tool;
  NewsPageItems items;
  ASSERT_TRUE(ReadNewsPageData(page, records.index, records.news).Editable());
  ASSERT_TRUE(ReadNewsItems(TlxSharedBytes(QByteArray::fromStdString(page)), tool.index, items).Editable());
  const QString fromRecords = dir.filePath("records.html"), fromItems = dir.filePath("items.html");
  ASSERT_TRUE(WriteNewsPage(fromRecords, records.index, records.news).FileOk());
  ASSERT_TRUE(WriteNewsPage(fromItems, tool.index, items).FileOk());
  QFile a(fromRecords), b(fromItems);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  const QByteArray written = b.readAll();
  EXPECT_EQ(written, a.readAll());
  EXPECT_EQ(written.toStdString(), BuildNewsPage(records.index, records.news));
}

// A page written over the bytes it most likely makes holds the pieces' bytes, wherever and however
// they differ from those.
TEST(NewsItems, APageWrittenOverItsLikelyBytesHoldsItsOwnBytes) {
  std::string likely;
  for (int i = 0; likely.size() < (std::size_t{3} << 20) + 12345; ++i) likely += "line " + std::to_string(i) + "\r\n";
  const auto changed = [&likely](std::size_t at, std::string_view with) {
    std::string bytes = likely;
    bytes.replace(at, with.size(), with);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"the same bytes", likely},
      {"a byte changed in the first piece", changed(10, "X")},
      {"a byte changed in the last piece", changed(likely.size() - 3, "X")},
      {"shorter", likely.substr(0, likely.size() - 1000)},
      {"longer", likely + "one more line\r\n"},
      {"a line more in the middle", likely.substr(0, 2'000'000) + "inserted\r\n" + likely.substr(2'000'000)},
      {"other bytes altogether", std::string(likely.size() / 2, 'z')},
      {"empty", ""},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath("page.html");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In pieces of about a megabyte, as a page is made.
    const PageResult written = WritePageFile(path, [&c](const PageWriter& write) {
      for (std::size_t at = 0; at < c.bytes.size(); at += 1'000'003) {
        std::string piece = c.bytes.substr(at, 1'000'003);
        write(piece);
      }
    }, PageFileKind::Saved, likely);
    ASSERT_TRUE(written.FileOk()) << written.FileError.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().toStdString() == c.bytes);
  }
}

// A rewrite writes the file while it reads the page, but a page that is not editable leaves the
// file as it was and names the same problems as a read.
TEST(NewsItems, ARewriteWritesOnlyAnEditablePage) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.html");
  const auto fileText = [&path] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(none)");
  };
  const std::string editable = kHead + "<!-- DATE:2000/01/15(14:07) -->T\r\n<!-- TEXT -->a\nb\r\n<!-- SUBLINE -->s\r\n" + kFoot;
  for (const std::string& page : {kHead + "<!-- TEXT -->a\r\n", "no markers"s, editable}) {
    SCOPED_TRACE(page);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("the old file") == 12);
    old.close();
    Sources tool, records;
    NewsPageItems items;
    const PageResult read = ReadNewsPageData(page, records.index, records.news);
    const PageResult rewritten =
        RewriteNewsPage(TlxSharedBytes(QByteArray::fromStdString(page)), tool.index, items, path);
    EXPECT_TRUE(rewritten.FileOk());
    EXPECT_EQ(rewritten.Problems, read.Problems);
    EXPECT_EQ(fileText(), read.Editable() ? BuildNewsPage(records.index, records.news) : "the old file");
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.html"});
}
