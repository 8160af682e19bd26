// Puts a version of a page from the history back on the server, through the client's own safe
// upload (a temporary name, a size check, a rename), and keeps the revert as a version of its own.
#pragma once

#include <string>

#include <QString>

#include "PageHistory.h"
#include "lxDBSour.h"

class FtpClient;
class PublishWindow;

// How the history shows a version's time, in its messages and questions.
QString VersionTime(const QDateTime& time);

// workingCopy: the file the version is written to for the upload, removed afterwards. True when
// the version is on the server; a failure or a cancel is logged and reported to the window.
bool RevertPage(PublishWindow& window, FtpClient& client, const TlxDBSource& config, PageHistory& history,
                const QString& workingCopy, const std::string& path, const PageHistory::Version& version);
