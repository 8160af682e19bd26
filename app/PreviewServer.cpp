/*
 * Holds one page in memory and answers GET and HEAD for its path, and 404 to other requests.
 * Listen comes before Set, which needs the port for the address; Set replaces path, page and type
 * together, and Answer reads them once a request's head is complete. A connection carries one
 * request, whose progress is kept in the socket's properties "head" and "answered".
 */
#include "PreviewServer.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qsizetype kLongestRequest = 16 * 1024;  // a request's head; a longer one is no browser's
constexpr int kClientWaitMs = 10000;              // a client that sends nothing for this long is let go

}  // namespace

PreviewServer::PreviewServer(QObject* parent) : QObject(parent) {
  quint64 random[2] = {QRandomGenerator::system()->generate64(), QRandomGenerator::system()->generate64()};
  Secret_ = QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
  connect(&Server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = Server_.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
      // The time runs from the moment the connection is taken, and a head arriving in pieces does
      // not renew it. A socket already answered is left to finish sending.
      QTimer::singleShot(kClientWaitMs, socket, [socket] {
        if (socket->property("answered").isNull()) socket->abort();
      });
    }
  });
}

bool PreviewServer::Listen(QString& why) {
  if (Server_.isListening()) return true;
  if (Server_.listen(QHostAddress::LocalHost)) return true;
  why = Server_.errorString();
  return false;
}

QUrl PreviewServer::Set(const QString& name, const QByteArray& page, const QByteArray& contentType) {
  // Kept percent-encoded because Answer compares it byte for byte with the path requested: "my
  // page.html" is served as my%20page.html.
  Path_ = '/' + Secret_ + '/' + QUrl::toPercentEncoding(name.isEmpty() ? QStringLiteral("index.html") : name);
  Page_ = page;
  Type_ = contentType;
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(Server_.serverPort()) + QString::fromLatin1(Path_));
}

bool PreviewServer::Serves(const QUrl& url) const {
  return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") &&
         url.port() == Server_.serverPort();
}

void PreviewServer::Answer(QTcpSocket* socket) {
  if (!socket->property("answered").isNull()) {
    socket->readAll();
    return;
  }
  QByteArray head = socket->property("head").toByteArray() + socket->read(kLongestRequest);
  // A head may take several reads, so the part so far waits in the property until the blank line
  // comes; 16384 bytes without one end the connection.
  if (!head.contains("\r\n\r\n")) {
    if (head.size() >= kLongestRequest)
      socket->abort();
    else
      socket->setProperty("head", head);
    return;
  }
  socket->setProperty("answered", true);
  const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
  const QByteArray method = request.value(0);
  QByteArray path = request.value(1);
  if (path.contains('?')) path.truncate(path.indexOf('?'));
  const bool found = (method == "GET" || method == "HEAD") && path == Path_;
  const QByteArray& body = found ? Page_ : QByteArray();
  QByteArray reply =
      found ? "HTTP/1.1 200 OK\r\nContent-Type: " + Type_ + "\r\n" : QByteArray("HTTP/1.1 404 Not Found\r\n");
  reply +=
      "Content-Length: " + QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  socket->write(reply);
  // HEAD gets the page's length without its bytes. The disconnect below still sends what is queued
  // before it closes, and the socket is then deleted.
  if (method != "HEAD") socket->write(body);
  socket->disconnectFromHost();
}
