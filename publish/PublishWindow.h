// What the publishing cycles need of the main window: the transfer lock, the menus, the log,
// the password prompt and the wait window with its progress. The main window implements it; tests fake it.
#pragma once

#include <QString>

struct PeerIdentity;

// An item changed both by the user and on the server, as the user is shown it.
struct ConflictVersions {
  QString Page;    // the page's file name
  QString Item;    // "news item" or "link"
  QString Mine;    // the user's version; empty when the user deleted the item
  QString Theirs;  // the server's; empty when it was deleted there
  int Number = 1;  // this conflict's place among Count
  int Count = 1;
  bool Restoring = false;  // unposted changes of an earlier run are being restored, not posted
};
// KeepBoth: the item holds both versions, mine first, where both sides changed it.
enum class ConflictChoice { KeepMine, KeepTheirs, KeepBoth, Cancel };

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
  // The command ended well: one plain sentence on what it did, shown until the next command.
  virtual void ReportDone(const QString& sentence) { (void)sentence; }
  // The server's certificate or host key was refused: shows the user what it is and why, and
  // whether it may be trusted. True when the user chose to trust it; a window that cannot ask
  // trusts nothing.
  virtual bool AskTrust(const PeerIdentity& identity) {
    (void)identity;
    return false;
  }

  // What the drafts and the check before a post ask and tell the user.
  // A Yes/No question; a window that cannot ask answers No.
  virtual bool Ask(const QString& question) {
    (void)question;
    return false;
  }
  // Something the user must know before the command goes on.
  virtual void Tell(const QString& text) { (void)text; }
  // Whether unposted changes reach the disk as drafts: a sentence on why they no longer do, or on
  // their doing so again. Told once at each change, where the user looks.
  virtual void ShowDraftsState(const QString& sentence, bool failing) {
    (void)sentence;
    (void)failing;
  }
  // Which version of an item changed on both sides is kept, or Cancel for the whole command; a
  // window that cannot ask cancels, so that nothing is overwritten.
  virtual ConflictChoice ResolveConflict(const ConflictVersions& versions) {
    (void)versions;
    return ConflictChoice::Cancel;
  }
};
