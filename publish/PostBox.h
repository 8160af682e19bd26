// Calls handed from worker threads to the thread of the box's owner, run there in the order posted
// from its event loop. Post is safe on any thread; the box lives and dies on its owner's thread,
// and calls still waiting when it goes are dropped.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include <QObject>

class QSocketNotifier;

class PostBox : public QObject {
  Q_OBJECT

 public:
  explicit PostBox(QObject* owner);
  ~PostBox() override;
  PostBox(const PostBox&) = delete;
  PostBox& operator=(const PostBox&) = delete;

  void Post(std::function<void()> call);

 private:
  void Deliver();

  // The owner's thread is woken through a file descriptor of its own rather than a posted event,
  // so that nothing made on a worker thread is freed on the owner's: the calls cross under Mutex_.
  int Wake_ = -1;
  QSocketNotifier* Woken_ = nullptr;
  std::mutex Mutex_;
  std::deque<std::function<void()>> Calls_;
  bool Asked_ = false;  // a wake is on its way
};
