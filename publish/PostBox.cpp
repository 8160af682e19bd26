#include "PostBox.h"

#include <utility>

#include <QPointer>

void PostBox::Post(std::function<void()> call) {
  bool ask = false;
  {
    std::lock_guard<std::mutex> lock(Mutex_);
    Calls_.push_back(std::move(call));
    ask = !std::exchange(Asked_, true);
  }
  // Asked by name: the event is made inside Qt, and every call crosses over under the box's own lock.
  if (ask) QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

// One call at a time: a call that waits in an event loop of its own lets the next ones run there,
// still in their order, and a call that ends the box's owner ends the delivery.
void PostBox::Deliver() {
  const QPointer<PostBox> alive(this);
  while (alive) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(Mutex_);
      if (Calls_.empty()) {
        Asked_ = false;
        return;
      }
      call = std::move(Calls_.front());
      Calls_.pop_front();
    }
    call();
  }
}
