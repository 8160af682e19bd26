/*
 * Lets the user edit the site's configuration in a tabbed dialog whose fields are bound to one
 * record, DBSource. The constructor builds the record first, then the pages on it, and last fills
 * it from the configuration file in FormCreate. OK checks the record, writes it without the
 * password and hands the password and passphrase to the storing services; Cancel drops the
 * changes. The connection test runs on the record as it stands, and closing or destroying the
 * dialog meanwhile cancels it through TestClient_.
 */
#include "WebProperties.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Configuration.h"
#include "ConnectionTest.h"
#include "FtpClient.h"
#include "Pictures.h"
#include "SiteSettings.h"
#include "TrustStore.h"
#include "UserDialogs.h"
#include "lxAccessible.h"
#include "lxButton.h"
#include "lxDBData.h"
#include "lxDBSour.h"
#include "lxEdit97.h"
#include "lxLstb97.h"
#include "lxRadChk.h"
#include "lxTable.h"

namespace {

// As the main window applies it: a time-out that is not a whole number above 0 means 60 seconds.
constexpr int kDefaultTimeout = 60;

// One line per function that the title and subline templates know.
const char* const kHelpLines[] = {
    "%_time% - returns time in time-format",        "%_date% - returns date in date-format",
    "%_longdate% - returns date in special format", "%_@% - returns beats of day",
    "%_poster% - returns the name of the poster",
};

// The save dialog of the local file button. Qt's own dialog accepts a name in a folder that does
// not exist; the page could never be written there, so such a name is refused while it is open.
class SaveFileDialog : public QFileDialog {
 public:
  // The warning goes through the given UserDialogs, like the dialog's other messages, so tests can
  // answer it. The pointer is not owned.
  SaveFileDialog(QWidget* parent, UserDialogs* dialogs) : QFileDialog(parent), Dialogs_(dialogs) {}

