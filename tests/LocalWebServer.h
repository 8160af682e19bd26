// A web server on 127.0.0.1 for the preview's tests and benchmarks: it serves a folder as a site's
// server does (no charset with a page) and writes every request's headers to a log.
#pragma once

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// A web server on 127.0.0.1 serving a folder, that writes every request's headers to a log.
inline constexpr const char* kWebServer = R"(
import http.server, sys
port, root, log = int(sys.argv[1]), sys.argv[2], sys.argv[3]
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k): super().__init__(*a, directory=root, **k)
    def log_message(self, *a): pass
    def do_GET(self):
        with open(log, 'a') as f: f.write(self.requestline + '\n' + str(self.headers) + '\n')
        super().do_GET()
http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler).serve_forever()
)";

class WebServer {
 public:
  bool Start(const QString& root) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return false;
    Port = probe.serverPort();
    probe.close();
    Log = Dir.filePath(QStringLiteral("requests.log"));
    Process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"), QLatin1String(kWebServer), QString::number(Port), root, Log});
    return QTest::qWaitFor(
        [this] {
          QTcpSocket socket;
          socket.connectToHost(QHostAddress::LocalHost, Port);
          return socket.waitForConnected(100);
        },
        10000);
  }
  ~WebServer() {
    Process.kill();
    Process.waitForFinished();
  }
  QByteArray Requests() const {
    QFile file(Log);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(Port); }

  QTemporaryDir Dir;
  QProcess Process;
  QString Log;
  quint16 Port = 0;
};
