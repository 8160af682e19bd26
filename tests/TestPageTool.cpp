// The page tool as a site owner runs it: its JSON, its files and its exit status.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ToolRun {
  int Status = -1;
  QByteArray Out, Err;
};

ToolRun PageTool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(BREVILO_PAGES_TOOL), arguments);
  EXPECT_TRUE(process.waitForFinished(30000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

QString Sample(const char* name) { return QStringLiteral(BREVILO_SAMPLES "/site/") + name; }

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

QJsonObject Json(const ToolRun& run) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(run.Out, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << run.Out.toStdString();
  return document.object();
}

}  // namespace

TEST(PageTool, ShowsTheNewsItemsInRecordOrder) {
  const ToolRun run = PageTool({"news", Sample("index.html")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  const QJsonObject page = Json(run);
  EXPECT_TRUE(page["editable"].toBool());
  EXPECT_TRUE(page["problems"].toArray().isEmpty());
  EXPECT_TRUE(page["before"].toString().endsWith("<!-- DATA -->\r\n"));
  EXPECT_TRUE(page["after"].toString().startsWith("<!-- /DATA -->\r\n"));
  const QJsonArray items = page["items"].toArray();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]["Title"].toString(), "<H3>2026/12/01 - Web site launched</H3>");
  EXPECT_EQ(items[2]["Name"].toString(), "202612151214");
  EXPECT_EQ(items[1]["Date"].toString(), "2026/12/15");
}

TEST(PageTool, ShowsLinksAndTheLinkIndex) {
  const QJsonObject links = Json(PageTool({"links", Sample("clubs.html")}));
  const QJsonArray rows = links["links"].toArray();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]["Title"].toString(), "<H3>Nearby</H3>");
  EXPECT_EQ(rows[0]["Link"].toString(), "http://lakeside-rowing.example/");
  EXPECT_EQ(rows[2]["Enabled"].toString(), "TRUE");

  const ToolRun index = PageTool({"links-index", Sample("linkdata.html")});
  EXPECT_EQ(index.Status, 0);
  const QJsonArray pages = Json(index)["pages"].toArray();
  ASSERT_EQ(pages.size(), 2);
  EXPECT_EQ(pages[1]["Filename"].toString(), "gear.html");
  EXPECT_EQ(pages[1]["Title"].toString(), "Boats and gear");
}

TEST(PageTool, RewriteGivesBackAnUneditedPageByteForByte) {
  QTemporaryDir dir;
  for (const char* name : {"index.html", "clubs.html", "gear.html"}) {
    const QString out = dir.filePath(name);
    const bool news = QByteArray(name) == "index.html";
    const ToolRun run = PageTool({"rewrite", news ? "news" : "links", Sample(name), out});
    EXPECT_EQ(run.Status, 0) << name << run.Err.toStdString();
    EXPECT_EQ(ReadFile(out), ReadFile(Sample(name))) << name;
  }
}

TEST(PageTool, APageWithoutItsMarkersIsNotEditable) {
  QTemporaryDir dir;
  const QString page = WriteFile(dir, "cut.html", "<HTML>\r\n<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->x\r\n");
  const ToolRun run = PageTool({"news", page});
  EXPECT_EQ(run.Status, 1);
  const QJsonObject json = Json(run);
  EXPECT_FALSE(json["editable"].toBool());
  EXPECT_FALSE(json["problems"].toArray().isEmpty());

  const QString out = dir.filePath("out.html");
  const ToolRun rewrite = PageTool({"rewrite", "news", page, out});
  EXPECT_EQ(rewrite.Status, 1);
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_TRUE(rewrite.Err.contains("cut.html"));
}

TEST(PageTool, BytesThatAreNotUtf8TravelAsEscapes) {
  QTemporaryDir dir;
  const QString page = WriteFile(dir, "latin1.html",
                                 "<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->Caf\xe9 \xc3\xa9t\xc3\xa9\r\n"
                                 "<!-- TEXT -->\x01\r\n<!-- SUBLINE -->\r\n<!-- /DATA -->\r\n");
  const ToolRun run = PageTool({"news", page});
  EXPECT_TRUE(run.Out.contains("Caf\\u00e9 \xc3\xa9t\xc3\xa9")) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains("\\u0001"));
  EXPECT_EQ(Json(run)["items"].toArray().size(), 1);
}

