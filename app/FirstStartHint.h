// On a first start the news editor is empty and Connect is greyed: the hint says there what to
// do first, with a button that opens Properties.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include <QFrame>

class QAction;
class QLabel;
class QPushButton;
class TlxDBSource;

// A site is set up when the configuration names a host and a news page (a path that ends in a
// file name): only then has Connect somewhere to go.
bool SiteSetUp(const TlxDBSource& config);

class FirstStartHint : public QFrame {
  Q_OBJECT
 public:
  // Stands over whichever of the editors (children of one page) is shown, while wanted() holds;
  // the button triggers properties and is enabled while it is.
  FirstStartHint(std::initializer_list<QWidget*> editors, QAction* properties, std::function<bool()> wanted);

  // Shows or hides the hint as wanted() now says.
  void Refresh();

  QLabel* labHint;
  QLabel* labDetail;
  QPushButton* btProperties;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Place();

  std::vector<QWidget*> Editors_;
  std::function<bool()> Wanted_;
};
