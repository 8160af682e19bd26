// The news items a tool reads without records are what the news records hold: the same texts, the
// same problems, and the same page written back.
#include <limits>
#include <random>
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

// One set per reader, so that two reads of the same page cannot touch each other's values. The
// references are shorthand for members of page and follow it, so they are bound once it exists.
struct Sources {
  NewsPageSources page;
  TlxDBData &indexData = page.IndexData, &newsData = page.NewsData;
  TlxDBSource &index = page.Index, &news = page.News;
};

// Reads the page both ways and checks that they agree on everything a user sees of it.
void ExpectSameAsRecords(const std::string& page) {
  Sources records, tool;
  NewsPageItems items;
  const PageResult fromRecords = ReadNewsPageData(page, records.index, records.news);
  // The length is passed explicitly so that a page with zero bytes in it is not cut at the first
  // one.
  const PageResult fromItems =
      ReadNewsItems(TlxSharedBytes(QByteArray(page.data(), static_cast<qsizetype>(page.size()))), tool.index, items);
  EXPECT_EQ(fromItems.Problems, fromRecords.Problems);
  EXPECT_EQ(tool.index.GetValue("BeforeData"), records.index.GetValue("BeforeData"));
  EXPECT_EQ(tool.index.GetValue("AfterData"), records.index.GetValue("AfterData"));
  // Fatal, because the loop below uses the same row numbers on both sides and must not run past
  // the shorter one.
  ASSERT_EQ(items.Count(), records.news.RecordCount());
  // Items are asked by field number and records by field name. The kFields table ties the two
  // together, so a wrong order in it would show up here.
  for (int row = 0; row < items.Count(); ++row)
    for (std::size_t field = 0; field < std::size(NewsPageItems::kFields); ++field)
      ASSERT_EQ(items.Text(row, field), records.news.GetValueAt(row, NewsPageItems::kFields[field]))
          << "row " << row << " " << NewsPageItems::kFields[field];
  // Covers the writing side as well: one page is built from items, the other from records.
  EXPECT_EQ(BuildNewsPage(tool.index, items), BuildNewsPage(records.index, records.news));
}

// Both texts end with a line break, so what a case puts between them starts and is followed on a
// line of its own as long as it ends its last line.
const std::string kHead = "<HTML><BODY>\r\n<!-- DATA -->\r\n";
const std::string kFoot = "<!-- /DATA -->\r\n</BODY></HTML>\r\n";

}  // namespace

TEST(NewsItems, HoldWhatTheRecordsHold) {
  struct Case {
    const char* name;
    std::string page;
  };
  // Among the number cases, 007 would come back as 7 if it were held as a number, and 2147483647
  // is the largest signed 32-bit value. The last case needs the s suffix, because without it the
  // literal would end at its first zero byte.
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
      {"LF and CR line ends",
       "<HTML>\n<!-- DATA -->\n<!-- DATE:2000/01/15(14:07) -->T\n<!-- TEXT -->a\rb\r\nc\n"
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
  // A fatal check leaves only the helper, so the remaining cases still run; the trace tells which
  // page failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameAsRecords(c.page);
  }
}