 protected:
  void accept() override {
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty()) {
      const QFileInfo file(chosen.first());
      // A folder is let through because the base class then opens it instead of closing the
      // dialog. For "/home/site/new/page.htm" the check is whether "/home/site/new" exists.
      if (!file.isDir() && !file.absoluteDir().exists()) {
        Dialogs_->Warning(
            this, windowTitle(),
            tr("\"%1\" cannot be chosen: the folder \"%2\" does not exist.")
                .arg(QDir::toNativeSeparators(file.absoluteFilePath()), QDir::toNativeSeparators(file.absolutePath())));
        // Returning without the base call keeps the dialog open with the name still in it, so that
        // the user can correct it.
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  UserDialogs* Dialogs_;
};

QLabel* Label(QWidget* page, const char* text, QWidget* buddy = nullptr) {
  // The text is a plain literal translated here, so the callers pass the English wording, with "&"
  // before the letter that reaches the buddy.
  auto* label = new QLabel(QObject::tr(text), page);
  // The underlined letter with Alt takes the user to the label's field.
  if (buddy) label->setBuddy(buddy);
  return label;
}

TlxButton* DialogButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new TlxButton(parent);
  button->setObjectName(QLatin1String(name));
  button->SetCaption(QObject::tr(caption));
  button->SetStyle(bsFlat);
  button->SetFocusRect(true);
  // The common size of a dialog button; btSelectKey and btTestConnection set their own afterwards.
  button->setFixedSize(75, 25);
  return button;
}

QGridLayout* PageGrid(QWidget* page) {
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(5);
  return grid;
}

// The protocols as the list shows them, with the name the configuration keeps.
struct ProtocolChoice {
  FtpClient::Protocol Protocol;
  const char* Shown;
  const char* Scheme;
  const char* Security;
};
// The position in this table is also the position in cbProtocol. The count of 4 and the plain FTP
// index 3 are written out in ProtocolIndex, ProtocolChosen and ShowProtocol, so a new or moved row
// means changing those too.
const ProtocolChoice kProtocols[] = {
    {FtpClient::Ftpes, "FTPES - FTP with explicit TLS (port 21)", "ftp://",
     "The password and the pages travel encrypted; the server's certificate is checked."},
    {FtpClient::Ftps, "FTPS - FTP with implicit TLS (port 990)", "ftps://",
     "The password and the pages travel encrypted; the server's certificate is checked."},
    {FtpClient::Sftp, "SFTP - over SSH (port 22)", "sftp://",
     "The password and the pages travel encrypted; the server's host key is checked."},
    {FtpClient::Ftp, "FTP - unencrypted", "ftp://", "Plain FTP: the password travels unencrypted over the network."},
};

// Gives the row of kProtocols for a stored name, or -1 for a name that is not known, which
// ShowProtocol shows as an extra entry. An empty name is not unknown: it means row 3.
int ProtocolIndex(const std::string& name) {
  if (name.empty()) return 3;  // a configuration from before the protocols: plain FTP
  const std::optional<FtpClient::Protocol> named = FtpClient::ProtocolNamed(name);
  for (int i = 0; i < 4 && named; ++i)
    if (kProtocols[i].Protocol == *named) return i;
  return -1;
}

}  // namespace

TfmWebProperties::TfmWebProperties(WebPropertiesServices services, QWidget* parent)
    : QDialog(parent), Services_(std::move(services)) {
  setObjectName(QStringLiteral("fmWebProperties"));
  setWindowTitle(tr("Properties"));

  // The record has to exist before any page is built, because BoundEdit and BoundCheck tie each
  // control to DBSource as they create it.
  DBData = new TlxDBData(this);
  DBData->setObjectName(QStringLiteral("DBData"));
  DBSource = new TlxDBSource(this);
  DBSource->setObjectName(QStringLiteral("DBSource"));
  DBSource->SetDBData(DBData);
  DBSource->SetDBFields(ConfigFields());
  DBSource->Loaded();

  // Needed before BuildNewsPage, which gives this list to the local file button.
  ImageList = new TlxImageList(QSize(12, 12), this);
  ImageList->setObjectName(QStringLiteral("ImageList"));
  ImageList->Add(ThemePicture("document-open", "open"));

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setMinimumSize(337, 249);
  InstallAccessibleControls();
  BuildServerPage();
  BuildNewsPage();
  BuildLinksPage();
  BuildTimeFormatPage();
  PageControl->setCurrentWidget(tsServer);

  btOK = DialogButton(this, "btOK", "OK");
  btOK->OnClick = [this](QObject*) { btOKClick(); };
  btOK->setAccessibleDescription(tr("Save the settings and close"));
  btCancel = DialogButton(this, "btCancel", "Cancel");
  btCancel->OnClick = [this](QObject*) { btCancelClick(); };
  btCancel->setAccessibleDescription(tr("Close without saving the settings"));
  // Enter left over by a control means OK, Escape means Cancel.
  btOK->SetDefault(true);
  btCancel->SetCancel(true);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 7);
  layout->setSpacing(8);
  layout->addWidget(PageControl);
  layout->addLayout(buttons);
  // The dialog takes the size its pages need and keeps it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  SaveDialog = new SaveFileDialog(this, Services_.Dialogs);
  SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
  // With Qt's own dialog, SaveFileDialog::accept runs while the dialog is still open and can
  // refuse a name; a native one would already have closed.
  SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
  SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog->setFileMode(QFileDialog::AnyFile);
  SaveDialog->setNameFilter(tr("Html files (*.htm *.html);;All files (*)"));
  // A name typed without an extension gets this one: "news" becomes "news.htm".
  SaveDialog->setDefaultSuffix(QStringLiteral("htm"));
  SaveDialog->setSizeGripEnabled(true);

  // Comes after all pages and buttons are built: it names each of them and installs the event
  // filter on the edits that exist by then.
  SetKeyboardOrder();
  // Fills controls on several pages, such as cbProtocol and edPassphrase, so it cannot run before
  // they are built.
  FormCreate();
  // Only now: without a record the bound edits are disabled and cannot take the focus.
  edHost->setFocus();
}

TlxEdit97* TfmWebProperties::BoundEdit(QWidget* page, const char* name, const char* field) {
  return NewBoundEdit(page, name, *DBSource, field);
}

