/*
 * Turns a failed step into one sentence for the user: what went wrong, the server's or system's
 * words in brackets, and what to do next. ClientFailure and LocalFailure pack the failure into a
 * StepFailure, and FailureText turns that into text. On the way, the cause is first sharpened from
 * the reply code and the step, then the cause and often the step pick the wording. Combinations
 * without a wording of their own end in a general "... failed" sentence. Nothing is kept between
 * calls.
 */
#include "FailureText.h"

#include <cerrno>
#include <cstring>

#include "FtpClient.h"

namespace {

// What the step was doing with the page, to go after "while".
QString Doing(FailedStep step, const QString& page) {
  // Each phrase starts with a lower-case verb, because it follows "while" in some sentences and is
  // capitalised to open the general one.
  switch (step) {
    case FailedStep::Connect:
      return QStringLiteral("connecting for %1").arg(page);
    case FailedStep::Download:
      return QStringLiteral("downloading %1").arg(page);
    case FailedStep::Check:
      return QStringLiteral("checking %1 on the server before the post").arg(page);
    case FailedStep::Upload:
      return QStringLiteral("storing %1").arg(page);
    case FailedStep::Quit:
      return QStringLiteral("ending the session after %1 was stored").arg(page);
    case FailedStep::Save:
      return QStringLiteral("writing %1 for the upload").arg(page);
    case FailedStep::Version:
      return QStringLiteral("reading the version of %1 from the history").arg(page);
  }
  // Reached only by a value outside the enumerators; the bare page name still gives the caller
  // text to work with.
  return page;
}

// A reply code that says the server may never keep the file, or has no room for it now.
bool NoRoom(int code) { return code == 452 || code == 552; }

// The cause the words and the step tell more precisely than the client could.
FailureCause Refined(const StepFailure& failure) {
  // Only the broad Refused is open to a closer reading; any other cause the client or caller set
  // is kept, whatever the reply code.
  if (failure.Cause != FailureCause::Refused) return failure.Cause;
  // A 550 means a missing file only where the page is being read. At Upload the same code stays
  // Refused, so the user is told to check write permission instead.
  if (failure.Code == 550 && (failure.Step == FailedStep::Download || failure.Step == FailedStep::Check))
    return FailureCause::NotFound;
  if (NoRoom(failure.Code) && failure.Step == FailedStep::Upload) return FailureCause::ServerFull;
  // Holds for every step, so a 530 that comes after Connect also sends the user to the user name
  // and password.
  if (failure.Code == 530) return FailureCause::LoginRefused;
  return FailureCause::Refused;
}

// Recognises a full disk by the system's own message text in the current locale, so it works only
// while the words carry that message unaltered.
bool DiskFull(const QString& words) { return words.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))); }

}  // namespace

