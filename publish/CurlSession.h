// The curl handle that keeps the control connection between operations, the sockets it opened, so
// that Abort and Cancel can cut them from the window's thread, and the thread that runs its
// transfers, one after the other, while the window's thread waits in its event loop. Owned by the
// window's thread; the handle is used on the session's thread only while a job runs.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <curl/curl.h>

class CurlSession {
 public:
  CurlSession();
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  CURL* Handle() const { return Handle_; }
  // Lets the session see every socket the handle opens and closes; curl_easy_reset forgets it.
  void WatchSockets();
  // Runs job on the session's thread, started with the first one; false when no thread can be had.
  bool Run(std::function<void()> job);
  // The job's end, as the job tells it, and the wait for it.
  void Finished();
  void AwaitFinished();
  // One transfer to its end, on the session's thread.
  CURLcode Perform();
  // Shuts every open socket down, from any thread: the running transfer fails at once.
  void CutSockets();

 private:
  void Serve();
  static curl_socket_t Open(void* context, curlsocktype, curl_sockaddr* address);
  static int Close(void* context, curl_socket_t s);

  CURL* Handle_ = curl_easy_init();
  CURLM* Multi_ = curl_multi_init();  // holds the connection between transfers
  std::mutex SocketMutex_;
  std::set<curl_socket_t> Sockets_;
  std::mutex JobMutex_;
  std::condition_variable JobChanged_;
  std::function<void()> Job_;  // waiting for the thread
  bool JobDone_ = false;
  bool Stopping_ = false;
  std::thread Worker_;
};
