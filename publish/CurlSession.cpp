/*
 * Runs curl transfers one at a time on a worker thread and lets another thread break them off. Run
 * hands over a job and starts the worker if there is none, Serve picks the job up, and the job can
 * drive a transfer with Perform and report its end through Finished, which releases AwaitFinished.
 * JobMutex_ guards the hand-over and SocketMutex_ the set of open sockets, which Open and Close
 * fill and empty and CutSockets walks.
 */
#include "CurlSession.h"

#include <system_error>
#include <utility>

#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

CurlSession::CurlSession() = default;

CurlSession::~CurlSession() {
  {
    std::lock_guard<std::mutex> lock(JobMutex_);
    Stopping_ = true;
  }
  JobChanged_.notify_all();
  if (Worker_.joinable()) Worker_.join();
  CutSockets();
  curl_multi_cleanup(Multi_);
  curl_easy_cleanup(Handle_);
}

void CurlSession::WatchSockets() {
  curl_easy_setopt(Handle_, CURLOPT_OPENSOCKETFUNCTION, &CurlSession::Open);
  curl_easy_setopt(Handle_, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(Handle_, CURLOPT_CLOSESOCKETFUNCTION, &CurlSession::Close);
  curl_easy_setopt(Handle_, CURLOPT_CLOSESOCKETDATA, this);
}

bool CurlSession::Run(std::function<void()> job) {
  try {
    if (!Worker_.joinable()) Worker_ = std::thread([this] { Serve(); });
  } catch (const std::system_error&) {
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(JobMutex_);
    Job_ = std::move(job);
    // Cleared together with the hand-over, so that AwaitFinished cannot take the previous job's
    // end for this one's.
    JobDone_ = false;
  }
  JobChanged_.notify_all();
  return true;
}

void CurlSession::Finished() {
  std::lock_guard<std::mutex> lock(JobMutex_);
  JobDone_ = true;
  JobChanged_.notify_all();
}

void CurlSession::AwaitFinished() {
  std::unique_lock<std::mutex> lock(JobMutex_);
  JobChanged_.wait(lock, [this] { return JobDone_; });
}

void CurlSession::Serve() {
  std::unique_lock<std::mutex> lock(JobMutex_);
  for (;;) {
    JobChanged_.wait(lock, [this] { return Job_ || Stopping_; });
    if (!Job_) return;
    // Taken out and run unlocked, since Finished locks JobMutex_ from inside the job. A moved-from
    // function may still test as set, hence the explicit nullptr.
    std::function<void()> job = std::move(Job_);
    Job_ = nullptr;
    lock.unlock();
    job();
    lock.lock();
  }
}

// When curl has answered a passive reply before opening the data connection it watches no socket
// at all and would sleep its full second; it is asked again then.
CURLcode CurlSession::Perform() {
  CURLcode result = CURLE_OK;
  curl_multi_add_handle(Multi_, Handle_);
  for (int running = 1; running > 0;) {
    if (const CURLMcode failed = curl_multi_perform(Multi_, &running)) {
      result = failed == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_RECV_ERROR;
      break;
    }
    if (running == 0) break;
    fd_set read, write, error;
    FD_ZERO(&read);
    FD_ZERO(&write);
    FD_ZERO(&error);
    int highest = -1;
    curl_multi_fdset(Multi_, &read, &write, &error, &highest);
    long wait = 1000;
    curl_multi_timeout(Multi_, &wait);
    // Woken at least four times a second, the time-out is kept to within a quarter of a second.
    if (wait < 0 || wait > 250) wait = 250;
    curl_multi_poll(Multi_, nullptr, 0, highest < 0 ? 1 : static_cast<int>(wait), nullptr);
  }
  int queued = 0;
  // The transfer's own result arrives as a message; the loop above sets result only when the multi
  // handle itself fails.
  while (CURLMsg* message = curl_multi_info_read(Multi_, &queued))
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  curl_multi_remove_handle(Multi_, Handle_);
  return result;
}

void CurlSession::CutSockets() {
  std::lock_guard<std::mutex> lock(SocketMutex_);
  // Shut down but not closed: curl still holds the descriptor and closes it through Close.
  for (curl_socket_t s : Sockets_) ::shutdown(s, SHUT_RDWR);
}

curl_socket_t CurlSession::Open(void* context, curlsocktype, curl_sockaddr* address) {
  auto* session = static_cast<CurlSession*>(context);
  const curl_socket_t s = ::socket(address->family, address->socktype, address->protocol);
  if (s != CURL_SOCKET_BAD) {
    std::lock_guard<std::mutex> lock(session->SocketMutex_);
    session->Sockets_.insert(s);
  }
  return s;
}

int CurlSession::Close(void* context, curl_socket_t s) {
  auto* session = static_cast<CurlSession*>(context);
  {
    std::lock_guard<std::mutex> lock(session->SocketMutex_);
    // Erased before the close, as the system may give the number out again at once and CutSockets
    // would then hit a stranger's socket.
    session->Sockets_.erase(s);
  }
  return ::close(s);
}
