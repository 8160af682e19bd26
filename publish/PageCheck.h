// The check before a page goes up: is the page on the server still the one this program last
// downloaded or uploaded?
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "Draft.h"
#include "FtpClient.h"

// Whether the page the client names on its connected server is still `base`: by its size and time
// where the server reports them, else downloaded (into scratchFile and bytes) and compared by hash.
enum class ServerPage { Unchanged, Changed, Failed };
ServerPage CheckPageOnServer(FtpClient& client, const PageIdentity& base, const QString& scratchFile,
                             QByteArray& bytes);

// The time of change to keep with a page downloaded at `started` (by this machine's clock): the
// server's, when a later change is sure to show in it; else none, and the check compares bytes.
// MDTM counts whole seconds, so a page whose second had not ended when it was downloaded can
// change again within that second at the same size, unseen (what Git calls a racy entry). No FTP
// command tells the server's clock, so ours stands in for it, with room for the server's running
// behind: only a page whose second ended kClockSlackSeconds before the download is trusted.
QByteArray StampToTrust(const FtpClient::FileStamp& stamp, qint64 downloadedSize, const QDateTime& started);
constexpr int kClockSlackSeconds = 60;
