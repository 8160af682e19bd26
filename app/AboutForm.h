// The About box and the What's new window, both opened modally from the Help menu.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QTreeWidget;
class TlxButton;
class TlxIcon;
class TlxRichEdit97;

class TfmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TfmAbout(QWidget* parent);

  TlxIcon* Icon;
  QLabel* labName;
  QLabel* labBuild;
  QLabel* labCopyright;
  QLabel* Label2;  // the home page, as a link
  QLabel* labVersion;
  QLabel* labLicense;
  QFrame* Bevel2;
  QTreeWidget* lvVersionInfo;
  QFrame* Bevel1;
  TlxButton* btOK;

 private:
  void FormCreate();
  void ShowVersionInfo();
};

class TfmWhatsNew : public QDialog {
  Q_OBJECT
 public:
  explicit TfmWhatsNew(QWidget* parent);

  QLabel* Label1;
  TlxRichEdit97* lxRichEdit971;
  TlxButton* btOK;
};
