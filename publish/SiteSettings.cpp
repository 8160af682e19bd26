#include "SiteSettings.h"

#include "FtpClient.h"
#include "TextFunctions.h"

std::string Setting(const TlxDBSource& config, std::string_view name) { return config.GetValueAt(1, name); }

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
}

void SetServerFile(FtpClient& client, const PagePath& path) {
  client.HostFileName = path.File;
  client.HostDirName = path.Directory;
}

QString FailureSentence(const QString& step, const QString& reason) {
  QString sentence = step.startsWith(QLatin1String("- ")) ? step.mid(2) : step;
  if (!reason.isEmpty()) sentence += QStringLiteral(": ") + reason;
  return sentence;
}
