// One running program per configuration folder: the first start holds a lock file in the folder
// and listens for later starts; a later start asks it to show its window, and ends.
//
// A lock left by a program that crashed is stale (its process is gone) and is taken over; a
// first program that no longer answers is reported, and the later start ends without touching
// the folder.
#pragma once

#include <memory>

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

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
  QString Name_;  // the name later starts reach the first one by
  QLockFile Lock_;
  std::unique_ptr<QLocalServer> Server_;
  bool First_ = false;
};
