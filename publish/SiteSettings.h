// The settings the publishing cycles read from the configuration record, and how a page path
// on the server is split for the FTP client.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QString>

#include "lxDBSour.h"

class FtpClient;
class PublishWindow;
struct PeerIdentity;

// A setting of the configuration's record.
std::string Setting(const TlxDBSource& config, std::string_view name);

struct PagePath {
  std::string Directory;  // with its trailing "/"; "/" when the path has none
  std::string File;       // at most 255 characters
};
PagePath SplitPagePath(std::string_view path);

// Gives the client the server, the protocol, the account and the data connection mode.
void SetServer(FtpClient& client, const TlxDBSource& config);
// Connects; a server whose certificate or host key was refused is shown to the user (ask), and
// once trusted (and stored as trusted) connected to again. `log` takes the lines it adds.
bool ConnectChecked(FtpClient& client, const std::function<bool(const PeerIdentity&)>& ask,
                    const std::function<void(const QString&)>& log);
bool ConnectChecked(FtpClient& client, PublishWindow& window);
// Gives the client the file to transfer and the folder part of the path.
void SetServerFile(FtpClient& client, const PagePath& path);
