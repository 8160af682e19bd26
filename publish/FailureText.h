// The one sentence the window shows when a command fails: the page, what went wrong in plain
// words, the server's or the system's own words in brackets, and what the user can do about it.
// The log keeps the program's steps and the server's dialogue as they are.
#pragma once

#include <QString>

class FtpClient;

// Why a step failed, as far as the program can tell.
enum class FailureCause {
  Unknown,         // nothing more is known than the words
  Setting,         // a setting cannot be used: nothing was sent
  Unreachable,     // no connection to the host could be made
  LoginRefused,    // the server refused the user name or the password
  NoTls,           // the server offers no TLS
  SecureFailed,    // the TLS or SSH handshake did not succeed
  NotTrusted,      // the server's certificate or host key was not accepted
  TimedOut,        // nothing moved for the time-out
  Refused,         // the server answered with an error
  NotFound,        // the server has no such file
  ServerFull,      // the server has no room for the file
  ConnectionLost,  // the connection broke off
  LocalFile,       // a file on this computer could not be read or written
  TooLarge,        // the page is larger than a page may be
  Incomplete,      // fewer bytes arrived, or were stored, than the page holds
  NotEditable,     // the page lacks a marker, or a post would change what it shows
};

// The step of a command that failed.
enum class FailedStep {
  Connect,   // connecting and logging in
  Download,  // fetching the page
  Check,     // reading the page before a post, to see that it is unchanged
  Upload,    // storing the page
  Quit,      // ending the session after the page went up
  Save,      // writing the page to upload on this computer
  Version,   // reading a version from the page history
};

struct StepFailure {
  FailedStep Step = FailedStep::Connect;
  QString Page;  // the page's file name
  FailureCause Cause = FailureCause::Unknown;
  int Code = 0;   // the server's reply code, 0 where it gave none
  QString Words;  // the server's or the system's own words, shown in brackets
};

QString FailureText(const StepFailure& failure);

// The client's last failure in that step of the page.
StepFailure ClientFailure(FailedStep step, const QString& page, const FtpClient& client);
// A file on this computer, or a page that cannot be edited: no server was asked.
StepFailure LocalFailure(FailedStep step, const QString& page, FailureCause cause, const QString& words);
