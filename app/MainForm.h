// The main window: the menus and command buttons, the News, Links and Log pages, the tray
// icons, the configuration it reads at start and writes at close, and the transfer lock that
// the publishing cycles take while they talk to the server.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QMainWindow>
#include <QPointer>

#include "PublishWindow.h"

class Clock;
class FirstStartHint;
class CredentialStore;
class FtpClient;
class LinksCycle;
class MessageStrip;
class NewsCycle;
class PageHistory;
class THistoryForm;
struct HistorySite;
class QAction;
class QDockWidget;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;
class QToolButton;
class TLinksPage;
class TNewsPage;
class TPageMenus;
class TfmWait;
class TPasswordPrompt;
class TPreviewDock;
class TTransferIndication;
class TTrayIcon;
class TWarningSigns;
class TlxDBData;
class TlxDBSource;
class QLabel;
class PreviewPane;
class TLogLines;
class UserDialogs;

// What the main window needs of the desktop; tests put their own in.
struct MainServices {
  CredentialStore* Credentials = nullptr;
  UserDialogs* Dialogs = nullptr;
  QString ConfigFolder;  // ends with a separator
  std::function<bool()> TrayAvailable;
  const Clock* Now = nullptr;                 // the system clock unless a test fixes it
  CredentialStore* KeyPassphrases = nullptr;  // the SFTP key's passphrase, beside the password
};

class TfmMain : public QMainWindow, public PublishWindow {
  Q_OBJECT
 public:
  explicit TfmMain(MainServices services, QWidget* parent = nullptr);
  ~TfmMain() override;

  void SetWaitWindow(TfmWait* wait);

  // The publishing cycles' window.
  void BeginTransfer() override;
  void EndTransfer() override;
  void UpdateMenus() override;
  void AddLog(const QString& line) override;
  void ReportFailure(const QString& sentence) override;
  bool AskPassword(QString& password) override;
  bool AskTrust(const PeerIdentity& identity) override;
  bool Ask(const QString& question) override;
  void Tell(const QString& text) override;
  void ShowDraftsState(const QString& sentence, bool failing) override;
  ConflictChoice ResolveConflict(const ConflictVersions& versions) override;
  void ShowWait() override;
  void HideWait() override;
  void ShowTransfer(const QString& what) override;
  void ReportCancelled(const QString& sentence) override;
  void ReportDone(const QString& sentence) override;
  // Cancel of the wait window or of the tray icon: the running transfer stops, the command ends.
  void CancelTransfer();

  void LoadConfiguration();
  bool FormCloseQuery();
  void FormClose();
  bool PageControlChanging() const { return !transferBusy; }

  void miMinimizeToTrayClick();
  void miTrRestoreClick();
  void miExitClick();
  // A second start of the program shows this window: out of the tray or the task bar, in front.
  // A window hidden for a transfer stays hidden until the transfer ends.
  void BringToFront();
  void miConnectClick();
  void miDisconnectClick();
  void miPostClick();
  void miConnectLinkClick();
  void miDisconnectLinkClick();
  void miPostLinkClick();
  void miWebPropertiesClick();
  // Opens the preview pane on the page under edit.
  void miPreviewClick();
  void miWhatsNewClick();
  void miInfoClick();
  // The History window, over the page history beside the configuration.
  void miHistoryClick();
  QAction* miHistory;
  PageHistory& History() const { return *History_; }
  QPointer<THistoryForm> fmHistory;
  void FtpClientDisplay(QObject* sender, const QString& msg);

  bool newsConnected() const;
  bool linksConnected() const;
  QString ConfigFile() const;
  // The SyntaxHighlight setting: the HTML editor instead of the plain memo.
  bool SyntaxHighlight() const { return SyntaxHighlight_; }

  bool transferBusy = false;
  QString localDataFile;
  QString linksDataFile;  // the links cycle's working copy
  QWidget* savedPage = nullptr;

  QToolBar* DockBar;
  QToolButton* btExit;
  QMenuBar* MainMenu;
  QMenu* mnFile;
  QMenu* mnWeb;
  QMenu* mnHelp;
  QAction* miFile;
  QAction* miMinimizeToTray;
  QAction* miExit;
  QAction* miWeb;
  QAction* miConnect;
  QAction* miDisconnect;
  QAction* miPost;
  QAction* miConnectLink;
  QAction* miDisconnectLink;
  QAction* miPostLink;
  QAction* miWebProperties;
  QAction* miPreview;
  QAction* miHelp;
  QAction* miWhatsNew;
  QAction* miInfo;

