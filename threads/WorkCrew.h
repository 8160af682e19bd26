// Helper threads that run the parts of one piece of work side by side with the thread that
// starts them, which goes on with its own part meanwhile. The crew belongs to that thread; Join,
// or the crew's end, waits for every part.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkCrew {
 public:
  WorkCrew() = default;
  ~WorkCrew();  // joins; an exception of a part not taken by Join is dropped
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  // Runs part on a thread of its own; false when no thread can be had, and the part is not run.
  [[nodiscard]] bool Start(std::function<void()> part);
  // Returns once every part has run, rethrowing the first exception a part threw.
  void Join();
  std::size_t Size() const { return Helpers_.size(); }

 private:
  void JoinAll();

  std::vector<std::thread> Helpers_;
  std::mutex Mutex_;
  std::exception_ptr Failure_;
};
