/*
 * Builds the main window and ties the news and the link cycle to its menus, pages, log, tray icons
 * and preview. A command goes from a menu item, or from a button that triggers that item, to News_
 * or Links_, which get the window as their PublishWindow and report back through it. Between
 * BeginTransfer and EndTransfer the flag transferBusy locks the tabs and holds back closing, while
 * the Log page is in front. A change in the news or link records runs through the OnChange
 * handlers to the page, its menus, the drafts and the preview. The settings sit in record 1 of
 * ConfigSource from LoadConfiguration until FormClose writes them out.
 */
#include "MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AboutForm.h"
#include "ClientSettings.h"
#include "Clock.h"
#include "Configuration.h"
#include "FirstStartHint.h"
#include "FtpClient.h"
#include "HistoryForm.h"
#include "HtmlEditor.h"
#include "LinkPages.h"
#include "LinksForm.h"
#include "LinksCycle.h"
#include "MessageStrip.h"
#include "NewsCycle.h"
#include "NewsForm.h"
#include "NewsPage.h"
#include "NewsTemplate.h"
#include "PageButtons.h"
#include "PageHistory.h"
#include "PageMenus.h"
#include "PasswordPrompt.h"
#include "PreviewDock.h"
#include "PreviewPane.h"
#include "PreviewedPage.h"
#include "Pictures.h"
#include "SiteSettings.h"
#include "TransferIndication.h"
#include "TrayIcon.h"
#include "TrustStore.h"
#include "UserDialogs.h"
#include "WaitForm.h"
#include "WarningSigns.h"
#include "WebProperties.h"
#include "lxAccessible.h"
#include "lxDBData.h"
#include "lxDBSour.h"
#include "lxMemo97.h"
#include "LogPage.h"
#include "MainMenuItems.h"

// The order of the Create calls matters, since the members are plain pointers that later steps
// use: the pages' buttons need the menu items, the page menus need both pages, the preview needs
// the news page and the link command bar, and Signs_ needs the Log tab and labDrafts. FormCreate
// comes last because it loads settings into nearly all of them.
TfmMain::TfmMain(MainServices services, QWidget* parent) : QMainWindow(parent), Services_(std::move(services)) {
  // An empty std::function throws when it is called, and HideInTray calls this one without a test,
  // so the default has to be in place before the window is used. Now is filled in for the same
  // reason: it is dereferenced for each new news item.
  if (!Services_.TrayAvailable) Services_.TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  if (!Services_.Now) Services_.Now = &Clock::System();
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QStringLiteral("Brevilo"));
  setWindowIcon(ThemePicture(BREVILO_APP_ID, "brevilo"));  // the installed icon, else the bundled one
  resize(497, 426);
  // The minimum also bounds the size FormCreate restores: a stored width below 497 or height below
  // 402 is raised to it.
  setMinimumSize(497, 402);
  // Before the first control and menu item is made, so that each speaks as its own kind.
  InstallAccessibleControls();
  CreateComponents();
  CreateDock();
  CreateMenus();
  CreatePages();
  CreatePageMenus();
  CreatePreview();
  CreateTrayIcons();
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  labFailure = Messages->Sentence();
  labFailure->setObjectName(QStringLiteral("labFailure"));
  labDrafts = new QLabel(statusBar());
  labDrafts->setObjectName(QStringLiteral("labDrafts"));
  statusBar()->addPermanentWidget(labDrafts);
  Signs_ = std::make_unique<TWarningSigns>(*this, *PageControl, *tsLogfile, *labDrafts);
  FormCreate();
}

TfmMain::~TfmMain() {
  // The menus follow the focus, which moves while the pages and their sources go.
  delete PageMenus;
  // The record handlers and UpdateMenus test this pointer before they use it, so a change reported
  // while the rest is torn down passes the deleted menus by.
  PageMenus = nullptr;
}

void TfmMain::SetWaitWindow(TfmWait* wait) { Indication_->SetWaitWindow(wait); }

