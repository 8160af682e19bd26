// What the tests of the program's windows share: a credential store and dialogs that the test
// answers, and configuration files written and read back field by field.
#pragma once

#include <map>
#include <string>

#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QStringList>

#include "PeerCheck.h"

#include "Configuration.h"
#include "CredentialStore.h"
#include "UserDialogs.h"
#include "lxDBData.h"
#include "lxDBSour.h"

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
  std::function<void()> WhileQuestionAsked;  // looks at the screen while the question is up
  bool Question(QWidget*, const QString& caption, const QString& text) override {
    Questions << caption + QStringLiteral(": ") + text;
    if (WhileQuestionAsked) WhileQuestionAsked();
    return Answer;
  }
  void Warning(QWidget*, const QString&, const QString& text) override { Warnings << text; }
  QStringList Informations;
  void Information(QWidget*, const QString&, const QString& text) override { Informations << text; }
  bool Password(QWidget*, QString&) override { return false; }
  QString SavePath;  // the answer of the save dialog; empty: Cancel
  QString SaveFileName(QWidget*, const QString&, const QString&) override { return SavePath; }
  bool TrustAnswer = false;  // the answer to a refused certificate or host key
  QList<PeerIdentity> AskedToTrust;
  std::function<void()> WhileTrustAsked;  // looks at the screen while the question is up
  bool Trust(QWidget*, const PeerIdentity& identity, const QString&) override {
    AskedToTrust << identity;
    if (WhileTrustAsked) WhileTrustAsked();
    return TrustAnswer;
  }
};

using Settings = std::map<std::string, std::string>;

// A configuration with the defaults and these settings; Password is written as given.
inline void WriteConfigAt(const QString& path, const Settings& settings) {
  TlxDBData data;
  TlxDBSource source;
  source.SetDBData(&data);
  EnsureConfigRecord(source);
  for (const auto& [name, value] : settings) source.SetValueAt(0, name, value);
  ASSERT_EQ(WriteConfigFile(path, source), QString());
}

// The first record of a configuration file field by field, and "(records)" the number of records.
inline Settings ReadConfigAt(const QString& path) {
  TlxDBData data;
  TlxDBSource source;
  source.SetDBData(&data);
  EXPECT_TRUE(ReadConfigFile(path, source).Error.isEmpty());
  Settings settings;
  for (int i = 0; i < source.FieldCount(); ++i)
    settings[source.FieldName(i)] = source.GetValueAt(0, source.FieldName(i));
  settings["(records)"] = std::to_string(source.RecordCount());
  return settings;
}

inline QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
