// The main window on a configuration folder of its own, with a credential store and dialogs that
// the test answers, and the same on a loopback FTP server holding the sample site.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ConfigTestParts.h"
#include "FtpServers.h"
#include "MainForm.h"
#include "WaitForm.h"
#include "WindowWait.h"

#ifndef BREVILO_SAMPLES
#error "BREVILO_SAMPLES must name the sample site's folder"
#endif

inline QByteArray Sample(const char* name) {
  QFile file(QStringLiteral(BREVILO_SAMPLES "/site/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

class MainFormTest : public ::testing::Test {
 protected:
  QString Folder() const { return folder.path() + QLatin1Char('/'); }
  QString ConfigPath() const { return ConfigFilePath(Folder()); }

  void WriteConfig(const Settings& settings) const { WriteConfigAt(ConfigPath(), settings); }
  Settings ReadConfig() const { return ReadConfigAt(ConfigPath()); }

  TfmMain& Open() {
    window = std::make_unique<TfmMain>(MainServices{&store, &dialogs, Folder(), [this] { return trayAvailable; }, now});
    wait = std::make_unique<TfmWait>();
    window->SetWaitWindow(wait.get());
    window->show();
    return *window;
  }
  std::string Setting(const char* name) const { return window->ConfigSource->GetValueAt(1, name); }

  QTemporaryDir folder;
  FakeStore store;
  FakeDialogs dialogs;
  bool trayAvailable = true;
  const Clock* now = nullptr;  // the system clock unless a test fixes "now"
  std::unique_ptr<TfmWait> wait;
  std::unique_ptr<TfmMain> window;
};

class MainFormServerTest : public MainFormTest {
 protected:
  void SetUp() override {
    QString why;
    server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
    ASSERT_TRUE(server) << why.toStdString();
    // The pages as a site's pages mostly are, last changed long ago: a post checks them by size
    // and time alone, where one changed in the second of its download is compared by its bytes.
    for (const char* page : {"index.html", "linkdata.html", "clubs.html", "gear.html"}) {
      server->PutFile(QLatin1String(page), Sample(page));
      QFile file(server->LocalPath(QLatin1String(page)));
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    store.Entry = server->Password().toStdString();
    WriteConfig(
        {{"Host", server->Host().toStdString()}, {"Protocol", "FTP"}, {"Username", server->User().toStdString()}});
  }
  // The window connected to the sample site's news, in HTML mode or with the plain memo, and at
  // the front again.
  TfmMain& OpenConnectedNews(bool html) {
    WriteConfig({{"Host", server->Host().toStdString()},
                 {"Protocol", "FTP"},
                 {"Username", server->User().toStdString()},
                 {"SyntaxHighlight", html ? "TRUE" : "FALSE"}});
    TfmMain& main = Open();
    main.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
    main.btConnect->click();
    EXPECT_TRUE(main.newsConnected());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
    return main;
  }
  std::unique_ptr<TestFtpServer> server;
};
