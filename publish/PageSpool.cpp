/*
 * Batches dialogue lines under a lock, and writes a growing byte buffer to a file from a
 * background thread. Append adds bytes and wakes Drain, which writes whatever has gathered since
 * its last write. Both work under one mutex, which Drain lets go during the write, and Finish ends
 * the thread.
 */
#include "PageSpool.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <QIODevice>

#include "PageText.h"

bool DialogueLines::Add(QByteArray line) {
  std::lock_guard<std::mutex> lock(Mutex_);
  Lines_.push_back(std::move(line));
  return Lines_.size() == 1;
}

std::vector<QByteArray> DialogueLines::TakeAll() {
  std::lock_guard<std::mutex> lock(Mutex_);
  return std::exchange(Lines_, {});
}

bool PageSpool::Start() {
  try {
    Thread_ = std::thread([this] { Drain(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool PageSpool::Append(const char* data, qsizetype count, qint64 expected, int& failure) {
  std::unique_lock<std::mutex> lock(Mutex_);
  if (Failed_) {
    failure = Failure_;
    return false;
  }
  // Growing the buffer may move it while Drain still reads it without the lock, so this waits for
  // that write to end; an append that fits only touches bytes past those being written.
  if (Bytes_.size() + count >= Bytes_.capacity()) {
    Changed_.wait(lock, [this] { return !Writing_; });
    if (Bytes_.isEmpty() && expected > 0) ReservePage(Bytes_, expected);
  }
  Bytes_.append(data, count);
  Changed_.notify_all();
  return true;
}

bool PageSpool::Finish(bool all, int* failure) {
  {
    const std::lock_guard<std::mutex> lock(Mutex_);
    Done_ = true;
    Dropped_ = !all;
    Changed_.notify_all();
  }
  if (Thread_.joinable()) Thread_.join();
  if (failure) *failure = Failure_;
  return !Failed_;
}

void PageSpool::Drain() {
  std::unique_lock<std::mutex> lock(Mutex_);
  for (;;) {
    Changed_.wait(lock, [this] { return Done_ || Written_ < Bytes_.size(); });
    if (Dropped_ || Written_ == Bytes_.size()) return;
    const char* from = Bytes_.constData() + Written_;
    const qsizetype count = Bytes_.size() - Written_;
    Writing_ = true;
    lock.unlock();
    const qint64 wrote = File_.write(from, count);
    // Taken before locking again, which could change errno.
    const int error = errno;
    lock.lock();
    Writing_ = false;
    Changed_.notify_all();
    if (wrote != count) {
      Failed_ = true;
      Failure_ = error;
      return;
    }
    Written_ += count;
  }
}
