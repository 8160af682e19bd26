// One running program per configuration folder: the first start holds a lock file in the folder
// and listens for later starts; a later start asks it to show its window, and ends.
//
// A lock that names no running Brevilo (its process is gone or is another program, or the lock
// was cut short by a crash or a disk error) is stale and is taken over; a first program that no
// longer answers is reported, and the later start ends without touching the folder.
#pragma once

#include <memory>

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit TSingleInstance(const QString& configFolder, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // True when this start holds the folder and is listening for later starts.
  bool First() const { return First_; }
  // A later start: asks the first to show its window; false when it does not answer in time.
  bool AskFirstToShow(int waitMs = 3000) const;

 signals:
  // A later start asked for the window.
  void ShowRequested();

 private:
  bool TakeLock();
  void Listen();
  void ServeWaiting();
  void Serve(QLocalSocket* socket);

  QString Name_;  // the socket later starts reach the first one by
  QString LockPath_;
  QLockFile Lock_;
  std::unique_ptr<QLocalServer> Server_;
  QTimer Watch_;  // listens again when the socket was lost
  int Serving_ = 0;
  bool First_ = false;
};
