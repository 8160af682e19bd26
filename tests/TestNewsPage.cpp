/*
 * Checks that a news page can be parsed into records and built back from them. Page bytes are
 * split into an index source, holding what stands before and after the item block, and a news
 * source with one record per item. Rows run from the bottom of the block to its top, so row 0 is
 * the lowest item and an appended record comes out first on the page. Write builds on what the
 * last read left in both sources, so tests read a page first, even one with an empty block, and
 * then edit or write.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "NewsPage.h"
#include "lxDBData.h"

namespace {

using namespace std::string_literals;

using Record = std::array<std::string, 6>;  // Date, Time, Title, Name, Text, Subline

// Must keep the order of the slots in Record, because Records and Add pair the two by index. A
// swapped name would put values into the wrong field without any compile error.
const char* const kFields[] = {"Date", "Time", "Title", "Name", "Text", "Subline"};

// The last line gets a line end too, and an empty list gives an empty string. Joined head, block
// and foot can therefore be put together with nothing added between them.
std::string Join(const std::vector<std::string>& lines, const std::string& lineEnd) {
  std::string out;
  for (const auto& line : lines) out += line + lineEnd;
  return out;
}

// The example page: head, block and foot, each line followed by the given line end.
const std::vector<std::string> kHead = {"<HTML><BODY><H1>News</H1>", "<!-- DATA -->"};
// The first two items share one date line, so both must receive its date, time and title. Only the
// first has an anchor, whose name becomes the Name field. Its text still starts with a line end,
// because nothing follows the anchor on that line.
const std::vector<std::string> kBlock = {
    "<!-- DATE:2000/01/15(14:07) --><B>Party</B>",
    "<!-- TEXT --><A NAME=\"200001150114\"></A>",
    "Come along.",
    "<!-- SUBLINE -->- admin",
    "<!-- TEXT -->",
    "Bring food.",
    "<!-- SUBLINE -->- admin",
    "",
    "<!-- DATE:2000/01/10(09:30) --><B>Launch</B>",
    "<!-- TEXT -->",
    "We are live.",
    "<!-- SUBLINE -->- admin",
};
const std::vector<std::string> kFoot = {"<!-- /DATA -->", "</BODY></HTML>"};

// Text holds CR LF even when a test feeds the same page with LF or CR alone. The line end before
// the subline line belongs to Text, while Title and Subline are kept without theirs.
const std::vector<Record> kExampleRecords = {
    {"2000/01/10", "09:30", "<B>Launch</B>", "", "\r\nWe are live.\r\n", "- admin"},
    {"2000/01/15", "14:07", "<B>Party</B>", "", "\r\nBring food.\r\n", "- admin"},
    {"2000/01/15", "14:07", "<B>Party</B>", "200001150114", "\r\nCome along.\r\n", "- admin"},
};

class NewsPageTest : public ::testing::Test {
 protected:
  NewsPageTest() = default;

  // Replaces the records of an earlier read, which the tests that loop over cases rely on, as they
  // clear nothing in between. Only logLines keeps growing from one call to the next.
  PageResult Read(const std::string& page) { return ReadNewsPageData(page, index, news, log); }
  std::string Write() const { return BuildNewsPage(index, news); }

  // Copies the values out, so a list taken before a write or another read can be compared with the
  // state after it.
  std::vector<Record> Records() const {
    std::vector<Record> records;
    for (int row = 0; row < news.RecordCount(); ++row) {
      Record& record = records.emplace_back();
      for (std::size_t i = 0; i < record.size(); ++i) record[i] = news.GetValueAt(row, kFields[i]);
    }
    return records;
  }

  // Append has to come first: it makes the new record current, and SetValue writes to the current
  // record.
  void Add(const Record& record) {
    news.Append();
    for (std::size_t i = 0; i < record.size(); ++i) news.SetValue(kFields[i], record[i]);
  }

  // Declared before the four references below, because members are initialised in order of
  // declaration and the references bind to parts of this object.
  NewsPageSources page;
  TlxDBData &indexData = page.IndexData, &newsData = page.NewsData;
  TlxDBSource &index = page.Index, &news = page.News;
  std::vector<std::string> logLines;
  PageLog log = [this](const std::string& line) { logLines.push_back(line); };
};

TEST_F(NewsPageTest, ReadsTheExamplePageAndWritesItBackByteForByte) {
  const std::string head = Join(kHead, "\r\n"), foot = Join(kFoot, "\r\n");
  const std::string page = head + Join(kBlock, "\r\n") + foot;
  const PageResult result = Read(page);
  EXPECT_TRUE(result.Editable());
  // The start marker line counts as part of the head and the end marker line as part of the foot,
  // so the two and the block together account for every byte of the page.
  EXPECT_EQ(index.GetValue("BeforeData"), head);
  EXPECT_EQ(index.GetValue("AfterData"), foot);
  EXPECT_EQ(Records(), kExampleRecords);
  // Three records were read, yet the current one is row 0 and not the last.
  EXPECT_EQ(news.RecNo(), 0);
  EXPECT_EQ(logLines,
            (std::vector<std::string>{"- parsing data-header...", "- parsing data...", "- parsing footer..."}));
  EXPECT_EQ(Write(), page);
}

TEST_F(NewsPageTest, EveryLineEndFormGivesTheSameRecordsAndTheSameBytes) {
  struct Case {
    const char* name;
    std::string head, lineEnd, foot;
  };
  // In the mixed case the marker line ends in LF but the block uses CR LF, so the block's line end
  // cannot be taken from the line just above it. The s suffix in the last case keeps the zero
  // bytes, where a plain literal would be cut at the first one.
  const Case cases[] = {
      {"CR LF", Join(kHead, "\r\n"), "\r\n", Join(kFoot, "\r\n")},
      {"LF", Join(kHead, "\n"), "\n", Join(kFoot, "\n")},
      {"CR", Join(kHead, "\r"), "\r", Join(kFoot, "\r")},
      {"mixed outside the block", "<HTML>\r\n<BODY>\n<H1>News</H1>\r<!-- DATA -->\n", "\r\n",
       "<!-- /DATA -->\r</BODY>\n\n</HTML>\r\n\r\n"},
      {"no final line end", Join(kHead, "\r\n"), "\r\n", "<!-- /DATA -->\r\n</BODY></HTML>"},
      {"end marker as the last line", Join(kHead, "\n"), "\n", "<!-- /DATA -->"},
      {"bytes 26 and 0 are ordinary bytes", "<HTML>\x1A<BODY>\0\r\n<!-- DATA -->\r\n"s, "\r\n",
       "<!-- /DATA -->\r\n\x1A</BODY>\0\r\n\x1A"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = c.head + Join(kBlock, c.lineEnd) + c.foot;
    EXPECT_TRUE(Read(page).Editable());
    EXPECT_EQ(index.GetValue("BeforeData"), c.head);
    EXPECT_EQ(index.GetValue("AfterData"), c.foot);
    EXPECT_EQ(Records(), kExampleRecords);
    // The records hold CR LF in each case, so writing has to bring back the page's own form: on
    // the LF page "\r\nWe are live.\r\n" must go out as "\nWe are live.\n".
    EXPECT_EQ(Write(), page);
  }
}

TEST_F(NewsPageTest, ReadsFilesAndWritesThemAtomically) {
  QTemporaryDir dir;
  const QString in = dir.filePath("in.html"), out = dir.filePath("out.html");
  const std::string page = Join(kHead, "\n") + Join(kBlock, "\n") + Join(kFoot, "\n");
  ASSERT_TRUE(WritePageFile(in, page).FileOk());
  EXPECT_TRUE(ReadNewsPage(in, index, news).Editable());
  EXPECT_TRUE(WriteNewsPage(out, index, news).FileOk());
  std::string written;
  // The bytes arrive as a view that owns nothing, so they are copied into a string for use after
  // the callback has returned.
  ReadPageFile(out, [&](std::string_view data) {
    written = data;
    return PageResult{};
  });
  EXPECT_EQ(written, page);
}

// A page of many megabytes is made in pieces side by side on its way to a file: the file holds
// the same bytes as the page made whole, with an undated top item, groups across the pieces, small
// and large items, and records the user added or changed with lone line ends included.
TEST_F(NewsPageTest, ALargePageWrittenToAFileHoldsTheSameBytesAsThePageMadeWhole) {
  struct Case {
    const char* Name;
    int Items;
    std::size_t Small, Large;  // the length of an item's line; every 13th is a large one
  };
  // The two shapes load the writer differently: one has very many short items with a long one now
  // and then, the other has few items that are each at least 150000 bytes long.
  for (const Case& c : {Case{"many small items", 40000, 60, 4000}, Case{"few large items", 60, 150000, 400000}}) {
    SCOPED_TRACE(c.Name);
    std::string block = "<!-- TEXT -->An undated top item\r\n<!-- SUBLINE -->- top\r\n";
    for (int i = 0; i < c.Items; ++i) {
      // Starts a new group at every seventh item. The number in the title keeps neighbouring
      // groups apart, as a title repeated in the next group would make the page one that cannot be
      // edited.
      if (i % 7 == 0) block += "\r\n<!-- DATE:2001/02/03(04:05) --><B>Group " + std::to_string(i / 7) + "</B>\r\n";
      // The number and the changing letter make neighbouring items differ, so pieces joined in the
      // wrong order would show. Every fifth item has an empty subline, which must come back as an
      // empty one.
      block += "<!-- TEXT --><A NAME=\"n" + std::to_string(i) + "\"></A>Item " + std::to_string(i) + "\r\n" +
               std::string(i % 13 == 0 ? c.Large : c.Small, static_cast<char>('a' + i % 26)) + "\r\n<!-- SUBLINE -->" +
               (i % 5 ? "- x" : "") + "\r\n";
    }
    const std::string page = Join(kHead, "\r\n") + block + Join(kFoot, "\r\n");
    // Guards the premise that the page is large, here above 8388608 bytes. With 60 items, numbers
    // 0, 13, 26, 39 and 52 are large: 5 * 400000 + 55 * 150000 gives 10250000 bytes before any
    // markers.
    ASSERT_GT(page.size(), std::size_t{8} << 20);
    ASSERT_TRUE(Read(page).Editable());
    QTemporaryDir dir;
    const QString out = dir.filePath("out.html");
    const auto written = [&] {
      std::string bytes;
      ReadPageFile(out, [&](std::string_view data) {
        bytes = data;
        return PageResult{};
      });
      return bytes;
    };
    for (const PageFileKind kind : {PageFileKind::Saved, PageFileKind::Scratch}) {
      ASSERT_TRUE(WriteNewsPage(out, index, news, kind).FileOk());
      // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both strings, megabytes long,
      // on a failure.
      EXPECT_TRUE(written() == page);
    }
    // The last row is the undated top item, so the one before it is item 0, the first of Group 0.
    // Its new title differs from that of item 1 below it, which means the group has to be split on
    // writing.
    news.SetRecNo(news.RecordCount() - 2);
    news.SetValue("Title", "<B>Changed</B>");
    // Falls in the middle of the page: with 60 items, row 30 is item 29, counted from 0 at the
    // top. Its new text has a lone CR and a lone LF, and no line end at its close.
    news.SetRecNo(c.Items / 2);
    news.SetValue("Text", "one\rtwo\nthree");
    news.Append();
    news.SetValue("Text", "newest");
    ASSERT_TRUE(WriteNewsPage(out, index, news).FileOk());
    const std::string whole = Write();
    // Makes sure the edits reached the page. If they had not, the comparison below would only
    // repeat the one made before them.
    EXPECT_NE(whole, page);
    EXPECT_TRUE(written() == whole);
  }
}

TEST_F(NewsPageTest, RecordsReadFromAFileOutliveItAndKeepTheirEdits) {
  QTemporaryDir dir;
  const QString in = dir.filePath("in.html");
  ASSERT_TRUE(WritePageFile(in, Join(kHead, "\r\n") + Join(kBlock, "\r\n") + Join(kFoot, "\r\n")).FileOk());
  ASSERT_TRUE(ReadNewsPage(in, index, news).Editable());
  // With the file's content gone, values that still depended on it would now differ. Row 0 and the
  // fields not edited below must keep the text read earlier.
  ASSERT_TRUE(WritePageFile(in, "overwritten").FileOk());
  news.SetValueAt(1, "Text", "\r\nBring drinks.\r\n");
  // Takes the title out of its tags: in "<B>Party</B>" the five characters from index 3 are
  // "Party".
  news.SetValueAt(2, "Title", news.GetValueAt(2, "Title").substr(3, 5));
  std::vector<Record> expected = kExampleRecords;
  expected[1][4] = "\r\nBring drinks.\r\n";
  expected[2][2] = "Party";
  EXPECT_EQ(Records(), expected);

  news.Clear();
  // The file can be read, so there is no file error, but it has no start marker. All of its
  // content becomes the head and no record is made.
  EXPECT_TRUE(ReadNewsPage(in, index, news).FileOk());
  EXPECT_EQ(news.RecordCount(), 0);
  EXPECT_EQ(index.GetValue("BeforeData"), "overwritten");
}

TEST_F(NewsPageTest, TextShowsInThePagesOwnEncodingWhateverItsSize) {
  for (const std::size_t filler : {std::size_t{0}, std::size_t{2} << 20}) {
    // Byte E9 followed by a space is not valid UTF-8, so the text has to be decoded as a
    // single-byte code page. In the second round 2 MiB of plain ASCII follow, and the one byte
    // near the start must still decide. The space also ends the hex escape, which would otherwise
    // take in any hex digit after it.
    const std::string page = Join(kHead, "\r\n") + "<!-- TEXT -->caf\xE9 " + std::string(filler, 'x') +
                             "\r\n<!-- SUBLINE -->s\r\n" + Join(kFoot, "\r\n");
    ASSERT_TRUE(Read(page).Editable()) << filler;
    EXPECT_TRUE(news.GetText("Text").startsWith(QString::fromLatin1("caf\xE9 "))) << filler;
  }
}

TEST_F(NewsPageTest, AFileThatCannotBeReadOrWrittenIsNamedAndChangesNoRecord) {
  Read(Join(kHead, "\r\n") + Join(kBlock, "\r\n") + Join(kFoot, "\r\n"));
  QTemporaryDir dir;
  const QString missing = dir.filePath("missing.html");
  // The good page read above is still loaded, so this shows that a failed read leaves the records
  // alone and does not clear them first.
  const PageResult read = ReadNewsPage(missing, index, news, log);
  EXPECT_FALSE(read.FileOk());
  EXPECT_TRUE(read.FileError.contains(missing)) << read.FileError.toStdString();
  EXPECT_EQ(Records(), kExampleRecords);

  const QString nowhere = dir.filePath("no/such/folder/out.html");
  const PageResult written = WriteNewsPage(nowhere, index, news);
  EXPECT_FALSE(written.FileOk());
  EXPECT_TRUE(written.FileError.contains(nowhere)) << written.FileError.toStdString();
}

// ASCII text in a wide encoding: each character in `width` bytes, after a byte order mark if asked.
std::string Utf16(const std::string& text, bool bigEndian, bool marked, int width = 2) {
  // With width 2, the letter A becomes 00 41 in big-endian and 41 00 in little-endian order; with
  // width 4, little-endian gives 41 00 00 00. This holds for ASCII only, since the other bytes are
  // always zero.
  std::string wide = marked ? (bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
  for (const char c : text) {
    if (bigEndian) wide.append(std::size_t(width - 1), '\0');
    wide += c;
    if (!bigEndian) wide.append(std::size_t(width - 1), '\0');
  }
  return wide;
}

TEST_F(NewsPageTest, APageWithoutMarkersOrSublineIsNotEditable) {
  struct Case {
    const char* name;
    std::string page, problem;
    std::size_t records;
  };
  const std::string head = Join(kHead, "\r\n");
  const Case cases[] = {
      {"no start marker", "<HTML>\r\n<!-- DATA --> \r\n" + Join(kBlock, "\r\n") + Join(kFoot, "\r\n"),
       "start marker \"<!-- DATA -->\" is missing", 0},
      {"no end marker", head + Join(kBlock, "\r\n") + "</BODY></HTML>\r\n", "end marker \"<!-- /DATA -->\" is missing",
       3},
      {"no subline line", head + "<!-- DATE:2000/01/15(14:07) -->T\r\n\r\n<!-- TEXT -->a\r\nb\r\n<!-- /DATA -->\r\n",
       "the item starting on line 5 has no subline line \"<!-- SUBLINE -->\"", 1},
      {"indented start marker", "<HTML>\r\n  <!-- DATA -->\r\n" + Join(kBlock, "\r\n") + Join(kFoot, "\r\n"),
       "start marker \"<!-- DATA -->\" must start its line, but line 2 has it indented", 0},
      {"UTF-16", Utf16(head + Join(kBlock, "\r\n") + Join(kFoot, "\r\n"), false, true),
       "the page is encoded in UTF-16 (little-endian), which is not supported: Brevilo edits pages in UTF-8 or in a "
       "single-byte "
       "code page",
       0},
      {"UTF-16 without a byte order mark", Utf16(head + Join(kBlock, "\r\n") + Join(kFoot, "\r\n"), true, false),
       "the page is encoded in UTF-16 (big-endian), which is not supported: Brevilo edits pages in UTF-8 or in a "
       "single-byte "
       "code page",
       0},
      {"UTF-32", "\xFF\xFE" + std::string(2, '\0') + Utf16(head, false, false, 4),
       "the page is encoded in UTF-32 (little-endian), which is not supported: Brevilo edits pages in UTF-8 or in a "
       "single-byte "
       "code page",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PageResult result = Read(c.page);
    // A page that cannot be edited is not a file error: FileOk stays true and the reason stands in
    // Problems, with exactly one entry per case.
    EXPECT_TRUE(result.FileOk());
    EXPECT_FALSE(result.Editable());
    EXPECT_EQ(result.Problems, std::vector<std::string>{c.problem});
    // Items found before the problem are kept, such as all three when the end marker is missing.
    // The indented marker case expects 0 right after a case that left one record, so old records
    // must be gone as well.
    EXPECT_EQ(news.RecordCount(), static_cast<int>(c.records));
  }
  // Without a start marker the whole page is head and is written back unchanged.
  Read(cases[0].page);
  EXPECT_EQ(Write(), cases[0].page);
}

TEST_F(NewsPageTest, ReadsTheEdgesOfTheBlock) {
  struct Case {
    const char* name;
    std::vector<std::string> block;
    std::vector<Record> records;
  };
  const std::string longText(70000, 't'), longTitle(1000, 'T'), longSubline(800, 's');
  // An anchor is moved to Name only when it is complete and directly follows the text marker;
  // otherwise it stays in Text as it stands. An item above the first date line gets empty Date,
  // Time and Title. A dropped <HR> leaves the page editable because it shows no text.
  const Case cases[] = {
      {"no item", {}, {}},
      {"text before any date line",
       {"<!-- TEXT -->first", "<!-- SUBLINE -->s", "", "<!-- DATE:2000/01/10(09:30) -->T", "<!-- TEXT -->second",
        "<!-- SUBLINE -->t"},
       {{"2000/01/10", "09:30", "T", "", "second\r\n", "t"}, {"", "", "", "", "first\r\n", "s"}}},
      {"broken anchor",
       {"<!-- DATE:2000/01/10(09:30) -->T", "<!-- TEXT --><A NAME=\"x\">a", "<!-- SUBLINE -->s"},
       {{"2000/01/10", "09:30", "T", "", "<A NAME=\"x\">a\r\n", "s"}}},
      {"anchor only at the start",
       {"<!-- DATE:2000/01/10(09:30) -->T", "<!-- TEXT --> <A NAME=\"x\"></A>", "<!-- SUBLINE -->s"},
       {{"2000/01/10", "09:30", "T", "", " <A NAME=\"x\"></A>\r\n", "s"}}},
      {"long values",
       {"<!-- DATE:2000/01/10(09:30) -->" + longTitle, "<!-- TEXT -->" + longText, longText,
        "<!-- SUBLINE -->" + longSubline},
       {{"2000/01/10", "09:30", longTitle, "", longText + "\r\n" + longText + "\r\n", longSubline}}},
      {"an empty first text line, and HTML between items is dropped",
       {"<!-- DATE:2000/01/10(09:30) -->T", "<!-- TEXT -->", "<!-- SUBLINE -->s", "<HR>", "<!-- TEXT -->b",
        "<!-- SUBLINE -->"},
       {{"2000/01/10", "09:30", "T", "", "b\r\n", ""}, {"2000/01/10", "09:30", "T", "", "\r\n", "s"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Read(Join(kHead, "\r\n") + Join(c.block, "\r\n") + Join(kFoot, "\r\n")).Editable());
    EXPECT_EQ(Records(), c.records);
  }
}

TEST_F(NewsPageTest, ATextLineBeforeAnyDateLineIsWrittenBackAsItWas) {
  const std::string page = Join(kHead, "\n") +
                           Join({"<!-- TEXT -->first", "<!-- SUBLINE -->s", "", "<!-- DATE:2000/01/10(09:30) -->T",
                                 "<!-- TEXT -->second", "<!-- SUBLINE -->t"},
                                "\n") +
                           Join(kFoot, "\n");
  Read(page);
  // The first item has no date, so it must be written without a date line above it, and the blank
  // line before the real date line has to come back too.
  EXPECT_EQ(Write(), page);
}

TEST_F(NewsPageTest, WritesGroupsWithOneDateLineAndABlankLineBetween) {
  Read(Join(kHead, "\r\n") + Join(kFoot, "\r\n"));
  // The upper three records have different dates but the same empty title, so they go under one
  // date line, that of the topmost. The title "Old" starts the next group.
  Add({"2000/01/01", "10:00", "Old", "", "\r\nold\r\n", "- a"});
  Add({"2000/01/02", "11:00", "", "", "", "- b"});
  Add({"2000/01/03", "12:00", "", "n1", "no line end", "- c"});
  Add({"2000/01/04", "13:00", "", "", "x\ny\rz\r\n", "- d"});
  // Text is brought into line form: "no line end" gains one, the lone LF and CR in "x\ny\rz"
  // become CR LF, and an empty text leaves just its marker line. That last one reads back as
  // "\r\n", not as an empty string.
  const std::string expected =
      Join(kHead, "\r\n") +
      Join(
          {"<!-- DATE:2000/01/04(13:00) -->", "<!-- TEXT -->x", "y", "z", "<!-- SUBLINE -->- d",
           "<!-- TEXT --><A NAME=\"n1\"></A>no line end", "<!-- SUBLINE -->- c", "<!-- TEXT -->", "<!-- SUBLINE -->- b",
           "", "<!-- DATE:2000/01/01(10:00) -->Old", "<!-- TEXT -->", "old", "<!-- SUBLINE -->- a"},
          "\r\n") +
      Join(kFoot, "\r\n");
  EXPECT_EQ(Write(), expected);

  // Read back, the group's items take the date and time of its date line.
  Read(expected);
  EXPECT_EQ(Records(), (std::vector<Record>{{"2000/01/01", "10:00", "Old", "", "\r\nold\r\n", "- a"},
                                            {"2000/01/04", "13:00", "", "", "\r\n", "- b"},
                                            {"2000/01/04", "13:00", "", "n1", "no line end\r\n", "- c"},
                                            {"2000/01/04", "13:00", "", "", "x\r\ny\r\nz\r\n", "- d"}}));
}

TEST_F(NewsPageTest, BoundControlsAreRefreshedOnceForAWholeRead) {
  QObject control;
  int refreshes = 0;
  news.OnUpdateField = [&](QObject*) { ++refreshes; };
  news.RegisterControl(&control, "Text");
  Read(Join(kHead, "\r\n") + Join(kBlock, "\r\n") + Join(kFoot, "\r\n"));
  // The count takes in registering the control as well as the read of three records, so a refresh
  // for each record would push it above one.
  EXPECT_EQ(refreshes, 1);
}

}  // namespace

// Names from the unnamed namespace closed above stay visible to the end of this source file, so
// the fixture and helpers can still be used here.
TEST_F(NewsPageTest, DatesAndTimesOfOtherLengthsReadBackWholeAndKeepTheTitleClean) {
  Read(Join(kHead, "\r\n") + Join(kFoot, "\r\n"));
  Add({"15.1.2000", "9:05", "<B>Party</B>", "", "\r\nCome along.\r\n", "- admin"});
  // The title contains ") -->" itself, so the date part must end at the first such closing and not
  // at the last. The time has eight characters where the usual form has five, so fixed columns
  // would cut it short.
  Add({"2000/01/16", "10:00:00", "x) --> (y", "", "\r\nmore\r\n", "- admin"});
  const std::vector<Record> written = Records();
  const std::string page = Write();
  EXPECT_NE(page.find("<!-- DATE:15.1.2000(9:05) --><B>Party</B>\r\n"), std::string::npos);
  Read(page);
  EXPECT_EQ(Records(), written);
  EXPECT_EQ(Write(), page);

  // A short date line still reads by the fixed columns.
  Read(Join(kHead, "\r\n") + Join({"<!-- DATE:2000/01", "<!-- TEXT -->t", "<!-- SUBLINE -->s"}, "\r\n") +
       Join(kFoot, "\r\n"));
  EXPECT_EQ(Records(), (std::vector<Record>{{"2000/01", "", "", "", "t\r\n", "s"}}));
}

TEST_F(NewsPageTest, MalformedDateLinesSettleAfterOnePost) {
  // These date lines lack a bracket, a closing or a blank, or hold such a sequence twice, so it is
  // not obvious where the date, time and title end.
  for (const std::string dateLine : {"<!-- DATE:20) -->26", "<!-- DATE:2026/12\">", "<!-- DATE:(x(y) -->z) -->t",
                                     "<!-- DATE:2000/01/15 14:07 -->T"}) {
    SCOPED_TRACE(dateLine);
    Read(Join(kHead, "\r\n") + Join({dateLine, "<!-- TEXT -->t", "<!-- SUBLINE -->s"}, "\r\n") + Join(kFoot, "\r\n"));
    // The first write may change the form of the date line, so later rounds are measured against
    // this result and not against the page first read.
    const std::string once = Write();
    Read(once);
    const std::vector<Record> records = Records();
    Read(Write());
    EXPECT_EQ(Records(), records);
    EXPECT_EQ(Write(), once);
  }
}

TEST_F(NewsPageTest, AnItemBeforeAnyDateLineKeepsTheDateOfTheGroupBelowIt) {
  const std::string page = Join(kHead, "\r\n") +
                           Join({"<!-- TEXT -->orphan", "<!-- SUBLINE -->s", "", "<!-- DATE:2000/01/15(14:07) -->",
                                 "<!-- TEXT -->dated", "<!-- SUBLINE -->t"},
                                "\r\n") +
                           Join(kFoot, "\r\n");
  ASSERT_TRUE(Read(page).Editable());
  // Both titles are empty, so the title alone would put the two items into one group. The dated
  // item must still get its own date line, or 2000/01/15 would be lost on writing.
  const std::vector<Record> records = {{"2000/01/15", "14:07", "", "", "dated\r\n", "t"},
                                       {"", "", "", "", "orphan\r\n", "s"}};
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(Write(), page);
  Read(Write());
  EXPECT_EQ(Records(), records);
}

// What a browser shows of a page stays the same after a post, and a second post changes nothing.
TEST_F(NewsPageTest, DateLinesOfAnotherLayoutKeepWhatThePageShows) {
  const std::string page =
      Join(kHead, "\r\n") +
      Join({"<!-- DATE:2000-01-15 14:07 --> Party", "<!-- TEXT -->", "Come along.", "<!-- SUBLINE -->- admin", "",
            "<!-- DATE:2000-01-10 09:30 --> Launch", "<!-- TEXT -->", "We are live.", "<!-- SUBLINE -->- admin"},
           "\r\n") +
      Join(kFoot, "\r\n");
  ASSERT_TRUE(Read(page).Editable());
  EXPECT_EQ(Records(), (std::vector<Record>{{"2000-01-10", "09:30", " Launch", "", "\r\nWe are live.\r\n", "- admin"},
                                            {"2000-01-15", "14:07", " Party", "", "\r\nCome along.\r\n", "- admin"}}));
  // The date line is rewritten with the time in brackets, so the bytes differ from the page read.
  // The comparison is therefore made on the shown text, and only the second write must match byte
  // for byte.
  const std::string once = Write();
  EXPECT_EQ(ShownText(once), ShownText(page));
  EXPECT_NE(once.find("<!-- DATE:2000-01-15(14:07) --> Party\r\n"), std::string::npos);
  Read(once);
  EXPECT_EQ(Write(), once);

  struct Case {
    std::string dateLine, date, time, title;
  };
  // Without a closed bracket pair the last blank divides date from time: "15 Jan 2000  9:05" gives
  // "15 Jan 2000" and "9:05", and "2000/01/15" has no blank and so no time. A bracket after the
  // closing "-->" belongs to the title. If "-->" is missing, the rest of the line is date and time
  // and the title is empty.
  const Case cases[] = {
      {"<!-- DATE:2000/01/15 -->T", "2000/01/15", "", "T"},
      {"<!-- DATE:15 Jan 2000  9:05  -->x) y", "15 Jan 2000", "9:05", "x) y"},
      {"<!-- DATE:2000(x --> T", "2000(x", "", " T"},
      {"<!-- DATE:2000/01 (no end", "2000/01 (no", "end", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dateLine);
    const std::string other =
        Join(kHead, "\r\n") + Join({c.dateLine, "<!-- TEXT -->t", "<!-- SUBLINE -->s"}, "\r\n") + Join(kFoot, "\r\n");
    ASSERT_TRUE(Read(other).Editable());
    EXPECT_EQ(Records(), (std::vector<Record>{{c.date, c.time, c.title, "", "t\r\n", "s"}}));
    const std::string posted = Write();
    EXPECT_EQ(ShownText(posted), ShownText(other));
    Read(posted);
    EXPECT_EQ(Write(), posted);
  }
}

// A line a post would drop, or a date line it would leave out, that shows on the page makes the
// page one that cannot be edited; one that shows nothing goes as before.
TEST_F(NewsPageTest, APageAPostWouldShowDifferentlyIsNotEditable) {
  const std::vector<std::string> item = {"<!-- TEXT -->t", "<!-- SUBLINE -->s"};
  struct Case {
    const char* name;
    std::vector<std::string> block;
    bool editable;
  };
  // Two groups titled A would be written as one, so the second A would vanish from the page, just
  // as "Hello" between items would. <HR>, a comment or the title <B></B> shows no text, so changes
  // there do not matter.
  const Case cases[] = {
      {"text between items", {"<!-- DATE:2000/01/15(14:07) -->A", item[0], item[1], "Hello", item[0], item[1]}, false},
      {"a repeated title",
       {"<!-- DATE:2000/01/15(14:07) -->A", item[0], item[1], "<!-- DATE:2000/01/14(10:00) -->A", item[0], item[1]},
       false},
      {"a dropped line that ends a comment a title opened",
       {"<!-- DATE:2000/01/15(14:07) --><!--", item[0], item[1], "-->", item[0], item[1]},
       false},
      {"tags and comments between items",
       {"<!-- DATE:2000/01/15(14:07) -->A", item[0], item[1], "<HR><!-- x -->",
        "<!-- DATE:2000/01/14(10:00) --><B></B>", item[0], item[1]},
       true},
      // Below an undated top item the next one gets a date line, which a tag left open would show.
      {"an undated item below an undated top item, after an open tag",
       {item[0], "<!-- SUBLINE -->s</I", "<!-- TEXT -->next", item[1]},
       false},
      {"an undated item below an undated top item", {item[0], item[1], "<!-- TEXT -->next", item[1]}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PageResult result = Read(Join(kHead, "\r\n") + Join(c.block, "\r\n") + Join(kFoot, "\r\n"));
    // Prints the problems found, so a failed case tells why the page was refused.
    EXPECT_EQ(result.Editable(), c.editable) << result.ProblemsText().toStdString();
  }
}
