/*
 * Each part runs on its own thread, and a failure waits under the mutex until Join has joined
 * every helper.
 */
#include "WorkCrew.h"

#include <system_error>
#include <utility>

WorkCrew::~WorkCrew() { JoinAll(); }

bool WorkCrew::Start(std::function<void()> part) {
  try {
    Helpers_.emplace_back([this, part = std::move(part)] {
      try {
        part();
      } catch (...) {
        // Left uncaught, it would end the program through std::terminate.
        const std::lock_guard<std::mutex> lock(Mutex_);
        if (!Failure_) Failure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void WorkCrew::Join() {
  JoinAll();
  std::exception_ptr failure;
  {
    const std::lock_guard<std::mutex> lock(Mutex_);
    // Emptied as it is taken, so a later Join does not rethrow it.
    failure = std::exchange(Failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

void WorkCrew::JoinAll() {
  for (std::thread& helper : Helpers_)
    if (helper.joinable()) helper.join();
  Helpers_.clear();
}
