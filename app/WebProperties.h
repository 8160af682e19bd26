// The properties dialog: edits the configuration file's record through bound controls, writes it
// back on OK and forgets it on Cancel. The password goes to the credential store, never the file.
#pragma once

#include <functional>
#include <string>

#include <QDialog>
#include <QString>

class FtpClient;
class QFileDialog;
class QComboBox;
class QLabel;
class QTabWidget;
class QWidget;
class TlxButton;
class TlxDBData;
class TlxDBSource;
class TlxEdit97;
class TlxImageList;
class TlxListbox97;
class TlxRadioCheck;
class UserDialogs;

// What the dialog needs of the main window; every member must be given.
struct WebPropertiesServices {
  QString ConfigFile;                                     // the full path of Brevilo.dbd
  std::function<std::string()> FetchPassword;             // the password from the credential store
  std::function<void(const std::string&)> StorePassword;  // into the store; empty removes the entry
  std::function<std::string()> FetchPassphrase;           // the SFTP key's passphrase, likewise
  std::function<void(const std::string&)> StorePassphrase;
  QString TrustFolder;             // where trusted certificates and host keys are kept
  QString PendingUploadsFolder;    // where unfinished uploads are written down (see PendingUploads)
  UserDialogs* Dialogs = nullptr;  // Warning() and Trust() for messages
};

class TfmWebProperties : public QDialog {
  Q_OBJECT
 public:
  TfmWebProperties(WebPropertiesServices services, QWidget* parent = nullptr);
  ~TfmWebProperties() override;

  // Reads the configuration into DBSource, or gives it the defaults when there is none.
  void FormCreate();
  // Writes the record; on success stores the password and closes with OK, else says why and stays.
  void btOKClick();
  void btCancelClick();
  // Lets the user pick the local file to which pages are written before their upload.
  void btSelectFileClick();
  // Logs in with the settings as they stand in the dialog, checks that the news page and the link
  // index can be read and that a file can be stored and removed beside the news page, and says in
  // one message, a line per check, what works and what does not. Changes no page.
  void btTestConnectionClick();
  bool Testing() const { return TestClient_ != nullptr; }

  TlxDBData* DBData;
  TlxDBSource* DBSource;
  TlxImageList* ImageList;

  QTabWidget* PageControl;
  QWidget* tsServer;
  QWidget* tsNews;
  QWidget* tsLinks;
  QWidget* tsTimeFormat;

  QComboBox* cbProtocol;
  QLabel* labScheme;    // "ftp://", "ftps://" or "sftp://" before the host
  QLabel* labSecurity;  // one line on what the protocol protects
  TlxEdit97* edHost;
  TlxEdit97* edUsername;
  TlxEdit97* edPassword;
  TlxEdit97* edKeyFile;  // SFTP only
  TlxButton* btSelectKey;
  TlxEdit97* edPassphrase;  // the key's passphrase, kept in the credential store
  TlxEdit97* edFTPTimeout;
  TlxEdit97* edSiteURL;  // where the site is on the web, for the preview's pictures and styles
  TlxRadioCheck* lxRadioCheck1;
  TlxRadioCheck* lxRadioCheck2;
  TlxRadioCheck* rcActiveMode;
  TlxButton* btTestConnection;

  TlxEdit97* edDatafile;
  TlxEdit97* edFilename;
  TlxButton* btSelectFile;
  TlxEdit97* edYourName;
  TlxEdit97* edTitle;
  TlxEdit97* edSubline;
  TlxListbox97* lxListbox971;

  TlxEdit97* lxEdit973;

  TlxEdit97* lxEdit971;
  TlxEdit97* lxEdit972;

  TlxButton* btOK;
  TlxButton* btCancel;
  QFileDialog* SaveDialog;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // However the dialog ends, a running connection test is stopped first.
  void done(int result) override;

 private:
  void BuildServerPage();
  void BuildServerFields();
  void BuildServerOptions();
  void LayOutServerPage();
  void BuildNewsPage();
  void BuildLinksPage();
  void BuildTimeFormatPage();
  void SetKeyboardOrder();
  TlxEdit97* BoundEdit(QWidget* page, const char* name, const char* field);
  TlxRadioCheck* BoundCheck(QWidget* page, const char* name, const char* field, const char* caption);
  // The protocol chosen: written into the record, and the page shows what it asks for.
  void ProtocolChosen(int index);
  void ShowProtocol();

  WebPropertiesServices Services_;
  // The running test's client. It lives in the test's own frame, so that the dialog may go while
  // the test waits; the dialog only stops it.
  FtpClient* TestClient_ = nullptr;
};
