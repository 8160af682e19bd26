// The page under edit served to the preview's engine as a web server serves a page: on 127.0.0.1
// only, under a path of random digits that no other program can guess, and nothing else. The
// engine reads a page so as fast as a visitor's browser reads it from the site, where a page
// handed over by a scheme of the pane's own took it several times as long.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

class PreviewServer : public QObject {
  Q_OBJECT
 public:
  explicit PreviewServer(QObject* parent = nullptr);

  // Starts listening; false with why when no port is to be had.
  bool Listen(QString& why);
  // Serves the page under its file name, with that content type, until the next page; its address.
  QUrl Set(const QString& name, const QByteArray& page, const QByteArray& contentType);
  // Whether the address is this server's.
  bool Serves(const QUrl& url) const;

 private:
  void Answer(QTcpSocket* socket);

  QTcpServer Server_;
  QByteArray Secret_;  // the first step of every path served
  QByteArray Path_;
  QByteArray Page_;
  QByteArray Type_;
};