// The Ftp callbacks reach the log and Indication_ through this, and both are made later in the
// constructor, so Ftp must stay idle until then. The sources and the paths of the working copies
// come before the two cycles, which are handed them.
void TfmMain::CreateComponents() {
  Passwords_ = std::make_unique<TPasswordPrompt>(*this, Services_.Credentials, Services_.KeyPassphrases,
                                                 *Services_.Dialogs, [this](const QString& line) { AddLog(line); });
  Ftp = new FtpClient(this);
  Ftp->setObjectName(QStringLiteral("FtpClient"));
  Ftp->OnDisplay = [this](QObject* sender, const QString& msg) { FtpClientDisplay(sender, msg); };
  Ftp->OnProgress = [this](qint64 done, qint64 total) { Indication_->ShowProgress(done, total); };
  // Makes a data object and the source that reads it, both children of the window, and names them
  // after one stem: "Config" gives "ConfigData" and "ConfigSource".
  const auto holder = [this](TlxDBData*& data, TlxDBSource*& source, const char* name) {
    data = new TlxDBData(this);
    data->setObjectName(QLatin1String(name) + QStringLiteral("Data"));
    source = new TlxDBSource(this);
    source->setObjectName(QLatin1String(name) + QStringLiteral("Source"));
    source->SetDBData(data);
  };
  holder(ConfigData, ConfigSource, "Config");
  holder(NewsData, NewsSource, "News");
  holder(IndexData, IndexSource, "Index");
  holder(LinkFileData, LFSource, "LinkFile");
  // The stem had given this source the name "LinkFileSource"; it is renamed to match its member.
  LFSource->setObjectName(QStringLiteral("LFSource"));
  // Unlike the four sources above, this one is given no data object here.
  LinkSource = new TlxDBSource(this);
  LinkSource->setObjectName(QStringLiteral("LinkSource"));
  for (const char* name : {"Host", "Username", "Password"}) ConfigSource->DBFields().Add(name);
  DefineLinkFields(*LinkSource);
  ConfigSource->Loaded();
  DefineNewsFields(*IndexSource, *NewsSource);
  DefineLinkFileFields(*LFSource);
  // The same path is used in three places: the news cycle gets it here, FormCreate gives it to Ftp
  // as its local file, and FormClose deletes the file.
  localDataFile = WorkingCopyPath(Services_.ConfigFolder);
  linksDataFile = LinksWorkingCopyPath(Services_.ConfigFolder);
  News_ = std::make_unique<NewsCycle>(*this, *Ftp, *ConfigSource, *IndexSource, *NewsSource, localDataFile,
                                      Services_.ConfigFolder);
  LinkPageOwner = new QObject(this);
  Links_ = std::make_unique<LinksCycle>(*this, *Ftp, *ConfigSource, *LFSource, *LinkSource, LinkPageOwner,
                                        linksDataFile, Services_.ConfigFolder);
  // Plain joining is enough because ConfigFolder ends with a separator: "/home/me/cfg/" gives
  // "/home/me/cfg/history".
  History_ = std::make_unique<PageHistory>(Services_.ConfigFolder + QStringLiteral("history"), Services_.Now);
  News_->SetHistory(History_.get());
  Links_->SetHistory(History_.get());
  // fmHistory is a QPointer, so it is null both before the window is first opened and after it has
  // been destroyed; a version recorded then refreshes nothing.
  History_->OnRecorded = [this] {
    // With more versions still being written, the window is shown them when the last one is in.
    if (fmHistory && !History_->Busy()) fmHistory->Refresh();
  };
}

void TfmMain::CreateDock() {
  DockBar = addToolBar(QStringLiteral("Dock"));
  DockBar->setObjectName(QStringLiteral("DockBar"));
  DockBar->setMovable(false);
  DockBar->setFloatable(false);
  DockBar->setIconSize(QSize(16, 16));
  DockBar->toggleViewAction()->setVisible(false);
  // A right click on a QMainWindow normally offers a list of its toolbars and docks to switch off.
  // That list is suppressed, so the user cannot hide the bar that holds the menus.
  setContextMenuPolicy(Qt::NoContextMenu);

  btExit = new QToolButton(DockBar);
  btExit->setObjectName(QStringLiteral("btExit"));
  btExit->setIcon(ImageListPicture(0));
  btExit->setToolTip(tr("Exit the program"));
  btExit->setStatusTip(tr("Exit the program"));
  btExit->setAccessibleName(tr("Exit the program"));
  btExit->setAutoRaise(true);
  connect(btExit, &QToolButton::clicked, this, &TfmMain::miExitClick);
  DockBar->addWidget(btExit);

  MainMenu = new QMenuBar(DockBar);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  // On a desktop with a global menu bar Qt would otherwise move the menus out of the window, away
  // from the Exit button beside them.
  MainMenu->setNativeMenuBar(false);
  DockBar->addWidget(MainMenu);
}