// A large page is read with room made beforehand and written in pieces side by side.
TEST(NewsItems, ALargePageIsWrittenToItsFileAsTheRecordsWriteIt) {
  std::string page = kHead;
  // Items come in threes under one date line: 0, 3 and 6 open a group, while 2, 5 and 8 close one
  // with an empty line. As 40,000 is 3 * 13,333 + 1, the last group has a single item and no empty
  // line after it.
  for (int i = 0; i < 40'000; ++i) {
    // The remainder is 0 to 27, so adding 10 gives 10 to 37 and the day has two digits without
    // padding.
    if (i % 3 == 0)
      page += "<!-- DATE:2000/01/" + std::to_string(i % 28 + 10) + "(14:07) -->Week " + std::to_string(i / 3) + "\r\n";
    // The second line has 0 to 240 letters in steps of 40, and in every fifth item it ends in a
    // bare LF. Item 10, for example, has 3 * 40 = 120 letters and an LF; item 11 has 160 and a CR
    // LF. The items thus differ in length and the page mixes its line ends.
    page += "<!-- TEXT --><A NAME=\"item" + std::to_string(i) + "\"></A>Item " + std::to_string(i) + "\r\n" +
            std::string(i % 7 * 40, 'x') + (i % 5 == 0 ? "\n" : "\r\n") + "<!-- SUBLINE -->" + std::to_string(i) +
            "\r\n";
    if (i % 3 == 2) page += "\r\n";
  }
  page += kFoot;
  // Stops the test if a change to the loop leaves the page at 4,194,304 bytes or less, too small
  // for what is tested here.
  ASSERT_GT(page.size(), std::size_t{4} << 20);
  ExpectSameAsRecords(page);

  QTemporaryDir dir;
  Sources records, tool;
  NewsPageItems items;
  // Both forms are read again, since the sources filled inside the helper are gone once it
  // returns.
  ASSERT_TRUE(ReadNewsPageData(page, records.index, records.news).Editable());
  ASSERT_TRUE(ReadNewsItems(TlxSharedBytes(QByteArray::fromStdString(page)), tool.index, items).Editable());
  const QString fromRecords = dir.filePath("records.html"), fromItems = dir.filePath("items.html");
  ASSERT_TRUE(WriteNewsPage(fromRecords, records.index, records.news).FileOk());
  ASSERT_TRUE(WriteNewsPage(fromItems, tool.index, items).FileOk());
  // Opened without text mode, so that the mix of LF and CR LF is compared byte for byte.
  QFile a(fromRecords), b(fromItems);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  const QByteArray written = b.readAll();
  EXPECT_EQ(written, a.readAll());
  // The two files could agree and still differ from the page built in memory, so that is compared
  // too.
  EXPECT_EQ(written.toStdString(), BuildNewsPage(records.index, records.news));
}

// A page written over the bytes it most likely makes holds the pieces' bytes, wherever and however
// they differ from those.
TEST(NewsItems, APageWrittenOverItsLikelyBytesHoldsItsOwnBytes) {
  std::string likely;
  // Whole lines are added until the size reaches 3,145,728 + 12,345 bytes. Cut every 1,000,003
  // bytes, that makes three full pieces and a much shorter fourth.
  for (int i = 0; likely.size() < (std::size_t{3} << 20) + 12345; ++i) likely += "line " + std::to_string(i) + "\r\n";
  // Works on a copy and overwrites exactly as many bytes as it is given, so the length stays the
  // same and nothing after that place moves.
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
  // The cases share one path, so each but the first finds the file left by the one before. A
  // shorter page, such as the empty one at the end, must leave nothing of that file behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In pieces of about a megabyte, as a page is made.
    const PageResult written = WritePageFile(
        path,
        [&c](const PageWriter& write) {
          // The last piece is shortened by substr. For the empty page the loop does not run at
          // all, and the file must still come out empty.
          for (std::size_t at = 0; at < c.bytes.size(); at += 1'000'003) {
            // Each call gets a copy, so whatever the writer does with the string, c.bytes is
            // intact for the comparison below.
            std::string piece = c.bytes.substr(at, 1'000'003);
            write(piece);
          }
        },
        PageFileKind::Saved, likely);
    ASSERT_TRUE(written.FileOk()) << written.FileError.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The likely bytes are handed over in each case, even where they are quite wrong, and the file
    // may depend only on what the callback wrote. Comparing inside EXPECT_TRUE keeps a failure
    // from printing two strings of megabytes.
    EXPECT_TRUE(file.readAll().toStdString() == c.bytes);
  }
}

