/*
 * A mutex-guarded queue feeds one lazily started thread, and a single condition variable carries
 * both signals: work or stopping to Serve, idleness to Wait.
 */
#include "SerialWorker.h"

#include <system_error>
#include <utility>

SerialWorker::~SerialWorker() {
  {
    const std::lock_guard<std::mutex> lock(Mutex_);
    Stopping_ = true;
  }
  Changed_.notify_all();
  if (Thread_.joinable()) Thread_.join();
}

bool SerialWorker::Post(std::function<void()> job) {
  if (!Thread_.joinable()) {
    try {
      Thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  {
    const std::lock_guard<std::mutex> lock(Mutex_);
    Jobs_.push_back(std::move(job));
  }
  Changed_.notify_all();
  return true;
}

void SerialWorker::Wait() {
  std::unique_lock<std::mutex> lock(Mutex_);
  // An empty queue is not enough: the last job has left it while still running, so Busy_ must be
  // down too.
  Changed_.wait(lock, [this] { return Jobs_.empty() && !Busy_; });
}

void SerialWorker::Serve() {
  std::unique_lock<std::mutex> lock(Mutex_);
  for (;;) {
    Changed_.wait(lock, [this] { return !Jobs_.empty() || Stopping_; });
    if (Jobs_.empty()) return;  // stopping, with nothing left to run
    std::function<void()> job = std::move(Jobs_.front());
    Jobs_.pop_front();
    Busy_ = true;
    lock.unlock();
    job();
    // Busy_ is still set here, so Wait also outlasts the job's destruction.
    job = nullptr;  // what the job held goes here, on this thread
    lock.lock();
    Busy_ = false;
    Changed_.notify_all();
  }
}
