// The properties dialog on real widgets: what it shows, what OK writes into the configuration file
// and the credential store, and what Cancel, the close box and a failed write leave alone; the
// connection test against real servers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include "ConfigTestParts.h"
#include "Configuration.h"
#include "CredentialStore.h"
#include "FtpServers.h"
#include "QtPrinters.h"
#include "WebProperties.h"
#include "lxButton.h"
#include "lxDBData.h"
#include "lxDBSour.h"
#include "lxEdit97.h"
#include "lxLstb97.h"
#include "lxRadChk.h"
#include "WindowWait.h"

namespace {

void ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitMs));
}

// A dialog over a configuration in a folder of its own, with a store that remembers one password.
class Properties : public ::testing::Test {
 protected:
  // The file need not exist: a dialog opened on a missing one is the first run.
  QString ConfigPath() const { return folder.filePath(QStringLiteral("Brevilo.dbd")); }

  // Builds a dialog whose password and passphrase callbacks read and write the fixture's members,
  // so a test sets them before opening and reads them after OK. The callbacks hold this and the
  // services hold a pointer to dialogs, so the dialog must go before the fixture does.
  std::unique_ptr<TfmWebProperties> Open(const QString& path) {
    WebPropertiesServices services;
    services.ConfigFile = path;
    services.FetchPassword = [this] { return storedPassword; };
    services.StorePassword = [this](const std::string& password) {
      storedPassword = password;
      ++stores;
    };
    services.FetchPassphrase = [this] { return storedPassphrase; };
    services.StorePassphrase = [this](const std::string& passphrase) { storedPassphrase = passphrase; };
    services.Dialogs = &dialogs;
    return std::make_unique<TfmWebProperties>(std::move(services));
  }
  std::unique_ptr<TfmWebProperties> Open() { return Open(ConfigPath()); }

  // Each test gets a fixture of its own, so the folder starts empty and is removed with its
  // contents at the end.
  QTemporaryDir folder;
  std::string storedPassword;
  std::string storedPassphrase;
  // Counts the writes to the password store, which shows a write even where it stores the same
  // value again. Storing a passphrase does not count.
  int stores = 0;
  // Warnings raised by the dialog end up in its Warnings list, where the tests count and read
  // them; tests that open several dialogs clear it in between.
  FakeDialogs dialogs;
};

TEST_F(Properties, FirstRunShowsTheDefaultsOnTheServerPageAndWritesNothingYet) {
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Properties"));
  EXPECT_EQ(dialog->PageControl->currentWidget(), dialog->tsServer);
  EXPECT_FALSE(dialog->edHost->text().isEmpty());
  const std::vector<std::pair<TlxEdit97*, const char*>> shown = {
      {dialog->edUsername, "user"},
      {dialog->edPassword, ""},
      {dialog->edFTPTimeout, "60"},
      {dialog->edDatafile, "/index.html"},
      {dialog->edFilename, ""},
      {dialog->edYourName, "user"},
      {dialog->edTitle, "%_date%"},
      {dialog->edSubline, "- %_poster%"},
      {dialog->lxEdit973, "/linkdata.html"},
      {dialog->lxEdit971, "hh:mm"},
      {dialog->lxEdit972, "yyyy'/'MM'/'dd"},
  };
  for (const auto& [edit, text] : shown)
    EXPECT_EQ(edit->text(), QString::fromUtf8(text)) << edit->objectName().toStdString();
  EXPECT_TRUE(dialog->edHost->isEnabled());
  for (TlxRadioCheck* box : {dialog->lxRadioCheck1, dialog->lxRadioCheck2, dialog->rcActiveMode}) {
    EXPECT_FALSE(box->Checked()) << box->objectName().toStdString();
    EXPECT_TRUE(box->isEnabled());
  }
  EXPECT_FALSE(QFile::exists(ConfigPath()));
  EXPECT_TRUE(dialogs.Warnings.isEmpty());
}

TEST_F(Properties, EveryPageShowsItsTextsUnclippedAndTheHelpListCannotBeEdited) {
  auto dialog = Open();
  ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "the dialog is not resizable";

  const std::vector<std::pair<QWidget*, QStringList>> pages = {
      {dialog->tsServer,
       {"Protocol:", "Host:", "ftp://", "Username:", "Password:", "Key file:", "Passphrase:",
        "The password and the pages travel encrypted; the server's certificate is checked.", "FTP-Timeout:", "seconds",
        "Web address of the site:"}},
      {dialog->tsNews,
       {"Datafile:", "Local file:", "Name of poster:", "Title defaults:", "Subline defaults:", "Help for functions"}},
      {dialog->tsLinks, {"Linkdata-file:"}},
      {dialog->tsTimeFormat, {"Timeformat:", "Dateformat:"}},
  };
  QStringList tabs;
  for (int i = 0; i < dialog->PageControl->count(); ++i) tabs << dialog->PageControl->tabText(i);
  EXPECT_EQ(tabs, QStringList({"Server", "News", "Links", "Time && Date Formats"}));
  for (const auto& [page, expected] : pages) {
    dialog->PageControl->setCurrentWidget(page);
    QStringList labels;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      // The words as read; the marker of an underlined letter is no part of them.
      labels << QString(label->text()).remove(QLatin1Char('&'));
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    labels.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(labels, sorted);
  }
  dialog->PageControl->setCurrentWidget(dialog->tsServer);
  QStringList boxes;
  for (TlxRadioCheck* box : {dialog->lxRadioCheck1, dialog->lxRadioCheck2, dialog->rcActiveMode}) {
    boxes << box->Caption();
    EXPECT_GE(box->width(), box->sizeHint().width()) << box->Caption().toStdString();
  }
  EXPECT_EQ(boxes, QStringList({"Hide in Tray during download or upload", "Use editor with Syntax-Highlight",
                                "Use active mode (PORT) for data connections"}));

  dialog->PageControl->setCurrentWidget(dialog->tsNews);
  TlxListbox97* help = dialog->lxListbox971;
  const QStringList lines = {"%_time% - returns time in time-format", "%_date% - returns date in date-format",
                             "%_longdate% - returns date in special format", "%_@% - returns beats of day",
                             "%_poster% - returns the name of the poster"};
  EXPECT_EQ(help->ItemsText(), lines.join("\r\n") + "\r\n");
  help->setFocus();
  help->SetItemIndex(0);
  for (int key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2, Qt::Key_X}) QTest::keyClick(help, Qt::Key(key));
  EXPECT_EQ(help->ItemsText(), lines.join("\r\n") + "\r\n");
}