// A rewrite writes the file while it reads the page, but a page that is not editable leaves the
// file as it was and names the same problems as a read.
TEST(NewsItems, ARewriteWritesOnlyAnEditablePage) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.html");
  // Gives a text of its own for a file that cannot be opened, so a lost file is told apart from an
  // untouched or an empty one.
  const auto fileText = [&path] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(none)");
  };
  const std::string editable =
      kHead + "<!-- DATE:2000/01/15(14:07) -->T\r\n<!-- TEXT -->a\nb\r\n<!-- SUBLINE -->s\r\n" + kFoot;
  // The s suffix gives the three entries one type, which the braced list needs. The first page
  // lacks the end marker and the second has no markers at all.
  for (const std::string& page : {kHead + "<!-- TEXT -->a\r\n", "no markers"s, editable}) {
    SCOPED_TRACE(page);
    QFile old(path);
    // Puts a known file in place before each rewrite. Its text has 12 characters, so a short write
    // fails here and not in the comparison later.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("the old file") == 12);
    // Closing flushes the text, so it is in the file before the rewrite starts.
    old.close();
    Sources tool, records;
    NewsPageItems items;
    const PageResult read = ReadNewsPageData(page, records.index, records.news);
    const PageResult rewritten =
        RewriteNewsPage(TlxSharedBytes(QByteArray::fromStdString(page)), tool.index, items, path);
    // Declining to write is not a file error: the file part of the result is good for each of the
    // three pages, and Problems is where a page that is not editable shows.
    EXPECT_TRUE(rewritten.FileOk());
    EXPECT_EQ(rewritten.Problems, read.Problems);
    // The read as records decides which outcome is due, the rebuilt page or the old text.
    EXPECT_EQ(fileText(), read.Editable() ? BuildNewsPage(records.index, records.news) : "the old file");
  }
  // Whatever a rewrite needs on the side while it reads, no second file may remain, neither after
  // a finished rewrite nor after one that was given up.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.html"});
}

namespace {

// The page with its lines ended by CR LF, LF, CR, or by each of them in turn.
std::string WithLineEnds(const std::vector<std::string>& lines, int form) {
  // The order matters when the ends take turns. An empty line after a CR gets CR LF, which gives
  // CR CR LF and still counts as two line ends; were LF next after CR, the two would join into a
  // single CR LF and the empty line would be lost.
  static const char* const kEnds[] = {"\r\n", "\n", "\r"};
  std::string page;
  for (std::size_t i = 0; i < lines.size(); ++i) page += lines[i] + kEnds[form < 3 ? form : i % 3];
  return page;
}

// Reads the page whole and in pieces of every count up to 12, as records and as items, and checks
// that the pieces give the same records, problems (with their line numbers) and page written back.
void ExpectSameInPieces(const std::string& page) {
  const TlxSharedBytes bytes(QByteArray::fromStdString(page));
  // The largest possible first value together with a count of 1 keeps the block in one piece. The
  // zero used in the loop below lets even these short blocks be cut.
  const NewsReadPieces whole{std::numeric_limits<std::size_t>::max(), 1};
  Sources serial, serialTool;
  NewsPageItems serialItems;
  const PageResult read = ReadNewsPageData(bytes, serial.index, serial.news, {}, whole);
  const PageResult readItems = ReadNewsItems(bytes, serialTool.index, serialItems, whole);
  // Built only for an editable page; otherwise it stays empty and is not compared with anything.
  const std::string built = read.Editable() ? BuildNewsPage(serial.index, serial.news) : "";
  // The counts go well beyond the number of date lines in the smaller cases, so more pieces are
  // also asked for than there are places to cut.
  for (int pieces = 2; pieces <= 12; ++pieces) {
    SCOPED_TRACE(pieces);
    Sources split, splitTool;
    NewsPageItems items;
    const PageResult inPieces = ReadNewsPageData(bytes, split.index, split.news, {}, {0, pieces});
    // Problems carry line numbers of the whole page, so a piece that counted from its own first
    // line would fail here.
    ASSERT_EQ(inPieces.Problems, read.Problems);
    ASSERT_EQ(split.index.GetValue("AfterData"), serial.index.GetValue("AfterData"));
    // Checked before the rows, since a group split wrongly at a cut would shift the rows after it
    // and the loop would compare unrelated items or run past the end.
    ASSERT_EQ(split.news.RecordCount(), serial.news.RecordCount());
    for (int row = 0; row < serial.news.RecordCount(); ++row)
      for (const std::string_view field : NewsPageItems::kFields)
        ASSERT_EQ(split.news.GetValueAt(row, field), serial.news.GetValueAt(row, field))
            << "row " << row << " " << field;
    if (read.Editable()) {
      EXPECT_EQ(BuildNewsPage(split.index, split.news), built);
    }

    // The same again for items. Their pieces are compared with the items of the uncut read, so a
    // failure points at the cutting and not at a difference between items and records.
    ASSERT_EQ(ReadNewsItems(bytes, splitTool.index, items, {0, pieces}).Problems, readItems.Problems);
    ASSERT_EQ(items.Count(), serialItems.Count());
    for (int row = 0; row < items.Count(); ++row)
      for (std::size_t field = 0; field < std::size(NewsPageItems::kFields); ++field)
        ASSERT_EQ(items.Text(row, field), serialItems.Text(row, field)) << "row " << row << " " << field;
  }
}

}  // namespace

