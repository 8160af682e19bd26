// The password in the desktop's real credential store (run inside a D-Bus session with an
// unlocked keyring, as the test command provides), and what happens when there is none.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>

#include "ConfigTestParts.h"
#include "CredentialStore.h"
#include "MainForm.h"
#include "UserDialogs.h"
#include "lxDBData.h"
#include "lxDBSour.h"

namespace {

// A new UUID for each call, so that tests do not meet each other's entries, or the user's own, in
// the shared store.
QString UniqueEntry() { return QStringLiteral("test ") + QUuid::createUuid().toString(); }

// Splits the tests into two runs: with the variable at "1" just the test for a missing store runs,
// and with it unset or at another value the others do.
bool ExpectingNoStore() { return qEnvironmentVariable("BREVILO_EXPECT_NO_KEYRING") == QLatin1String("1"); }

TEST(KeychainStore, KeepsThePasswordOfTheLastWriterAndForgetsAnEmptyOne) {
  if (ExpectingNoStore()) GTEST_SKIP() << "run without a keyring";
  KeychainStore store(UniqueEntry());
  // Starts with a text so that the empty result below proves that Fetch cleared it. A missing
  // entry counts as success with an empty password, not as an error.
  std::string password = "stale";
  QString error;
  ASSERT_TRUE(store.Fetch(password, error)) << error.toStdString();
  EXPECT_EQ(password, "");                           // no entry yet
  // The byte E4 followed by "ss" is not valid UTF-8 and 01 is a control character, so a store that
  // passed the password through text would change it.
  const std::string secret = "p\xE4ss w\x01rd:\"'";  // any bytes
  ASSERT_TRUE(store.Store(secret, error)) << error.toStdString();
  // The second write must replace the first, not stand beside it.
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
    // A settings file with one record has to be there first, as the main window's password is set
    // in record 1 below.
    TlxDBData data;
    TlxDBSource source;
    source.SetDBData(&data);
    EnsureConfigRecord(source);
    ASSERT_TRUE(WriteConfigFile(ConfigFilePath(configFolder), source).isEmpty());
  }
  {
    TfmMain main(MainServices{&store, &dialogs, configFolder, [] { return false; }});
    // Changed in the settings in memory; closing the window is what must carry it to the store.
    main.ConfigSource->SetValueAt(1, "Password", "from the prompt");
    main.close();
  }
  QFile file(ConfigFilePath(configFolder));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("from the prompt"));
  {
    // A second window over the same folder stands for the next start. The password can come from
    // the store alone, since the file was just shown not to hold it.
    TfmMain main(MainServices{&store, &dialogs, configFolder, [] { return false; }});
    EXPECT_EQ(main.ConfigSource->GetValueAt(1, "Password"), "from the prompt");
    // Closing with an empty password must empty the entry, which also leaves the real store
    // without this test's password.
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
  // Cleared so that the message checked next can come from Store alone.
  error.clear();
  EXPECT_FALSE(store.Store("secret", error));
  EXPECT_FALSE(error.isEmpty());
}

// The page tool takes a password only from standard input and keeps it where the program will
// look for it, never in the file; one on the command line is refused.
TEST(KeychainStore, ThePageToolKeepsAPasswordFromStandardInputOnlyInTheStore) {
  if (ExpectingNoStore()) GTEST_SKIP() << "run without a keyring";
  QTemporaryDir folder;
  const QString configFolder = folder.path() + QLatin1Char('/');
  const QString file = ConfigFilePath(configFolder);
  // Runs the tool's config command and gives its exit code. The environment variable names the
  // same folder that EntryFor gets below, so the tool and the test agree on the store entry.
  // Closing the write channel gives the tool the end of its input.
  const auto runTool = [&](const QString& password, const QByteArray& input) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BREVILO_CONFIG_DIR"), configFolder);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(BREVILO_PAGES_TOOL),
               {QStringLiteral("config"), file, QStringLiteral("Host=ftp.example.org"),
                QStringLiteral("Password=") + password});
    tool.write(input);
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(30000));
    return tool.exitCode();
  };
  // The refusal covers the whole command: the valid Host beside the password is not saved either.
  EXPECT_EQ(runTool(QStringLiteral("on-the-command-line"), {}), 2);
  EXPECT_FALSE(QFile::exists(file));

  // A lone "-" asks for the password from standard input. The line break that ends the input is
  // not part of it.
  EXPECT_EQ(runTool(QStringLiteral("-"), "typed s3cret\n"), 0);
  const Settings saved = ReadConfigAt(file);
  EXPECT_EQ(saved.at("Host"), "ftp.example.org");
  // The field must exist and be empty, as at throws for a missing key. The raw bytes are searched
  // too, in case the password stood elsewhere in the file.
  EXPECT_EQ(saved.at("Password"), "");
  EXPECT_FALSE(FileBytes(file).contains("s3cret"));
  KeychainStore store(KeychainStore::EntryFor(configFolder));
  std::string password;
  QString error;
  ASSERT_TRUE(store.Fetch(password, error)) << error.toStdString();
  EXPECT_EQ(password, "typed s3cret");
  // Empties the entry again, since it lies in the desktop's store and outlives the temporary
  // folder.
  EXPECT_TRUE(store.Store("", error));
}

}  // namespace