// Follows one password through two dialogs: fetched from the store, typed over, stored by OK,
// fetched again and finally emptied. The file is checked as well, since the password must not
// reach it.
TEST_F(Properties, ATypedPasswordShowsAsAtSignsGoesToTheStoreNotTheFileAndComesBack) {
  storedPassword = "from the store";
  {
    auto dialog = Open();
    EXPECT_EQ(dialog->edPassword->text(), QStringLiteral("from the store"));
    ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
    dialog->edPassword->setFocus();
    dialog->edPassword->selectAll();
    QTest::keyClicks(dialog->edPassword, "s3cr@t!");
    // displayText is what the user sees, text is what was typed: seven characters give seven @
    // signs, and the real @ in the fifth place cannot be told from the others.
    EXPECT_EQ(dialog->edPassword->displayText(), QStringLiteral("@@@@@@@"));
    dialog->btOKClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
  }
  EXPECT_EQ(storedPassword, "s3cr@t!");
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(ReadConfigAt(ConfigPath()).at("Password"), "");
  // Searches the raw bytes too, in case the password had landed in the file outside the Password
  // field.
  EXPECT_FALSE(FileBytes(ConfigPath()).contains("s3cr@t!"));
  {
    // A new dialog starts from what the first one stored, not from anything the first one held in
    // memory.
    auto dialog = Open();
    EXPECT_EQ(dialog->edPassword->text(), QStringLiteral("s3cr@t!"));
    EXPECT_EQ(dialog->edPassword->displayText(), QStringLiteral("@@@@@@@"));
    dialog->edPassword->clear();
    dialog->btOKClick();
  }
  EXPECT_EQ(storedPassword, "") << "an emptied password removes the entry";
}

// The three bytes are the bitwise complements of the letters: 0x9E is ~0x61, \"a\", then 0x9D is
// \"b\" and 0x9C is \"c\". A password found in the file wins over the one in the store, and OK
// moves it there and empties the field in the file.
TEST_F(Properties, AComplementedPasswordOfAnOlderFileIsShownPlainAndStoredOnlyOnOk) {
  WriteConfigAt(ConfigPath(), {{"Password", "\x9E\x9D\x9C"}});
  storedPassword = "older";
  auto dialog = Open();
  EXPECT_EQ(dialog->edPassword->text(), QStringLiteral("abc"));
  // Opening must not move the password yet, or Cancel could no longer leave the store as it was.
  EXPECT_EQ(stores, 0);
  dialog->btOKClick();
  EXPECT_EQ(storedPassword, "abc");
  EXPECT_EQ(ReadConfigAt(ConfigPath()).at("Password"), "");
}

// Runs both ways of leaving without OK, each with a saved file and with none. In every round an
// edit, a box and the password are changed first, so there is something that could be written by
// mistake.
TEST_F(Properties, CancelAndTheCloseBoxWriteNothingWithOrWithoutAFile) {
  for (const bool closeBox : {false, true}) {
    for (const bool fileExists : {true, false}) {
      SCOPED_TRACE(std::string(closeBox ? "close box" : "Cancel") + (fileExists ? ", file" : ", first run"));
      // The rounds share one folder, so the file of the round before is removed first.
      QFile::remove(ConfigPath());
      if (fileExists) WriteConfigAt(ConfigPath(), {{"Host", "old.example.net"}});
      // The same call is made again after closing, and the bytes are compared whole; the existence
      // of the file is checked separately, since a first run must not leave even an empty file.
      const QByteArray before = FileBytes(ConfigPath());
      storedPassword = "kept";
      stores = 0;

      auto dialog = Open();
      ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
      dialog->edHost->setFocus();
      QTest::keyClicks(dialog->edHost, "changed");
      QTest::mouseClick(dialog->lxRadioCheck1, Qt::LeftButton);
      dialog->edPassword->setText(QStringLiteral("typed"));
      if (closeBox)
        dialog->close();
      else
        QTest::mouseClick(dialog->btCancel, Qt::LeftButton);

      // close() on a QDialog goes through reject, so the close box gives the same result as
      // Cancel.
      EXPECT_EQ(dialog->result(), QDialog::Rejected);
      EXPECT_FALSE(dialog->isVisible());
      EXPECT_EQ(QFile::exists(ConfigPath()), fileExists);
      EXPECT_EQ(FileBytes(ConfigPath()), before);
      EXPECT_EQ(stores, 0);
      EXPECT_EQ(storedPassword, "kept");
    }
  }
}

TEST_F(Properties, OkWithNoChangeRewritesTheSameValues) {
  WriteConfigAt(ConfigPath(), {{"Host", "ftp.site.test:2121"},
                               {"Title", "%_date% \xE9t\xE9"},
                               {"HideInTray", "TRUE"},
                               {"LocalFile", "/home/me/page.htm"},
                               {"Left", "100"},
                               {"FTPTimeout", "30"}});
  const QByteArray before = FileBytes(ConfigPath());
  storedPassword = "pw";
  auto dialog = Open();
  EXPECT_TRUE(dialog->lxRadioCheck1->Checked());
  dialog->btOKClick();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(FileBytes(ConfigPath()), before);
  EXPECT_EQ(storedPassword, "pw");
}

