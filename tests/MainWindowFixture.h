// The main window on a configuration folder of its own, with a credential store and dialogs that
// the test answers, and the same on a loopback FTP server holding the sample site.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Configuration.h"
#include "CredentialStore.h"
#include "FtpServers.h"
#include "MainForm.h"
#include "UserDialogs.h"
#include "WaitForm.h"
#include "lxDBData.h"
#include "lxDBSour.h"

#ifndef BREVILO_SAMPLES
#error "BREVILO_SAMPLES must name the sample site's folder"
#endif

class FakeStore : public CredentialStore {
 public:
  std::string Entry;
  bool Reachable = true;
  int Writes = 0;

  bool Fetch(std::string& password, QString& error) override {
    if (!Reachable) return Fail(error);
    password = Entry;
    return true;
  }
  bool Store(const std::string& password, QString& error) override {
    if (!Reachable) return Fail(error);
    Entry = password;
    ++Writes;
    return true;
  }

 private:
  static bool Fail(QString& error) {
    error = QStringLiteral("no keyring here");
    return false;
  }
};

class FakeDialogs : public UserDialogs {
 public:
  bool Answer = true;
  QStringList Questions, Warnings;
  bool Question(QWidget*, const QString& caption, const QString& text) override {
    Questions << caption + QStringLiteral(": ") + text;
    return Answer;
  }
  void Warning(QWidget*, const QString&, const QString& text) override { Warnings << text; }
  bool Password(QWidget*, QString&) override { return false; }
};

using Settings = std::map<std::string, std::string>;

inline QByteArray Sample(const char* name) {
  QFile file(QStringLiteral(BREVILO_SAMPLES "/site/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

class MainFormTest : public ::testing::Test {
 protected:
  QString Folder() const { return folder.path() + QLatin1Char('/'); }
  QString ConfigPath() const { return ConfigFilePath(Folder()); }

  // A configuration with the defaults and these settings; Password is written as given.
  void WriteConfig(const Settings& settings) const {
    TlxDBData data;
    TlxDBSource source;
    source.SetDBData(&data);
    EnsureConfigRecord(source);
    for (const auto& [name, value] : settings) source.SetValueAt(0, name, value);
    ASSERT_TRUE(WriteConfigFile(ConfigPath(), source).isEmpty());
  }
  Settings ReadConfig() const {
    TlxDBData data;
    TlxDBSource source;
    source.SetDBData(&data);
    EXPECT_TRUE(ReadConfigFile(ConfigPath(), source).Error.isEmpty());
    Settings settings;
    for (int i = 0; i < source.FieldCount(); ++i) settings[source.FieldName(i)] = source.GetValueAt(0, source.FieldName(i));
    settings["(records)"] = std::to_string(source.RecordCount());
    return settings;
  }

  TfmMain& Open() {
    window = std::make_unique<TfmMain>(MainServices{&store, &dialogs, Folder(), [this] { return trayAvailable; }});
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
  std::unique_ptr<TfmWait> wait;
  std::unique_ptr<TfmMain> window;
};

class MainFormServerTest : public MainFormTest {
 protected:
  void SetUp() override {
    QString why;
    server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
    ASSERT_TRUE(server) << why.toStdString();
    for (const char* page : {"index.html", "linkdata.html", "clubs.html", "gear.html"})
      server->PutFile(QLatin1String(page), Sample(page));
    store.Entry = server->Password().toStdString();
    WriteConfig({{"Host", server->Host().toStdString()}, {"Username", server->User().toStdString()}});
  }
  std::unique_ptr<TestFtpServer> server;
};
