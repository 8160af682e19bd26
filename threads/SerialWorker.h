// One thread that runs the jobs handed to it one after the other, in the order given; it starts
// with the first job. Post and Wait belong to the worker's owner, on one thread; the jobs run on
// the worker's own thread, and so does the destruction of each job and what it holds. The
// destructor lets the jobs still waiting run, then joins.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialWorker {
 public:
  SerialWorker() = default;
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // False when no thread can be had: the job is then not taken, and the owner runs it itself.
  [[nodiscard]] bool Post(std::function<void()> job);
  // Returns once every job posted so far has run.
  void Wait();

 private:
  void Serve();

  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::deque<std::function<void()>> Jobs_;
  bool Busy_ = false;  // a job is running
  bool Stopping_ = false;
  std::thread Thread_;
};
