/*
 * Checks how the index of link pages and the pages themselves are read into tables and written
 * back. Reading an index makes one row per entry in lf, each with its own link table; reading a
 * page then fills that table and keeps the text around the link block in the row's Before and
 * After fields. Building a page joins Before, the block made from the table, and After. A row must
 * therefore exist before a page is read into it, which the fixture's AddPage provides. Many tests
 * compare the rebuilt bytes with the input, since a post must not change what it does not
 * understand.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "LinkPages.h"

namespace {

using namespace std::string_literals;

using Link = std::array<std::string, 5>;  // Title, ShortText, Link, Description, Enabled

// The order has to match the elements of Link, because Links() and the disabled link test pair the
// two by index. The index test also expects the link tables to define their fields in this order.
const char* const kLinkFields[] = {"Title", "ShortText", "Link", "Description", "Enabled"};

// Each line gets the line end, the last one too, so the result can be followed directly by the end
// marker.
std::string Join(const std::vector<std::string>& lines, const std::string& lineEnd) {
  std::string out;
  for (const auto& line : lines) out += line + lineEnd;
  return out;
}

// Holds an empty page list for each test. The link tables are children of owner, which is declared
// first and so destroyed last, after lf and lfData are gone.
class LinkPagesTest : public ::testing::Test {
 protected:
  LinkPagesTest() {
    lf.SetDBData(&lfData);
    DefineLinkFileFields(lf);
  }

  // One index row for a.html with its empty link table.
  TlxDBData& AddPage() {
    // The new row is the last one, so after lf.Clear() it is row 0, the row most tests use. The
    // result is dereferenced unchecked, which relies on this fixed text yielding a row.
    ReadLinkIndexData("<!-- DATA -->\r\n<A HREF=\"a.html\">A</A>\r\n<!-- /DATA -->\r\n", lf, &owner);
    return *LinkPageData(lf, lf.RecordCount() - 1);
  }

  // Copies the table into plain values so that a test can compare all links at once. The row must
  // exist, as LinkPageData gives null for one out of range.
  std::vector<Link> Links(int row = 0) const {
    std::vector<Link> links;
    const TlxDBData* data = LinkPageData(lf, row);
    for (int r = 0; r < data->RecordCount(); ++r) {
      Link& link = links.emplace_back();
      for (std::size_t i = 0; i < link.size(); ++i) link[i] = data->GetValueAt(kLinkFields[i], r);
    }
    return links;
  }

  QObject owner;
  TlxDBData lfData;
  TlxDBSource lf;
};

// Only upper-case link lines between the markers count, so the head, foot, lower-case and HR lines
// give no row. The broken link still gives a row with empty fields, which makes three.
TEST_F(LinkPagesTest, ReadsTheIndexEntriesBetweenTheMarkers) {
  const std::string index =
      Join({"<HTML>", "<A HREF=\"head.html\">Head</A>", "<!-- DATA -->", "<A HREF=\"a.html\">A</A> (new)",
            "<a href=\"lower.html\">lower</a>", "<HR>", "<A HREF=\"b.html\" target=\"_top\">B</A>", "<A HREF=\"broken",
            "<!-- /DATA -->", "<A HREF=\"foot.html\">Foot</A>"},
           "\n");
  const PageResult result = ReadLinkIndexData(index, lf, &owner);
  EXPECT_TRUE(result.Editable());
  ASSERT_EQ(lf.RecordCount(), 3);
  // The title starts shortly after the address and runs to the closing tag. A further attribute
  // such as target therefore stays in the title, and text after the closing tag, like "(new)", is
  // left out.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a.html", "A"}, {"b.html", "target=\"_top\">B"}, {"", ""}};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(lf.GetValueAt(row, "Filename"), expected[static_cast<std::size_t>(row)].first);
    EXPECT_EQ(lf.GetValueAt(row, "Title"), expected[static_cast<std::size_t>(row)].second);
    const TlxDBData* links = LinkPageData(lf, row);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->parent(), &owner);
    EXPECT_EQ(links->RecordCount(), 0);
    // A table that no page has been read into counts as modified.
    EXPECT_TRUE(links->GetModified());
    ASSERT_EQ(links->FieldCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(links->FieldName(i), kLinkFields[i]);
  }
  EXPECT_EQ(LinkPageData(lf, 3), nullptr);
  EXPECT_EQ(LinkPageData(lf, -1), nullptr);
}

// A marker has to fill its line exactly: one trailing space and it is not found. Without a start
// marker no entry is read; without an end marker the entries are still read, but the result
// reports the problem.
TEST_F(LinkPagesTest, AnIndexWithoutMarkersIsNotEditable) {
  PageResult result = ReadLinkIndexData("<A HREF=\"a.html\">A</A>\r\n<!-- DATA --> \r\n", lf, &owner);
  EXPECT_EQ(result.Problems, std::vector<std::string>{"start marker \"<!-- DATA -->\" is missing"});
  EXPECT_EQ(lf.RecordCount(), 0);
  result = ReadLinkIndexData("<!-- DATA -->\r\n<A HREF=\"a.html\">A</A>\r\n", lf, &owner);
  EXPECT_EQ(result.Problems, std::vector<std::string>{"end marker \"<!-- /DATA -->\" is missing"});
  EXPECT_EQ(lf.RecordCount(), 1);
}

TEST_F(LinkPagesTest, ReadsALinkPageAndWritesItBackByteForByte) {
  struct Case {
    const char* name;
    std::string head, lineEnd, foot;
  };
  // Before ends with the start marker's line end and After begins with the end marker. In the
  // mixed case the block uses LF while the start marker ends in CR and the end marker in CR LF,
  // and each must come back as it was. The strings with zero bytes need the s suffix, or they
  // would be cut at the first zero.
  const Case cases[] = {
      {"CR LF", "<HTML>\r\n<!-- DATA -->\r\n", "\r\n", "<!-- /DATA -->\r\n</HTML>\r\n"},
      {"LF", "<HTML>\n<!-- DATA -->\n", "\n", "<!-- /DATA -->\n</HTML>\n"},
      {"CR", "<HTML>\r<!-- DATA -->\r", "\r", "<!-- /DATA -->\r</HTML>\r"},
      {"mixed outside the block", "<HTML>\n\r\n<!-- DATA -->\r", "\n", "<!-- /DATA -->\r\n</HTML>\r"},
      {"no final line end", "<HTML>\r\n<!-- DATA -->\r\n", "\r\n", "<!-- /DATA -->\r\n</HTML>"},
      {"bytes 26 and 0 are ordinary bytes", "\x1A<HTML>\0\r\n<!-- DATA -->\r\n"s, "\r\n",
       "<!-- /DATA -->\r\n\x1A</HTML>\0\x1A"s},
  };
  // One heading serves both links, so each row gets the title "Tools". The text after the closing
  // tag becomes the description with its leading space, " - first".
  const std::vector<std::string> block = {"<!-- TITLE -->Tools", "<A HREF=\"http://a.example/\">A</A> - first",
                                          "<A HREF=\"b.html\">B</A>"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lf.Clear();
    AddPage();
    const std::string page = c.head + Join(block, c.lineEnd) + c.foot;
    EXPECT_TRUE(ReadLinkPageData(page, lf, 0).Editable());
    EXPECT_EQ(lf.GetValueAt(0, "Before"), c.head);
    EXPECT_EQ(lf.GetValueAt(0, "After"), c.foot);
    EXPECT_EQ(Links(), (std::vector<Link>{{"Tools", "A", "http://a.example/", " - first", "TRUE"},
                                          {"Tools", "B", "b.html", "", "TRUE"}}));
    // Reading a page that has links clears the modified flag set when the table was made.
    EXPECT_FALSE(LinkPageData(lf, 0)->GetModified());
    EXPECT_EQ(BuildLinkPage(lf, 0), page);
  }
}

// Shows what the writer makes of untidy input. The group without links vanishes, the repeated
// 300-character heading is written once, the lower-case link is lost, and the broken link becomes
// a row with an empty address. The result of the read is not checked, since only the rows and the
// rebuilt text matter here.
TEST_F(LinkPagesTest, WritesANormalisedBlock) {
  AddPage();
  const std::string head = "<!-- DATA -->\r\n", foot = "<!-- /DATA -->\r\n";
  const std::string page =
      head +
      Join({"<A HREF=\"top.html\">Top</A>", "", "<!-- TITLE -->Empty group", "<!-- TITLE -->" + std::string(300, 'T'),
            "<A HREF=\"long.html\">Long</A>", "", "<!-- TITLE -->" + std::string(300, 'T'),
            "<a href=\"lower.html\">lower</a>", "<A HREF=\"again.html\">Again</A>", "<A HREF=\"x", "<!-- TITLE -->",
            "<A HREF=\"untitled.html\">Untitled</A>"},
           "\r\n") +
      foot;
  ReadLinkPageData(page, lf, 0);
  EXPECT_EQ(Links(), (std::vector<Link>{{"", "Top", "top.html", "", "TRUE"},
                                        {std::string(300, 'T'), "Long", "long.html", "", "TRUE"},
                                        {std::string(300, 'T'), "Again", "again.html", "", "TRUE"},
                                        {std::string(300, 'T'), "", "", "", "TRUE"},
                                        {"", "Untitled", "untitled.html", "", "TRUE"}}));
  // A blank line separates a heading from an earlier titled group, but none follows "Top", whose
  // title is empty. The last heading is written although it is empty, because the title changes
  // there.
  EXPECT_EQ(BuildLinkPage(lf, 0),
            head +
                Join({"<A HREF=\"top.html\">Top</A>", "<!-- TITLE -->" + std::string(300, 'T'),
                      "<A HREF=\"long.html\">Long</A>", "<A HREF=\"again.html\">Again</A>", "<A HREF=\"\"></A>", "",
                      "<!-- TITLE -->", "<A HREF=\"untitled.html\">Untitled</A>"},
                     "\r\n") +
                foot);
}

// A line of the block that is not a link (lower-case markup, say) would be lost by a post: such a
// page cannot be edited, and the problem names the line. Blank lines are the writer's own.
TEST_F(LinkPagesTest, ALineTheWriterWouldDropMakesThePageNotEditable) {
  AddPage();
  // Both the lower-case link and the P line would be lost, but only the first is reported. The
  // line of two spaces before them is no problem.
  const PageResult result = ReadLinkPageData(
      "<!-- DATA -->\r\n<!-- TITLE -->Clubs\r\n<A HREF=\"a.html\">A</A>\r\n  \r\n<a href=\"b.html\">B</a>\r\n"
      "<P>more</P>\r\n<!-- /DATA -->\r\n",
      lf, 0);
  EXPECT_FALSE(result.Editable());
  EXPECT_EQ(result.Problems,
            std::vector<std::string>{
                "the link block holds a line that is not a link the editor can keep: \"<a href=\"b.html\">B</a>\""});
  lf.Clear();
  AddPage();
  EXPECT_TRUE(
      ReadLinkPageData("<!-- DATA -->\r\n<A HREF=\"a.html\">A</A>\r\n\r\n \t\r\n<!-- /DATA -->\r\n", lf, 0).Editable());
}

// The writer writes a heading only above its links and only where the title changes, and every
// link line in its one form: where that would change what a browser shows, the page is not
// editable and the problem quotes the line. Where nothing shown changes, the page is editable.
TEST_F(LinkPagesTest, AHeadingOrLinkTheWriterWouldChangeVisiblyMakesThePageNotEditable) {
  const struct {
    const char* name;
    std::vector<std::string> block;
    std::string problem;  // empty: editable
  } cases[] = {
      {"heading without a link",
       {"<!-- TITLE -->Clubs", "<A HREF=\"a.html\">A</A>", "", "<!-- TITLE -->Coming soon"},
       "line 6 \"<!-- TITLE -->Coming soon\""},
      {"heading without a link between two",
       {"<!-- TITLE -->Soon", "<!-- TITLE -->Clubs", "<A HREF=\"a.html\">A</A>"},
       "line 3 \"<!-- TITLE -->Soon\""},
      {"heading repeated",
       {"<!-- TITLE -->Tools", "<A HREF=\"a.html\">A</A>", "", "<!-- TITLE -->Tools", "<A HREF=\"b.html\">B</A>"},
       "line 6 \"<!-- TITLE -->Tools\""},
      {"link without its closing tag",
       {"<!-- TITLE -->Clubs", "<A HREF=\"a.html\">Lakeside rowing"},
       "line 4 \"<A HREF=\"a.html\">Lakeside rowing\""},
      {"empty headings show nothing",
       {"<!-- TITLE -->", "<A HREF=\"a.html\">A</A>", "<!-- TITLE -->", "<A HREF=\"b.html\">B</A>"},
       ""},
      {"a heading's own blank lines",
       {"<!-- TITLE -->Clubs", "", "<A HREF=\"a.html\">A</A>", "", "", "<!-- TITLE -->Gear",
        "<A HREF=\"b.html\">B</A>"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lf.Clear();
    AddPage();
    const PageResult result =
        ReadLinkPageData("<HTML>\r\n<!-- DATA -->\r\n" + Join(c.block, "\r\n") + "\r\n<!-- /DATA -->\r\n", lf, 0);
    if (c.problem.empty()) {
      EXPECT_TRUE(result.Editable()) << result.ProblemsText().toStdString();
      continue;
    }
    EXPECT_FALSE(result.Editable());
    EXPECT_EQ(result.Problems, std::vector<std::string>{"a post would change what the page shows: " + c.problem +
                                                        " would not be written back as it stands"});
  }
}

// A heading alone makes no row, so the table keeps the modified flag it was created with, and the
// rebuilt page has an empty block without the heading.
TEST_F(LinkPagesTest, APageWithoutLinksStartsModified) {
  AddPage();
  ReadLinkPageData("<!-- DATA -->\r\n<!-- TITLE -->Nothing yet\r\n<!-- /DATA -->\r\n", lf, 0);
  EXPECT_TRUE(LinkPageData(lf, 0)->GetModified());
  EXPECT_EQ(BuildLinkPage(lf, 0), "<!-- DATA -->\r\n<!-- /DATA -->\r\n");
}

TEST_F(LinkPagesTest, ADisabledLinkIsKeptInACommentAndReadsBackDisabled) {
  TlxDBData& links = AddPage();
  ReadLinkPageData("<!-- DATA -->\n<!-- /DATA -->\n", lf, 0);
  // The values hold percent signs, ready-made escapes and comment ends, the text that could break
  // the comment or be decoded once too often.
  const Link hidden = {"Tools", "a > b -->", "x.html?p=50%25&q=%3E", "100% -- done -->", ""};
  for (const Link& link : {Link{"Tools", "Shown", "s.html", "", "TRUE"}, hidden}) {
    const int row = links.AppendRecord();
    for (std::size_t i = 0; i < link.size(); ++i) links.SetValueAt(kLinkFields[i], row, link[i]);
  }
  const std::string page = BuildLinkPage(lf, 0);
  // Inside the comment each percent sign becomes %25 and each closing angle bracket %3E. Escaping
  // the percent sign too keeps it reversible: "50%25" is stored as "50%2525" and reads back as
  // "50%25", not as "50%".
  const std::string comment =
      "<!-- DISABLED <A HREF=\"x.html?p=50%2525&q=%253E\"%3Ea %3E b --%3E</A%3E100%25 -- done --%3E -->";
  EXPECT_EQ(page,
            "<!-- DATA -->\n<!-- TITLE -->Tools\n<A HREF=\"s.html\">Shown</A>\n" + comment + "\n<!-- /DATA -->\n");
  EXPECT_EQ(comment.find("-->"), comment.size() - 3);  // nothing ends the comment early

  // Reading into a fresh row shows that the page text alone carries the disabled link, including
  // its empty Enabled value.
  lf.Clear();
  AddPage();
  ReadLinkPageData(page, lf, 0);
  EXPECT_EQ(Links(), (std::vector<Link>{{"Tools", "Shown", "s.html", "", "TRUE"}, hidden}));
  EXPECT_EQ(BuildLinkPage(lf, 0), page);
}

TEST_F(LinkPagesTest, APageWithoutMarkersIsNotEditable) {
  struct Case {
    const char* name;
    std::string page, problem, before, after;
    std::size_t links;
  };
  // Without a start marker the whole page goes into Before and no link is read. Without an end
  // marker the links up to the end of the text are read and After stays empty. The last case is a
  // good page, to show that LF alone ends a marker line.
  const Case cases[] = {
      {"no start marker", "<HTML>\n<!-- DATA --> \n<A HREF=\"a\">a</A>\n<!-- /DATA -->\n",
       "start marker \"<!-- DATA -->\" is missing", "<HTML>\n<!-- DATA --> \n<A HREF=\"a\">a</A>\n<!-- /DATA -->\n", "",
       0},
      {"no end marker", "<!-- DATA -->\n<A HREF=\"a\">a</A>\n<!-- /DATA --> \n",
       "end marker \"<!-- /DATA -->\" is missing", "<!-- DATA -->\n", "", 1},
      {"lone LFs end lines", "<!-- DATA -->\n<!-- /DATA -->\n", "", "<!-- DATA -->\n", "<!-- /DATA -->\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lf.Clear();
    AddPage();
    const PageResult result = ReadLinkPageData(c.page, lf, 0);
    EXPECT_EQ(result.Problems, c.problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.problem});
    EXPECT_EQ(lf.GetValueAt(0, "Before"), c.before);
    EXPECT_EQ(lf.GetValueAt(0, "After"), c.after);
    EXPECT_EQ(Links().size(), c.links);
  }
}

// AddPage makes only row 0, so row 1 has no table. Writing must be refused before the file is
// created, or a bad row would leave an empty page behind.
TEST_F(LinkPagesTest, ARowWithoutLinkTableIsRefused) {
  AddPage();
  EXPECT_EQ(ReadLinkPageData("<!-- DATA -->\r\n<!-- /DATA -->\r\n", lf, 1).Problems,
            std::vector<std::string>{"row 1 of the page list has no link table"});
  QTemporaryDir dir;
  const QString path = dir.filePath("x.html");
  EXPECT_FALSE(WriteLinkPage(lf, 1, path).Editable());
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LinkPagesTest, ReadsAndWritesFilesAndNamesAFileThatFails) {
  QTemporaryDir dir;
  const QString index = dir.filePath("linkdata.html"), page = dir.filePath("a.html"), out = dir.filePath("out.html");
  const QString missing = dir.filePath("missing.html"), nowhere = dir.filePath("no/such/folder/out.html");
  ASSERT_TRUE(WritePageFile(index, "<!-- DATA -->\n<A HREF=\"a.html\">A</A>\n<!-- /DATA -->\n").FileOk());
  // The text has no final line end, so the copy written below must not gain one.
  const std::string text = "<!-- DATA -->\n<A HREF=\"b.html\">B</A>\n<!-- /DATA -->";
  ASSERT_TRUE(WritePageFile(page, text).FileOk());

  EXPECT_TRUE(ReadLinkIndex(index, lf, &owner).Editable());
  EXPECT_TRUE(ReadLinkPage(page, lf, 0).Editable());
  EXPECT_TRUE(WriteLinkPage(lf, 0, out).FileOk());
  std::string written;
  // The callback copies the data into written, since the view need not stay valid once
  // ReadPageFile returns.
  ReadPageFile(out, [&](std::string_view data) {
    written = data;
    return PageResult{};
  });
  EXPECT_EQ(written, text);

  // Both reads run before the loop body starts. The checks after the loop then show that neither
  // failure touched the row or the link loaded earlier.
  for (const PageResult& result : {ReadLinkIndex(missing, lf, &owner), ReadLinkPage(missing, lf, 0)}) {
    EXPECT_FALSE(result.FileOk());
    EXPECT_TRUE(result.FileError.contains(missing)) << result.FileError.toStdString();
  }
  EXPECT_EQ(lf.RecordCount(), 1);
  EXPECT_EQ(Links().size(), 1u);
  // The folders in this path do not exist, so the file cannot be created, and the error has to
  // name the full path.
  const PageResult failed = WriteLinkPage(lf, 0, nowhere);
  EXPECT_FALSE(failed.FileOk());
  EXPECT_TRUE(failed.FileError.contains(nowhere)) << failed.FileError.toStdString();
}

}  // namespace