// Fills the action members that CreatePages and CreatePreview connect buttons to, so it has to run
// before them. The news and link commands start with false: LoadConfiguration enables the two
// Connect items once there is a configuration, and UpdateMenus switches all six as connections
// come and go.
void TfmMain::CreateMenus() {
  const auto add = [this](QMenu* submenu, const MenuItem& entry) { return AddMainMenuItem(*this, submenu, entry); };
  mnFile = AddMainMenu(MainMenu, miFile, "miFile", "&File", "File menu");
  miMinimizeToTray = add(mnFile, {"miMinimizeToTray", "&Minimize to Tray", "Minimize the program to the tray",
                                  QKeySequence(Qt::Key_Escape), 6, true, &TfmMain::miMinimizeToTrayClick});
  mnFile->addSeparator();
  miHistory = add(mnFile, {"miHistory", "&History...", "Show the versions of the pages and put one back on the server",
                           QKeySequence(), -1, true, &TfmMain::miHistoryClick});
  mnFile->addSeparator();
  miExit = add(mnFile, {"miExit", "E&xit", "Exit the program", QKeySequence(Qt::ALT | Qt::Key_X), 0, true,
                        &TfmMain::miExitClick});

  mnWeb = AddMainMenu(MainMenu, miWeb, "miWeb", "&Web", "Web menu");
  miConnect = add(mnWeb, {"miConnect", "&Connect for News-Update", "Download the news file and edit it",
                          QKeySequence(Qt::CTRL | Qt::Key_N), 3, false, &TfmMain::miConnectClick});
  miDisconnect = add(mnWeb, {"miDisconnect", "&Disconnect", "Abort editing news", QKeySequence(Qt::CTRL | Qt::Key_H), 4,
                             false, &TfmMain::miDisconnectClick});
  miPost = add(mnWeb, {"miPost", "&Post", "Post the edited news to the server", QKeySequence(Qt::CTRL | Qt::Key_M), 5,
                       false, &TfmMain::miPostClick});
  // Ctrl+M breaks a line in the HTML editor, so Post has a second key that works everywhere, and
  // the entry lists both (a menu shows only the first of an action's keys).
  const QList<QKeySequence> postKeys{QKeySequence(Qt::CTRL | Qt::Key_M),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)};
  miPost->setShortcuts(postKeys);
  // A menu shows what follows a tab in the text in its shortcut column, in place of the action's
  // own key. Where keys are spelled out, the entry reads "Ctrl+M, Ctrl+Shift+M" there.
  miPost->setText(miPost->text() + QLatin1Char('\t') + postKeys[0].toString(QKeySequence::NativeText) +
                  QLatin1String(", ") + postKeys[1].toString(QKeySequence::NativeText));
  mnWeb->addSeparator();
  miConnectLink = add(mnWeb, {"miConnectLink", "Connect for &Link-Update", "Download the link files and edit them",
                              QKeySequence(Qt::CTRL | Qt::Key_L), 3, false, &TfmMain::miConnectLinkClick});
  miDisconnectLink = add(mnWeb, {"miDisconnectLink", "D&isconnect", "Abort editing the link files",
                                 QKeySequence(Qt::CTRL | Qt::Key_J), 4, false, &TfmMain::miDisconnectLinkClick});
  miPostLink = add(mnWeb, {"miPostLink", "P&ost", "Post the edited link files to the server",
                           QKeySequence(Qt::CTRL | Qt::Key_K), 5, false, &TfmMain::miPostLinkClick});
  mnWeb->addSeparator();
  miPreview = add(mnWeb, {"miPreview", "Pre&view", "Show the page under edit as the site will show it",
                          QKeySequence(Qt::Key_F9), -1, true, &TfmMain::miPreviewClick});
  mnWeb->addSeparator();
  miWebProperties = add(mnWeb, {"miWebProperties", "P&roperties", "Change the defaults",
                                QKeySequence(Qt::ALT | Qt::Key_Return), 1, true, &TfmMain::miWebPropertiesClick});
  // Qt tells the main Return key from Enter on the keypad. setShortcuts replaces the whole list,
  // so Alt+Return is named again beside the new key.
  miWebProperties->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});

  mnHelp = AddMainMenu(MainMenu, miHelp, "miHelp", "&Help", "Help menu");
  miWhatsNew =
      add(mnHelp, {"miWhatsNew", "&What's new?", "Display a dialog with each modification since the first version",
                   QKeySequence(Qt::CTRL | Qt::Key_F1), -1, true, &TfmMain::miWhatsNewClick});
  mnHelp->addSeparator();
  miInfo = add(mnHelp, {"miInfo", "&Info...", "Display the about dialog", QKeySequence(Qt::Key_F1), 2, true,
                        &TfmMain::miInfoClick});
}

// Makes the Connect, Disconnect and Post buttons of one page and stores them in the members passed
// by reference. The three actions must exist already, since the buttons are connected to them at
// once.
QToolBar* TfmMain::CommandBar(QWidget* page, QToolButton*& connectButton, QToolButton*& disconnectButton,
                              QToolButton*& postButton, QAction* connectItem, QAction* disconnectItem,
                              QAction* postItem, const char* postHint) {
  QToolBar* bar = PageToolBar(page, QString());
  const auto button = [bar](QToolButton*& made, const QString& name, int picture, const char* hint, QAction* item) {
    made = AddPageButton(bar, name, ImageListPicture(picture), tr(hint));
    // The button clicks its menu item, so the command runs only while the item is enabled.
    connect(made, &QToolButton::clicked, item, &QAction::trigger);
  };
  // Keeps the object names of the two bars apart: the news page gets "btConnect", the links page
  // "btConnectLink". The test needs tsNews to be set before the first call.
  const QString suffix = page == tsNews ? QString() : QStringLiteral("Link");
  button(connectButton, QStringLiteral("btConnect") + suffix, 3, "Connect to Webserver", connectItem);
  button(disconnectButton, QStringLiteral("btDisconnect") + suffix, 4, "Disconnect from Webserver", disconnectItem);
  button(postButton, QStringLiteral("btPost") + suffix, 5, postHint, postItem);
  return bar;
}

