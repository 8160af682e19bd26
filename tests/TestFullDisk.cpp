// Files written onto a full disk: the page writer, the configuration, the page tool and a news
// post keep the old file and say that the disk is full, never leaving a cut file in its place.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "Configuration.h"
#include "ConfigTestParts.h"
#include "FtpServers.h"
#include "NewsPage.h"
#include "PageText.h"
#include "PublishTestSite.h"
#include "QtPrinters.h"
#include "SmallDisk.h"

namespace {

const QString kFull = QStringLiteral("No space left on device");

QByteArray Sample(const char* name) {
  return FileBytes(QStringLiteral(BREVILO_SAMPLES "/site/") + QLatin1String(name));
}

#define REQUIRE_SMALL_DISK(disk) \
  if (!(disk).Mounted()) GTEST_SKIP() << (disk).Why().toStdString()

void Put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The files in the small disk's folder but its filler: what a failed write may have left behind.
QStringList FilesOn(const SmallDisk& disk) {
  QStringList files = QDir(disk.Path(QString())).entryList(QDir::Files, QDir::Name);
  files.removeAll(QStringLiteral("filler"));
  return files;
}

// A saved page and the working copy alike.
TEST(FullDisk, APageLargerThanTheRoomLeftKeepsTheOldFileAndSaysTheDiskIsFull) {
  for (const PageFileKind kind : {PageFileKind::Saved, PageFileKind::Scratch}) {
    SCOPED_TRACE(kind == PageFileKind::Saved ? "saved" : "scratch");
    SmallDisk disk(64);
    REQUIRE_SMALL_DISK(disk);
    const QString page = disk.Path(QStringLiteral("index.html"));
    Put(page, "the old page\r\n");
    const PageResult result = WritePageFile(page, std::string(100000, 'x'), kind);
    EXPECT_TRUE(result.FileError.contains(kFull)) << result.FileError.toStdString();
    EXPECT_EQ(FileBytes(page), "the old page\r\n");
    EXPECT_EQ(FilesOn(disk), QStringList{QStringLiteral("index.html")});
  }
}

// A page of many megabytes goes to its file in pieces made side by side, each started on its way
// to the disk as it is written: a full disk still keeps the old file whole.
TEST(FullDisk, ALargePageMadeInPiecesKeepsTheOldFileOnAFullDisk) {
  std::string block;
  for (int i = 0; i < 20000; ++i)
    block += "<!-- DATE:2001/02/03(04:05) --><B>Group " + std::to_string(i) + "</B>\r\n<!-- TEXT -->Item " +
             std::to_string(i) + "\r\n" + std::string(300, 'x') + "\r\n<!-- SUBLINE -->- x\r\n\r\n";
  const std::string page = "<HTML>\r\n<!-- DATA -->\r\n" + block + "<!-- /DATA -->\r\n</HTML>\r\n";
  NewsPageSources sources;
  TlxDBSource &index = sources.Index, &news = sources.News;
  ASSERT_TRUE(ReadNewsPageData(page, index, news).Editable());
  for (const PageFileKind kind : {PageFileKind::Saved, PageFileKind::Scratch}) {
    SCOPED_TRACE(kind == PageFileKind::Saved ? "saved" : "scratch");
    SmallDisk disk(2048);
    REQUIRE_SMALL_DISK(disk);
    const QString path = disk.Path(QStringLiteral("news.html"));
    Put(path, "the old page\r\n");
    const PageResult result = WriteNewsPage(path, index, news, kind);
    EXPECT_TRUE(result.FileError.contains(kFull)) << result.FileError.toStdString();
    EXPECT_EQ(FileBytes(path), "the old page\r\n");
    EXPECT_EQ(FilesOn(disk), QStringList{QStringLiteral("news.html")});
  }
}

TEST(FullDisk, TheConfigurationKeepsItsOldFileOnAFullDisk) {
  SmallDisk disk(64);
  REQUIRE_SMALL_DISK(disk);
  const QString path = disk.Path(QStringLiteral("Brevilo.dbd"));
  WriteConfigAt(path, {{"Host", "old.example"}});
  const QByteArray before = FileBytes(path);
  disk.Fill();
  TlxDBData data;
  TlxDBSource source;
  source.SetDBData(&data);
  EnsureConfigRecord(source);
  source.SetValueAt(0, "Host", "new.example");
  const QString error = WriteConfigFile(path, source);
  EXPECT_TRUE(error.contains(kFull)) << error.toStdString();
  EXPECT_EQ(FileBytes(path), before);
}

TEST(FullDisk, ThePageToolFailsOnAFullDiskAndLeavesNoCutPage) {
  SmallDisk disk(64);
  REQUIRE_SMALL_DISK(disk);
  const QString out = disk.Path(QStringLiteral("out.html"));
  disk.Fill(1024);
  QProcess tool;
  tool.start(QStringLiteral(BREVILO_PAGES_TOOL), {QStringLiteral("rewrite"), QStringLiteral("news"),
                                                  QStringLiteral(BREVILO_SAMPLES "/site/index.html"), out});
  ASSERT_TRUE(tool.waitForFinished());
  EXPECT_NE(tool.exitCode(), 0);
  EXPECT_TRUE(QString::fromLocal8Bit(tool.readAllStandardError()).contains(kFull));
  EXPECT_FALSE(QFile::exists(out));
}

// A download that does not fit on the disk is refused before its bytes arrive where the server
// gives its size, and fails as the disk fills where it gives none; either way the working copy
// stays as it was, with no part of the page beside it, and no part of it is kept in memory either.
TEST(FullDisk, ADownloadLargerThanTheRoomLeftKeepsTheWorkingCopy) {
  for (const auto& [fault, kept] : {std::pair{"", false}, {"size-refuse", false}, {"", true}, {"size-refuse", true}}) {
    SCOPED_TRACE(std::string(fault) + (kept ? ", bytes kept" : ""));
    SmallDisk disk(64);
    REQUIRE_SMALL_DISK(disk);
    QString why;
    const auto server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
    ASSERT_TRUE(server) << why.toStdString();
    server->PutFile(QStringLiteral("index.html"), QByteArray(46 * 1024, 'x'));
    server->SetFault(QLatin1String(fault));
    FtpClient client;
    QStringList log;
    client.OnDisplay = [&log](QObject*, const QString& line) { log << line; };
    client.HostName = server->Host().toStdString();
    client.UserName = server->User().toStdString();
    client.PassWord = server->Password().toStdString();
    client.HostFileName = "index.html";
    client.LocalFileName = disk.Path(QStringLiteral("datafile.brv"));
    Put(client.LocalFileName, "previous working copy\r\n");
    disk.Fill(32 * 1024);
    ASSERT_TRUE(client.Connect());
    QByteArray bytes("left over");
    EXPECT_FALSE(client.Get(kept ? &bytes : nullptr));
    EXPECT_TRUE(client.LastFailure().contains(kFull)) << log.join('\n').toStdString();
    if (kept) {
      EXPECT_TRUE(bytes.isEmpty());
    }
    EXPECT_EQ(FileBytes(client.LocalFileName), "previous working copy\r\n");
    EXPECT_EQ(FilesOn(disk), QStringList{QStringLiteral("datafile.brv")});
  }
}

// A news post whose working copy cannot be written whole uploads nothing: the page on the server
// stays, the edit stays, and the log says the disk is full.
TEST(FullDisk, ANewsPostOntoAFullDiskUploadsNothingAndKeepsTheEdit) {
  SmallDisk disk(64);
  REQUIRE_SMALL_DISK(disk);
  QString why;
  const auto server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
  ASSERT_TRUE(server) << why.toStdString();
  server->PutFile(QStringLiteral("index.html"), Sample("index.html"));
  PublishTestSite site(*server);
  site.SetSetting("LocalFile", disk.Path(QStringLiteral("datafile.brv")));
  site.news.Connect();
  ASSERT_TRUE(site.news.newsConnected());
  site.newsSource.SetValue("Subline", "<I>- Ben</I>");
  disk.Fill();
  site.news.Post();
  EXPECT_TRUE(site.news.newsConnected());
  EXPECT_EQ(site.newsSource.GetValue("Subline"), "<I>- Ben</I>");
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), Sample("index.html"));
  EXPECT_TRUE(site.window.Logged(kFull)) << site.window.Log.join('\n').toStdString();
  EXPECT_TRUE(server->Commands().filter(QStringLiteral("STOR")).isEmpty());
}

}  // namespace
