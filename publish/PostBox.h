// Calls handed from worker threads to the thread of the box's owner, run there in the order posted
// from its event loop. Post is safe on any thread; the box lives and dies on its owner's thread,
// and calls still waiting when it goes are dropped.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include <QObject>

class PostBox : public QObject {
  Q_OBJECT

 public:
  explicit PostBox(QObject* owner) : QObject(owner) {}
  void Post(std::function<void()> call);

 private:
  Q_INVOKABLE void Deliver();

  std::mutex Mutex_;
  std::deque<std::function<void()>> Calls_;
  bool Asked_ = false;  // a delivery is on its way
};
