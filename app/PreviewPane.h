// The preview pane: the page under edit as a post would write it, shown by a browser engine
// beside the editor. It follows the edits a little behind the keys, never runs the page's scripts
// unless the user allows them for the site, and opens every link in the desktop's browser.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTemporaryDir;
class QVBoxLayout;
class QWebEngineProfile;
class PreviewServer;

// One page as the preview shows it.
struct PreviewPage {
  enum Kind { News, Links };
  Kind What = News;
  QByteArray Bytes;    // what a post would write, byte for byte
  QByteArray Charset;  // the encoding the page declares, as the engine is to read the bytes; empty for none
  QString Path;        // the page's path on the server, "/news/index.html"
  int Item = -1;       // the item (news) or link shown at the top, counted from the top of the page
};

// Before the QApplication: the engine's sandbox cannot run as root, and the pane's own scheme
// must be known to the engine before it starts.
void PreparePreviewEngine();

// The page with <base href> for its folder on the site: siteUrl stands for the server's root.
// Without a usable siteUrl the page is given back as it is.
QByteArray WithSiteBase(const QByteArray& page, const QString& path, const QString& siteUrl);

class PreviewPane : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewPane(QWidget* parent = nullptr);
  ~PreviewPane() override;

  // The page under edit now, or none with the line that says why.
  std::function<std::optional<PreviewPage>(QString& why)> CurrentPage;
  // The site's web address and the key under which the user's choice on scripts is kept.
  std::function<QString()> SiteUrl;
  std::function<QString()> ScriptsAllowedFor;           // the site whose scripts may run, empty for none
  std::function<void(const QString&)> AllowScriptsFor;  // stores that choice
  // Opens a link or a file in the desktop's browser; tests put their own in.
  std::function<void(const QUrl&)> OpenExternally;

  // Something the page is made from changed: the preview follows soon, not at once.
  void Changed();
  // Makes the page at once and shows it.
  void Refresh();
  void btOpenInBrowserClick();

  // The bytes of the page shown last (before its <base href>), and its item.
  const QByteArray& PageBytes() const { return Shown_.Bytes; }
  QWebEngineView* View() const { return View_; }
  // How many pages the engine has finished showing; tests and benchmarks wait on it.
  int Shown() const { return ShownCount_; }
  // Whether the engine shows the latest page and no newer one is due.
  bool Idle() const { return !Loading_ && !Delay_.isActive() && !Pending_; }
  // How many requests to local addresses the pane refused.
  int Blocked() const { return BlockedCount_; }

  QLabel* labNote;  // one line: why nothing or not all is shown
  QCheckBox* cbScripts;
  QPushButton* btOpenInBrowser;

 signals:
  void PageShown();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool StartEngine();
  void ApplyScripts();
  void LoadFinished(bool ok);
  void ScrollToItem();
  void SetNote(const QString& line);

  QVBoxLayout* Layout_;
  QHBoxLayout* Bar_;  // the check box and the button, side by side where the pane is wide enough
  QTimer Delay_;
  QPointer<QWebEngineView> View_;
  QWebEngineProfile* Profile_ = nullptr;
  PreviewServer* Server_;  // hands the page to the engine
  std::unique_ptr<QTemporaryDir> BrowserCopies_;
  PreviewPage Shown_;
  QString EngineProblem_;  // set once the engine cannot run here
  QElapsedTimer LoadStarted_;
  bool Loading_ = false;
  bool Pending_ = false;
  int Serial_ = 0;
  int ShownCount_ = 0;
  int BlockedCount_ = 0;
};
