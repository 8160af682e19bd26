/*
 * Hands the configuration's server settings to an FtpClient and opens its connection, with a
 * question to the user when the server's identity is refused. SetServer has to run before
 * ConnectChecked, which works with what the client then holds. Settings are read afresh from row 1
 * at each call, so a changed one reaches the client at the next SetServer.
 */
#include "SiteSettings.h"

#include <optional>

#include "FtpClient.h"
#include "PublishWindow.h"
#include "TextFunctions.h"
#include "TrustStore.h"

std::string Setting(const TlxDBSource& config, std::string_view name) { return config.GetValueAt(1, name); }

// The position of the last slash serves as the offset just past it: "/news/index.html" gives 6, so
// the file is "index.html" and the directory "/news/". A bare "index.html" gets the directory "/".
PagePath SplitPagePath(std::string_view path) {
  const std::size_t slash = static_cast<std::size_t>(LastPos("/", path));
  const std::string_view file = path.substr(slash, 255);
  const std::string_view directory = path.substr(0, path.size() - file.size());
  return {directory.empty() ? std::string(1, '/') : std::string(directory), std::string(file)};
}

void SetServer(FtpClient& client, const TlxDBSource& config) {
  client.HostName = Setting(config, "Host");
  client.UserName = Setting(config, "Username");
  client.PassWord = Setting(config, "Password");
  client.ActiveMode = Setting(config, "ActiveMode") == "TRUE";
  client.KeyFile = QString::fromStdString(Setting(config, "KeyFile"));
  const std::string protocol = Setting(config, "Protocol");
  // Both are reset first, since the client may still hold the protocol or the error of an earlier
  // call.
  client.Transport = FtpClient::Ftp;
  client.SettingError.clear();
  if (protocol.empty()) return;
  if (const std::optional<FtpClient::Protocol> named = FtpClient::ProtocolNamed(protocol)) {
    client.Transport = *named;
    return;
  }
  // Never plain FTP in place of a protocol the user meant to be secure.
  client.SettingError =
      QStringLiteral("the protocol \"%1\" is none of FTP, FTPES, FTPS and SFTP").arg(QString::fromStdString(protocol));
}

bool ConnectChecked(FtpClient& client, const std::function<bool(const PeerIdentity&)>& ask,
                    const std::function<void(const QString&)>& log) {
  if (client.Connect()) return true;
  // Only a refused identity leads to the question; other failures and a stop by the user end here.
  if (!client.PeerRefused() || client.Interrupted() || client.Cancelled()) return false;
  const PeerIdentity peer = client.Peer();
  if (!ask(peer)) return false;
  QString reason;
  // Trust can still refuse after the user agreed, as it does for a changed host key; then no
  // second connection is tried.
  if (!TrustStore(client.TrustFolder).Trust(peer, reason)) {
    log(QStringLiteral("- the trust could not be stored: %1").arg(reason));
    return false;
  }
  log(QStringLiteral("- trusted by the user for %1: %2").arg(peer.Host, peer.Fingerprint));
  return client.Connect();
}

bool ConnectChecked(FtpClient& client, PublishWindow& window) {
  return ConnectChecked(
      client, [&window](const PeerIdentity& peer) { return window.AskTrust(peer); },
      [&window](const QString& line) { window.AddLog(line); });
}

void SetServerFile(FtpClient& client, const PagePath& path) {
  client.HostFileName = path.File;
  client.HostDirName = path.Directory;
}