QString FailureText(const StepFailure& failure) {
  const QString page = failure.Page.isEmpty() ? QStringLiteral("the page") : failure.Page;
  // The closing full stops go because the sentence adds its own after the bracket: "No such file."
  // becomes " (No such file)". Words that are empty or only dots leave no bracket at all.
  QString words = failure.Words.trimmed();
  while (words.endsWith(QLatin1Char('.'))) words.chop(1);
  const QString said = words.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(words);
  const QString doing = Doing(failure.Step, page);
  // The words are joined on, not passed through a later arg(), so a "%1" in a server's reply is
  // shown as it is.
  const auto sentence = [&said](const QString& what, const QString& todo) {
    return what + said + QStringLiteral(". ") + todo;
  };
  const QString properties = QStringLiteral("Web \u203A Properties");

  // The page went up; only the goodbye went wrong.
  if (failure.Step == FailedStep::Quit)
    return sentence(QStringLiteral("%1 was stored, but the server did not end the session cleanly").arg(page),
                    QStringLiteral("Disconnect and connect again to go on from what the server holds."));
  // The Quit step has already returned, so no case below has to allow for a page that was in fact
  // stored.
  switch (Refined(failure)) {
    case FailureCause::Setting:
      return sentence(QStringLiteral("The settings cannot be used for %1, so nothing was sent").arg(page),
                      QStringLiteral("Correct them in %1.").arg(properties));
    case FailureCause::Unreachable:
      return sentence(
          QStringLiteral("The server could not be reached for %1").arg(page),
          QStringLiteral("Check the host name and port in %1, and that this computer is online.").arg(properties));
    case FailureCause::LoginRefused:
      return sentence(QStringLiteral("The server refused the login for %1").arg(page),
                      QStringLiteral("Check the user name and the password in %1.").arg(properties));
    case FailureCause::NoTls:
      return sentence(
          QStringLiteral("The server offers no secure connection, so nothing was sent for %1").arg(page),
          QStringLiteral("Ask the server's host to turn TLS on, or choose the protocol the server speaks in %1.")
              .arg(properties));
    case FailureCause::SecureFailed:
      return sentence(QStringLiteral("No secure connection to the server could be made for %1").arg(page),
                      QStringLiteral("Check that the protocol in %1 is the one the server speaks.").arg(properties));
    case FailureCause::NotTrusted:
      return sentence(QStringLiteral("The server's identity was not accepted, so nothing was sent for %1").arg(page),
                      QStringLiteral("Connect again, and trust it only if its fingerprint is your server's."));
    case FailureCause::TimedOut:
      return sentence(QStringLiteral("The server stopped answering while %1").arg(doing),
                      QStringLiteral("Try again later, or raise the FTP time-out in %1.").arg(properties));
    case FailureCause::ConnectionLost:
      return sentence(QStringLiteral("The connection to the server broke off while %1").arg(doing),
                      QStringLiteral("Try again; the log shows how far it got."));
    case FailureCause::NotFound:
      if (failure.Step == FailedStep::Check)
        return sentence(QStringLiteral("%1 could not be found on the server to check that it is unchanged").arg(page),
                        QStringLiteral("Check that it is still there; File \u203A History can put a version back."));
      // Needs a NotFound set by the client itself, since Refined never makes one from an Upload.
      if (failure.Step == FailedStep::Upload)
        return sentence(QStringLiteral("The folder of %1 was not found on the server").arg(page),
                        QStringLiteral("Check the page's path in %1.").arg(properties));
      return sentence(QStringLiteral("%1 was not found on the server").arg(page),
                      QStringLiteral("Check the page's path in %1.").arg(properties));
    case FailureCause::ServerFull:
      return sentence(QStringLiteral("The server has no room to store %1").arg(page),
                      QStringLiteral("Free some space on the server, or ask its host for more."));
    case FailureCause::Refused:
      // An Upload refused with 550 lands here; 452 and 552 have already become ServerFull, and 530
      // LoginRefused.
      if (failure.Step == FailedStep::Upload)
        return sentence(QStringLiteral("The server refused to store %1").arg(page),
                        QStringLiteral("Check that the user may write in that folder."));
      if (failure.Step == FailedStep::Download || failure.Step == FailedStep::Check)
        return sentence(QStringLiteral("The server refused to send %1").arg(page),
                        QStringLiteral("Check that the user may read that page."));
      if (failure.Step == FailedStep::Connect)
        return sentence(QStringLiteral("The server turned the connection away for %1").arg(page),
                        QStringLiteral("Try again later; the log shows the server's answer."));
      // Save and Version have no wording for a refusal and go on to the general sentence after the
      // switch.
      break;
    case FailureCause::LocalFile:
      // Tested before the step, so a full disk is named as such whichever step met it.
      if (DiskFull(words))
        return sentence(QStringLiteral("The disk of this computer has no room for %1").arg(page),
                        QStringLiteral("Free some space on it, then try again."));
      if (failure.Step == FailedStep::Version)
        return sentence(
            QStringLiteral("The version of %1 could not be read from the history").arg(page),
            QStringLiteral("Choose another version, or check the history folder beside the configuration."));
      // Both values go into one arg() call, so a "%2" within the page name is not taken for the
      // second place.
      return sentence(QStringLiteral("%1 could not be kept on this computer while %2").arg(page, doing),
                      QStringLiteral("Check that the configuration folder can be written, then try again."));
    case FailureCause::TooLarge:
      return sentence(
          QStringLiteral("%1 is larger than a page may be").arg(page),
          QStringLiteral("Check that the page's path in %1 names the page and not another file.").arg(properties));
    case FailureCause::Incomplete:
      if (failure.Step == FailedStep::Upload)
        return sentence(QStringLiteral("%1 was not stored whole on the server").arg(page),
                        QStringLiteral("Try again, and check that the server has room."));
      return sentence(QStringLiteral("%1 did not arrive whole").arg(page),
                      QStringLiteral("Try again; the connection may have broken off."));
    case FailureCause::NotEditable:
      return sentence(QStringLiteral("%1 cannot be edited").arg(page),
                      QStringLiteral("Correct the page on the server, or put a good version back with File \u203A "
                                     "History, then connect again."));
    case FailureCause::Unknown:
      break;
  }
  QString what = doing;
  // The text is never empty here, as a missing page name was replaced above, so there is a first
  // letter to raise: "storing index.html" gives "Storing index.html failed".
  what[0] = what[0].toUpper();
  return sentence(what + QStringLiteral(" failed"), QStringLiteral("Try again; the log shows the server's dialogue."));
}

// Copies what the client holds at this moment, so call it before the client's next command:
// Connect, Get, Quit and others start by clearing the last failure.
StepFailure ClientFailure(FailedStep step, const QString& page, const FtpClient& client) {
  return {step, page, client.LastCause(), client.LastReplyCode(), client.LastWords()};
}

// The code 0 matches none of the reply codes Refined looks for, so the cause given here is the one
// the sentence is chosen by.
StepFailure LocalFailure(FailedStep step, const QString& page, FailureCause cause, const QString& words) {
  return {step, page, cause, 0, words};
}
