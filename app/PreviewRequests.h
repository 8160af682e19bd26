// What the preview's pages may reach: nothing on this computer or its own network (loopback,
// private and link-local addresses, "localhost"), so that a page someone changed on the server
// cannot drive a local service through the preview; the site's own host is the one exception.
#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

class LocalRequestGuard : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  explicit LocalRequestGuard(QObject* parent = nullptr) : QWebEngineUrlRequestInterceptor(parent) {}

  // The site's web address: its host may be local (a test server, an intranet site).
  std::function<QString()> SiteUrl;
  // Whether the address is the pane's own, which hands the engine the page.
  std::function<bool(const QUrl&)> Own;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
  // Whether the host names this computer or an address of a local network.
  static bool IsLocal(const QString& host);

 signals:
  // A request was refused; told on the window's thread.
  void Blocked(const QUrl& url);
};