// Each kind of byte a value can hold, as it stands in the JSON text and as a JSON reader gets it
// back: a byte that is not part of valid UTF-8 as the character of its own number. The last case
// puts its escapes on both sides of the 16-byte steps in which plain text is passed over.
TEST(PageTool, EveryByteOfAValueTravelsAsItselfOrAsItsEscape) {
  struct Case {
    QByteArray bytes, json;
    QString read;
  };
  const Case cases[] = {
      {"say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there", QStringLiteral("say \"hi\" \\ there")},
      {"a\tb\x1f\x7f", "a\\tb\\u001f\x7f", QStringLiteral("a\tb\x1f\x7f")},
      {"\xf0\x9f\x98\x80 \xe2\x82\xac \xc3\xa9", "\xf0\x9f\x98\x80 \xe2\x82\xac \xc3\xa9",
       QStringLiteral("\U0001F600 \u20AC \u00E9")},
      // a surrogate, an overlong form and a code beyond U+10FFFF are no UTF-8
      {"\xed\xa0\x80|\xc0\xaf|\xf4\x90\x80\x80", "\\u00ed\\u00a0\\u0080|\\u00c0\\u00af|\\u00f4\\u0090\\u0080\\u0080",
       QStringLiteral("\u00ed\u00a0\u0080|\u00c0\u00af|\u00f4\u0090\u0080\u0080")},
      {"0123456789abcd\"\xe2\x82\xacxyz0123456789\xe2\x82", "0123456789abcd\\\"\xe2\x82\xacxyz0123456789\\u00e2\\u0082",
       QStringLiteral("0123456789abcd\"\u20ACxyz0123456789\u00e2\u0082")},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toStdString());
    const QString page = WriteFile(dir, "bytes.html",
                                   "<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->T\r\n<!-- TEXT -->" + c.bytes +
                                       "\r\n<!-- SUBLINE -->" + c.bytes + "\r\n<!-- /DATA -->\r\n");
    const ToolRun run = PageTool({"news", page});
    EXPECT_TRUE(run.Out.contains("\"Subline\": \"" + c.json + "\"}")) << run.Out.toStdString();
    const QJsonArray items = Json(run)["items"].toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]["Subline"].toString(), c.read);
    EXPECT_EQ(items[0]["Text"].toString(), c.read + "\r\n");
  }
}

// A text far larger than the tool's output buffer comes out whole, escapes and all, with a line of
// megabytes that needs no escape at all.
TEST(PageTool, AValueOfManyMegabytesComesOutWhole) {
  QByteArray text = QByteArray(3 << 20, 'x') + "y\r\n";
  for (int i = 0; text.size() < (6 << 20); ++i)
    text += "line " + QByteArray::number(i) + " \"quoted\" caf\xc3\xa9\t\x01\r\n";
  QTemporaryDir dir;
  const QString page = WriteFile(dir, "large.html",
                                 "<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->T\r\n<!-- TEXT -->" + text +
                                     "<!-- SUBLINE -->end\r\n<!-- /DATA -->\r\n");
  const ToolRun run = PageTool({"news", page});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  const QJsonArray items = Json(run)["items"].toArray();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]["Text"].toString(), QString::fromUtf8(text));
  EXPECT_EQ(items[0]["Subline"].toString(), "end");
}

