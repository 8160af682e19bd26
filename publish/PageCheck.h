// The check before a page goes up: is the page on the server still the one this program last
// downloaded or uploaded?
#pragma once

#include <QByteArray>
#include <QString>

#include "Draft.h"

class FtpClient;

// Whether the page the client names on its connected server is still `base`: by its size and time
// where the server reports them, else downloaded (into scratchFile and bytes) and compared by hash.
enum class ServerPage { Unchanged, Changed, Failed };
ServerPage CheckPageOnServer(FtpClient& client, const PageIdentity& base, const QString& scratchFile, QByteArray& bytes);