void TfmMain::CreatePages() {
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  // Lets eventFilter hold the tabs still during a transfer.
  PageControl->tabBar()->installEventFilter(this);
  const auto page = [this](QWidget*& made, const char* name, const char* caption) {
    made = new QWidget(PageControl);
    made->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl->addTab(made, tr(caption));
  };
  page(tsNews, "tsNews", "News");
  page(tsLinks, "tsLinks", "Links");
  page(tsLogfile, "tsLogfile", "Log");
  tsNews->setAccessibleDescription(tr("The items of the news page under edit"));
  tsLinks->setAccessibleDescription(tr("The links of the link pages under edit"));
  tsLogfile->setAccessibleDescription(tr("What was said with the server during the last command"));
  // The contents follow once all three tabs exist, because CommandBar compares its page with
  // tsNews and the log handler compares with tsLogfile.
  CreateNewsPage();
  CreateLinksPage();
  CreateLogPage();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(PageControl);
  // Right above the status bar, a menu's hints do not pass over it, and it wraps what it says.
  Messages = new MessageStrip(central);
  layout->addWidget(Messages);
  setCentralWidget(central);
  PageControl->setCurrentWidget(tsNews);
}

void TfmMain::CreateNewsPage() {
  tbNewsCommands = CommandBar(tsNews, btConnect, btDisconnect, btPost, miConnect, miDisconnect, miPost,
                              "Post new news to Webserver");
  tbNewsCommands->setObjectName(QStringLiteral("tbNewsCommands"));
  NewsPage = new TNewsPage(
      *NewsSource, tbNewsCommands, [this] { return News_ && News_->newsConnected(); },
      [this] { CreateNewsItem(*NewsSource, *ConfigSource, *Services_.Now); }, tsNews);
  NewsPage->setObjectName(QStringLiteral("NewsPage"));
  connect(NewsPage->meHTMLEditor, &THTMLEditor::CtrlMBrokeLine, this, &TfmMain::HintPostKey);
  // The page takes the change first, since the menus updated next stand over its buttons.
  // PageMenus and Preview are tested because they are made after this handler is set, and a change
  // may come before that.
  NewsSource->OnChange = [this](QObject*) {
    NewsPage->NewsSourceChange();
    if (PageMenus) PageMenus->Update();
    News_->RecordsChanged();  // a draft of the change within a second
    if (Preview) Preview->Changed();
  };
  tsNews->layout()->addWidget(NewsPage);
  // The hint applies while no site is set up and no news is open. The condition is handed over as
  // a function, so each Refresh can judge the state of that moment.
  FirstStart = new FirstStartHint({NewsPage->meText, NewsPage->meHTMLEditor}, miWebProperties,
                                  [this] { return !SiteSetUp(*ConfigSource) && !newsConnected(); });
}

void TfmMain::CreateLinksPage() {
  tbLinkCommands = CommandBar(tsLinks, btConnectLink, btDisconnectLink, btPostLink, miConnectLink, miDisconnectLink,
                              miPostLink, "Post new links to Webserver");
  tbLinkCommands->setObjectName(QStringLiteral("tbLinkCommands"));
  LinksPage = new TLinksPage(*LFSource, *LinkSource, *Links_, tbLinkCommands, tsLinks);
  LinksPage->setObjectName(QStringLiteral("LinksPage"));
  // The same chain as for the news records, with the links page and the drafts of the links cycle
  // in their place.
  LinkSource->OnChange = [this](QObject*) {
    LinksPage->LinkSourceChange();
    if (PageMenus) PageMenus->Update();
    Links_->RecordsChanged();  // a draft of the change within a second
    if (Preview) Preview->Changed();
  };
  tsLinks->layout()->addWidget(LinksPage);
}

void TfmMain::CreateLogPage() {
  lbLogfile = new TLogLines(tsLogfile);
  lbLogfile->setObjectName(QStringLiteral("lbLogfile"));
  lbLogfile->setAccessibleName(tr("Log"));
  lbLogfile->setAccessibleDescription(tr("The lines of the last command, one per step and per word with the server"));
  lbLogfile->AskSaveFile = [this] {
    return Services_.Dialogs->SaveFileName(this, tr("Save the log"),
                                           Services_.ConfigFolder + QStringLiteral("Brevilo.log"));
  };
  // The full stop is added here, so the log has to pass its message without one.
  lbLogfile->ReportError = [this](const QString& message) {
    Services_.Dialogs->Warning(this, QStringLiteral("Brevilo"), message + QLatin1Char('.'));
  };
  tsLogfile->layout()->addWidget(lbLogfile);
  // Opening the Log tab takes its warning mark away, as the user now sees what it pointed to; a
  // switch while a transfer is running leaves the mark alone. Signs_ is made only after this
  // connection, which is harmless because showing the News tab in between does not reach it.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
    if (!transferBusy && PageControl->widget(index) == tsLogfile) Signs_->MarkLog(false);
  });
}

void TfmMain::CreatePageMenus() {
  PageMenus = new TPageMenus(this, MainMenu, miHelp, PageControl, tsNews, tsLinks, *NewsPage, *LinksPage);
}

