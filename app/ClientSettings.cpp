/*
 * Copies settings from the configuration to the FTP client, with defaults for unusable numbers.
 */
#include "ClientSettings.h"

#include <cstdint>

#include "FtpClient.h"
#include "lxDBSour.h"
#include "lxField.h"

namespace {

constexpr int kDefaultTimeout = 60;
constexpr int kDefaultMaxPageSize = 256;  // megabytes

// A missing, damaged or non-positive value gives the default.
int PositiveSetting(const TlxDBSource& config, std::string_view name, int fallback) {
  std::int32_t value = 0;
  return TlxTextToInteger(config.GetValueAt(1, name), value) && value > 0 ? value : fallback;
}

}  // namespace

void ApplyClientSettings(FtpClient& client, const TlxDBSource& config, const QString& folder,
                         const std::function<std::string()>& passphrase) {
  client.TrustFolder = folder;
  client.KeepPendingUploadsIn(folder);
  // Cleared first, so that a passphrase from an earlier call does not stay when no key file is set
  // now.
  client.KeyPassphrase.clear();
  if (!config.GetValueAt(1, "KeyFile").empty()) client.KeyPassphrase = passphrase();
  client.Timeout = PositiveSetting(config, "FTPTimeout", kDefaultTimeout);
  // Megabytes become bytes: 256 << 20 is 268435456. Widened before the shift, since 2048 << 20
  // would already overflow an int.
  client.MaxPageSize = qint64(PositiveSetting(config, "MaxPageSize", kDefaultMaxPageSize)) << 20;
}