TEST(PageTool, UsageAndFileErrorsExitWithTwoAndOneClearLine) {
  const ToolRun help = PageTool({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_TRUE(help.Out.contains("Usage:"));

  for (const QStringList& arguments : {QStringList{}, QStringList{"news"}, QStringList{"pictures", "x"},
                                       QStringList{"rewrite", "poems", "a", "b"}}) {
    const ToolRun run = PageTool(arguments);
    EXPECT_EQ(run.Status, 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(run.Err.startsWith("brevilo-pages: ")) << run.Err.toStdString();
  }

  const ToolRun missing = PageTool({"news", "/nonexistent/news.html"});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_TRUE(missing.Err.contains("/nonexistent/news.html")) << missing.Err.toStdString();
  EXPECT_EQ(missing.Err.count('\n'), 1);

  QTemporaryDir dir;
  const ToolRun unwritable = PageTool({"rewrite", "news", Sample("index.html"), "/nonexistent/out.html"});
  EXPECT_EQ(unwritable.Status, 2);
  EXPECT_TRUE(unwritable.Err.contains("/nonexistent/out.html")) << unwritable.Err.toStdString();

  // The report written onto a full disk is no success.
  QProcess full;
  full.setStandardOutputFile(QStringLiteral("/dev/full"));
  full.start(QStringLiteral(BREVILO_PAGES_TOOL), {QStringLiteral("news"), Sample("index.html")});
  ASSERT_TRUE(full.waitForFinished(30000));
  EXPECT_EQ(full.exitCode(), 2);
  EXPECT_TRUE(full.readAllStandardError().startsWith("brevilo-pages: the output could not be written"));
}

// Only a regular file of at most 256 MB is read as a page: a device, a pipe or a huge file end the
// tool at once with one line and status 2, never with a crash or a wait for ever.
TEST(PageTool, ReadsOnlyRegularFilesOfAPagesSize) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("pipe.html"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("mkfifo"), {fifo}), 0);
  const QString huge = dir.filePath(QStringLiteral("huge.html"));
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(300) << 20));  // sparse: no disk is used
  }
  struct Case {
    QStringList arguments;
    const char* reason;
  };
  const Case cases[] = {
      {{"news", "/dev/zero"}, "not a regular file"},
      {{"links", fifo}, "not a regular file"},
      {{"rewrite", "news", fifo, dir.filePath("out.html")}, "not a regular file"},
      {{"news", huge}, "more than the 256 MB a page may have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const ToolRun run = PageTool(c.arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Err.contains(c.reason)) << run.Err.toStdString();
    EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("out.html")));
}

// A misspelt setting would be lost without a word: the tool refuses it and names what it knows.
TEST(PageTool, ConfigRefusesAnUnknownFieldAndNamesTheKnownOnes) {
  QTemporaryDir dir;
  const QString file = dir.filePath("Brevilo.dbd");
  const ToolRun run = PageTool({"config", file, "Host=ftp.example.org", "Hots=x"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.startsWith("brevilo-pages: ")) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("\"Hots\"")) << run.Err.toStdString();
  for (const char* known : {"Host", "Datafile", "Password"})
    EXPECT_TRUE(run.Err.contains(known)) << known << ": " << run.Err.toStdString();
  EXPECT_FALSE(QFile::exists(file));

  // Known names are taken in any letter case.
  EXPECT_EQ(PageTool({"config", file, "host=ftp.example.org"}).Status, 0);
}

// The items of a page of many of them, made into JSON in pieces, come out whole and in order.
TEST(PageTool, ThousandsOfItemsComeOutInTheirOrder) {
  constexpr int kItems = 3000;
  QByteArray page = "<!-- DATA -->\r\n";
  for (int i = kItems - 1; i >= 0; --i)
    page += "<!-- DATE:2026/12/15(14:07) -->T" + QByteArray::number(i) + "\r\n<!-- TEXT -->\"" + QByteArray::number(i) +
            "\"\t\xc3\xa9\r\n<!-- SUBLINE -->" + QByteArray::number(i % 7) + "\r\n";
  page += "<!-- /DATA -->\r\n";
  QTemporaryDir dir;
  const ToolRun run = PageTool({"news", WriteFile(dir, "many.html", page)});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  const QJsonArray items = Json(run)["items"].toArray();
  ASSERT_EQ(items.size(), kItems);
  for (int i = 0; i < kItems; ++i) {
    ASSERT_EQ(items[i]["Title"].toString(), QStringLiteral("T%1").arg(i));
    ASSERT_EQ(items[i]["Text"].toString(), QStringLiteral("\"%1\"\t\u00e9\r\n").arg(i));
    ASSERT_EQ(items[i]["Subline"].toString(), QString::number(i % 7));
  }
}