// Runs after the command whatever came of it, as the callers look at no result. The flag picks the
// page: true for news, false for links. The menus are updated last so that they see the page's new
// state.
void TfmMain::ForgetDeletes(bool news) {
  if (news)
    NewsPage->ForgetDeletes();
  else
    LinksPage->ForgetDeletes();
  PageMenus->Update();
}

void TfmMain::CreateTrayIcons() {
  Tray_ = std::make_unique<TTrayIcon>(
      *this, Services_.TrayAvailable, [this] { miTrRestoreClick(); }, [this] { miExitClick(); });
  // These members, and those taken from Indication_ below, are second pointers to objects reached
  // through Tray_ and Indication_. They give other code direct access and must not be deleted
  // through this class.
  TrayIcon = Tray_->TrayIcon;
  TrayPopupMenu = Tray_->TrayPopupMenu;
  miTrRestore = Tray_->miTrRestore;
  miTrExit = Tray_->miTrExit;
  Indication_ = std::make_unique<TTransferIndication>(*this);
  Indication_->OnCancel = [this] { CancelTransfer(); };
  HideIcon = Indication_->HideIcon;
  HidePopupMenu = Indication_->HidePopupMenu;
  miHideCancel = Indication_->miHideCancel;
}

// The configuration is loaded first because the preview's place and the window's edges are read
// from it. Fit comes after the last resize, so it works with the final window size.
void TfmMain::FormCreate() {
  Ftp->LocalFileName = localDataFile;
  LoadConfiguration();
  PreviewDock_->Restore(QString::fromStdString(ConfigSource->GetValueAt(1, "PreviewPlace")));
  // Each edge is set alone and keeps its partner, and a value below zero leaves its edge as it is.
  // With Left 100, Top -1, Height 300 and Width 800 the window goes to x 100, keeps its y, becomes
  // 800 wide and, by the minimum, 402 high.
  for (const char* name : {"Left", "Top", "Height", "Width"}) {
    const int value = ConfigSource->GetInteger(name);
    if (value < 0) continue;
    const std::string_view edge = name;
    if (edge == "Left") move(value, y());
    if (edge == "Top") move(x(), value);
    if (edge == "Height") resize(width(), value);
    if (edge == "Width") resize(value, height());
  }
  PreviewDock_->Fit();
  FirstStart->Refresh();
  // The window is not shown yet, so isVisible would be false here; isVisibleTo asks whether the
  // hint will appear once the window does.
  if (FirstStart->isVisibleTo(this)) FirstStart->btProperties->setFocus();
}

QString TfmMain::ConfigFile() const { return ConfigFilePath(Services_.ConfigFolder); }

bool TfmMain::newsConnected() const { return News_->newsConnected(); }
bool TfmMain::linksConnected() const { return Links_->linksConnected(); }

// Runs at start and again after the properties dialog is accepted. Without a file it returns at
// once: both Connect items stay as they are and Ftp gets no settings. A file that cannot be read
// is reported, and loading goes on from whatever record is there.
void TfmMain::LoadConfiguration() {
  const ConfigRead read = ReadConfigFile(ConfigFile(), *ConfigSource);
  if (!read.Exists) return;
  if (!read.Error.isEmpty()) {
    QString text = read.Error + QLatin1Char('.');
    if (!read.Kept.isEmpty())
      text += tr("\nIt has been kept as \"%1\"; Brevilo starts with the default settings.").arg(read.Kept);
    Services_.Dialogs->Warning(this, QStringLiteral("Brevilo"), text);
  }
  // Everything below reads or writes record 1, so this must come first, also after a failed read.
  EnsureConfigRecord(*ConfigSource);

  // From here until FormClose the field holds what PasswordFor made of the stored value, so code
  // that reads ConfigSource needs no way of its own to the password.
  ConfigSource->SetValueAt(1, "Password", Passwords_->PasswordFor(ConfigSource->GetValueAt(1, "Password")));

  miConnect->setEnabled(true);
  miConnectLink->setEnabled(true);
  // The passphrase is passed as a function, not a value, so it need not be fetched until it is
  // asked for.
  ApplyClientSettings(*Ftp, *ConfigSource, Services_.ConfigFolder, [this] { return Passwords_->FetchPassphrase(); });
  // Exactly "TRUE" turns the editor on; any other value, "true" included, gives the plain memo.
  SyntaxHighlight_ = ConfigSource->GetValueAt(1, "SyntaxHighlight") == "TRUE";
  NewsPage->SetSyntaxHighlight(SyntaxHighlight_);
}

// True means the window may close. The question comes up if either the news or the links are
// connected, and the answer then decides.
bool TfmMain::FormCloseQuery() {
  if (!linksConnected() && !newsConnected()) return true;
  return Services_.Dialogs->Question(this, tr("Exit Brevilo?"), tr("You are connected. Do want to exit?"));
}

