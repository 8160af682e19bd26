// The modal questions and messages of the main window, behind one interface so that tests can
// answer them.
#pragma once

#include <QString>

#include "PublishWindow.h"

class QWidget;
struct PeerIdentity;

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // A Yes/No question; true for Yes.
  virtual bool Question(QWidget* parent, const QString& caption, const QString& text) = 0;
  virtual void Warning(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A message under the information icon, for a command that found all well.
  virtual void Information(QWidget* parent, const QString& caption, const QString& text) = 0;
  // The masked password prompt; false on Cancel.
  virtual bool Password(QWidget* parent, QString& password) = 0;
  // Where to save a file: its path, or empty on Cancel.
  virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested) = 0;
  // A server's refused certificate or host key: true when the user chose to trust it.
  virtual bool Trust(QWidget* parent, const PeerIdentity& identity, const QString& knownHostsFile) = 0;
  // An item changed both here and on the server: the version kept, or Cancel; by default Cancel.
  virtual ConflictChoice Conflict(QWidget* parent, const ConflictVersions& versions) {
    (void)parent;
    (void)versions;
    return ConflictChoice::Cancel;
  }
};

class QtDialogs : public UserDialogs {
 public:
  bool Question(QWidget* parent, const QString& caption, const QString& text) override;
  void Warning(QWidget* parent, const QString& caption, const QString& text) override;
  void Information(QWidget* parent, const QString& caption, const QString& text) override;
  bool Password(QWidget* parent, QString& password) override;
  QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested) override;
  bool Trust(QWidget* parent, const PeerIdentity& identity, const QString& knownHostsFile) override;
  ConflictChoice Conflict(QWidget* parent, const ConflictVersions& versions) override;
};