TlxRadioCheck* TfmWebProperties::BoundCheck(QWidget* page, const char* name, const char* field, const char* caption) {
  auto* check = new TlxRadioCheck(page);
  check->setObjectName(QLatin1String(name));
  check->SetCaption(tr(caption));
  // The field holds text: the box stands for "TRUE" in it. The value is set before the check is
  // tied to its field and source.
  check->SetDBValue(QStringLiteral("TRUE"));
  check->SetDBField(field);
  check->SetDBSource(DBSource);
  check->Loaded();
  return check;
}

void TfmWebProperties::BuildServerPage() {
  tsServer = new QWidget(PageControl);
  tsServer->setObjectName(QStringLiteral("tsServer"));
  PageControl->addTab(tsServer, tr("Server"));
  tsServer->setAccessibleDescription(tr("The FTP server, the account and how to reach it"));
  BuildServerFields();
  BuildServerOptions();
  // Last of the three, because the labels take the finished fields as their buddies and the grid
  // places controls made by both steps before it.
  LayOutServerPage();
}

// The server, the account and the key.
void TfmWebProperties::BuildServerFields() {
  edHost = BoundEdit(tsServer, "edHost", "Host");
  edHost->setAccessibleDescription(tr("The name of the server that holds the site"));
  edUsername = BoundEdit(tsServer, "edUsername", "Username");
  edUsername->setAccessibleDescription(tr("The user name to log in with"));
  edPassword = BoundEdit(tsServer, "edPassword", "Password");
  edPassword->setAccessibleDescription(tr("The password to log in with, kept in the desktop's credential store"));
  edPassword->SetPasswordChar(QLatin1Char('@'));
  cbProtocol = new QComboBox(tsServer);
  cbProtocol->setObjectName(QStringLiteral("cbProtocol"));
  cbProtocol->setAccessibleName(tr("Protocol"));
  cbProtocol->setAccessibleDescription(tr("How the pages travel to the server: FTP, FTP over TLS, or SFTP"));
  for (const ProtocolChoice& choice : kProtocols) cbProtocol->addItem(tr(choice.Shown));
  // The signal activated comes only from the user's choice, not from setCurrentIndex, so
  // ShowProtocol can set the entry without being called again through ProtocolChosen.
  connect(cbProtocol, &QComboBox::activated, this, &TfmWebProperties::ProtocolChosen);
  labScheme = Label(tsServer, "ftp://");
  labScheme->setMinimumWidth(labScheme->fontMetrics().horizontalAdvance(QStringLiteral("sftp://")) + 2);
  labSecurity = new QLabel(tsServer);
  labSecurity->setObjectName(QStringLiteral("labSecurity"));
  labSecurity->setWordWrap(true);
  edKeyFile = BoundEdit(tsServer, "edKeyFile", "KeyFile");
  edKeyFile->setAccessibleDescription(tr("The private key file for SFTP; empty to log in with the password"));
  btSelectKey = DialogButton(tsServer, "btSelectKey", "...");
  btSelectKey->setAccessibleName(tr("Choose the key file"));
  btSelectKey->setAccessibleDescription(tr("Pick the private key file for SFTP"));
  btSelectKey->setFixedSize(25, edKeyFile->sizeHint().height());
  btSelectKey->OnClick = [this](QObject*) {
    const QString key = QFileDialog::getOpenFileName(this, tr("Private key"), edKeyFile->text(), QString(), nullptr,
                                                     QFileDialog::DontUseNativeDialog);
    // An empty name means the file dialog was cancelled; the field then keeps the path it had.
    if (!key.isEmpty()) edKeyFile->setText(QDir::toNativeSeparators(key));
  };
  // Not bound to DBSource, unlike its neighbours: the passphrase is not part of the record and so
  // is not written with it to the configuration file. FormCreate fetches it and btOKClick stores
  // it through the services.
  edPassphrase = new TlxEdit97(tsServer);
  edPassphrase->setObjectName(QStringLiteral("edPassphrase"));
  edPassphrase->setAccessibleDescription(tr("The passphrase of the SFTP key, kept in the desktop's credential store"));
  edPassphrase->SetPasswordChar(QLatin1Char('@'));
}