void TfmMain::FormClose() {
  // Unposted changes of the last second reach their drafts.
  News_->SaveDraft();
  Links_->SaveDrafts();
  // The working copies go only after both cycles have saved their drafts.
  for (const QString& copy : {localDataFile, linksDataFile})
    if (QFile::exists(copy)) QFile::remove(copy);
  // x and y count the window frame, as move does, while width and height leave it out, as resize
  // does. So the values FormCreate restores bring back the same place and size.
  ConfigSource->SetInteger("Left", x());
  ConfigSource->SetInteger("Top", y());
  ConfigSource->SetInteger("Height", height());
  ConfigSource->SetInteger("Width", width());
  ConfigSource->AddField("PreviewPlace");  // a configuration from before the preview has no such field
  ConfigSource->SetValueAt(1, "PreviewPlace", PreviewDock_->Place().toStdString());
  // The password is handed over before its field is overwritten, and the field is overwritten
  // before the file is written, because WriteConfigFile takes its values from ConfigSource.
  // Another order would store the wrong value or put the password in the file.
  Passwords_->StorePassword(ConfigSource->GetValueAt(1, "Password"));
  ConfigSource->SetValueAt(1, "Password", "");
  const QString error = WriteConfigFile(ConfigFile(), *ConfigSource);
  if (!error.isEmpty())
    Services_.Dialogs->Warning(this, QStringLiteral("Brevilo"),
                               error + tr(".\nThe settings of this run are lost; the file keeps those it had."));
  // The tray icons are not part of the window's area and would not go with it when it closes, so
  // they are hidden by hand.
  TrayIcon->hide();
  HideIcon->hide();
}

