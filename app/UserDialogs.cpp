/*
 * Answers the main window's questions with real modal dialogs: Qt's standard boxes for plain
 * questions, messages, the password and file names, and the program's own dialogs for trust and
 * conflicts. Each call builds its dialog, waits for the user and keeps nothing afterwards.
 */
#include "UserDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "ConflictDialog.h"
#include "TrustDialog.h"

bool QtDialogs::Question(QWidget* parent, const QString& caption, const QString& text) {
  // Escape gives No here, so only a deliberate Yes returns true.
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::Warning(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox::warning(parent, caption, text);
}

void QtDialogs::Information(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox::information(parent, caption, text);
}

bool QtDialogs::Password(QWidget* parent, QString& password) {
  bool ok = false;
  // Assigned on Cancel too, when getText returns an empty string: go by the result, not by the
  // text.
  password = QInputDialog::getText(parent, QObject::tr("Please insert password for webserver."),
                                   QObject::tr("Password"), QLineEdit::Password, QString(), &ok);
  return ok;
}

bool QtDialogs::Trust(QWidget* parent, const PeerIdentity& identity, const QString& knownHostsFile) {
  return TrustDialog(identity, knownHostsFile, parent).Ask();
}

QString QtDialogs::SaveFileName(QWidget* parent, const QString& caption, const QString& suggested) {
  return QFileDialog::getSaveFileName(parent, caption, suggested);
}

ConflictChoice QtDialogs::Conflict(QWidget* parent, const ConflictVersions& versions) {
  return ConflictDialog(versions, parent).Ask();
}