// A large block is read in pieces side by side, cut at date lines after subline lines: whatever
// the block holds around the cuts, the pieces read as the whole block does.
TEST(NewsItems, ABlockReadInPiecesReadsAsTheWholeBlock) {
  // The markers are kept without line ends, because WithLineEnds adds these later in each form.
  const std::string date = "<!-- DATE:2000/01/15(14:07) -->", text = "<!-- TEXT -->",
                    subline = "<!-- SUBLINE -->- admin";
  const std::string head = "<HTML><BODY>", start = "<!-- DATA -->", end = "<!-- /DATA -->", foot = "</BODY></HTML>";
  using Lines = std::vector<std::string>;
  // Makes one item of three lines without a date line. The body appears in both text lines, so an
  // item that ends up in the wrong row or group is recognised by its text.
  const auto item = [&](const std::string& body) { return Lines{text + body, "more of " + body, subline}; };
  const auto join = [](std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // Cases about a missing or early end marker leave out the second of these and write their own
  // last lines.
  const Lines top = {head, start}, bottom = {end, foot};
  struct Case {
    const char* name;
    Lines lines;
  };
  // In the first case the date lines B, C and D each follow a finished item and are places to cut.
  // Other cases put date lines where a cut would mislead: inside an item, behind an item that
  // never gets its subline, or after the end marker. Stray lines, repeated titles and undated
  // items check what has to be carried over from one piece to the next.
  const Case cases[] = {
      {"groups", join({top,
                       {date + "A"},
                       item("a1"),
                       item("a2"),
                       {""},
                       {date + "B"},
                       item("b1"),
                       {""},
                       {date + "C"},
                       item("c1"),
                       item("c2"),
                       item("c3"),
                       {""},
                       {date + "D"},
                       item("d1"),
                       bottom})},
      {"groups of the same title", join({top,
                                         {date + "A"},
                                         item("a1"),
                                         {date + "A"},
                                         item("a2"),
                                         {date + "B"},
                                         item("b1"),
                                         {date + "A"},
                                         item("a3"),
                                         {date + "A"},
                                         item("a4"),
                                         bottom})},
      {"stray lines", join({top,
                            {subline, "stray", date + "A"},
                            item("a1"),
                            {subline, "  ", date + "B", date + "C"},
                            item("c1"),
                            {"stray", text + "x", subline, date + "D", subline},
                            {date + "E"},
                            item("e1"),
                            {date + "F", subline, "\t"},
                            bottom})},
      {"undated items", join({top,
                              item("u1"),
                              item("u2"),
                              {date + "A"},
                              item("a1"),
                              {subline},
                              item("a2"),
                              {subline},
                              item("a3"),
                              {date + "B"},
                              item("b1"),
                              {subline, subline},
                              item("b2"),
                              bottom})},
      {"empty items and anchors", join({top,
                                        {date + "A", text, subline, text + "<A NAME=\"n\"></A>", subline, date, text,
                                         subline, date + "A", text + "<A NAME=\"x", subline},
                                        item("a"),
                                        bottom})},
      {"marker lines inside items", join({top,
                                          {date + "A", text + "a", date + "B", end, start, text, "x" + subline},
                                          {subline, date + "C", text + "c", end, date + "D", subline, date + "E"},
                                          item("e"),
                                          bottom})},
      {"an item without its subline in the first piece", join({top,
                                                               {date + "A", text + "a", "more"},
                                                               {date + "B"},
                                                               item("b"),
                                                               {date + "C"},
                                                               item("c"),
                                                               {date + "D"},
                                                               item("d"),
                                                               {date + "E"},
                                                               item("e"),
                                                               bottom})},
      {"an item without its subline in the middle", join({top,
                                                          {date + "A"},
                                                          item("a"),
                                                          {date + "B"},
                                                          item("b"),
                                                          {date + "C", text + "c", date + "D"},
                                                          item("d"),
                                                          {date + "E"},
                                                          item("e"),
                                                          bottom})},
      {"an item without its subline at the end", join({top,
                                                       {date + "A"},
                                                       item("a"),
                                                       {date + "B"},
                                                       item("b"),
                                                       {date + "C"},
                                                       item("c"),
                                                       {date + "D", text + "d", end, foot}})},
      {"no end marker", join({top, {date + "A"}, item("a"), {date + "B"}, item("b"), {date + "C"}, item("c"), {foot}})},
      {"the end marker in the middle", join({top,
                                             {date + "A"},
                                             item("a"),
                                             {date + "B"},
                                             item("b"),
                                             {end},
                                             {date + "C"},
                                             item("c"),
                                             {date + "D"},
                                             item("d"),
                                             {foot}})},
      {"the end marker in the first piece", join({top,
                                                  {date + "A"},
                                                  item("a"),
                                                  {end, date + "C"},
                                                  item("c"),
                                                  {date + "D"},
                                                  item("d"),
                                                  {date + "E"},
                                                  item("e"),
                                                  {foot}})},
      {"date lines of other layouts", join({top,
                                            {"<!-- DATE:15.1.2000 14:07 -->A"},
                                            item("a"),
                                            {"<!-- DATE:1.2.2000(9:30) -->A"},
                                            item("b"),
                                            {date + "<B>A</B>"},
                                            item("c"),
                                            {"<!-- DATE:x -->"},
                                            item("d"),
                                            bottom})},
  };
  // Each case runs in all four forms of line ends, because where a line starts, and with it where
  // a cut can fall, depends on them.
  for (const Case& c : cases)
    for (int form = 0; form < 4; ++form) {
      SCOPED_TRACE(std::string(c.name) + ", line ends " + std::to_string(form));
      ExpectSameInPieces(WithLineEnds(c.lines, form));
    }

  // And pages of lines drawn at random from those that matter to the reader.
  const std::string kinds[] = {date + "A", date + "B", "<!-- DATE:x(y) -->A",
                               text,       text + "t", text + "<A NAME=\"a\"></A>t",
                               subline,    subline,    subline,
                               "",         "stray",    end,
                               start};
  // The seed is fixed and the standard defines the numbers this engine gives. Taking remainders
  // instead of using a distribution keeps the draws the same with each library, so a round that
  // fails can be repeated.
  std::mt19937 random(16);
  for (int round = 0; round < 150; ++round) {
    Lines lines = top;
    // Between 10 and 59 lines, enough for several groups yet short enough to read when a round
    // fails.
    const int count = 10 + static_cast<int>(random() % 50);
    for (int i = 0; i < count; ++i) lines.push_back(kinds[random() % std::size(kinds)]);
    // Three draws in four close the block. The rest have an end marker only if one was drawn among
    // the lines, which covers pages that stop inside the block or an item.
    if (random() % 4 != 0) lines.insert(lines.end(), bottom.begin(), bottom.end());
    SCOPED_TRACE(round);
    // The remainder 0 to 3 picks one of the forms, the last being the mixed one.
    ExpectSameInPieces(WithLineEnds(lines, static_cast<int>(random() % 4)));
  }
}
