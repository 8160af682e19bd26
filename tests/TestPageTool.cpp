// The page tool as a site owner runs it: its JSON, its files and its exit status.
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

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

  for (const QStringList& arguments :
       {QStringList{}, QStringList{"news"}, QStringList{"pictures", "x"}, QStringList{"rewrite", "poems", "a", "b"}}) {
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

namespace {

ToolRun PageToolWithInput(const QStringList& arguments, const QByteArray& input) {
  QProcess process;
  process.start(QStringLiteral(BREVILO_PAGES_TOOL), arguments);
  EXPECT_TRUE(process.waitForStarted());
  process.write(input);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(30000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

mode_t TypeOf(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

}  // namespace

// Only a regular file is replaced by an output: a pipe or a device node (made here, in a folder
// of the test's own) stays what it is, and the tool says why in one line with status 2. A link
// to a regular file is written through, as the shell's redirection does; one to a pipe is refused.
TEST(PageTool, AnOutputThatIsNotARegularFileIsLeftAsItIs) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString device = dir.filePath("null-device");
  const bool haveDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  const QString toFifo = dir.filePath("link-to-pipe");
  ASSERT_TRUE(QFile::link(fifo, toFifo));
  struct Case {
    QString Out;
    const char* Why;
    mode_t Type;
  };
  std::vector<Case> cases = {{fifo, "it is a named pipe", S_IFIFO}, {toFifo, "it is a named pipe", S_IFLNK}};
  if (haveDevice) cases.push_back({device, "it is a device", S_IFCHR});
  for (const Case& c : cases) {
    for (const QStringList& arguments :
         {QStringList{"config", c.Out, "Host=h"}, QStringList{"rewrite", "news", Sample("index.html"), c.Out},
          QStringList{"rewrite", "links", Sample("clubs.html"), c.Out}}) {
      SCOPED_TRACE(arguments.join(' ').toStdString());
      const ToolRun run = PageTool(arguments);
      EXPECT_EQ(run.Status, 2);
      EXPECT_TRUE(run.Err.startsWith("brevilo-pages: \"" + QFile::encodeName(c.Out) + "\"")) << run.Err.toStdString();
      EXPECT_TRUE(run.Err.contains(c.Why)) << run.Err.toStdString();
      EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
      EXPECT_EQ(TypeOf(c.Out), c.Type);
    }
  }
  EXPECT_EQ(TypeOf(fifo), mode_t(S_IFIFO));

  const QString target = WriteFile(dir, "page.html", "old");
  const QString link = dir.filePath("link.html");
  ASSERT_TRUE(QFile::link(target, link));
  const ToolRun through = PageTool({"rewrite", "news", Sample("index.html"), link});
  EXPECT_EQ(through.Status, 0) << through.Err.toStdString();
  EXPECT_EQ(TypeOf(link), mode_t(S_IFLNK));
  EXPECT_EQ(ReadFile(target), ReadFile(Sample("index.html")));
}

// A password that is no password (none, NUL bytes, a line of a megabyte) and a value with a line
// break are refused whole: one line, status 2, the file as it was, and nothing for the credential
// store (its entry is written only after every setting has been taken).
TEST(PageTool, ConfigRefusesAPasswordOrAValueThatCannotBeASetting) {
  QTemporaryDir dir;
  const QString file = WriteFile(dir, "Brevilo.dbd", "the settings as they were");
  const struct {
    QStringList Settings;
    QByteArray Input;
    const char* Why;
  } cases[] = {
      {{"Password=-"}, "", "no password came on standard input"},
      {{"Password=-"}, "\n", "no password came on standard input"},
      {{"Password=-"}, QByteArray("se\0cret\n", 8), "holds a NUL byte"},
      {{"Password=-"}, QByteArray(1 << 20, 'p') + "\n", "longer than the 1024 bytes"},
      {{"Password=-", "Host=a\nb"}, "secret\n", "the value of Host holds a line break"},
      {{"Host=ftp.example.org", "Datafile=/index.html\r\nDELE x"}, "", "the value of Datafile holds a line break"},
      {{"SiteURL=https://anna:secret@club.example/"},
       "",
       "the site's web address (SiteURL) holds a name or a password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Settings.join(' ').toStdString());
    const ToolRun run = PageToolWithInput(QStringList{"config", file} + c.Settings, c.Input);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Err.startsWith("brevilo-pages: ")) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Why)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("nothing was written")) << run.Err.toStdString();
    EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
    EXPECT_EQ(ReadFile(file), "the settings as they were");
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Brevilo.dbd"});
}

// The configuration the tool writes is the user's alone, whatever the umask it runs under.
TEST(PageTool, ConfigWritesAPrivateFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath("new/Brevilo.dbd");
  QProcess process;
  process.setChildProcessModifier([] { ::umask(0); });
  process.start(QStringLiteral(BREVILO_PAGES_TOOL), {"config", file, "Host=ftp.example.org"});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("new")).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}