// How transfers go, and the check of the settings.
void TfmWebProperties::BuildServerOptions() {
  edFTPTimeout = BoundEdit(tsServer, "edFTPTimeout", "FTPTimeout");
  edFTPTimeout->setAccessibleDescription(tr("How many seconds to wait for the server before a transfer gives up"));
  // Wide enough for six digits and the flat border.
  edFTPTimeout->setFixedWidth(edFTPTimeout->fontMetrics().horizontalAdvance(QStringLiteral("000000")) +
                              4 * FlatBorderWidth);
  edSiteURL = BoundEdit(tsServer, "edSiteURL", "SiteURL");
  edSiteURL->setAccessibleDescription(tr("The address at which visitors see the site, for the preview"));
  edSiteURL->setPlaceholderText(QStringLiteral("https://www.example.org/"));
  lxRadioCheck1 = BoundCheck(tsServer, "lxRadioCheck1", "HideInTray", "Hide in Tray during download or upload");
  lxRadioCheck1->setAccessibleDescription(tr("During a transfer the window goes to the tray, with no wait window"));
  lxRadioCheck2 = BoundCheck(tsServer, "lxRadioCheck2", "SyntaxHighlight", "Use editor with Syntax-Highlight");
  lxRadioCheck2->setAccessibleDescription(tr("Edit the text of news items in the HTML editor with its tag buttons"));
  rcActiveMode = BoundCheck(tsServer, "rcActiveMode", "ActiveMode", "Use active mode (PORT) for data connections");
  rcActiveMode->setAccessibleDescription(
      tr("For servers without passive mode: the server connects back for each transfer"));
  btTestConnection = DialogButton(tsServer, "btTestConnection", "Test connection");
  // At least as wide as the other buttons, and wider when the translated caption with its margin
  // needs it.
  btTestConnection->setFixedWidth(
      std::max(75, btTestConnection->fontMetrics().horizontalAdvance(btTestConnection->Caption()) + 20));
  btTestConnection->OnClick = [this](QObject*) { btTestConnectionClick(); };
  btTestConnection->setAccessibleDescription(tr("Log in with these settings and check that the pages can be read"));
}

void TfmWebProperties::LayOutServerPage() {
  QGridLayout* grid = PageGrid(tsServer);
  // The counter rises with the last item of each row, so a row can be added or moved without
  // renumbering the rest. Column 0 holds the labels; fields span columns 1 and 2, except for the
  // host row, where the scheme takes column 1.
  int row = 0;
  grid->addWidget(Label(tsServer, "&Protocol:", cbProtocol), row, 0);
  grid->addWidget(cbProtocol, row++, 1, 1, 2);
  grid->addWidget(Label(tsServer, "&Host:", edHost), row, 0);
  grid->addWidget(labScheme, row, 1);
  grid->addWidget(edHost, row++, 2);
  grid->addWidget(Label(tsServer, "&Username:", edUsername), row, 0);
  grid->addWidget(edUsername, row++, 1, 1, 2);
  grid->addWidget(Label(tsServer, "Pass&word:", edPassword), row, 0);
  grid->addWidget(edPassword, row++, 1, 1, 2);
  grid->addWidget(Label(tsServer, "&Key file:", edKeyFile), row, 0);
  auto* key = new QHBoxLayout;
  key->setSpacing(2);
  key->addWidget(edKeyFile);
  key->addWidget(btSelectKey);
  grid->addLayout(key, row++, 1, 1, 2);
  grid->addWidget(Label(tsServer, "Passphr&ase:", edPassphrase), row, 0);
  grid->addWidget(edPassphrase, row++, 1, 1, 2);
  grid->addWidget(labSecurity, row++, 0, 1, 3);
  grid->addWidget(Label(tsServer, "FTP-&Timeout:", edFTPTimeout), row, 0);
  auto* timeout = new QHBoxLayout;
  timeout->setSpacing(6);
  timeout->addWidget(edFTPTimeout);
  timeout->addWidget(Label(tsServer, "seconds"));
  timeout->addStretch();
  timeout->addWidget(btTestConnection);
  grid->addLayout(timeout, row++, 1, 1, 2);
  grid->addWidget(Label(tsServer, "Web a&ddress of the site:", edSiteURL), row, 0);
  grid->addWidget(edSiteURL, row++, 1, 1, 2);
  grid->setRowMinimumHeight(row++, 4);
  grid->addWidget(lxRadioCheck1, row++, 0, 1, 3);
  grid->addWidget(lxRadioCheck2, row++, 0, 1, 3);
  grid->addWidget(rcActiveMode, row++, 0, 1, 3);
  // The counter now stands one past the last used row. Giving that empty row the stretch keeps the
  // controls together at the top.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(2, 1);
}

