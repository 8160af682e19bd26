// The password in the desktop's real credential store (run inside a D-Bus session with an
// unlocked keyring, as the test command provides), and what happens when there is none.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "ConfigTestParts.h"
#include "CredentialStore.h"
#include "MainForm.h"
#include "UserDialogs.h"
#include "lxDBData.h"
#include "lxDBSour.h"

namespace {

QString UniqueEntry() { return QStringLiteral("test ") + QUuid::createUuid().toString(); }

bool ExpectingNoStore() { return qEnvironmentVariable("BREVILO_EXPECT_NO_KEYRING") == QLatin1String("1"); }

TEST(KeychainStore, KeepsThePasswordOfTheLastWriterAndForgetsAnEmptyOne) {
  if (ExpectingNoStore()) GTEST_SKIP() << "run without a keyring";
  KeychainStore store(UniqueEntry());
  std::string password = "stale";
  QString error;
  ASSERT_TRUE(store.Fetch(password, error)) << error.toStdString();
  EXPECT_EQ(password, "");  // no entry yet
  const std::string secret = "p\xE4ss w\x01rd:\"'";  // any bytes
  ASSERT_TRUE(store.Store(secret, error)) << error.toStdString();
  ASSERT_TRUE(store.Store(secret + "2", error)) << error.toStdString();
  ASSERT_TRUE(store.Fetch(password, error));
  EXPECT_EQ(password, secret + "2");
  ASSERT_TRUE(store.Store("", error));
  ASSERT_TRUE(store.Fetch(password, error));
  EXPECT_EQ(password, "");
}

TEST(KeychainStore, ThePasswordComesBackAtTheNextStartWhileTheFileFieldStaysEmpty) {
  if (ExpectingNoStore()) GTEST_SKIP() << "run without a keyring";
  QTemporaryDir folder;
  const QString configFolder = folder.path() + QLatin1Char('/');
  KeychainStore store(KeychainStore::EntryFor(configFolder));
  FakeDialogs dialogs;
  {
    TlxDBData data;
    TlxDBSource source;
    source.SetDBData(&data);
    EnsureConfigRecord(source);
    ASSERT_TRUE(WriteConfigFile(ConfigFilePath(configFolder), source).isEmpty());
  }
  {
    TfmMain main(MainServices{&store, &dialogs, configFolder, [] { return false; }});
    main.ConfigSource->SetValueAt(1, "Password", "from the prompt");
    main.close();
  }
  QFile file(ConfigFilePath(configFolder));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("from the prompt"));
  {
    TfmMain main(MainServices{&store, &dialogs, configFolder, [] { return false; }});
    EXPECT_EQ(main.ConfigSource->GetValueAt(1, "Password"), "from the prompt");
    main.ConfigSource->SetValueAt(1, "Password", "");
    main.close();
  }
  EXPECT_TRUE(dialogs.Warnings.isEmpty()) << dialogs.Warnings.join('\n').toStdString();
  std::string left = "x";
  QString error;
  ASSERT_TRUE(store.Fetch(left, error));
  EXPECT_EQ(left, "");
}

TEST(KeychainStore, WithoutAStoreEachCallSaysWhy) {
  if (!ExpectingNoStore()) GTEST_SKIP() << "run with a keyring";
  KeychainStore store(UniqueEntry());
  std::string password;
  QString error;
  EXPECT_FALSE(store.Fetch(password, error));
  EXPECT_FALSE(error.isEmpty());
  error.clear();
  EXPECT_FALSE(store.Store("secret", error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
