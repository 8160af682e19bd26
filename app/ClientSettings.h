// How the configuration's settings reach the FTP client when it is read: the folder of the
// known hosts and of uploads left behind, the key's passphrase, the time-out and the largest page.
#pragma once

#include <functional>
#include <string>

#include <QString>

class FtpClient;
class TlxDBSource;

// folder: the configuration's own; passphrase is asked only when a key file is set.
void ApplyClientSettings(FtpClient& client, const TlxDBSource& config, const QString& folder,
                         const std::function<std::string()>& passphrase);