void TfmWebProperties::ProtocolChosen(int index) {
  // Entry 4 exists only while the record holds an unknown name. Choosing it again changes nothing,
  // so that name stays in the record.
  if (index < 0 || index >= 4) return;
  DBSource->SetValue("Protocol", FtpClient::ProtocolName(kProtocols[index].Protocol));
  ShowProtocol();
}

// Brings the list, the scheme, the security note and the key fields into line with the protocol in
// the record. It runs after the file is read and after each choice, and reads the record rather
// than the list, so the record stays the one source.
void TfmWebProperties::ShowProtocol() {
  const std::string stored = DBSource->GetValue("Protocol");
  const int index = ProtocolIndex(stored);
  if (index < 0) {
    // A name the program does not know is shown as it stands and not used until one is chosen.
    if (cbProtocol->count() == 4) cbProtocol->addItem(QString::fromStdString(stored));
    cbProtocol->setCurrentIndex(4);
    labSecurity->setText(tr("\"%1\" is no protocol Brevilo knows: choose one.").arg(QString::fromStdString(stored)));
  } else {
    // Once a known protocol is set, the extra entry for the unknown name goes and cannot be chosen
    // again.
    if (cbProtocol->count() > 4) cbProtocol->removeItem(4);
    cbProtocol->setCurrentIndex(index);
    labScheme->setText(QLatin1String(kProtocols[index].Scheme));
    labSecurity->setText(tr(kProtocols[index].Security));
  }
  // The index is tested first because -1 must not reach the table. The key file and its passphrase
  // are enabled for SFTP alone; their contents are kept when another protocol is chosen.
  const bool ssh = index >= 0 && kProtocols[index].Protocol == FtpClient::Sftp;
  edKeyFile->setEnabled(ssh);
  btSelectKey->setEnabled(ssh);
  edPassphrase->setEnabled(ssh);
}

void TfmWebProperties::BuildNewsPage() {
  tsNews = new QWidget(PageControl);
  tsNews->setObjectName(QStringLiteral("tsNews"));
  PageControl->addTab(tsNews, tr("News"));
  tsNews->setAccessibleDescription(tr("The news page and the defaults of new news items"));

  edDatafile = BoundEdit(tsNews, "edDatafile", "Datafile");
  edDatafile->setAccessibleDescription(tr("Path of the news page on the server"));
  edFilename = BoundEdit(tsNews, "edFilename", "LocalFile");
  edFilename->setAccessibleDescription(tr("A file on this computer that each page is written to before its upload"));
  btSelectFile = new TlxButton(tsNews);
  btSelectFile->setObjectName(QStringLiteral("btSelectFile"));
  btSelectFile->setAccessibleName(tr("Choose the local file"));
  btSelectFile->setAccessibleDescription(tr("Pick the file on this computer to which the page is written"));
  btSelectFile->setFixedSize(19, 19);
  btSelectFile->SetStyle(bsFlat);
  btSelectFile->SetFocusRect(false);
  btSelectFile->SetImages(ImageList);
  btSelectFile->SetImageIndex(0);
  btSelectFile->OnClick = [this](QObject*) { btSelectFileClick(); };
  edYourName = BoundEdit(tsNews, "edYourName", "Yourname");
  edYourName->setAccessibleDescription(tr("The name that new news items give as their poster"));
  edTitle = BoundEdit(tsNews, "edTitle", "Title");
  edTitle->setAccessibleDescription(tr("Template of a new item's title"));
  edSubline = BoundEdit(tsNews, "edSubline", "Subline");
  edSubline->setAccessibleDescription(tr("Template of a new item's subline"));

  // Made without a buddy because the list does not exist yet; setBuddy follows once it does, so
  // that Alt+H reaches it.
  QLabel* help = Label(tsNews, "&Help for functions");
  QFont bold = help->font();
  bold.setBold(true);
  help->setFont(bold);
  lxListbox971 = new TlxListbox97(tsNews);
  lxListbox971->setObjectName(QStringLiteral("lxListbox971"));
  lxListbox971->setAccessibleName(tr("Help for functions"));
  lxListbox971->setAccessibleDescription(tr("The functions the title and subline defaults may hold"));
  for (const char* line : kHelpLines) lxListbox971->addItem(QString::fromUtf8(line));
  help->setBuddy(lxListbox971);
  // Tall enough for every line, and no taller than the page leaves it.
  lxListbox971->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  // With the vertical policy Ignored the list's own size hint no longer counts, so this minimum
  // keeps its lines in view: the row height times the number of lines, plus the frame at top and
  // bottom.
  lxListbox971->setMinimumHeight(lxListbox971->sizeHintForRow(0) * lxListbox971->count() +
                                 2 * lxListbox971->frameWidth());

  QGridLayout* grid = PageGrid(tsNews);
  grid->addWidget(Label(tsNews, "&Datafile:", edDatafile), 0, 0);
  grid->addWidget(edDatafile, 0, 1, 1, 2);
  grid->addWidget(Label(tsNews, "&Local file:", edFilename), 1, 0);
  grid->addWidget(edFilename, 1, 1);
  grid->addWidget(btSelectFile, 1, 2);
  grid->addWidget(Label(tsNews, "&Name of poster:", edYourName), 2, 0);
  grid->addWidget(edYourName, 2, 1, 1, 2);
  grid->addWidget(Label(tsNews, "&Title defaults:", edTitle), 3, 0);
  grid->addWidget(edTitle, 3, 1, 1, 2);
  grid->addWidget(Label(tsNews, "&Subline defaults:", edSubline), 4, 0);
  grid->addWidget(edSubline, 4, 1, 1, 2);
  grid->addWidget(help, 5, 0, 1, 3);
  grid->addWidget(lxListbox971, 6, 0, 1, 3);
  grid->setRowStretch(6, 1);
  grid->setColumnStretch(1, 1);
}