  QTabWidget* PageControl;
  QWidget* tsNews;
  QWidget* tsLinks;
  QWidget* tsLogfile;
  QToolBar* tbNewsCommands;
  QToolBar* tbLinkCommands;
  QToolButton* btConnect;
  QToolButton* btDisconnect;
  QToolButton* btPost;
  QToolButton* btConnectLink;
  QToolButton* btDisconnectLink;
  QToolButton* btPostLink;
  TLogLines* lbLogfile;
  MessageStrip* Messages;  // above the status bar: how the last command ended
  QLabel* labFailure;      // its sentence: why the last command failed, or what it did
  QLabel* labDrafts;       // in the status bar: that unposted changes no longer reach the disk, or again do
  TNewsPage* NewsPage;
  TLinksPage* LinksPage;
  QToolButton* btPreview;
  QToolButton* btPreviewLink;
  TPageMenus* PageMenus = nullptr;   // the Item and Format menus over the two pages' buttons
  QDockWidget* dkPreview = nullptr;  // the preview pane beside the pages
  PreviewPane* Preview = nullptr;
  FirstStartHint* FirstStart = nullptr;  // over the empty editor while no site is set up

  QSystemTrayIcon* TrayIcon;
  QSystemTrayIcon* HideIcon;
  QMenu* TrayPopupMenu;
  QAction* miTrRestore;
  QAction* miTrExit;
  QMenu* HidePopupMenu;  // the menu of HideIcon during a transfer hidden in the tray
  QAction* miHideCancel;

  FtpClient* Ftp;  // the FtpClient component
  TlxDBData* ConfigData;
  TlxDBSource* ConfigSource;
  TlxDBData* NewsData;
  TlxDBSource* NewsSource;
  TlxDBData* IndexData;
  TlxDBSource* IndexSource;
  TlxDBData* LinkFileData;
  TlxDBSource* LFSource;
  TlxDBSource* LinkSource;
  // Owns the tables of the link pages read at a connect: a plain object, so that thousands of
  // them neither tell the window of each child nor lengthen its list of children.
  QObject* LinkPageOwner;

 signals:
  // The window has closed for good: the program ends, also when the window was in the tray.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HintPostKey();
  void CreateDock();  // the bar across the top: the Exit button and the menu bar
  void CreateMenus();
  void CreatePages();
  void CreateNewsPage();
  void CreateLinksPage();
  void CreateLogPage();
  void CreatePageMenus();
  // A post, disconnect or connect ends the edit in which the deleted items could come back.
  void ForgetDeletes(bool news);
  void CreateTrayIcons();
  void CreateComponents();
  // The preview: its dock, its buttons, the page it shows, and where the user left it.
  void CreatePreview();
  void FormCreate();
  // What the History window reads of the pages under edit, and how it opens one again.
  HistorySite HistoryOfThisSite();
  QToolBar* CommandBar(QWidget* page, QToolButton*& connect, QToolButton*& disconnect, QToolButton*& post,
                       QAction* connectItem, QAction* disconnectItem, QAction* postItem, const char* postHint);
  void ShowPage(QWidget* page);
  void SetTopMenusEnabled(bool enabled);
  bool HideInTray() const;

  MainServices Services_;
  std::unique_ptr<NewsCycle> News_;
  std::unique_ptr<LinksCycle> Links_;
  std::unique_ptr<PageHistory> History_;
  std::unique_ptr<TPasswordPrompt> Passwords_;
  std::unique_ptr<TTrayIcon> Tray_;                  // the window's place in the tray while minimized there
  std::unique_ptr<TTransferIndication> Indication_;  // the wait window, or the tray icon, during a transfer
  std::unique_ptr<TPreviewDock> PreviewDock_;
  std::unique_ptr<TWarningSigns> Signs_;  // on the Log tab and in the status bar
  bool SyntaxHighlight_ = false;
  bool PostKeyHinted_ = false;       // the status bar has said how to post when Ctrl+M breaks a line
  bool CloseAfterTransfer_ = false;  // the user chose to stop the transfer and exit
  bool PageListHeld_ = false;        // the page list's refreshes wait for the end of the transfer
  QPointer<QWidget> savedFocus_;     // the control that had the window's focus when a transfer began
  QWidget* PreviewedTab_ = nullptr;  // the News or Links page, whichever the user had open last
};