// Ends in one of three ways: during a transfer the event is refused, perhaps with a close to
// follow; a "no" to the usual question refuses it too; otherwise FormClose saves everything and
// Closed is emitted.
void TfmMain::closeEvent(QCloseEvent* event) {
  // A transfer runs inside its command: stopped on the user's word, the window closes once the
  // command is over, with the usual question.
  if (transferBusy) {
    event->ignore();
    // The user has already chosen to stop and exit, so further attempts to close are dropped
    // without asking again.
    if (CloseAfterTransfer_) return;
    bool stop = false;
    Indication_->Aside([&] {
      stop = Services_.Dialogs->Question(this, tr("Exit Brevilo?"), tr("A transfer is running. Stop it and exit?"));
    });
    // The transfer may have ended while the question was open. The flag must not be set then, or
    // it would close the window after some later transfer.
    if (stop && transferBusy) {
      CloseAfterTransfer_ = true;
      CancelTransfer();
    }
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  emit Closed();
}

// The first Ctrl+M that breaks a line rather than posting says once how to post from the editor.
void TfmMain::HintPostKey() {
  if (PostKeyHinted_) return;
  PostKeyHinted_ = true;
  statusBar()->showMessage(tr("Ctrl+M breaks a line in the HTML editor: post with Ctrl+Shift+M or Web, Post."), 15000);
}

// PageControlChanging is true while the user may change pages, that is, while no transfer runs.
// During one, clicks, wheel and keys on the tab bar are swallowed; ShowPage still works because it
// sets the page directly.
bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PageControl->tabBar() && !PageControlChanging()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
        return true;
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfmMain::ShowPage(QWidget* page) {
  if (page) PageControl->setCurrentWidget(page);
}

// Switches the top entries and leaves the items' own enabled states alone, so they are still right
// when the menus open again.
void TfmMain::SetTopMenusEnabled(bool enabled) {
  for (QAction* item : {miFile, miWeb, miHelp}) item->setEnabled(enabled);
}

// The tray is asked about at each call, since it can come or go while the program runs.
bool TfmMain::HideInTray() const {
  return ConfigSource->GetValueAt(1, "HideInTray") == "TRUE" && Services_.TrayAvailable();
}

// Connect is the opposite of Post and Disconnect on each side. With news open and links closed,
// Connect for news is off, its Post and Disconnect are on, and Connect for links stays on.
void TfmMain::UpdateMenus() {
  const bool news = newsConnected(), links = linksConnected();
  miConnect->setEnabled(!news);
  miPost->setEnabled(news);
  miDisconnect->setEnabled(news);
  miConnectLink->setEnabled(!links);
  miPostLink->setEnabled(links);
  miDisconnectLink->setEnabled(links);
  // Accepting the properties reloads ConfigSource and sets up Ftp anew, which must not happen
  // under an open edit, so both sides have to be disconnected.
  miWebProperties->setEnabled(!news && !links);
  if (PageMenus) PageMenus->Update();
  if (Preview) Preview->Changed();
  if (FirstStart) FirstStart->Refresh();
}

// Page and focus are noted before the Log page is shown, since the switch hides the focused
// control and takes its focus away.
void TfmMain::BeginTransfer() {
  savedPage = PageControl->currentWidget();
  savedFocus_ = focusWidget();
  ShowPage(tsLogfile);
  transferBusy = true;
  SetTopMenusEnabled(false);
  lbLogfile->ClearLines();
  Messages->Clear();
  Signs_->MarkLog(false);
  // The page list lies behind the log while a transfer runs: it takes in what the transfer did to
  // the pages at its end, in one go rather than a refresh for every value of every page.
  if (!PageListHeld_) LFSource->DisableControls();
  PageListHeld_ = true;
  Indication_->Begin(HideInTray());
}

// Undoes BeginTransfer: the page list refreshes first, then menus and page come back, and the tabs
// are free again once transferBusy is cleared.
void TfmMain::EndTransfer() {
  if (PageListHeld_) LFSource->EnableControls();
  PageListHeld_ = false;
  SetTopMenusEnabled(true);
  ShowPage(savedPage);
  transferBusy = false;
  Indication_->End();
  if (CloseAfterTransfer_) {
    // Once the command has run to its end.
    CloseAfterTransfer_ = false;
    // The close is queued because the command that called EndTransfer is still on the stack;
    // closing now would run FormClose in the middle of it. By then transferBusy is false, so
    // closeEvent takes its usual path. The flag is already cleared, so a "no" to the question
    // leaves no close pending.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
  activateWindow();
  // Qt may still count the window as the focus window from before it hid, and then takes no note
  // of its coming back: the widgets are told the window is active again.
  if (QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this)
    QApplication::setActiveWindow(this);
  // The user goes on typing where the command was given, once that control can take the keys.
  if (savedFocus_ && savedFocus_->isVisible() && savedFocus_->isEnabled()) savedFocus_->setFocus(Qt::OtherFocusReason);
}

void TfmMain::AddLog(const QString& line) { lbLogfile->AddLine(line); }

// Of the three reports only this one marks the Log tab, where the lines about the failure are. It
// shows the sentence as given, like ReportDone, while ReportCancelled adds the full stop itself.
void TfmMain::ReportFailure(const QString& sentence) {
  Messages->Show(MessageStrip::Failure, sentence);
  Signs_->MarkLog(true);
}

void TfmMain::ReportCancelled(const QString& sentence) {
  Messages->Show(MessageStrip::Cancelled, sentence + QLatin1Char('.'));
}

void TfmMain::ReportDone(const QString& sentence) { Messages->Show(MessageStrip::Success, sentence); }

void TfmMain::ShowTransfer(const QString& what) { Indication_->ShowTransfer(what); }

// Does nothing without a transfer or when one is already being interrupted, so repeated clicks do
// no harm. It does not end the transfer itself: the command still runs to its end and calls
// EndTransfer.
void TfmMain::CancelTransfer() {
  if (!transferBusy || Ftp->Interrupted()) return;
  Ftp->Interrupt();
  Indication_->ShowCancelling();
}

void TfmMain::FtpClientDisplay(QObject*, const QString& msg) { AddLog(msg); }

// Questions that can come up during a transfer go through Aside, here and in the methods below.
// The answer is captured by reference and read right after, so Aside has to run the dialog before
// it returns.
bool TfmMain::AskPassword(QString& password) {
  bool given = false;
  Indication_->Aside([&] { given = Passwords_->Ask(password); });
  return given;
}

bool TfmMain::AskTrust(const PeerIdentity& identity) {
  // Starts as a refusal, so trust comes from nothing but the dialog's answer.
  bool trusted = false;
  Indication_->Aside(
      [&] { trusted = Services_.Dialogs->Trust(this, identity, TrustStore(Services_.ConfigFolder).KnownHostsFile()); });
  return trusted;
}

bool TfmMain::Ask(const QString& question) {
  bool yes = false;
  Indication_->Aside([&] { yes = Services_.Dialogs->Question(this, QStringLiteral("Brevilo"), question); });
  return yes;
}

void TfmMain::Tell(const QString& text) {
  Indication_->Aside([&] { Services_.Dialogs->Warning(this, QStringLiteral("Brevilo"), text); });
}

void TfmMain::ShowDraftsState(const QString& sentence, bool failing) { Signs_->ShowDraftsState(sentence, failing); }

ConflictChoice TfmMain::ResolveConflict(const ConflictVersions& versions) {
  ConflictChoice choice = ConflictChoice::Cancel;
  Indication_->Aside([&] { choice = Services_.Dialogs->Conflict(this, versions); });
  return choice;
}

void TfmMain::ShowWait() { Indication_->ShowWait(); }

void TfmMain::HideWait() { Indication_->HideWait(); }

void TfmMain::miMinimizeToTrayClick() { Tray_->Minimize(); }

void TfmMain::miTrRestoreClick() { Tray_->Restore(); }

void TfmMain::miExitClick() { close(); }

// raise and activateWindow do not show a hidden window, so one hidden for a transfer is left in
// the tray.
void TfmMain::BringToFront() {
  if (!isVisible() && !transferBusy) miTrRestoreClick();  // from the tray
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TfmMain::miConnectClick() {
  News_->Connect();
  ForgetDeletes(true);
}
void TfmMain::miDisconnectClick() {
  // Takes away the sentence of the last command, which would otherwise stand on after the edit it
  // spoke of is closed.
  Messages->Clear();
  News_->Disconnect();
  ForgetDeletes(true);
}
void TfmMain::miPostClick() {
  News_->Post();
  ForgetDeletes(true);
}
void TfmMain::miConnectLinkClick() {
  Links_->Connect();
  ForgetDeletes(false);
}
void TfmMain::miDisconnectLinkClick() {
  Messages->Clear();
  Links_->Disconnect();
  ForgetDeletes(false);
}
void TfmMain::miPostLinkClick() {
  Links_->Post();
  ForgetDeletes(false);
}

// The dialog works on the configuration file, not on ConfigSource, so an accepted change is
// brought in by reading the file again; a cancelled one leaves the loaded settings untouched. The
// credentials go through Passwords_, as they do at start and at close.
void TfmMain::miWebPropertiesClick() {
  WebPropertiesServices services;
  services.ConfigFile = ConfigFile();
  services.FetchPassword = [this] { return Passwords_->FetchPassword(); };
  services.StorePassword = [this](const std::string& password) { Passwords_->StorePassword(password); };
  services.FetchPassphrase = [this] { return Passwords_->FetchPassphrase(); };
  services.StorePassphrase = [this](const std::string& passphrase) { Passwords_->StorePassphrase(passphrase); };
  services.TrustFolder = Services_.ConfigFolder;
  services.PendingUploadsFolder = Services_.ConfigFolder;
  services.Dialogs = Services_.Dialogs;
  TfmWebProperties dialog(std::move(services), this);
  if (dialog.exec() == QDialog::Accepted) LoadConfiguration();
  FirstStart->Refresh();
}

void TfmMain::CreatePreview() {
  btPreview = NewsPage->btPreview;
  // Both preview buttons trigger the menu item rather than call the method, so they obey its
  // enabled state.
  NewsPage->OnPreview = [this] { miPreview->trigger(); };
  btPreviewLink =
      AddPageButton(tbLinkCommands, QStringLiteral("btPreviewLink"), ThemePicture("document-print-preview", "preview"),
                    tr("Preview the page as the site will show it (F9)"));
  connect(btPreviewLink, &QToolButton::clicked, miPreview, &QAction::trigger);

  PreviewDock_ = std::make_unique<TPreviewDock>(*this, *ConfigSource);
  dkPreview = PreviewDock_->Dock();
  Preview = PreviewDock_->Pane();
  const PreviewSources sources{*ConfigSource, *IndexSource, *NewsSource, *LFSource, *LinkSource, *News_, *Links_};
  // Works out the page at each call, from the tab last noted and, for links, the page chosen at
  // that moment.
  Preview->CurrentPage = [this, sources](QString& why) {
    return PreviewedTab_ == tsLinks ? PreviewedLinks(sources, LinksPage->ChosenPage(), why)
                                    : PreviewedNews(sources, why);
  };
  PreviewedTab_ = tsNews;
  connect(PageControl, &QTabWidget::currentChanged, this, [this] {
    QWidget* page = PageControl->currentWidget();
    // The Log page has no preview, so the pane keeps the last News or Links page, also when
    // BeginTransfer brings the log to the front.
    if (page != tsNews && page != tsLinks) return;
    PreviewedTab_ = page;
    Preview->Changed();
  });
}

void TfmMain::miPreviewClick() { PreviewDock_->Toggle(); }

void TfmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (PreviewDock_) PreviewDock_->GiveRoom();  // none yet while the window is made
}

// The form is a temporary: exec blocks until it is closed, and it is destroyed at the end of the
// statement.
void TfmMain::miWhatsNewClick() { TfmWhatsNew(this).exec(); }
void TfmMain::miInfoClick() { TfmAbout(this).exec(); }

// The window is made at the first use and reused while it exists. show does not block, so the user
// can keep it open beside the main window, and Refresh brings it up to date at each call.
void TfmMain::miHistoryClick() {
  if (!fmHistory) fmHistory = new THistoryForm(this, HistoryOfThisSite(), *History_, *Services_.Dialogs);
  fmHistory->Refresh();
  fmHistory->show();
  fmHistory->raise();
  fmHistory->activateWindow();
}

HistorySite TfmMain::HistoryOfThisSite() {
  // Closes the edit and connects again, so the page is read afresh from the server. It calls the
  // click handlers directly, past the enabled state of the menu items, and so forgets the deleted
  // items as those commands do.
  const auto reopen = [this](bool news) {
    if (news) {
      miDisconnectClick();
      miConnectClick();
    } else {
      miDisconnectLinkClick();
      miConnectLinkClick();
    }
  };
  // Apart from the working folder, which is worked out once, these refer to the window's own
  // objects, so the History window must not outlive it. Busy reads transferBusy when it is called,
  // not when this is built.
  return {.Window = *this,
          .Ftp = *Ftp,
          .Config = *ConfigSource,
          .Index = *IndexSource,
          .News = *NewsSource,
          .LinkFiles = *LFSource,
          .NewsPage = *News_,
          .LinkPages = *Links_,
          .WorkingFolder = QFileInfo(localDataFile).absolutePath(),
          .Busy = [this] { return transferBusy; },
          .Reopen = reopen};
}