TEST_F(Properties, TypedValuesAndEachBoxReachTheFile) {
  const std::vector<std::pair<TlxRadioCheck * TfmWebProperties::*, const char*>> boxes = {
      {&TfmWebProperties::lxRadioCheck1, "HideInTray"},
      {&TfmWebProperties::lxRadioCheck2, "SyntaxHighlight"},
      {&TfmWebProperties::rcActiveMode, "ActiveMode"},
  };
  for (const auto& [box, field] : boxes) {
    SCOPED_TRACE(field);
    for (const char* expected : {"TRUE", ""}) {
      auto dialog = Open();
      ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
      EXPECT_EQ((*dialog.*box)->Checked(), *expected == '\0') << "as the last OK left it";
      QTest::mouseClick(*dialog.*box, Qt::LeftButton);
      dialog->btOKClick();
      const auto record = ReadConfigAt(ConfigPath());
      EXPECT_EQ(record.at(field), expected);
      for (const auto& [other, otherField] : boxes)
        if (otherField != field) {
          EXPECT_EQ(record.at(otherField), "") << otherField;
        }
    }
  }

  auto dialog = Open();
  ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
  const std::vector<std::pair<TlxEdit97*, const char*>> typed = {
      {dialog->edHost, "ftp.site.test:2121"}, {dialog->edFTPTimeout, "ninety"}, {dialog->edTitle, "%_longdate%"}};
  for (const auto& [edit, text] : typed) {
    dialog->PageControl->setCurrentWidget(edit->parentWidget());
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  dialog->btOKClick();
  const auto record = ReadConfigAt(ConfigPath());
  EXPECT_EQ(record.at("Host"), "ftp.site.test:2121");
  EXPECT_EQ(record.at("FTPTimeout"), "ninety");
  EXPECT_EQ(record.at("Title"), "%_longdate%");
  EXPECT_EQ(record.at("Username"), "user");
}

// The protocol: a configuration from before the protocols is plain FTP and says what that means; a
// new one starts on FTPES; SFTP takes a key file and a passphrase, which goes to the store only.
// A web address with a name and password in it would keep them in the file in clear: OK says so,
// saves nothing and leaves the dialog open for the address to be mended.
TEST_F(Properties, ASiteAddressWithANameAndPasswordIsRefused) {
  WriteConfigAt(ConfigPath(), {{"Host", "old.example.net"}});
  const QByteArray before = FileBytes(ConfigPath());
  auto dialog = Open();
  ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
  dialog->edSiteURL->setFocus();
  QTest::keyClicks(dialog->edSiteURL, QStringLiteral("https://anna:secret@club.example/"));
  dialog->btOKClick();
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_EQ(dialogs.Warnings.size(), 1);
  EXPECT_TRUE(dialogs.Warnings[0].contains(QStringLiteral("holds a name or a password")))
      << dialogs.Warnings[0].toStdString();
  EXPECT_EQ(FileBytes(ConfigPath()), before);
  dialog->edSiteURL->clear();
  QTest::keyClicks(dialog->edSiteURL, QStringLiteral("https://club.example/"));
  dialog->btOKClick();
  EXPECT_EQ(ReadConfigAt(ConfigPath()).at("SiteURL"), "https://club.example/");
}

// The protocol: a configuration from before the protocols is plain FTP and says what that means; a
// new one starts on FTPES; SFTP takes a key file and a passphrase, which goes to the store only.
TEST_F(Properties, TheProtocolListSaysWhatTravelsUnencryptedAndSftpTakesAKey) {
  {
    // With no file the list stands on its first entry, FTPES, and the key file edit is disabled
    // because it belongs to SFTP.
    auto fresh = Open();
    EXPECT_EQ(fresh->cbProtocol->currentIndex(), 0);
    EXPECT_TRUE(fresh->cbProtocol->currentText().startsWith(QStringLiteral("FTPES")));
    EXPECT_FALSE(fresh->edKeyFile->isEnabled());
  }
  WriteConfigAt(ConfigPath(), {{"Host", "old.example.net"}});
  TlxDBData data;
  TlxDBSource old;
  // The source needs its data object before it can load a record.
  old.SetDBData(&data);
  {
    QFile file(ConfigPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(old.LoadFromStream(file));
  }
  // The record has to be made the current one before a value in it can be set.
  old.SetRecNo(0);
  old.SetValue("Protocol", "");  // as a configuration written before there were protocols
  // WriteConfigFile returns the reason for a failure, so an empty text means that the file was
  // written.
  ASSERT_TRUE(WriteConfigFile(ConfigPath(), old).isEmpty());

  storedPassphrase = "before";
  auto opened = Open();
  TfmWebProperties& dialog = *opened;
  ASSERT_NO_FATAL_FAILURE(ShowActive(dialog));
  // An empty Protocol is taken as plain FTP, unlike a missing file, which starts on FTPES. An
  // older configuration so keeps connecting the way it did, and the label says that this is
  // unencrypted.
  EXPECT_TRUE(dialog.cbProtocol->currentText().startsWith(QStringLiteral("FTP - ")));
  EXPECT_TRUE(dialog.labSecurity->text().contains(QStringLiteral("unencrypted")));
  EXPECT_FALSE(dialog.edPassphrase->isEnabled());

  // Found by the start of its text, so the test does not depend on the order of the entries.
  const int sftp = dialog.cbProtocol->findText(QStringLiteral("SFTP"), Qt::MatchStartsWith);
  dialog.cbProtocol->setFocus();
  dialog.cbProtocol->setCurrentIndex(sftp);
  // Qt emits activated when the user picks an entry, not when setCurrentIndex is called, so the
  // signal is sent by hand.
  emit dialog.cbProtocol->activated(sftp);  // as a choice in the list makes it
  EXPECT_EQ(dialog.labScheme->text(), QStringLiteral("sftp://"));
  EXPECT_FALSE(dialog.labSecurity->text().contains(QStringLiteral("unencrypted")));
  ASSERT_TRUE(dialog.edKeyFile->isEnabled());
  // With SFTP the passphrase edit holds what the store had, so the user can keep or replace it.
  EXPECT_EQ(dialog.edPassphrase->text(), QStringLiteral("before"));
  dialog.edKeyFile->setFocus();
  QTest::keyClicks(dialog.edKeyFile, QStringLiteral("/home/me/.ssh/id_ed25519"));
  dialog.edPassphrase->setFocus();
  dialog.edPassphrase->selectAll();
  QTest::keyClicks(dialog.edPassphrase, QStringLiteral("new phrase"));
  // Saving a picture does not create folders, so the folder is made first. The picture is for
  // looking at; nothing checks it.
  QDir().mkpath(QStringLiteral(BREVILO_SCREENSHOTS));
  dialog.grab().save(QStringLiteral(BREVILO_SCREENSHOTS "/properties-sftp.png"));
  dialog.btOKClick();
  const auto record = ReadConfigAt(ConfigPath());
  EXPECT_EQ(record.at("Protocol"), "SFTP");
  EXPECT_EQ(record.at("KeyFile"), "/home/me/.ssh/id_ed25519");
  EXPECT_EQ(storedPassphrase, "new phrase");
  EXPECT_EQ(FileBytes(ConfigPath()).indexOf("new phrase"), -1) << "the passphrase was written into the file";
}

// OK has to write the file first and touch the store and close the dialog only after that worked.
// Two paths that cannot be written check this: one where an old file exists, and one where none
// can.
TEST_F(Properties, OkThatCannotWriteSaysWhyKeepsTheDialogOpenTheOldFileAndTheStore) {
  // Too long a name for the file written aside before it replaces the old one.
  const QString longName = folder.filePath(QString(250, QLatin1Char('c')) + QStringLiteral(".dbd"));
  WriteConfigAt(ConfigPath(), {{"Host", "old.example.net"}});
  // The name has 250 + 4 = 254 characters, which fits the usual limit of 255 for one name, so the
  // file itself can exist. A longer name for the file beside it does not fit.
  ASSERT_TRUE(QFile::copy(ConfigPath(), longName));
  // An ordinary file stands where the second path needs a folder, so nothing can be created below
  // it.
  QFile plain(folder.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const QString underAFile = folder.filePath(QStringLiteral("plain/Brevilo.dbd"));

  for (const QString& path : {longName, underAFile}) {
    SCOPED_TRACE(path.toStdString());
    const QByteArray before = FileBytes(path);
    dialogs.Warnings.clear();
    storedPassword = "kept";
    stores = 0;
    auto dialog = Open(path);
    ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
    dialog->edHost->setText(QStringLiteral("new.example.net"));
    dialog->edPassword->setText(QStringLiteral("typed"));
    dialog->btOKClick();

    // The visible window is what shows that the dialog stayed open: the result 0 checked next is
    // also the value of QDialog::Rejected.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
    ASSERT_EQ(dialogs.Warnings.size(), 1);
    EXPECT_TRUE(dialogs.Warnings[0].contains(QDir::toNativeSeparators(path))) << dialogs.Warnings[0].toStdString();
    EXPECT_EQ(FileBytes(path), before);
    // A password stored in spite of the failed write would no longer match the old file, which is
    // still in use.
    EXPECT_EQ(stores, 0);
    EXPECT_EQ(dialog->edPassword->text(), QStringLiteral("typed"));
    // The record behind the edits also keeps the typed password, although OK leaves it out of what
    // goes into the file. Otherwise a second OK would have none to store.
    EXPECT_EQ(dialog->DBSource->GetValue("Password"), "typed");
    EXPECT_EQ(dialog->edHost->text(), QStringLiteral("new.example.net"));
  }
  EXPECT_FALSE(QFile::exists(underAFile));
}

TEST_F(Properties, TheFileButtonFillsTheLocalFileItsCancelAndAMissingFolderLeaveIt) {
  auto dialog = Open();
  ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
  dialog->PageControl->setCurrentWidget(dialog->tsNews);
  // The file dialog belongs to the properties dialog and is used again for each choice, so its
  // name edit can be looked up once.
  QFileDialog* files = dialog->SaveDialog;
  // fileNameEdit is the object name Qt gives the edit in its own file dialog; a native dialog of
  // the platform has no such child.
  QLineEdit* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(name);
  // Types a name into the file dialog and presses Enter, which presses its Save button.
  const auto save = [name](const QString& typed) {
    name->setText(typed);
    QTest::keyClick(name, Qt::Key_Return);
  };
  // The click does not return until the file dialog has closed, so the steps inside it are queued
  // beforehand and run from its event loop. Capturing by reference works for the same reason: this
  // call is still on the stack when the timer fires. The steps must close the file dialog, or the
  // click never returns.
  const auto choose = [&](const std::function<void()>& inDialog) {
    QTimer::singleShot(0, files, [&] {
      EXPECT_TRUE(files->isVisible());
      inDialog();
    });
    QTest::mouseClick(dialog->btSelectFile, Qt::LeftButton);
    EXPECT_FALSE(files->isVisible());
  };

  const QString chosen = QDir::toNativeSeparators(folder.filePath(QStringLiteral("page.htm")));
  choose([&] {
    EXPECT_EQ(name->text(), QString()) << "the file dialog starts without a name";
    save(folder.filePath(QStringLiteral("page")));
  });
  // The typed name \"page\" comes back as \"page.htm\", in the platform's notation for paths.
  EXPECT_EQ(dialog->edFilename->text(), chosen) << "with the default extension";
  // The choice goes into the record as well as the edit, since OK writes the record.
  EXPECT_EQ(dialog->DBSource->GetValue("LocalFile"), chosen.toStdString());

  choose([&] {
    name->setText(folder.filePath(QStringLiteral("other.htm")));
    files->reject();
  });
  EXPECT_EQ(dialog->edFilename->text(), chosen);

  // A folder that does not exist gives a warning and leaves the file dialog open for another try,
  // so this step has to reject it itself.
  choose([&] {
    save(folder.filePath(QStringLiteral("missing/page.htm")));
    EXPECT_TRUE(files->isVisible());
    files->reject();
  });
  EXPECT_EQ(dialog->edFilename->text(), chosen);
  ASSERT_EQ(dialogs.Warnings.size(), 1);
  EXPECT_TRUE(dialogs.Warnings[0].contains(QDir::toNativeSeparators(folder.filePath(QStringLiteral("missing")))))
      << dialogs.Warnings[0].toStdString();
}

// The two formats are shown but are not for editing: neither setFocus nor a click may give them
// the focus.
TEST_F(Properties, TheFormatEditsCannotTakeTheFocusOrChange) {
  auto dialog = Open();
  ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
  dialog->PageControl->setCurrentWidget(dialog->tsTimeFormat);
  for (TlxEdit97* format : {dialog->lxEdit971, dialog->lxEdit972}) {
    SCOPED_TRACE(format->objectName().toStdString());
    const QString shown = format->text();
    format->setFocus();
    EXPECT_FALSE(format->hasFocus());
    // QTest sends the keys to the edit itself and not to whichever widget has the focus, so this
    // shows that the edit refuses the text even when it receives it.
    QTest::keyClicks(format, "x");
    QTest::mouseClick(format, Qt::LeftButton);
    EXPECT_FALSE(format->hasFocus());
    EXPECT_EQ(format->text(), shown);
    EXPECT_EQ(format->palette().color(QPalette::Base), dialog->palette().color(QPalette::Window))
        << "in the button-face colour";
  }
}

// Two files that give no record: a well-formed one with fields but no rows, which is taken
// quietly, and one that cannot be parsed, which gives one warning with its path. Both show the
// defaults, and OK replaces the file with a complete one.
TEST_F(Properties, AFileWithoutARecordOrUnreadableShowsTheDefaultsAndOkWritesThem) {
  // Write puts the unusable file in place just before the dialog opens; Warned says whether
  // opening it has to raise a warning.
  struct Case {
    const char* Name;
    std::function<void()> Write;
    bool Warned;
  };
  const std::vector<Case> cases = {
      {"no record",
       [this] {
         TlxDBData data;
         TlxDBSource source;
         source.SetDBData(&data);
         // AddField creates fields alone, so the file has three of them and no record.
         for (const char* name : {"Host", "Username", "Password"}) source.AddField(name);
         ASSERT_EQ(WriteConfigFile(ConfigPath(), source), QString());
       },
       false},
      {"not a configuration",
       [this] {
         QFile file(ConfigPath());
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("not a configuration at all");
       },
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    dialogs.Warnings.clear();
    test.Write();
    auto dialog = Open();
    EXPECT_EQ(dialog->edUsername->text(), QStringLiteral("user"));
    EXPECT_EQ(dialog->edDatafile->text(), QStringLiteral("/index.html"));
    // The edits must be usable, not just filled, which needs a record for them to write into.
    EXPECT_TRUE(dialog->edDatafile->isEnabled());
    ASSERT_EQ(dialogs.Warnings.size(), test.Warned ? 1 : 0);
    if (test.Warned) {
      EXPECT_TRUE(dialogs.Warnings[0].contains(QDir::toNativeSeparators(ConfigPath())));
    }
    dialog->edYourName->setText(QStringLiteral("poster"));
    dialog->btOKClick();
    const auto record = ReadConfigAt(ConfigPath());
    // A full set of fields is written even where the old file had just three. The one extra entry
    // is \"(records)\", which ReadConfigAt adds with the number of records.
    EXPECT_EQ(record.size(), static_cast<std::size_t>(ConfigFields().Count()) + 1);
    EXPECT_EQ(record.at("(records)"), "1");
    EXPECT_EQ(record.at("Yourname"), "poster");
    EXPECT_EQ(record.at("LinkDataFile"), "/linkdata.html");
  }
}

// Enter in a field or on a check box presses OK, Escape anywhere presses Cancel, and Enter on a
// button presses that button.
TEST_F(Properties, EnterInAFieldPressesOkEscapeCancelsAndEnterOnAButtonPressesIt) {
  struct Case {
    const char* what;
    std::function<QWidget*(TfmWebProperties&)> focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int result;
  };
  const Case cases[] = {
      {"Return in Host",
       [](TfmWebProperties& d) -> QWidget* { return d.edHost; },
       Qt::Key_Return,
       {},
       QDialog::Accepted},
      {"keypad Enter in Host", [](TfmWebProperties& d) -> QWidget* { return d.edHost; }, Qt::Key_Enter,
       Qt::KeypadModifier, QDialog::Accepted},
      {"Return in the Datafile",
       [](TfmWebProperties& d) -> QWidget* { return d.edDatafile; },
       Qt::Key_Return,
       {},
       QDialog::Accepted},
      {"Return on a check box",
       [](TfmWebProperties& d) -> QWidget* { return d.rcActiveMode; },
       Qt::Key_Return,
       {},
       QDialog::Accepted},
      {"Return in the protocol list",
       [](TfmWebProperties& d) -> QWidget* { return d.cbProtocol; },
       Qt::Key_Return,
       {},
       QDialog::Accepted},
      {"Escape in Host",
       [](TfmWebProperties& d) -> QWidget* { return d.edHost; },
       Qt::Key_Escape,
       {},
       QDialog::Rejected},
      {"Escape in the protocol list",
       [](TfmWebProperties& d) -> QWidget* { return d.cbProtocol; },
       Qt::Key_Escape,
       {},
       QDialog::Rejected},
      {"Escape on OK", [](TfmWebProperties& d) -> QWidget* { return d.btOK; }, Qt::Key_Escape, {}, QDialog::Rejected},
      {"Return on Cancel",
       [](TfmWebProperties& d) -> QWidget* { return d.btCancel; },
       Qt::Key_Return,
       {},
       QDialog::Rejected},
      {"Return on OK", [](TfmWebProperties& d) -> QWidget* { return d.btOK; }, Qt::Key_Return, {}, QDialog::Accepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(ConfigPath());
    auto dialog = Open();
    ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
    QWidget* focused = c.focus(*dialog);
    dialog->PageControl->setCurrentWidget(focused->parentWidget() == dialog.get() ? dialog->tsServer
                                                                                  : focused->parentWidget());
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());
    QTest::keyClick(focused, c.key, c.modifiers);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), c.result);
    EXPECT_EQ(QFile::exists(ConfigPath()), c.result == QDialog::Accepted);
  }
}

// Tab walks each page from top to bottom as the controls stand, then to OK and Cancel; the SFTP
// fields join in where they stand once SFTP is chosen.
TEST_F(Properties, TabFollowsTheControlsAsTheyStand) {
  const auto walk = [](QWidget* first, QWidget* last) {
    std::vector<QWidget*> seen{first};
    first->setFocus();
    for (int i = 0; i < 30 && QApplication::focusWidget() != last; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      seen.push_back(QApplication::focusWidget());
    }
    return seen;
  };
  {
    auto dialog = Open();
    ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
    TfmWebProperties& d = *dialog;
    EXPECT_EQ(
        walk(d.cbProtocol, d.btCancel),
        (std::vector<QWidget*>{d.cbProtocol, d.edHost, d.edUsername, d.edPassword, d.edFTPTimeout, d.btTestConnection,
                               d.edSiteURL, d.lxRadioCheck1, d.lxRadioCheck2, d.rcActiveMode, d.btOK, d.btCancel}));
    d.PageControl->setCurrentWidget(d.tsNews);
    EXPECT_EQ(walk(d.edDatafile, d.btCancel),
              (std::vector<QWidget*>{d.edDatafile, d.edFilename, d.btSelectFile, d.edYourName, d.edTitle, d.edSubline,
                                     d.lxListbox971, d.btOK, d.btCancel}));
  }
  WriteConfigAt(ConfigPath(), {{"Protocol", "SFTP"}});
  auto dialog = Open();
  ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
  TfmWebProperties& d = *dialog;
  EXPECT_EQ(walk(d.edPassword, d.edFTPTimeout),
            (std::vector<QWidget*>{d.edPassword, d.edKeyFile, d.btSelectKey, d.edPassphrase, d.edFTPTimeout}));
}

// Every label of a field underlines a letter of its own on its page, and Alt with it goes there.
TEST_F(Properties, EachLabelHasAnUnderlinedLetterOfItsOwnThatTakesTheUserToItsField) {
  WriteConfigAt(ConfigPath(), {{"Protocol", "SFTP"}});
  auto dialog = Open();
  ASSERT_NO_FATAL_FAILURE(ShowActive(*dialog));
  int labelled = 0;
  for (QWidget* page : {dialog->tsServer, dialog->tsNews, dialog->tsLinks}) {
    dialog->PageControl->setCurrentWidget(page);
    std::map<QChar, QWidget*> letters;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (!label->buddy()) continue;
      SCOPED_TRACE(label->text().toStdString());
      const qsizetype at = label->text().indexOf(QLatin1Char('&'));
      ASSERT_GE(at, 0);
      const QChar letter = label->text().at(at + 1).toUpper();
      EXPECT_TRUE(letters.emplace(letter, label->buddy()).second) << "clashes";
      ++labelled;
    }
    for (const auto& [letter, buddy] : letters) {
      SCOPED_TRACE(QString(letter).toStdString());
      dialog->PageControl->setFocus();
      QTest::keyClick(dialog.get(), Qt::Key(letter.unicode()), Qt::AltModifier);
      EXPECT_EQ(QApplication::focusWidget(), buddy) << buddy->objectName().toStdString();
    }
  }
  // Protocol to Web address, and every field of the News and Links pages.
  EXPECT_EQ(labelled, 8 + 6 + 1);
  EXPECT_TRUE(dialog->isVisible());
}

// Reads a sample page from the source tree. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value, so a missing sample is reported and gives empty bytes.
QByteArray Sample(const char* name) {
  QFile file(QStringLiteral(BREVILO_SAMPLES "/site/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// Brings the edit's page forward by its tab, clicks into the edit and types over its text.
void TypeInto(TfmWebProperties& dialog, TlxEdit97* edit, const QString& text) {
  QTabBar* tabs = dialog.PageControl->tabBar();
  // Finds the page by the edit's parent, so the edit must lie directly on its page and not inside
  // a group.
  const int page = dialog.PageControl->indexOf(edit->parentWidget());
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
  ASSERT_EQ(dialog.PageControl->currentIndex(), page);
  QTest::mouseClick(edit, Qt::LeftButton);
  ASSERT_TRUE(edit->hasFocus()) << edit->objectName().toStdString();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  // Typing an empty text sends no keys and would leave the selected old text in place, so that
  // case deletes it.
  if (text.isEmpty())
    QTest::keyClick(edit, Qt::Key_Delete);
  else
    QTest::keyClicks(edit, text);
  ASSERT_EQ(edit->text(), text) << edit->objectName().toStdString();
}

// The dialog over a saved configuration that names another server, account and pages than the
// ones the user types, and a real server holding the sample pages.
class ConnectionTest : public Properties {
 protected:
  void SetUp() override {
    QString why;
    server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
    ASSERT_TRUE(server) << why.toStdString();
    WriteConfigAt(ConfigPath(), {{"Host", "old.example.net"},
                                 {"Protocol", "FTP"},
                                 {"Username", "olduser"},
                                 {"Datafile", "/old.html"},
                                 {"LinkDataFile", "/oldlinks.html"},
                                 {"FTPTimeout", "5"}});
    storedPassword = "old password";
    configBefore = FileBytes(ConfigPath());
  }

  // Opens the dialog and types the server's settings into it; the password as given.
  std::unique_ptr<TfmWebProperties> OpenAndType(const QString& host, const QString& password,
                                                const QString& timeout = QStringLiteral("10"),
                                                const QString& newsPage = QStringLiteral("/index.html"),
                                                const QString& linkIndex = QStringLiteral("/linkdata.html")) {
    auto dialog = Open();
    ShowActive(*dialog);
    const std::vector<std::pair<TlxEdit97*, QString>> typed = {
        {dialog->edHost, host},          {dialog->edUsername, server->User()}, {dialog->edPassword, password},
        {dialog->edFTPTimeout, timeout}, {dialog->edDatafile, newsPage},       {dialog->lxEdit973, linkIndex},
    };
    for (const auto& [edit, text] : typed) TypeInto(*dialog, edit, text);
    // The button lies on the Server page.
    QTabBar* tabs = dialog->PageControl->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    return dialog;
  }

  // Nothing was written: not the configuration, the store, the program's folder or the server.
  void ExpectNothingWritten(const QStringList& serverFiles) {
    EXPECT_EQ(FileBytes(ConfigPath()), configBefore);
    EXPECT_EQ(stores, 0);
    EXPECT_EQ(storedPassword, "old password");
    // The folder may hold the configuration and nothing else. Hidden entries are listed too, so a
    // temporary file left behind would be found.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Brevilo.dbd")});
    EXPECT_EQ(server->FileNames(), serverFiles);
  }

  // Belongs to the fixture and stops with it; a test may replace it with another kind of server.
  std::unique_ptr<TestFtpServer> server;
  QByteArray configBefore;
};

TEST_F(ConnectionTest, SaysWhatWorksAndWhatNotWithTheServersReasonsAndWritesNothing) {
  const QByteArray index = Sample("index.html"), links = Sample("linkdata.html");
  // A port nobody listens on: that of a server that has stopped.
  QString stopped;
  {
    auto gone = TestFtpServer::Start(TestFtpServer::Pyftpdlib);
    ASSERT_TRUE(gone);
    stopped = gone->Host();
  }
  const QString password = server->Password();
  const QString account = server->Host() + " as " + server->User();
  struct Case {
    const char* Name;
    QStringList Pages;  // on the server
    QString Fault;
    QString Host;  // empty: the server's
    QString Password;
    QString Message;       // exactly, but for the write check after a login; ends in "…" for a start
    bool AllWell = false;  // shown under the information icon
  };
  const std::vector<Case> cases = {
      {"both pages",
       {"index.html", "linkdata.html"},
       "",
       "",
       password,
       "✓ Logged in to " + account + ".\n✓ The news page /index.html can be read (" + QString::number(index.size()) +
           " bytes).\n✓ The link index /linkdata.html can be read (" + QString::number(links.size()) + " bytes).",
       true},
      {"no link index",
       {"index.html"},
       "",
       "",
       password,
       "✓ Logged in to " + account + ".\n✓ The news page /index.html can be read (" + QString::number(index.size()) +
           " bytes).\n✗ The link index /linkdata.html could not be read: 550 /linkdata.html is not retrievable."},
      {"login refused",
       {"index.html", "linkdata.html"},
       "login",
       "",
       password,
       "✗ Could not log in to " + account +
           ": the server refused the login (530 Login incorrect.)\nThe pages were not checked."},
      // A password that is also the user name leaves the user name in the message.
      {"wrong password typed",
       {"index.html", "linkdata.html"},
       "",
       "",
       server->User(),
       "✗ Could not log in to " + account +
           ": the server refused the login (530 Authentication failed.)\nThe pages were not checked."},
      {"stopped server",
       {"index.html", "linkdata.html"},
       "",
       stopped,
       password,
       "✗ Could not log in to " + stopped + " as " + server->User() + ": the server could not be reached (…"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    for (const char* page : {"index.html", "linkdata.html"}) QFile::remove(server->LocalPath(QLatin1String(page)));
    for (const QString& page : test.Pages) server->PutFile(page, Sample(page.toUtf8().constData()));
    server->SetFault(test.Fault);
    dialogs.Warnings.clear();
    dialogs.Informations.clear();
    auto dialog = OpenAndType(test.Host.isEmpty() ? server->Host() : test.Host, test.Password);
    QTest::mouseClick(dialog->btTestConnection, Qt::LeftButton);

    ASSERT_EQ(dialogs.Warnings.size() + dialogs.Informations.size(), 1);
    EXPECT_EQ(dialogs.Informations.size(), test.AllWell ? 1 : 0);
    const QString& message = test.AllWell ? dialogs.Informations[0] : dialogs.Warnings[0];
    if (test.Message.endsWith(QStringLiteral("…"))) {
      EXPECT_TRUE(message.startsWith(test.Message.chopped(1))) << message.toStdString();
      EXPECT_TRUE(message.endsWith(QStringLiteral(").\nThe pages were not checked."))) << message.toStdString();
    } else if (test.Message.startsWith(QStringLiteral("✓ Logged in"))) {
      EXPECT_EQ(message.section('\n', 0, 2), test.Message);
      EXPECT_TRUE(QRegularExpression(
                      QStringLiteral("^✓ The user may write in the news page's folder /: a test file was stored with "
                                     "all its bytes\\.\n✓ The test file /index\\.html\\.brevilo-upload-[0-9a-f]{8} "
                                     "was removed again\\.$"))
                      .match(message.section('\n', 3))
                      .hasMatch())
          << message.toStdString();
    } else {
      EXPECT_EQ(message, test.Message);
    }
    EXPECT_FALSE(message.contains(password));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->btTestConnection->isEnabled());
    EXPECT_FALSE(dialog->Testing());
    EXPECT_EQ(dialog->DBSource->GetValue("Password"), test.Password.toStdString()) << "the typed password stays";
    dialog->btCancelClick();
    ExpectNothingWritten(test.Pages);
  }
}

TEST_F(ConnectionTest, OnAProductionServer) {
  QString why;
  server = TestFtpServer::Start(TestFtpServer::Vsftpd, &why);
  if (!server) GTEST_SKIP() << why.toStdString();
  const QByteArray index = Sample("index.html");
  server->PutFile(QStringLiteral("index.html"), index);
  auto dialog = OpenAndType(server->Host(), QString(), QStringLiteral("10"), "/" + server->PagePath("index.html"),
                            "/" + server->PagePath("none.html"));
  QTest::mouseClick(dialog->btTestConnection, Qt::LeftButton);
  ASSERT_EQ(dialogs.Warnings.size(), 1);
  EXPECT_EQ(dialogs.Warnings[0].section('\n', 0, 3),
            "✓ Logged in to " + server->Host() + " as anonymous.\n✓ The news page /pub/index.html can be read (" +
                QString::number(index.size()) +
                " bytes).\n✗ The link index /pub/none.html could not be read: 550 Could not get file size.\n"
                "✓ The user may write in the news page's folder /pub/: a test file was stored with all its bytes.");
  dialog->btCancelClick();
  ExpectNothingWritten({QStringLiteral("index.html")});
}

TEST_F(ConnectionTest, ATimeOutIsTheOneTypedAndNoWholeNumberAboveZeroDoesNotGiveUpEarly) {
  server->PutFile(QStringLiteral("index.html"), Sample("index.html"));
  server->SetFault(QStringLiteral("stall-reply"));
  auto dialog = OpenAndType(server->Host(), server->Password(), QStringLiteral("2"));
  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(dialog->btTestConnection, Qt::LeftButton);
  EXPECT_GE(clock.elapsed(), 1900);
  EXPECT_LT(clock.elapsed(), 4500) << "not the saved 5 seconds";
  ASSERT_EQ(dialogs.Warnings.size(), 1);
  EXPECT_TRUE(
      dialogs.Warnings[0].startsWith("✗ Could not log in to " + server->Host() + " as " + server->User() + ": "));
  EXPECT_TRUE(dialogs.Warnings[0].endsWith(": nothing moved for 2 seconds, the time-out.\nThe pages were not checked."))
      << dialogs.Warnings[0].toStdString();

  // Not a whole number above 0: neither the saved 5 seconds nor giving up at once.
  dialogs.Warnings.clear();
  TypeInto(*dialog, dialog->edFTPTimeout, QStringLiteral("0"));
  QTimer::singleShot(5500, dialog.get(), [&] {
    EXPECT_TRUE(dialog->Testing()) << "still waiting";
    dialog->close();
  });
  QTest::mouseClick(dialog->btTestConnection, Qt::LeftButton);
  EXPECT_TRUE(dialogs.Warnings.isEmpty());
  dialog->btCancelClick();
  ExpectNothingWritten({QStringLiteral("index.html")});
}

// The connection test keeps the event loop running, so the dialog can be typed into, closed or
// even destroyed while the click that started it is still being handled. Each of these has to stop
// the test quickly and quietly.
TEST_F(ConnectionTest, TheDialogAnswersWhileItRunsAndClosingOrDeletingItStopsTheTest) {
  server->PutFile(QStringLiteral("index.html"), Sample("index.html"));
  server->SetFault(QStringLiteral("stall-reply"));
  // The order matters: OK saves a changed user name, after which the file no longer equals
  // configBefore. The two ends that check for an unchanged file therefore come first.
  for (const char* end : {"close box", "Cancel", "OK", "deleted"}) {
    SCOPED_TRACE(end);
    const std::string how = end;
    dialogs.Warnings.clear();
    // With 30 seconds as the time-out, a return within the 5 seconds allowed below can only come
    // from the dialog being closed.
    auto dialog = OpenAndType(server->Host(), server->Password(), QStringLiteral("30"));
    // Runs from the event loop half a second into the connection test. The dialog is the timer's
    // context object, so the timer is dropped if the dialog is gone before it fires.
    QTimer::singleShot(500, dialog.get(), [&] {
      EXPECT_TRUE(dialog->Testing());
      EXPECT_FALSE(dialog->btTestConnection->isEnabled());
      // Typing still reaches the dialog.
      QTest::mouseClick(dialog->edUsername, Qt::LeftButton);
      // The click may put the cursor anywhere in the text; End makes sure that the \"x\" is added
      // after the last character.
      QTest::keyClick(dialog->edUsername, Qt::Key_End);
      QTest::keyClicks(dialog->edUsername, "x");
      EXPECT_EQ(dialog->edUsername->text(), server->User() + "x");
      if (how == "close box")
        dialog->close();
      else if (how == "Cancel")
        QTest::mouseClick(dialog->btCancel, Qt::LeftButton);
      else if (how == "OK")
        QTest::mouseClick(dialog->btOK, Qt::LeftButton);
      else
        dialog.reset();
    });
    QElapsedTimer clock;
    clock.start();
    // Taken before the run, because in the last round the timer resets dialog while the call below
    // is still active.
    TfmWebProperties* shown = dialog.get();
    // For the deleted dialog the handler is called directly, so that no mouse event is being
    // delivered to the button when the button is destroyed.
    if (how == "deleted")
      shown->btTestConnectionClick();
    else
      QTest::mouseClick(shown->btTestConnection, Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 5000) << "the test stopped with the dialog";
    EXPECT_TRUE(dialogs.Warnings.isEmpty());
    // The dialog pointer is null in this round, so none of the checks below may run.
    if (how == "deleted") continue;
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->Testing());
    if (how == "OK") {
      EXPECT_EQ(dialog->result(), QDialog::Accepted);
      // What was typed during the connection test is saved as well: OK stops the test and then
      // writes the edits as they stand.
      EXPECT_EQ(ReadConfigAt(ConfigPath()).at("Username"), (server->User() + "x").toStdString());
    } else {
      EXPECT_EQ(dialog->result(), QDialog::Rejected);
      ExpectNothingWritten({QStringLiteral("index.html")});
    }
  }
}

// Uses the keyring of the system in place of the fixture's member. The random part of the name
// gives each run an entry of its own, away from real ones and from other runs.
TEST(WebPropertiesKeyring, ThePasswordReachesTheRealStoreAndTheFileHoldsNone) {
  KeychainStore store(QStringLiteral("test properties ") + QUuid::createUuid().toString());
  std::string probe;
  QString error;
  // A trial fetch tells whether a keyring can be reached. A name with no entry yet counts as
  // success, so only a real failure skips the test.
  if (!store.Fetch(probe, error)) GTEST_SKIP() << "no keyring reachable: " << error.toStdString();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("Brevilo.dbd"));
  FakeDialogs dialogs;
  // The callbacks hold the store by reference and the dialogs by pointer, so both are declared
  // before any dialog is opened and outlive it. A failed fetch or store is reported by the
  // callback itself.
  const auto open = [&] {
    WebPropertiesServices services;
    services.ConfigFile = path;
    services.FetchPassword = [&store] {
      std::string password;
      QString failure;
      EXPECT_TRUE(store.Fetch(password, failure)) << failure.toStdString();
      return password;
    };
    services.StorePassword = [&store](const std::string& password) {
      QString failure;
      EXPECT_TRUE(store.Store(password, failure)) << failure.toStdString();
    };
    services.Dialogs = &dialogs;
    return std::make_unique<TfmWebProperties>(std::move(services));
  };

  {
    auto dialog = open();
    dialog->edPassword->setText(QStringLiteral("k3y ring"));
    dialog->btOKClick();
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
  }
  // Read straight from the store, without the dialog, to show that the password really got there.
  std::string kept;
  ASSERT_TRUE(store.Fetch(kept, error)) << error.toStdString();
  EXPECT_EQ(kept, "k3y ring");
  EXPECT_FALSE(FileBytes(path).contains("k3y ring"));
  EXPECT_EQ(ReadConfigAt(path).at("Password"), "");
  {
    auto dialog = open();
    EXPECT_EQ(dialog->edPassword->text(), QStringLiteral("k3y ring"));
    // Emptying the password leaves the store in a state where a fetch succeeds and gives an empty
    // text, rather than an error.
    dialog->edPassword->clear();
    dialog->btOKClick();
  }
  ASSERT_TRUE(store.Fetch(kept, error));
  EXPECT_EQ(kept, "");
  EXPECT_TRUE(dialogs.Warnings.isEmpty());
}

}  // namespace