void TfmWebProperties::BuildLinksPage() {
  tsLinks = new QWidget(PageControl);
  tsLinks->setObjectName(QStringLiteral("tsLinks"));
  PageControl->addTab(tsLinks, tr("Links"));
  tsLinks->setAccessibleDescription(tr("The link index page"));

  lxEdit973 = BoundEdit(tsLinks, "lxEdit973", "LinkDataFile");
  lxEdit973->setAccessibleDescription(tr("Path on the server of the link index page, which names the link pages"));

  QGridLayout* grid = PageGrid(tsLinks);
  grid->addWidget(Label(tsLinks, "&Linkdata-file:", lxEdit973), 0, 0);
  grid->addWidget(lxEdit973, 0, 1);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(1, 1);
}

void TfmWebProperties::BuildTimeFormatPage() {
  tsTimeFormat = new QWidget(PageControl);
  tsTimeFormat->setObjectName(QStringLiteral("tsTimeFormat"));
  // A doubled "&" shows as one; a single "&" would mark a shortcut letter.
  PageControl->addTab(tsTimeFormat, tr("Time && Date Formats"));
  tsTimeFormat->setAccessibleDescription(tr("The formats of the time and date of new news items, shown, not changed"));

  lxEdit971 = BoundEdit(tsTimeFormat, "lxEdit971", "TimeFormat");
  lxEdit971->setAccessibleName(tr("Timeformat"));
  lxEdit971->setAccessibleDescription(tr("The format of the time of new news items"));
  lxEdit972 = BoundEdit(tsTimeFormat, "lxEdit972", "DateFormat");
  lxEdit972->setAccessibleName(tr("Dateformat"));
  lxEdit972->setAccessibleDescription(tr("The format of the date of new news items"));
  // The formats are shown and kept but not changed here; disabled, the flat edits lie in the form's colour.
  lxEdit971->setEnabled(false);
  lxEdit972->setEnabled(false);

  QGridLayout* grid = PageGrid(tsTimeFormat);
  grid->addWidget(Label(tsTimeFormat, "Timeformat:"), 0, 0);
  grid->addWidget(lxEdit971, 0, 1);
  grid->addWidget(Label(tsTimeFormat, "Dateformat:"), 1, 0);
  grid->addWidget(lxEdit972, 1, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
}

// Reads the file into the record, reports a failure without giving up, fills in defaults where
// there is no record, and then adds the password and passphrase, which have sources of their own.
// ShowProtocol comes last because it needs the finished record.
void TfmWebProperties::FormCreate() {
  const ConfigRead read = ReadConfigFile(Services_.ConfigFile, *DBSource);
  if (!read.Error.isEmpty()) {
    QString text = read.Error + QLatin1Char('.');
    if (!read.Kept.isEmpty()) text += tr("\nIt has been kept as \"%1\".").arg(QDir::toNativeSeparators(read.Kept));
    text += tr("\nThe properties show the default settings.");
    // Shown over the parent, since this dialog is still being built and is not on the screen.
    Services_.Dialogs->Warning(parentWidget(), windowTitle(), text);
  }
  // A first run, an unreadable file and a file without a record all get the defaults to edit.
  EnsureConfigRecord(*DBSource);
  const std::string stored = DBSource->GetValue("Password");
  // A password found in the file takes precedence, after ComplementedPassword has converted it.
  // The service is asked only when the file has none, which is how btOKClick leaves it. Pressing
  // OK thus takes a password out of the file and passes it to StorePassword.
  DBSource->SetValue("Password", stored.empty() ? Services_.FetchPassword() : ComplementedPassword(stored));
  // This service may be left out; the field then stays empty. StorePassphrase is tested in the
  // same way on saving.
  if (Services_.FetchPassphrase) edPassphrase->setText(QString::fromStdString(Services_.FetchPassphrase()));
  ShowProtocol();
}

// Saves in a fixed order: check, write the file, then store the password and the passphrase. A
// failure in either of the first two steps shows a warning and leaves the dialog open with the
// entries intact, before the storing services are called.
void TfmWebProperties::btOKClick() {
  for (const char* field : {"SiteURL"}) {
    // SettingProblem gives the reason as text, and an empty text means the value is accepted. The
    // list can take further field names to be checked in the same way.
    if (const std::string why = SettingProblem(field, DBSource->GetValue(field)); !why.empty()) {
      Services_.Dialogs->Warning(this, windowTitle(),
                                 tr("The settings were not saved: %1.").arg(QString::fromStdString(why)));
      return;
    }
  }
  const std::string password = DBSource->GetValue("Password");
  QString error;
  {
    // The password edit goes on showing the password while the file is written without it.
    TlxControlsDisabled held(*DBSource);
    // Blanked only for the write, so that the password does not land in the configuration file.
    DBSource->SetValue("Password", "");
    error = WriteConfigFile(Services_.ConfigFile, *DBSource);
    // Put back whether or not the write worked, and before the controls are enabled again. After a
    // failure the dialog stays open, and another OK or a connection test needs the password in the
    // record.
    DBSource->SetValue("Password", password);
  }
  if (!error.isEmpty()) {
    // The file keeps what it had, so the store keeps the matching password too.
    Services_.Dialogs->Warning(this, windowTitle(), error + tr(".\nNothing has been saved."));
    return;
  }
  Services_.StorePassword(password);
  if (Services_.StorePassphrase) Services_.StorePassphrase(edPassphrase->text().toStdString());
  // Ends in done(), which also cancels a connection test that is still running.
  accept();
}

void TfmWebProperties::btCancelClick() { reject(); }

void TfmWebProperties::btSelectFileClick() {
  if (SaveDialog->exec() != QDialog::Accepted) return;
  const QStringList chosen = SaveDialog->selectedFiles();
  // Shown with the platform's own separators, as for the key file.
  if (!chosen.isEmpty()) edFilename->setText(QDir::toNativeSeparators(chosen.first()));
}

TfmWebProperties::~TfmWebProperties() {
  // The test's client lives on the stack of btTestConnectionClick, which may still be running when
  // the dialog is deleted. Cancelling makes the test end; that method then sees that the dialog is
  // gone.
  if (TestClient_) TestClient_->Cancel();
}

// Logs in with a client of its own and checks the two configured pages. The dialog stays usable
// during the test, so it may be closed or even deleted before RunConnectionTest returns; the
// members are touched afterwards only once that has been ruled out.
void TfmWebProperties::btTestConnectionClick() {
  // A set pointer means a test is still running, so a second start is ignored.
  if (TestClient_) return;
  // The settings as they stand in the dialog's record, saved or not.
  FtpClient client;
  SetServer(client, *DBSource);
  client.TrustFolder = Services_.TrustFolder;
  // Taken from the edit, because the record does not hold the passphrase.
  client.KeyPassphrase = edPassphrase->text().toStdString();
  // The write check's file is an upload's leftover should it stay: the next login removes it.
  client.KeepPendingUploadsIn(Services_.PendingUploadsFolder);
  std::int32_t timeout = 0;
  // "30" gives 30 seconds, while "0", "-5", "abc" and an empty field give 60.
  client.Timeout =
      TlxTextToInteger(DBSource->GetValue("FTPTimeout"), timeout) && timeout > 0 ? timeout : kDefaultTimeout;
  const ConnectionTest test{
      DBSource->GetText("Host"),
      DBSource->GetText("Username"),
      DBSource->GetText("Password"),
      {{tr("The news page"), DBSource->GetValue("Datafile"), DBSource->GetText("Datafile")},
       {tr("The link index"), DBSource->GetValue("LinkDataFile"), DBSource->GetText("LinkDataFile")}}};

  // Becomes null when the dialog is destroyed, which a plain pointer to it would not show.
  const QPointer<TfmWebProperties> alive(this);
  // Points to a local object, so it must be cleared before this method returns to a living dialog;
  // done() and the destructor use it to cancel.
  TestClient_ = &client;
  btTestConnection->setEnabled(false);
  const ConnectionReport report = RunConnectionTest(client, test, [this, alive](const PeerIdentity& peer) {
    // A dialog that is gone counts as a refusal. The test comes first, since Services_ is a member
    // and must not be read after destruction.
    return alive && Services_.Dialogs->Trust(this, peer, TrustStore(Services_.TrustFolder).KnownHostsFile());
  });
  // Nothing below may run without the dialog, not even the reset of TestClient_, which is gone
  // with it.
  if (!alive) return;
  TestClient_ = nullptr;
  btTestConnection->setEnabled(true);
  // A stopped test has no result worth a message, and the dialog may just have been closed.
  if (report.Stopped) return;
  if (report.AllPassed())
    Services_.Dialogs->Information(this, tr("Test connection"), report.Text());
  else
    Services_.Dialogs->Warning(this, tr("Test connection"), report.Text());
}

// OK, Cancel and Escape all pass through here, so this one place stops a running test before the
// dialog closes. The client is only told to cancel; btTestConnectionClick still clears the pointer
// when the test returns.
void TfmWebProperties::done(int result) {
  if (TestClient_) TestClient_->Cancel();
  QDialog::done(result);
}

// Sees the keys of the edits before they do. Return and the keypad's Enter count alike, with or
// without Shift; together with Ctrl, Alt or Meta they go on to the edit.
bool TfmWebProperties::eventFilter(QObject* watched, QEvent* event) {
  // The edits keep Enter to themselves; in this dialog Enter in a field means OK.
  if (event->type() == QEvent::KeyPress && qobject_cast<TlxEdit97*>(watched)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      btOK->Click();
      // The key ends here, so the edit does not handle it as well.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfmWebProperties::SetKeyboardOrder() {
  // Tab goes through each page's controls as they stand, top to bottom, and on to the buttons.
  const std::vector<QWidget*> order = {
      cbProtocol,   edHost,           edUsername, edPassword,    edKeyFile,     btSelectKey,  edPassphrase,
      edFTPTimeout, btTestConnection, edSiteURL,  lxRadioCheck1, lxRadioCheck2, rcActiveMode, edDatafile,
      edFilename,   btSelectFile,     edYourName, edTitle,       edSubline,     lxListbox971, lxEdit973,
      lxEdit971,    lxEdit972,        btOK,       btCancel};
  // Linked pair by pair from the front, since setTabOrder places the second widget behind the
  // first: a chain set in another order would be torn apart again.
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  // Finds the edits on all pages, including edPassphrase, which is not bound. An edit created
  // later would need the filter installed separately, or Enter in it would not mean OK.
  for (TlxEdit97* edit : findChildren<TlxEdit97*>()) edit->installEventFilter(this);
}
