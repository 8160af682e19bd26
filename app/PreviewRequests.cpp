/*
 * Sorts each request the engine is about to make by scheme and host: schemes outside the listed
 * ones pass, then hosts that are not local, then the pane's own server and the site's own host;
 * the rest is blocked and announced.
 */
#include "PreviewRequests.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QWebEngineUrlRequestInfo>

bool LocalRequestGuard::IsLocal(const QString& host) {
  const QString name = host.toLower();
  if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"))) return true;
  QHostAddress address;
  if (!address.setAddress(name.startsWith(QLatin1Char('[')) ? name.mid(1, name.size() - 2) : name)) return false;
  bool mapped = false;
  const QHostAddress v4(address.toIPv4Address(&mapped));
  if (mapped) address = v4;
  if (address.isLoopback() || address.isLinkLocal() || address.isNull()) return true;
  static const char* const kLocal[] = {"0.0.0.0/8",     "10.0.0.0/8",     "100.64.0.0/10",
                                       "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16",
                                       "::/128",        "fc00::/7",       "fe80::/10"};
  for (const char* subnet : kLocal)
    if (address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(subnet)))) return true;
  return false;
}

void LocalRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QUrl url = info.requestUrl();
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ws") &&
      scheme != QLatin1String("wss") && scheme != QLatin1String("ftp"))
    return;
  if (!IsLocal(url.host()) || (Own && Own(url))) return;
  const QUrl site(SiteUrl ? SiteUrl().trimmed() : QString(), QUrl::TolerantMode);
  if (!site.host().isEmpty() && site.host().compare(url.host(), Qt::CaseInsensitive) == 0) return;
  info.block(true);
  // Queued, so the signal leaves from the thread this object lives in; the lambda carries its own
  // copy of the address because it runs after this call.
  QMetaObject::invokeMethod(
      this, [this, url] { emit Blocked(url); }, Qt::QueuedConnection);
}
