// A site under test: a real FTP server, the window the cycles talk to (recording what they do),
// the configuration, the page records and both cycles, as the main window holds them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "Configuration.h"
#include "FtpClient.h"
#include "FtpServers.h"
#include "LinkPages.h"
#include "LinksCycle.h"
#include "NewsCycle.h"
#include "NewsPage.h"
#include "PublishWindow.h"
#include "QtPrinters.h"
#include "lxDBData.h"

class FakeWindow : public PublishWindow {
 public:
  QStringList Log;
  QStringList Calls;                // BeginTransfer, EndTransfer, UpdateMenus, AskPassword, ShowWait, HideWait
  std::optional<QString> Password;  // the prompt's answer; none means Cancel
  bool Locked = false;

  void BeginTransfer() override {
    Calls << QStringLiteral("BeginTransfer");
    Log.clear();
    Locked = true;
  }
  void EndTransfer() override {
    Calls << QStringLiteral("EndTransfer");
    Locked = false;
  }
  void UpdateMenus() override { Calls << QStringLiteral("UpdateMenus"); }
  void AddLog(const QString& line) override { Log << line; }
  bool AskPassword(QString& password) override {
    Calls << QStringLiteral("AskPassword");
    if (!Password) return false;
    password = *Password;
    return true;
  }
  void ShowWait() override { Calls << QStringLiteral("ShowWait"); }
  void HideWait() override { Calls << QStringLiteral("HideWait"); }
  QStringList Failures;  // the sentences of failed commands
  void ReportFailure(const QString& sentence) override { Failures << sentence; }
  QStringList Transfers;  // what the wait window named, in order
  void ShowTransfer(const QString& what) override { Transfers << what; }
  QStringList Cancels;  // the sentences of cancelled commands
  void ReportCancelled(const QString& sentence) override { Cancels << sentence; }
  bool TrustAnswer = false;          // what the user answers when a server's identity is refused
  QList<PeerIdentity> AskedToTrust;  // the identities shown
  bool AskTrust(const PeerIdentity& identity) override {
    Calls << QStringLiteral("AskTrust");
    AskedToTrust << identity;
    return TrustAnswer;
  }

  // The cycle's own lines, without the FTP dialogue.
  QStringList Steps() const {
    QStringList steps;
    for (const QString& line : Log)
      if (!line.startsWith(QLatin1String("> ")) && !line.startsWith(QLatin1String("< ")) &&
          !line.startsWith(QLatin1String("! ")))
        steps << line;
    return steps;
  }
  bool Logged(const QString& part) const {
    for (const QString& line : Log)
      if (line.contains(part)) return true;
    return false;
  }
};

class PublishTestSite {
 public:
  explicit PublishTestSite(TestFtpServer& server) : Server(server) {
    client.OnDisplay = [this](QObject*, const QString& line) { window.AddLog(line); };
    client.Timeout = 10;
    client.TrustFolder = local.path();
    configSource.SetDBData(&configData);
    EnsureConfigRecord(configSource);
    SetSetting("Host", server.Host());
    SetSetting("Protocol", server.kind() == TestFtpServer::Sshd              ? QStringLiteral("SFTP")
                           : server.security() == TestFtpServer::ExplicitTls ? QStringLiteral("FTPES")
                           : server.security() == TestFtpServer::ImplicitTls ? QStringLiteral("FTPS")
                                                                             : QStringLiteral("FTP"));
    SetSetting("Username", server.User());
    // An anonymous login ignores the password, but the news cycle insists on one.
    SetSetting("Password", server.Password().isEmpty() ? QStringLiteral("guest") : server.Password());
    // "/" is the login folder, as in the default paths.
    SetSetting("Datafile", "/" + server.PagePath(QStringLiteral("index.html")));
    SetSetting("LinkDataFile", "/" + server.PagePath(QStringLiteral("linkdata.html")));
    lfSource.SetDBData(&linkFileData);
    DefineLinkFileFields(lfSource);
    DefineLinkFields(linkSource);
  }

  void SetSetting(const char* name, const QString& value) { configSource.SetValueAt(1, name, value.toStdString()); }
  std::string Setting(const char* name) const { return configSource.GetValueAt(1, name); }
  QByteArray WorkingCopy() const {
    QFile file(localDataFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void SetWorkingCopy(const QByteArray& bytes) const {
    QFile file(localDataFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  TlxDBData* Page(int row) const { return LinkPageData(lfSource, row); }
  // The editor picks the first link page's first link and gives it a new short text.
  void ChangeFirstLink(const char* shortText) {
    linkSource.SetDBData(Page(0));
    linkSource.SetRecNo(0);
    linkSource.SetValue("ShortText", shortText);
  }
  // The name of each news record's title, from the bottom item of the page up.
  QStringList NewsTitles() const {
    QStringList titles;
    for (int row = 0; row < newsSource.RecordCount(); ++row)
      titles << QString::fromStdString(newsSource.GetValueAt(row, "Title"));
    return titles;
  }

  TestFtpServer& Server;
  QTemporaryDir local;
  QString localDataFile = local.filePath(QStringLiteral("datafile.brv"));
  FakeWindow window;
  FtpClient client;
  QObject pageOwner;
  NewsPageSources newsPage;
  TlxDBData &indexData = newsPage.IndexData, &newsData = newsPage.NewsData;
  TlxDBSource &indexSource = newsPage.Index, &newsSource = newsPage.News;
  TlxDBData configData, linkFileData;
  TlxDBSource configSource, lfSource, linkSource;
  NewsCycle news{window, client, configSource, indexSource, newsSource, localDataFile};
  LinksCycle links{window, client, configSource, lfSource, linkSource, &pageOwner, localDataFile};
};
