#include "PostBox.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>

namespace {

// A wake that cannot be added means one is pending already: the counter is full.
void Ring(int wake) {
  const std::uint64_t one = 1;
  if (::write(wake, &one, sizeof one) < 0) return;
}

void Quieten(int wake) {
  std::uint64_t count = 0;
  if (::read(wake, &count, sizeof count) < 0) return;  // woken by a wake already taken
}

}  // namespace

PostBox::PostBox(QObject* owner) : QObject(owner), Wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (Wake_ < 0) throw std::runtime_error("no event descriptor for handing work between threads");
  Woken_ = new QSocketNotifier(Wake_, QSocketNotifier::Read, this);
  connect(Woken_, &QSocketNotifier::activated, this, &PostBox::Deliver);
}

PostBox::~PostBox() {
  delete Woken_;
  ::close(Wake_);
}

void PostBox::Post(std::function<void()> call) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(Mutex_);
    Calls_.push_back(std::move(call));
    wake = !std::exchange(Asked_, true);
  }
  if (wake) Ring(Wake_);
}

// One call at a time, in order. While calls remain, a wake stays armed, so that a call that waits
// in an event loop of its own lets the next ones run there; a call that ends the box's owner ends
// the delivery.
void PostBox::Deliver() {
  Quieten(Wake_);
  const QPointer<PostBox> alive(this);
  while (alive) {
    std::function<void()> call;
    bool more = false;
    {
      std::lock_guard<std::mutex> lock(Mutex_);
      if (Calls_.empty()) {
        Asked_ = false;
        return;
      }
      call = std::move(Calls_.front());
      Calls_.pop_front();
      more = !Calls_.empty();
      if (!more) Asked_ = false;
    }
    if (more) Ring(Wake_);
    call();
  }
}
