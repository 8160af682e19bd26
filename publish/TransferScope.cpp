/*
 * Brackets one server command: the constructor locks the window and resumes the client, and the
 * first End, at the latest the destructor's, unlocks it.
 */
#include "TransferScope.h"

#include "FtpClient.h"
#include "PublishWindow.h"

TransferScope::TransferScope(PublishWindow& window, FtpClient& client) : Window_(window), Client_(client) {
  Window_.BeginTransfer();
  Client_.Resume();
}

void TransferScope::End() {
  if (Ended_) return;
  Ended_ = true;
  Window_.EndTransfer();
}

void TransferScope::Abort() {
  Client_.Abort();
  End();
}

void TransferScope::Cancelled(const QString& sentence) {
  Abort();
  Window_.AddLog(QStringLiteral("- cancelled by the user"));
  Window_.ReportCancelled(sentence);
}

void TransferScope::Failed(const QString& line, const QString& sentence) {
  Client_.Abort();
  Window_.AddLog(line);
  Window_.ReportFailure(sentence);
  if (HideWait_) Window_.HideWait();
  End();
}

// The sentence is built from the client's state before the other Failed aborts the client.
void TransferScope::Failed(const QString& line, FailedStep step, const QString& page) {
  Failed(line, FailureText(ClientFailure(step, page, Client_)));
}

bool TransferScope::Step(bool done, const QString& line, FailedStep step, const QString& page) {
  if (done) return true;
  // Stopped has already ended the command as cancelled when it returns true, so an interrupt is
  // not reported as a failure too.
  if (!Stopped()) Failed(line, step, page);
  return false;
}

bool TransferScope::Stopped() {
  if (!Client_.Interrupted()) return false;
  Cancel();
  return true;
}

void TransferScope::Cancel() {
  // A handler set by OnCancel runs in place of Abort, so dropping the connection is then up to it.
  if (Cancel_)
    Cancel_();
  else
    Abort();
}
