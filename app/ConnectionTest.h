// Test connection in the properties dialog: logs in with the settings as they stand, asks after
// the news page and the link index, and makes sure the user may write beside the news page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

class FtpClient;
struct PeerIdentity;

// What a connection test names in its report, taken when it starts.
struct ConnectionTest {
  QString Host, User, Password;
  struct Page {
    QString What;
    std::string Path;
    QString Shown;  // the path as the dialog shows it
  };
  Page Pages[2];  // the news page first: the write check goes into its folder
};

// One line per check, each marked as passed or failed; a note carries no mark.
struct ConnectionReport {
  enum Mark { Passed, Failed, Note };
  struct Line {
    Mark Result;
    QString Text;
  };
  std::vector<Line> Lines;
  bool Stopped = false;  // the dialog went while the test ran: nothing is to be shown

  bool AllPassed() const;
  // The lines as the message shows them, a tick or a cross before each check.
  QString Text() const;
};

// Touches nothing but the client: the dialog may be gone once an operation returns.
ConnectionReport RunConnectionTest(FtpClient& client, const ConnectionTest& test,
                                   const std::function<bool(const PeerIdentity&)>& askTrust);
