// What the publishing cycles need of the main window: the transfer lock, the menus, the log,
// the password prompt and the wait window with its progress. The main window implements it; tests fake it.
#pragma once

#include <QString>

struct PeerIdentity;

class PublishWindow {
 public:
  virtual ~PublishWindow() = default;

  virtual void BeginTransfer() = 0;
  virtual void EndTransfer() = 0;
  virtual void UpdateMenus() = 0;
  // Appends a line to the log and selects it.
  virtual void AddLog(const QString& line) = 0;
  // Asks for the server password; false when the user cancelled.
  virtual bool AskPassword(QString& password) = 0;
  virtual void ShowWait() = 0;
  virtual void HideWait() = 0;
  // A command failed: one sentence that says what and why, shown until the next command.
  virtual void ReportFailure(const QString& sentence) = 0;
  // What the wait window names as being transferred: the page, in the links cycles with its place.
  virtual void ShowTransfer(const QString& what) = 0;
  // The user cancelled the command, which is no failure: one sentence on what became of it.
  virtual void ReportCancelled(const QString& sentence) = 0;
  // The server's certificate or host key was refused: shows the user what it is and why, and
  // whether it may be trusted. True when the user chose to trust it; a window that cannot ask
  // trusts nothing.
  virtual bool AskTrust(const PeerIdentity& identity) {
    (void)identity;
    return false;
  }
};
