// A command's time on the server: the window is locked while it runs, and unlocked at every end of
// it, however early, because the scope unlocks it when it goes.
#pragma once

#include <functional>

#include <QString>

#include "FailureText.h"

class FtpClient;
class PublishWindow;

class TransferScope {
 public:
  // Locks the window and lets the client run again after an earlier command was stopped.
  TransferScope(PublishWindow& window, FtpClient& client);
  ~TransferScope() { End(); }
  TransferScope(const TransferScope&) = delete;
  TransferScope& operator=(const TransferScope&) = delete;

  // Unlocks the window now; the scope's own end then does nothing.
  void End();
  bool Ended() const { return Ended_; }
  // Drops the connection without a word to the server, and unlocks the window.
  void Abort();

  // The user cancelled: the command ends with the log line and the sentence on what became of it.
  void Cancelled(const QString& sentence);
  // A step failed: the command ends with the log line and the sentence on what failed.
  void Failed(const QString& line, const QString& sentence);
  // The same for a step of the client, with its reason.
  void Failed(const QString& line, FailedStep step, const QString& page);

  // What the command does when the user cancels it, as far as it has come; Step calls it.
  void OnCancel(std::function<void()> cancel) { Cancel_ = std::move(cancel); }
  // The wait window goes before the window is unlocked at a failure (as a news post has it).
  void HideWaitOnFailure() { HideWait_ = true; }
  // One step on the server: true when it went well. Else the command ends here: as cancelled when
  // the user stopped it, else as failed, with the client's reason for the page.
  bool Step(bool done, const QString& line, FailedStep step, const QString& page);
  // Whether the user stopped the command; then it ends here, as cancelled.
  bool Stopped();
  // Ends the command as cancelled, as OnCancel says, whether or not the client was stopped.
  void Cancel();

 private:
  PublishWindow& Window_;
  FtpClient& Client_;
  std::function<void()> Cancel_;
  bool HideWait_ = false;
  bool Ended_ = false;
};
